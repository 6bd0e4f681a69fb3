// The strict date check: no crash on any input, and an accepted text is
// exactly the canonical text of the date it names.
#include "util/dates.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto date = tillwise::dates::parse_date_text(text);
    if (date && tillwise::dates::to_text(*date) != text) {
        std::abort();
    }
    if (date.has_value() != tillwise::dates::is_valid_date_text(text)) {
        std::abort();
    }
    return 0;
}
