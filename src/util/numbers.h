#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace tillwise::numbers {

// Two decimals, "," between groups of three digits, "." before the decimals.
// Rounds the exact binary value, exact ties to the even digit (2.675 -> 2.67,
// 0.125 -> 0.12); a negative value that rounds to zero keeps its sign (-0.00).
QString format_grouped(double value);
// A plain decimal ("-1234567.50") with "," between groups of three digits of
// its whole part ("-1,234,567.50"): the grouping every shown amount uses.
QString group_digits(std::string_view decimal);

// The strict amount grammar: after blanks around it are dropped, an optional
// sign, digits with an optional decimal point (digits on at least one side)
// and an optional exponent. Anything else (commas, "inf", "nan", underscores,
// other characters) is refused, and so is a value too large to be finite.
std::optional<double> parse_amount(const QString& text);

// The largest amount, and start balance, the program takes (in absolute
// value). Beyond it a sum of a few rows no longer shows to the cent.
inline constexpr double kMaxAmount = 999'999'999'999.99;

// parse_amount, refusing as well a value above kMaxAmount in absolute value:
// the check for every amount a person types (transaction amounts, the start
// balance).
std::optional<double> parse_amount_within_limit(const QString& text);

// Shortest text that reads back as the same double, always with a decimal
// point or an exponent: 1500 -> "1500.0", -500 -> "-500.0", 0.1 -> "0.1",
// 1e22 -> "1e+22".
QString shortest_text(double value);

// A whole number in decimal with blanks around it allowed and an optional
// sign; no decimal point, no other characters.
std::optional<long long> parse_whole_number(const QString& text);

}  // namespace tillwise::numbers
