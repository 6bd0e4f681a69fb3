// Rule-to-dates expansion on arbitrary rules and windows: no hang, nominal
// dates rise strictly, due dates never fall, every occurrence lies within the
// window and is the date its index names; and nothing is missed: the quick
// expansion, the first occurrence due from a day and the look-up by nominal
// date agree with a walk over every occurrence from the first.
#include "util/recurrence.h"
#include "util/recurrence_oracle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <typename T> T take(const std::uint8_t*& data, std::size_t& size)
{
    T value{};
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tillwise::recurrence;
    Rule rule;
    rule.unit = static_cast<Unit>(take<std::uint8_t>(data, size) % 4);
    rule.every = take<std::int16_t>(data, size);
    rule.month_day = take<std::int8_t>(data, size);
    const auto flags = take<std::uint8_t>(data, size);
    rule.last_day_of_month = flags & 1;
    rule.weekend = static_cast<WeekendRule>((flags >> 1) % 3);
    rule.start = QDate(1899, 12, 1).addDays(take<std::uint32_t>(data, size) % 3'000'000);
    if (flags & 8) {
        rule.end_date = rule.start.addDays(take<std::int32_t>(data, size) % 100'000);
    }
    if (flags & 16) {
        rule.max_count = take<std::int16_t>(data, size);
    }
    const QDate from = rule.start.addDays(take<std::int32_t>(data, size) % 200'000);
    // The program's horizon is at most three years.
    const QDate to = from.addDays(take<std::uint16_t>(data, size) % 1100);

    const auto found = occurrences_between(rule, from, to);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Occurrence& o = found[i];
        if (o.due < from || o.due > to || nominal_date(rule, o.index) != o.nominal ||
            apply_weekend_rule(o.nominal, rule.weekend) != o.due) {
            std::abort();
        }
        if (i > 0 && (o.nominal <= found[i - 1].nominal || o.due < found[i - 1].due ||
                      o.index <= found[i - 1].index)) {
            std::abort();
        }
    }
    if (!found.empty() && !is_valid(rule)) {
        std::abort();
    }
    // Windows far from the start would make the walk slow: those are checked
    // by soundness alone.
    if (!tillwise::testing::expansion_fault(rule, from, to, 20'000).empty()) {
        std::abort();
    }
    return 0;
}
