/*
 * Computes the dates of a repeating rule. nominal_date maps an index to a date stepped by days,
 * weeks, months or years, and returns an invalid date past the end date, the maximum count or year
 * 9999. apply_weekend_rule moves a Saturday or Sunday to the Friday before or the Monday after.
 * The searches start at first_index_near, an index meant to lie at or before the wanted date, and
 * step upward until nominal_date returns an invalid date or the date passes the window. A valid
 * rule starts between 1900 and 9999.
 */
#include "util/recurrence.h"

#include <algorithm>
#include <cstdint>

namespace tillwise::recurrence {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;
// A weekend move shifts a date by at most two days either way; three keeps
// the window search clear of that.
constexpr int kMoveReach = 3;

int days_in(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

int month_day_for(const Rule& rule, int year, int month)
{
    const int last = days_in(year, month);
    if (rule.last_day_of_month) {
        return last;
    }
    // A month_day of 0 means the start's own day. The day is clamped to the month's length, so 31
    // gives 30 in April.
    const int wanted = rule.month_day == 0 ? rule.start.day() : rule.month_day;
    return std::min(wanted, last);
}

// The months: the first chosen day on or after the start, then every N months.
QDate nominal_month(const Rule& rule, std::int64_t index)
{
    const std::int64_t start_month = std::int64_t(rule.start.year()) * 12 + (rule.start.month() - 1);
    const int day_in_start_month = month_day_for(rule, rule.start.year(), rule.start.month());
    // If the chosen day in the start month falls before the start day, the series begins a month
    // later: a start of 20 March with month_day 10 first falls on 10 April.
    const std::int64_t first = start_month + (day_in_start_month < rule.start.day() ? 1 : 0);
    const std::int64_t month = first + index * rule.every;
    // month counts months from year 0, so division and remainder by 12 give the year and the
    // zero-based month. Start years of at least 1900 keep it positive.
    const std::int64_t year = month / 12;
    if (year > kLastYear) {
        return {};
    }
    const int month_of_year = int(month % 12) + 1;
    return QDate(int(year), month_of_year, month_day_for(rule, int(year), month_of_year));
}

QDate nominal_year(const Rule& rule, std::int64_t index)
{
    const std::int64_t year = rule.start.year() + index * rule.every;
    if (year > kLastYear) {
        return {};
    }
    // 29 February falls back to the 28th in common years and returns in leap ones.
    const int month = rule.start.month();
    return QDate(int(year), month, std::min(rule.start.day(), days_in(int(year), month)));
}

int step_days(const Rule& rule)
{
    // Day and week units step by a fixed number of days. Months and years go through nominal_month
    // and nominal_year.
    return rule.unit == Unit::week ? rule.every * 7 : rule.every;
}

// An index at or before the first occurrence whose nominal date could be
// moved onto `date` or later.
int first_index_near(const Rule& rule, const QDate& date)
{
    // Searching from kMoveReach days earlier catches a nominal date that a weekend move pushes
    // forward onto `date`.
    const QDate early = date.addDays(-kMoveReach);
    if (early <= rule.start) {
        return 0;
    }
    std::int64_t guess = 0;
    switch (rule.unit) {
    case Unit::day:
    case Unit::week:
        // Steps are a fixed number of days, so flooring the day count puts this index's nominal
        // date at or before `early`.
        guess = rule.start.daysTo(early) / step_days(rule);
        break;
    case Unit::month: {
        const std::int64_t months = (std::int64_t(early.year()) * 12 + early.month()) -
                                    (std::int64_t(rule.start.year()) * 12 + rule.start.month());
        // Subtracting two leaves room for a series that starts a month late and for a target early
        // in its month.
        guess = months / rule.every - 2;
        break;
    }
    case Unit::year:
        guess = (std::int64_t(early.year()) - rule.start.year()) / rule.every - 2;
        break;
    }
    // The clamp keeps the guess within int for the loops that step index upward.
    return int(std::clamp<std::int64_t>(guess, 0, kMaxCount * std::int64_t(1000)));
}

}  // namespace

bool is_valid(const Rule& rule)
{
    if (!rule.start.isValid() || rule.start.year() < kFirstYear || rule.start.year() > kLastYear) {
        return false;
    }
    if (rule.every < 1 || rule.every > kMaxEvery || rule.month_day < 0 || rule.month_day > 31) {
        return false;
    }
    // The end date may equal the start, which allows a single occurrence.
    if (rule.end_date && (!rule.end_date->isValid() || *rule.end_date < rule.start)) {
        return false;
    }
    return !rule.max_count || (*rule.max_count >= 1 && *rule.max_count <= kMaxCount);
}

QDate nominal_date(const Rule& rule, int index)
{
    // Indexes are zero-based, so max_count 3 allows indexes 0 to 2.
    if (index < 0 || !is_valid(rule) || (rule.max_count && index >= *rule.max_count)) {
        return {};
    }
    QDate date;
    switch (rule.unit) {
    case Unit::day:
    case Unit::week:
        date = rule.start.addDays(std::int64_t(index) * step_days(rule));
        break;
    case Unit::month:
        date = nominal_month(rule, index);
        break;
    case Unit::year:
        date = nominal_year(rule, index);
        break;
    }
    // The end date limits the nominal date; a weekend move may still put the due date after it.
    if (!date.isValid() || date.year() > kLastYear || (rule.end_date && date > *rule.end_date)) {
        return {};
    }
    return date;
}

QDate apply_weekend_rule(const QDate& date, WeekendRule rule)
{
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday.
    const int weekday = date.dayOfWeek();  // 6 Saturday, 7 Sunday
    if (weekday < 6 || rule == WeekendRule::keep) {
        return date;
    }
    if (rule == WeekendRule::previous_working_day) {
        // A Saturday (6) moves back 1 day and a Sunday (7) moves back 2; both land on Friday.
        return date.addDays(5 - weekday);
    }
    // A Saturday moves forward 2 days and a Sunday forward 1; both land on Monday.
    return date.addDays(8 - weekday);
}

std::vector<Occurrence> occurrences_between(const Rule& rule, const QDate& from, const QDate& to)
{
    std::vector<Occurrence> found;
    if (!is_valid(rule) || !from.isValid() || !to.isValid() || to < from) {
        return found;
    }
    // A nominal date up to kMoveReach days after `to` may move back into the window, so the walk
    // goes on that far.
    const QDate last_nominal = to.addDays(kMoveReach);
    for (int index = first_index_near(rule, from);; ++index) {
        const QDate nominal = nominal_date(rule, index);
        if (!nominal.isValid() || nominal > last_nominal) {
            break;
        }
        const QDate due = apply_weekend_rule(nominal, rule.weekend);
        // An occurrence moved out of the window is skipped, and the walk goes on.
        if (due >= from && due <= to) {
            found.push_back({index, nominal, due});
        }
    }
    return found;
}

std::optional<Occurrence> first_due_from(const Rule& rule, const QDate& date)
{
    if (!is_valid(rule) || !date.isValid()) {
        return std::nullopt;
    }
    for (int index = first_index_near(rule, date);; ++index) {
        const QDate nominal = nominal_date(rule, index);
        // The loop ends because nominal_date returns an invalid date past the end date, the
        // maximum count or year 9999.
        if (!nominal.isValid()) {
            return std::nullopt;
        }
        const QDate due = apply_weekend_rule(nominal, rule.weekend);
        if (due >= date) {
            return Occurrence{index, nominal, due};
        }
    }
}

std::optional<Occurrence> next_after(const Rule& rule, const Occurrence& occurrence)
{
    // No separate validity check is needed: nominal_date checks the rule and the index itself.
    const QDate nominal = nominal_date(rule, occurrence.index + 1);
    if (!nominal.isValid()) {
        return std::nullopt;
    }
    return Occurrence{occurrence.index + 1, nominal, apply_weekend_rule(nominal, rule.weekend)};
}

std::optional<Occurrence> occurrence_at(const Rule& rule, const QDate& nominal)
{
    if (!is_valid(rule) || !nominal.isValid()) {
        return std::nullopt;
    }
    for (int index = first_index_near(rule, nominal);; ++index) {
        const QDate date = nominal_date(rule, index);
        // Nominal dates rise with the index, so once one passes `nominal`, that date is not in the
        // series.
        if (!date.isValid() || date > nominal) {
            return std::nullopt;
        }
        if (date == nominal) {
            return Occurrence{index, date, apply_weekend_rule(date, rule.weekend)};
        }
    }
}

const char* unit_code(Unit unit)
{
    switch (unit) {
    case Unit::day:
        return "DAY";
    case Unit::week:
        return "WEEK";
    case Unit::month:
        return "MONTH";
    case Unit::year:
        return "YEAR";
    }
    // An enum value outside the listed ones falls back to "MONTH"; weekend_code likewise falls
    // back to "KEEP".
    return "MONTH";
}

const char* weekend_code(WeekendRule rule)
{
    switch (rule) {
    case WeekendRule::keep:
        return "KEEP";
    case WeekendRule::previous_working_day:
        return "PREVIOUS";
    case WeekendRule::next_working_day:
        return "NEXT";
    }
    return "KEEP";
}

std::optional<Unit> unit_from_code(const QString& code)
{
    for (Unit unit : {Unit::day, Unit::week, Unit::month, Unit::year}) {
        // The comparison is exact and case-sensitive, so only the codes written by unit_code read
        // back.
        if (code == QLatin1String(unit_code(unit))) {
            return unit;
        }
    }
    return std::nullopt;
}

std::optional<WeekendRule> weekend_from_code(const QString& code)
{
    for (WeekendRule rule : {WeekendRule::keep, WeekendRule::previous_working_day, WeekendRule::next_working_day}) {
        if (code == QLatin1String(weekend_code(rule))) {
            return rule;
        }
    }
    return std::nullopt;
}

}  // namespace tillwise::recurrence
