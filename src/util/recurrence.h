#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace tillwise::recurrence {

enum class Unit { day, week, month, year };
// What happens to an occurrence that falls on a Saturday or Sunday.
enum class WeekendRule { keep, previous_working_day, next_working_day };

// When a series repeats. Every date is counted from `start`, never from the
// occurrence before it, so a series on the 31st comes back to the 31st after
// a short month instead of drifting to the 28th for good.
struct Rule {
    Unit unit = Unit::month;
    int every = 1;
    // Months only: the day of the month (1 to 31, cut to the month's last
    // day), or 0 for the start date's day.
    int month_day = 0;
    bool last_day_of_month = false;  // months only; wins over month_day
    WeekendRule weekend = WeekendRule::keep;
    QDate start;
    std::optional<QDate> end_date;  // no nominal date after it
    std::optional<int> max_count;   // no more occurrences than this, counted from the start
};

inline constexpr int kMaxEvery = 999;
inline constexpr int kMaxCount = 9999;

// A rule the store accepts: a valid start in years 1900 to 9999, 1 <= every
// <= kMaxEvery, month_day 0..31, an end date not before the start, a count
// from 1 to kMaxCount.
bool is_valid(const Rule& rule);

// One occurrence: its place in the series (0 for the first), the date the
// rule names (its identity: skips and edits find it by this date) and the
// date it is due once the weekend rule has moved it.
struct Occurrence {
    int index = 0;
    QDate nominal;
    QDate due;
    friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

// The nominal date of occurrence `index`, or an invalid date when the series
// has none there (past its end, its count, or the year 9999).
QDate nominal_date(const Rule& rule, int index);
QDate apply_weekend_rule(const QDate& date, WeekendRule rule);

// The occurrences due from `from` to `to` (both included), in series order.
// Nominal dates rise strictly; due dates never fall, but a weekend move can
// put two occurrences of a rule shorter than a week on the same working day
// (a daily payment moved off the weekend is still owed three times).
// Invalid rules give nothing.
std::vector<Occurrence> occurrences_between(const Rule& rule, const QDate& from, const QDate& to);

// The first occurrence due on `date` or later, if the series has one.
std::optional<Occurrence> first_due_from(const Rule& rule, const QDate& date);
// The occurrence after `occurrence`, if the series has one.
std::optional<Occurrence> next_after(const Rule& rule, const Occurrence& occurrence);

// The first occurrence whose nominal date is `nominal`, if the series has one.
std::optional<Occurrence> occurrence_at(const Rule& rule, const QDate& nominal);

// The codes the data file stores.
const char* unit_code(Unit unit);
const char* weekend_code(WeekendRule rule);
std::optional<Unit> unit_from_code(const QString& code);
std::optional<WeekendRule> weekend_from_code(const QString& code);

}  // namespace tillwise::recurrence
