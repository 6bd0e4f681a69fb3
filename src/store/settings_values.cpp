/*
 * Turns settings text into checked values, giving nullopt for anything outside the allowed forms
 * and ranges.
 */
#include "store/settings_values.h"

#include "util/numbers.h"

namespace tillwise::settings_values {

std::optional<int> parse_soon_days(const QString& text)
{
    const auto days = numbers::parse_whole_number(text);
    // Both 0 and 3651 fail here, just as text that is no whole number does.
    if (!days || *days < kMinSoonDays || *days > kMaxSoonDays) {
        return std::nullopt;
    }
    return static_cast<int>(*days);
}

std::optional<MinimumBalance> parse_minimum_balance(const QString& text)
{
    // Blank means no minimum: "  " yields a MinimumBalance with no amount, while "abc" yields
    // nullopt.
    if (text.trimmed().isEmpty()) {
        return MinimumBalance{};
    }
    const auto amount = Money::parse_within_limit(text);
    if (!amount) {
        return std::nullopt;
    }
    return MinimumBalance{*amount};
}

bool is_known_theme(const QString& name)
{
    return name == QLatin1String("light") || name == QLatin1String("dark");
}

} // namespace tillwise::settings_values
