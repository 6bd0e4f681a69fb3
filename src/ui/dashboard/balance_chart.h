#pragma once

#include "store/records.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tillwise {

// One line of the balance chart: a calendar day and the balance once every
// transaction due from the first day up to it is settled.
struct ChartRow {
    QString date;
    Money balance;
    // The day's own movements in the chart's currency, that took the balance
    // from the day before to this one.
    Money incoming;
    Money outgoing;
};

// The same from the days' totals of one currency (in any order; days outside
// the range are left out).
std::vector<ChartRow> chart_rows(const std::vector<DayFlow>& flows, const QDate& date_from, const QDate& date_to,
                                 const Money& start_balance);

// Bar length of the largest magnitude.
inline constexpr int kMaxBarWidth = 30;

// One row per calendar day from `date_from` to `date_to` (inclusive), starting
// from `start_balance`; only transactions in `currency` count, incoming ones
// added and the rest subtracted on their due date.
std::vector<ChartRow> chart_rows(const std::vector<TransactionRecord>& transactions, const QDate& date_from,
                                 const QDate& date_to, const Money& start_balance, const QString& currency);

// Number of bar characters for `balance` when the largest magnitude is
// `largest_magnitude` (0 when that is 0).
int chart_bar_length(const Money& balance, const Money& largest_magnitude);

// The whole chart text: heading line, rule, one line per row, each ending
// with a line break.
QString render_chart(const std::vector<ChartRow>& rows, const QString& date_heading, const QString& projection_heading,
                     const QString& currency);

} // namespace tillwise
