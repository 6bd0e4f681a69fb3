#include "store/settings_values.h"

#include "util/numbers.h"

namespace tillwise::settings_values {

std::optional<int> parse_soon_days(const QString& text)
{
    const auto days = numbers::parse_whole_number(text);
    if (!days || *days < kMinSoonDays || *days > kMaxSoonDays) {
        return std::nullopt;
    }
    return static_cast<int>(*days);
}

bool is_known_theme(const QString& name)
{
    return name == QLatin1String("light") || name == QLatin1String("dark");
}

} // namespace tillwise::settings_values
