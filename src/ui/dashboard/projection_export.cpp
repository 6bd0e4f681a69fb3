/*
 * Writes the chart's projection to a CSV writer: one heading record, then one record per chart row
 * in series order with that day's date, inflows, outflows, balance and the series currency.
 */
#include "ui/dashboard/projection_export.h"

#include "bank/csv_writer.h"
#include "i18n/localization.h"

namespace tillwise {

void write_projection(const BalancePlot::Series& series, const Localization& localization, bank::CsvWriter& out)
{
    using bank::CsvCell;
    // Looks up each heading in the person's language; only the last heading stays a fixed word.
    const auto t = [&](const char* key) { return CsvCell::text(localization.t(QLatin1String(key))); };
    out.write_row({t("date"), t("csv_inflows"), t("csv_outflows"), t("csv_projected_balance"),
                   CsvCell::text(QStringLiteral("currency"))});
    for (const ChartRow& row : series.rows) {
        out.write_row({CsvCell::text(row.date), CsvCell::number(row.incoming), CsvCell::number(row.outgoing),
                       CsvCell::number(row.balance), CsvCell::text(series.currency)});
    }
}

} // namespace tillwise
