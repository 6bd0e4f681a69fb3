// The amount grammar: no crash on any input, and every accepted amount
// survives a round trip through its shortest text.
#include "util/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto amount = tillwise::numbers::parse_amount(text);
    if (!amount) {
        return 0;
    }
    if (!std::isfinite(*amount)) {
        std::abort();  // the grammar never yields inf or nan
    }
    const auto again = tillwise::numbers::parse_amount(tillwise::numbers::shortest_text(*amount));
    if (!again || std::memcmp(&*again, &*amount, sizeof(double)) != 0) {
        std::abort();
    }
    (void)tillwise::numbers::format_grouped(*amount);
    return 0;
}
