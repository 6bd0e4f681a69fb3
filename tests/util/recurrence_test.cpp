/*
 * Checks the repeat-rule expansion in four ways. A table of rules gives the dates each one yields
 * in a window, and one test finds an occurrence by its nominal date. A seeded random sweep
 * requires the quick functions to agree with the slow walk of the shared oracle, and a last test
 * round-trips unit and weekend codes. Dates are written as ISO text, and occurrences are shown as
 * nominal, or as nominal>due when a weekend move changed the date.
 */
#include "util/recurrence.h"
#include "util/recurrence_oracle.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

using namespace tillwise;
using recurrence::Rule;
using recurrence::Unit;
using recurrence::WeekendRule;

namespace {

// Reads ISO text. Text that is not a real date gives an invalid QDate.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Builds a rule from unit, step and start; every other field keeps the default of Rule.
Rule rule(Unit unit, int every, const char* start)
{
    Rule r;
    r.unit = unit;
    r.every = every;
    r.start = d(start);
    return r;
}

// "nominal" when the occurrence is due on its own date, "nominal>due" when
// the weekend rule moved it.
QStringList shown(const std::vector<recurrence::Occurrence>& occurrences)
{
    QStringList out;
    for (const auto& o : occurrences) {
        QString text = o.nominal.toString(Qt::ISODate);
        if (o.due != o.nominal) {
            text += QLatin1Char('>') + o.due.toString(Qt::ISODate);
        }
        out << text;
    }
    return out;
}

struct RuleCase {
    const char* name;
    Rule rule;
    const char* from;
    const char* to;
    QStringList expected;
};

// Takes the rule by value and returns the changed copy, so a table row can set extra fields inline
// in one expression.
Rule with(Rule r, auto change)
{
    change(r);
    return r;
}

}  // namespace

TEST(Recurrence, RuleCasesGiveTheseDates)
{
    // With month_day 31, the day is clamped to each month's length and restored the next month. A
    // chosen day before the start's day, such as the 10th after a 15 January start, first falls in
    // February. With three occurrences counted from the start, only 19 January is left once the
    // window opens on the 13th.
    const RuleCase cases[] = {
        {"31st in a leap year", with(rule(Unit::month, 1, "2024-01-31"), [](Rule& r) { r.month_day = 31; }),
         "2024-01-01", "2024-06-30",
         {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31", "2024-06-30"}},
        {"31st in a common year", with(rule(Unit::month, 1, "2023-01-31"), [](Rule& r) { r.month_day = 31; }),
         "2023-01-01", "2023-05-31", {"2023-01-31", "2023-02-28", "2023-03-31", "2023-04-30", "2023-05-31"}},
        {"start date's day when no day is chosen", rule(Unit::month, 1, "2023-01-31"), "2023-01-01", "2023-04-30",
         {"2023-01-31", "2023-02-28", "2023-03-31", "2023-04-30"}},
        {"last day across a leap February",
         with(rule(Unit::month, 1, "2023-11-15"), [](Rule& r) { r.last_day_of_month = true; }), "2023-01-01",
         "2024-04-30", {"2023-11-30", "2023-12-31", "2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30"}},
        {"last day in a common February",
         with(rule(Unit::month, 1, "2025-01-31"), [](Rule& r) { r.last_day_of_month = true; }), "2025-01-01",
         "2025-03-31", {"2025-01-31", "2025-02-28", "2025-03-31"}},
        {"a chosen day before the start's day begins next month",
         with(rule(Unit::month, 1, "2026-01-15"), [](Rule& r) { r.month_day = 10; }), "2026-01-01", "2026-03-31",
         {"2026-02-10", "2026-03-10"}},
        {"every 3 months on the 30th",
         with(rule(Unit::month, 3, "2025-11-30"), [](Rule& r) { r.month_day = 30; }), "2025-01-01", "2026-12-31",
         {"2025-11-30", "2026-02-28", "2026-05-30", "2026-08-30", "2026-11-30"}},
        {"every 2 weeks", rule(Unit::week, 2, "2026-01-05"), "2026-01-01", "2026-02-28",
         {"2026-01-05", "2026-01-19", "2026-02-02", "2026-02-16"}},
        {"every 10 days from inside the window", rule(Unit::day, 10, "2026-01-01"), "2026-03-01", "2026-03-31",
         {"2026-03-02", "2026-03-12", "2026-03-22"}},
        {"yearly on 29 February", rule(Unit::year, 1, "2024-02-29"), "2024-01-01", "2028-12-31",
         {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}},
        {"weekend to the previous working day",
         with(rule(Unit::month, 1, "2026-01-31"),
              [](Rule& r) {
                  // 31 January, 28 February and 31 May 2026 fall on weekends, so each moves back
                  // to the Friday before it.
                  r.month_day = 31;
                  r.weekend = WeekendRule::previous_working_day;
              }),
         "2026-01-01", "2026-05-31",
         {"2026-01-31>2026-01-30", "2026-02-28>2026-02-27", "2026-03-31", "2026-04-30", "2026-05-31>2026-05-29"}},
        {"weekend to the next working day",
         with(rule(Unit::month, 1, "2026-01-15"), [](Rule& r) { r.weekend = WeekendRule::next_working_day; }),
         "2026-01-01", "2026-04-30", {"2026-01-15", "2026-02-15>2026-02-16", "2026-03-15>2026-03-16", "2026-04-15"}},
        {"a move out of the window drops the occurrence, a move into it keeps it",
         with(rule(Unit::month, 1, "2026-01-15"), [](Rule& r) { r.weekend = WeekendRule::next_working_day; }),
         "2026-02-16", "2026-03-15", {"2026-02-15>2026-02-16"}},
        {"daily with the previous working day owes Friday three times",
         with(rule(Unit::day, 1, "2026-01-30"), [](Rule& r) { r.weekend = WeekendRule::previous_working_day; }),
         "2026-01-30", "2026-02-02",
         {"2026-01-30", "2026-01-31>2026-01-30", "2026-02-01>2026-01-30", "2026-02-02"}},
        {"end on a date that is an occurrence",
         with(rule(Unit::month, 1, "2026-01-10"), [](Rule& r) { r.end_date = d("2026-04-10"); }), "2026-01-01",
         "2026-12-31", {"2026-01-10", "2026-02-10", "2026-03-10", "2026-04-10"}},
        {"end on the day before an occurrence",
         with(rule(Unit::month, 1, "2026-01-10"), [](Rule& r) { r.end_date = d("2026-04-09"); }), "2026-01-01",
         "2026-12-31", {"2026-01-10", "2026-02-10", "2026-03-10"}},
        {"end after 3 occurrences, counted from the start",
         with(rule(Unit::week, 1, "2026-01-05"), [](Rule& r) { r.max_count = 3; }), "2026-01-13", "2026-12-31",
         {"2026-01-19"}},
        {"end after 3 occurrences",
         with(rule(Unit::week, 1, "2026-01-05"), [](Rule& r) { r.max_count = 3; }), "2026-01-01", "2026-12-31",
         {"2026-01-05", "2026-01-12", "2026-01-19"}},
        {"every 0 days is no rule", rule(Unit::day, 0, "2026-01-01"), "2026-01-01", "2026-01-31", {}},
        {"a window before the start", rule(Unit::day, 1, "2026-01-10"), "2026-01-01", "2026-01-09", {}},
    };
    // The window applies to due dates. In the row from 16 February to 15 March, 15 March moves to
    // the 16th and drops out, while 15 February moves in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(recurrence::occurrences_between(c.rule, d(c.from), d(c.to))), c.expected);
    }
}

TEST(Recurrence, AnOccurrenceIsFoundByItsNominalDateEvenWhenMoved)
{
    // Month-end rule with moves to the previous working day. Index 4 is the fifth month, May,
    // nominally on Sunday the 31st and due on Friday the 29th.
    Rule r = rule(Unit::month, 1, "2026-01-31");
    r.month_day = 31;
    r.weekend = WeekendRule::previous_working_day;
    const auto moved = recurrence::occurrence_at(r, d("2026-05-31"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->index, 4);
    EXPECT_EQ(moved->due, d("2026-05-29"));
    // The date it was moved to is no nominal date of the series.
    EXPECT_FALSE(recurrence::occurrence_at(r, d("2026-05-29")));
    // Index 1 is February, where 31 is clamped to the 28th.
    EXPECT_EQ(recurrence::nominal_date(r, 1), d("2026-02-28"));
}

// Random rules and windows, many of them far from the start, on month ends
// and leap days: the quick expansion misses nothing the walk from the first
// occurrence finds.
TEST(Recurrence, QuickExpansionAgreesWithAWalkFromTheFirstOccurrence)
{
    // A fixed seed makes every run draw the same 1500 cases.
    QRandomGenerator random(20261217);
    const Unit units[] = {Unit::day, Unit::week, Unit::month, Unit::year};
    const WeekendRule weekends[] = {WeekendRule::keep, WeekendRule::previous_working_day,
                                    WeekendRule::next_working_day};
    // 1 appears twice, so a step of one is drawn twice as often as any other step.
    const int everies[] = {1, 1, 2, 3, 5, 7, 12, 13, 52, 400};
    for (int i = 0; i < 1500; ++i) {
        Rule r;
        r.unit = units[random.bounded(4)];
        r.every = everies[random.bounded(10)];
        r.weekend = weekends[random.bounded(3)];
        // Often the end of a month or a leap day, where the rules differ.
        const QDate month(2020 + random.bounded(10), 1 + random.bounded(12), 1);
        // One start in three falls among the last three days of its month; the rest fall on any
        // day of it.
        r.start = random.bounded(3) == 0 ? month.addDays(month.daysInMonth() - 1 - random.bounded(3))
                                         : month.addDays(random.bounded(month.daysInMonth()));
        if (r.unit == Unit::month) {
            // In a third of cases the chosen day is 0, meaning none. Otherwise it is 28 to 31, or
            // 8 to 11 when 20 is taken off.
            r.month_day = random.bounded(3) == 0 ? 0 : 28 + random.bounded(4) - random.bounded(2) * 20;
            r.last_day_of_month = random.bounded(4) == 0;
        }
        if (random.bounded(4) == 0) {
            r.end_date = r.start.addDays(random.bounded(3000));
        }
        if (random.bounded(4) == 0) {
            r.max_count = 1 + random.bounded(60);
        }
        // The window opens anywhere from 400 days before the start to 3599 days after it and spans
        // up to 399 more days, so many windows lie far from the first occurrence.
        const QDate from = r.start.addDays(random.bounded(4000) - 400);
        const QDate to = from.addDays(random.bounded(400));
        // An empty fault means the two agree. A walk longer than a million steps also yields an
        // empty fault, because the oracle gives up. The message carries every drawn field so a
        // failing case can be rebuilt.
        EXPECT_EQ(tillwise::testing::expansion_fault(r, from, to, 1'000'000), "")
            << "case " << i << ": " << recurrence::unit_code(r.unit) << " every " << r.every << " from "
            << r.start.toString(Qt::ISODate).toStdString() << " day " << r.month_day << " last "
            << r.last_day_of_month << " weekend " << recurrence::weekend_code(r.weekend) << ", window "
            << from.toString(Qt::ISODate).toStdString() << " to " << to.toString(Qt::ISODate).toStdString();
    }
}

TEST(Recurrence, CodesRoundTripAndUnknownCodesAreRefused)
{
    for (Unit unit : {Unit::day, Unit::week, Unit::month, Unit::year}) {
        EXPECT_EQ(recurrence::unit_from_code(QString::fromLatin1(recurrence::unit_code(unit))), unit);
    }
    for (WeekendRule w : {WeekendRule::keep, WeekendRule::previous_working_day, WeekendRule::next_working_day}) {
        EXPECT_EQ(recurrence::weekend_from_code(QString::fromLatin1(recurrence::weekend_code(w))), w);
    }
    // The full word month is not a unit code, and an empty string is no weekend code.
    EXPECT_FALSE(recurrence::unit_from_code(QStringLiteral("month")));
    EXPECT_FALSE(recurrence::weekend_from_code(QString()));
}
