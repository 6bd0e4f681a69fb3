#pragma once

#include "ui/dashboard/balance_chart.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tillwise {

// Where a run of daily balances goes lowest: the first day it reaches its
// minimum (a later day at the same balance is not the news).
std::optional<std::size_t> lowest_row(const std::vector<ChartRow>& rows, std::size_t from = 0);

// The first day, from `from` on, whose balance is below `threshold`
// (reaching it exactly is not below).
std::optional<std::size_t> first_row_below(const std::vector<ChartRow>& rows, const Money& threshold,
                                           std::size_t from = 0);

// The line the balance should stay on or above: zero, or the person's
// minimum when that is higher. A minimum below zero adds nothing, because
// falling below zero is always worth a warning.
Money warning_threshold(const std::optional<Money>& minimum_balance);

// A coming shortfall: the first day below the threshold and the lowest day
// (never before the first), as indexes into the rows it was found in.
struct Shortfall {
    Money threshold;
    std::size_t first_below = 0;
    std::size_t lowest = 0;
};

// The shortfall among the rows from `from` on; nullopt when every one of
// them stays on or above the threshold.
std::optional<Shortfall> find_shortfall(const std::vector<ChartRow>& rows, const std::optional<Money>& minimum_balance,
                                        std::size_t from = 0);

// How far the dashboard looks ahead for a shortfall: this many days from
// today, or to the end of the chosen period when that is later.
inline constexpr int kShortfallLookAheadDays = 90;

} // namespace tillwise
