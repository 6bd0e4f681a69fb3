/*
 * Text conversions for amounts: grouped formatting, a strict parser that checks a regular grammar
 * before std::from_chars converts, shortest round-trip text built from to_chars scientific output,
 * and whole-number parsing. Both parsers trim surrounding whitespace with strip_blanks before
 * matching.
 */
#include "util/numbers.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace tillwise::numbers {
namespace {

// The blanks Python-style number parsing drops around a number.
bool is_blank(QChar c)
{
    // QChar::isSpace counts Unicode whitespace as well, not only ASCII spaces and tabs.
    return c.isSpace();
}

QString strip_blanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

QString format_grouped(double value)
{
    // glibc's printf rounds the exact binary value with ties to even.
    char buffer[400];
    // 400 bytes fit "%.2f" of the largest double: about 309 integer digits plus the sign, the
    // point and two decimals.
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return group_digits(buffer);
}

QString group_digits(std::string_view decimal)
{
    std::string_view sign;
    if (!decimal.empty() && decimal.front() == '-') {
        sign = decimal.substr(0, 1);
        decimal.remove_prefix(1);
    }
    const auto point = decimal.find('.');
    const std::string_view integer = decimal.substr(0, point);
    // The fraction keeps its point: "1234.5" splits into "1234" and ".5", and a text without a
    // point gets an empty fraction.
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : decimal.substr(point);
    std::string grouped(sign);
    grouped.reserve(sign.size() + integer.size() + integer.size() / 3 + fraction.size());
    // lead is the number of digits before the first comma. For "1234567", lead is 1, so commas go
    // before indexes 1 and 4, giving "1,234,567". For "123456", lead is 0 and the i != 0 test
    // keeps a comma off the front, giving "123,456".
    const std::size_t lead = integer.size() % 3;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i != 0 && i >= lead && (i - lead) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(integer[i]);
    }
    grouped.append(fraction);
    return QString::fromStdString(grouped);
}

std::optional<double> parse_amount(const QString& text)
{
    // Accepts "5.", ".5" and "1e3", but not "." or "e3". Only ASCII characters pass, so
    // toStdString below yields one byte per character.
    static const QRegularExpression grammar(
        QStringLiteral(R"(^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$)"));
    const QString stripped = strip_blanks(text);
    if (!grammar.match(stripped).hasMatch()) {
        return std::nullopt;
    }
    const std::string ascii = stripped.toStdString();
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // A match guarantees a nonempty text, so *begin is readable. A leading minus stays, because
    // from_chars accepts it.
    if (*begin == '+') {
        ++begin;  // from_chars takes no plus sign
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // "1e-400" gives 0.0 and "-1e-400" gives -0.0, while "1e400" is refused.
    if (ec == std::errc::result_out_of_range) {
        // A tiny value underflows to a signed zero, as every decimal reader does;
        // a huge one has no finite value and is refused.
        const std::string rest(begin, end);
        const auto exponent_at = rest.find_first_of("eE");
        const bool negative_exponent = exponent_at != std::string::npos && exponent_at + 1 < rest.size() &&
                                       rest[exponent_at + 1] == '-';
        if (negative_exponent) {
            return *begin == '-' ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    // ptr != end refuses any text that from_chars did not consume to its end.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_amount_within_limit(const QString& text)
{
    const auto value = parse_amount(text);
    if (!value || std::fabs(*value) > kMaxAmount) {
        return std::nullopt;
    }
    return value;
}

QString shortest_text(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    // Shortest round-trip digits in scientific form: d.ddde[+-]x
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    std::string out;
    // Exponents from -4 to 15 print as plain decimals. For 1500, sci is "1.5e+03": digits "15",
    // exponent 3, padded to "1500.0". For 12.5, digits "125" and exponent 1 give "12.5". For
    // 0.001, exponent -3 gives "0.001".
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            if (static_cast<int>(digits.size()) <= exponent + 1) {
                out = digits + std::string(exponent + 1 - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
            }
        } else {
            out = "0." + std::string(-exponent - 1, '0') + digits;
        }
    } else {
        // Other exponents keep scientific form: 1e22 has digits "1" and exponent 22, giving
        // "1e+22".
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        char exp_text[16];
        // %02d pads the exponent to two digits, so 1e-05 prints as "1e-05".
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp_text;
    }
    return QString::fromStdString(sign + out);
}

std::optional<long long> parse_whole_number(const QString& text)
{
    static const QRegularExpression grammar(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString stripped = strip_blanks(text);
    if (!grammar.match(stripped).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const long long value = stripped.toLongLong(&ok);
    // toLongLong fails on a match outside the long long range, such as "9223372036854775808".
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tillwise::numbers
