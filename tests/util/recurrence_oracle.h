#pragma once

// The slow, obvious expansion of a repeat rule, to check the quick one
// against: every occurrence from the first on, by its index, with nothing
// skipped ahead. Shared by the unit tests and the fuzz target.

#include "util/recurrence.h"

#include <QDate>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tillwise::testing {

struct SlowExpansion {
    std::vector<recurrence::Occurrence> between;    // due from `from` to `to`
    std::optional<recurrence::Occurrence> first_due;  // the first due on `from` or later
    std::map<QDate, recurrence::Occurrence> by_nominal;  // every nominal date up to `to`
};

// nullopt when the walk would take more than `most_steps` occurrences.
inline std::optional<SlowExpansion> expand_slowly(const recurrence::Rule& rule, const QDate& from, const QDate& to,
                                                  int most_steps)
{
    SlowExpansion slow;
    if (!recurrence::is_valid(rule)) {
        return slow;
    }
    // A weekend move shifts a date by two days at most.
    const QDate last_nominal = to.addDays(2);
    for (int index = 0; index < most_steps; ++index) {
        const QDate nominal = recurrence::nominal_date(rule, index);
        if (!nominal.isValid()) {
            return slow;
        }
        const recurrence::Occurrence o{index, nominal, recurrence::apply_weekend_rule(nominal, rule.weekend)};
        if (nominal <= to) {
            slow.by_nominal.emplace(nominal, o);
        }
        if (o.due >= from && o.due <= to) {
            slow.between.push_back(o);
        }
        if (!slow.first_due && o.due >= from) {
            slow.first_due = o;
        }
        if (nominal > last_nominal && slow.first_due) {
            return slow;
        }
    }
    return std::nullopt;
}

inline std::string text_of(const std::optional<recurrence::Occurrence>& o)
{
    if (!o) {
        return "none";
    }
    return "#" + std::to_string(o->index) + " " + o->nominal.toString(Qt::ISODate).toStdString() + ">" +
           o->due.toString(Qt::ISODate).toStdString();
}

// What the quick expansion gets wrong against the slow one for this rule and
// window, or "" when they agree (or the slow walk would be too long).
inline std::string expansion_fault(const recurrence::Rule& rule, const QDate& from, const QDate& to, int most_steps)
{
    const auto slow = expand_slowly(rule, from, to, most_steps);
    if (!slow) {
        return {};
    }
    const auto quick = recurrence::occurrences_between(rule, from, to);
    if (quick != slow->between) {
        return "occurrences_between found " + std::to_string(quick.size()) + ", the slow walk " +
               std::to_string(slow->between.size());
    }
    const auto first = recurrence::first_due_from(rule, from);
    if (first != slow->first_due) {
        return "first_due_from gave " + text_of(first) + ", the slow walk " + text_of(slow->first_due);
    }
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        const auto found = slow->by_nominal.find(day);
        const std::optional<recurrence::Occurrence> expected =
            found == slow->by_nominal.end() ? std::nullopt : std::optional(found->second);
        const auto at = recurrence::occurrence_at(rule, day);
        if (at != expected) {
            return "occurrence_at " + day.toString(Qt::ISODate).toStdString() + " gave " + text_of(at) +
                   ", the slow walk " + text_of(expected);
        }
    }
    return {};
}

}  // namespace tillwise::testing
