#pragma once

#include "util/recurrence.h"

#include <QString>

namespace tillwise {

class Localization;

// A repeat rule as a person reads it, in the interface language: "every
// month, on the last day, until 2027-06-30".
QString rule_in_words(const recurrence::Rule& rule, const Localization& localization);

}  // namespace tillwise
