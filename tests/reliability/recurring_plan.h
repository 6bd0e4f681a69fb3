#pragma once

// The recurring series the crash test's writer keeps creating occurrences
// for: daily and short rules make each run write many occurrences, so that
// kills land inside the runs.

#include "store/records.h"

#include <QDate>

#include <vector>

namespace tillwise::testing::crash {

inline QDate recurrence_base_day()
{
    return QDate(2026, 3, 15);
}

inline std::vector<SeriesRecord> recurring_plan()
{
    using recurrence::Unit;
    struct Shape {
        const char* name;
        Unit unit;
        int every;
        int month_day;
    };
    const Shape shapes[] = {
        {"daily", Unit::day, 1, 0},     {"every-3-days", Unit::day, 3, 0}, {"weekly", Unit::week, 1, 0},
        {"month-31", Unit::month, 1, 31}, {"yearly", Unit::year, 1, 0},
    };
    std::vector<SeriesRecord> plan;
    for (const Shape& shape : shapes) {
        SeriesRecord s;
        s.amount = Money::from_real(10.0);
        s.description = QString::fromLatin1(shape.name);
        s.rule.unit = shape.unit;
        s.rule.every = shape.every;
        s.rule.month_day = shape.month_day;
        s.rule.start = QDate(2026, 1, 31);
        plan.push_back(s);
    }
    return plan;
}

}  // namespace tillwise::testing::crash
