/*
 * Finds where a run of daily balances dips. lowest_row and first_row_below scan from a start
 * index, warning_threshold turns the optional minimum into the line to stay on or above, and
 * find_shortfall combines the three.
 */
#include "ui/dashboard/balance_outlook.h"

#include <algorithm>

namespace tillwise {

std::optional<std::size_t> lowest_row(const std::vector<ChartRow>& rows, std::size_t from)
{
    std::optional<std::size_t> lowest;
    for (std::size_t i = from; i < rows.size(); ++i) {
        // Strict comparison keeps the earliest of several equal lowest balances.
        if (!lowest || rows[i].balance < rows[*lowest].balance) {
            lowest = i;
        }
    }
    return lowest;
}

std::optional<std::size_t> first_row_below(const std::vector<ChartRow>& rows, const Money& threshold, std::size_t from)
{
    for (std::size_t i = from; i < rows.size(); ++i) {
        if (rows[i].balance < threshold) {
            return i;
        }
    }
    return std::nullopt;
}

Money warning_threshold(const std::optional<Money>& minimum_balance)
{
    // A missing or negative minimum gives Money(), zero; a minimum of 50 gives 50.
    return minimum_balance && !minimum_balance->is_negative() ? *minimum_balance : Money();
}

std::optional<Shortfall> find_shortfall(const std::vector<ChartRow>& rows, const std::optional<Money>& minimum_balance,
                                        std::size_t from)
{
    const Money threshold = warning_threshold(minimum_balance);
    const std::optional<std::size_t> first = first_row_below(rows, threshold, from);
    if (!first) {
        return std::nullopt;
    }
    // Below the threshold somewhere means the lowest day is below it too,
    // and it cannot come before the first such day.
    return Shortfall{threshold, *first, *lowest_row(rows, *first)};
}

} // namespace tillwise
