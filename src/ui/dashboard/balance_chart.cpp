/*
 * Turns transactions, or per-day totals, into one balance row per calendar day and draws those
 * rows as a fixed-width text chart. Both chart_rows overloads first gather the movements into a
 * hash keyed by the due date's text, then hand it to running_rows. running_rows walks every day of
 * the range, so movements dated outside it never count and a day without movements repeats the
 * balance before it. render_chart finds the largest absolute balance and asks chart_bar_length for
 * each row's bar as a share of kMaxBarWidth.
 */
#include "ui/dashboard/balance_chart.h"

#include "i18n/currency_manager.h"
#include "util/dates.h"

#include <QHash>

#include <cmath>
#include <utility>

namespace tillwise {

namespace {

// Widths in characters: the date heading is padded to 12, each amount right-aligned in 15, and the
// rule under the heading is 50 dashes long.
constexpr int kHeadingWidth = 12;
constexpr int kAmountWidth = 15;
constexpr int kRuleWidth = 50;
// The full block character, repeated once per unit of a row's bar length.
constexpr char16_t kBarCharacter = u'\u2588';

// Summed as Money, so that a long run of days adds up to the cent.
struct DaySums {
    Money incoming;
    Money outgoing;
};

} // namespace

namespace {

std::vector<ChartRow> running_rows(const QHash<QString, DaySums>& daily, const QDate& date_from, const QDate& date_to,
                                   const Money& start_balance)
{
    std::vector<ChartRow> rows;
    // Both ends count, so a range from the 1st to the 3rd of a month gives 3 rows; a date_to
    // before date_from gives 0 or less, and then no rows at all.
    const qint64 days_count = date_from.daysTo(date_to) + 1;
    if (days_count > 0) {
        rows.reserve(static_cast<std::size_t>(days_count));
    }
    Money running_balance = start_balance;
    for (qint64 i = 0; i < days_count; ++i) {
        QString day = dates::to_text(date_from.addDays(i));
        DaySums sums;
        // The lookup only finds a day whose key matches dates::to_text exactly; a day that is not
        // found keeps the running balance and reports zero incoming and outgoing.
        if (auto it = daily.constFind(day); it != daily.constEnd()) {
            sums = *it;
            running_balance += sums.incoming;
            running_balance -= sums.outgoing;
        }
        rows.push_back({std::move(day), running_balance, sums.incoming, sums.outgoing});
    }
    return rows;
}

} // namespace

std::vector<ChartRow> chart_rows(const std::vector<TransactionRecord>& transactions, const QDate& date_from,
                                 const QDate& date_to, const Money& start_balance, const QString& currency)
{
    QHash<QString, DaySums> daily;
    for (const TransactionRecord& transaction : transactions) {
        if (transaction.currency != currency) {
            continue;
        }
        // operator[] starts each new due date at zero sums; anything not incoming is summed as
        // outgoing.
        DaySums& sums = daily[transaction.due_date];
        if (transaction.direction == Direction::incoming) {
            sums.incoming += transaction.amount;
        } else {
            sums.outgoing += transaction.amount;
        }
    }
    return running_rows(daily, date_from, date_to, start_balance);
}

std::vector<ChartRow> chart_rows(const std::vector<DayFlow>& flows, const QDate& date_from, const QDate& date_to,
                                 const Money& start_balance)
{
    QHash<QString, DaySums> daily;
    daily.reserve(static_cast<qsizetype>(flows.size()));
    for (const DayFlow& flow : flows) {
        DaySums& sums = daily[flow.date];
        sums.incoming += flow.incoming;
        sums.outgoing += flow.outgoing;
    }
    return running_rows(daily, date_from, date_to, start_balance);
}

int chart_bar_length(const Money& balance, const Money& largest_magnitude)
{
    // The largest magnitude is an absolute value, so zero here means every balance is zero;
    // returning early also avoids dividing by zero.
    if (largest_magnitude.cents() <= 0) {
        return 0;
    }
    // A bar is a length on the screen, worked out in floating point. Same
    // operations in the same order as the figures were always drawn, so 100
    // against 300 gives 9 (just below 10 in double precision), not 10.
    const double percentage = std::abs(balance.to_real()) / largest_magnitude.to_real() * 100.0;
    const double length = percentage / 100.0 * kMaxBarWidth;
    if (!std::isfinite(length)) {
        return 0;
    }
    // trunc drops the fraction: 150 against 300 gives 50 percent of 30, that is 15 characters.
    return static_cast<int>(std::trunc(length));
}

QString render_chart(const std::vector<ChartRow>& rows, const QString& date_heading, const QString& projection_heading,
                     const QString& currency)
{
    Money largest;
    for (const ChartRow& row : rows) {
        largest = std::max(largest, row.balance.abs());
    }

    QString text;
    text.reserve(static_cast<qsizetype>(rows.size() + 2) * 64);
    text += date_heading.leftJustified(kHeadingWidth, u' ', false);
    text += QStringLiteral(" | ");
    text += projection_heading;
    text += u'\n';
    text += QString(kRuleWidth, u'-');
    text += u'\n';
    for (const ChartRow& row : rows) {
        text += row.date;
        text += QStringLiteral(" | ");
        // A wider amount is not cut (truncate is false), so it lengthens its line and shifts that
        // row's bar right.
        text += CurrencyManager::format_amount(row.balance, currency).rightJustified(kAmountWidth, u' ', false);
        text += u' ';
        text += QString(chart_bar_length(row.balance, largest), QChar(kBarCharacter));
        text += u'\n';
    }
    return text;
}

} // namespace tillwise
