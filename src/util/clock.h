#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tillwise::clock {

// The local date and time every "today" and "now" of the program comes from.
QDateTime now();
QDate today();
// Today as "YYYY-MM-DD".
QString today_text();

// Freezes the clock at a local date and time (tests, benchmarks); nullopt
// returns to the system clock.
void set_fixed(std::optional<QDateTime> moment);

// Freezes the clock for the lifetime of the guard and restores what was there before.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment);
    FixedClock(const QDate& date, const QTime& time = QTime(10, 0));
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    std::optional<QDateTime> previous_;
};

}  // namespace tillwise::clock
