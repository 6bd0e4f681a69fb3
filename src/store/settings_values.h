#pragma once

// The values the stored settings may take, as the program reads them: used to
// check what a person types in Settings, what start-up finds, and what an
// imported file holds.

#include "util/money.h"

#include <QString>

#include <optional>

namespace tillwise::settings_values {

// "Soon" is a due date within this many days from today.
inline constexpr int kMinSoonDays = 1;
inline constexpr int kMaxSoonDays = 3650;

// The stored (or typed) soon-days text as a number: a whole number (blanks
// around it allowed) from kMinSoonDays to kMaxSoonDays; nullopt otherwise.
std::optional<int> parse_soon_days(const QString& text);

// The lowest balance the person wants to keep, warned about on the
// dashboard. Empty (or blank) text means none; anything else must be an
// amount the start balance could be. nullopt when the text is neither.
struct MinimumBalance {
    std::optional<Money> amount; // none set; in no currency
};
std::optional<MinimumBalance> parse_minimum_balance(const QString& text);

// The themes the program stores: "light" and "dark".
bool is_known_theme(const QString& name);

} // namespace tillwise::settings_values
