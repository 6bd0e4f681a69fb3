#pragma once

#include "ui/dashboard/balance_plot.h"

namespace tillwise {

class Localization;

namespace bank {
class CsvWriter;
}

// The projection as the chart draws it, one record a day: the date
// (yyyy-MM-dd), that day's inflows and outflows, the balance after them and
// the currency code. The first record names the columns in the person's
// language, the currency by its fixed name.
void write_projection(const BalancePlot::Series& series, const Localization& localization, bank::CsvWriter& out);

} // namespace tillwise
