/*
 * now() returns a process-wide frozen moment when one is set, and the system's local time
 * otherwise; today and today_text both derive from it. FixedClock saves the moment it replaces and
 * restores it on destruction, so nested guards unwind in order.
 */
#include "util/clock.h"

namespace tillwise::clock {
namespace {
std::optional<QDateTime>& fixed_moment()
{
    static std::optional<QDateTime> moment;
    return moment;
}
}  // namespace

QDateTime now()
{
    const auto& fixed = fixed_moment();
    return fixed ? *fixed : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

QString today_text()
{
    return today().toString(Qt::ISODate);
}

void set_fixed(std::optional<QDateTime> moment)
{
    fixed_moment() = std::move(moment);
}

FixedClock::FixedClock(const QDateTime& moment) : previous_(fixed_moment())
{
    set_fixed(moment);
}

FixedClock::FixedClock(const QDate& date, const QTime& time) : FixedClock(QDateTime(date, time)) {}

FixedClock::~FixedClock()
{
    set_fixed(previous_);
}

}  // namespace tillwise::clock
