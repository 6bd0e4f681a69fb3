/*
 * Money holds a signed 64-bit count of cents and a currency code that may be empty. Parsing runs
 * the numbers grammar and then from_real, and all text output starts from plain_text or to_real.
 * Each arithmetic operator finishes its currency and overflow checks before it assigns anything,
 * so an operation that throws leaves the left operand unchanged.
 */
#include "util/money.h"

#include "util/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tillwise {
namespace {

void refuse_overflow(bool overflowed)
{
    if (overflowed) {
        throw std::overflow_error("amount beyond 64 bits of cents");
    }
}

}  // namespace

Money Money::from_cents(std::int64_t cents, const QString& currency)
{
    Money m;
    m.cents_ = cents;
    m.currency_ = currency;
    return m;
}

Money Money::from_real(double value, const QString& currency)
{
    // llround rounds halves away from zero: -0.125 scales exactly to -12.5 and becomes -13 cents.
    const double scaled = value * 100.0;
    // 2^63 is exact in a double; anything at or beyond it has no int64 count.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775808.0) {
        throw std::out_of_range("amount has no whole number of cents");
    }
    return from_cents(std::llround(scaled), currency);
}

std::optional<Money> Money::parse(const QString& text, const QString& currency)
{
    const auto value = numbers::parse_amount(text);
    if (!value) {
        return std::nullopt;
    }
    // parse reports an unrepresentable amount as nullopt instead of letting the exception through.
    try {
        return from_real(*value, currency);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<Money> Money::parse_within_limit(const QString& text, const QString& currency)
{
    const auto value = numbers::parse_amount_within_limit(text);
    if (!value) {
        return std::nullopt;
    }
    // No catch is needed here: a value at most kMaxAmount scales to about 1e14 cents, far below
    // 2^63.
    return from_real(*value, currency);
}

double Money::to_real() const
{
    // cents / 100.0 is the double nearest the decimal amount (both operands
    // exact below 2^53 cents, one correctly rounded division).
    return static_cast<double>(cents_) / 100.0;
}

Money Money::abs() const
{
    // For the most negative count, unary minus throws std::overflow_error.
    return cents_ < 0 ? -*this : *this;
}

QString Money::plain_text() const
{
    // The magnitude as unsigned, so that the most negative count prints too.
    const bool negative = cents_ < 0;
    // Subtracting from 0 in unsigned arithmetic wraps to the magnitude, even for the most negative
    // count: the cast gives 2^63, and 0 - 2^63 modulo 2^64 is 2^63.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(cents_) : static_cast<unsigned long long>(cents_);
    char buffer[32];
    // %02llu pads the cents: -12345 cents prints "-123.45", and 5 cents prints "0.05".
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
    return QString::fromLatin1(buffer);
}

QString Money::format_grouped() const
{
    return numbers::group_digits(plain_text().toStdString());
}

QString Money::edit_text() const
{
    // Goes through the stored double, so 150000 cents becomes 1500.0 and then "1500.0".
    return numbers::shortest_text(to_real());
}

Money Money::operator-() const
{
    std::int64_t result = 0;
    // Only the most negative count has no 64-bit negation, so only that case throws.
    refuse_overflow(__builtin_sub_overflow(std::int64_t{0}, cents_, &result));
    return from_cents(result, currency_);
}

Money& Money::operator+=(const Money& other)
{
    const QString& currency = common_currency(*this, other);
    std::int64_t result = 0;
    refuse_overflow(__builtin_add_overflow(cents_, other.cents_, &result));
    currency_ = currency;
    cents_ = result;
    return *this;
}

Money& Money::operator-=(const Money& other)
{
    const QString& currency = common_currency(*this, other);
    std::int64_t result = 0;
    refuse_overflow(__builtin_sub_overflow(cents_, other.cents_, &result));
    currency_ = currency;
    cents_ = result;
    return *this;
}

Money& Money::operator*=(std::int64_t count)
{
    std::int64_t result = 0;
    refuse_overflow(__builtin_mul_overflow(cents_, count, &result));
    // Scaling keeps the currency unchanged, since only one amount takes part.
    cents_ = result;
    return *this;
}

const QString& Money::common_currency(const Money& a, const Money& b)
{
    // An empty currency on the left takes the right's, which may also be empty. An empty currency
    // on the right keeps the left's.
    if (a.currency_.isEmpty()) {
        return b.currency_;
    }
    if (!b.currency_.isEmpty() && a.currency_ != b.currency_) {
        throw std::invalid_argument("amounts in " + a.currency_.toStdString() + " and " +
                                    b.currency_.toStdString() + " do not add up");
    }
    return a.currency_;
}

bool operator==(const Money& a, const Money& b)
{
    // An empty currency on either side is ignored, so Money{} equals zero cents in any currency.
    return a.cents_ == b.cents_ &&
           (a.currency_ == b.currency_ || a.currency_.isEmpty() || b.currency_.isEmpty());
}

std::strong_ordering operator<=>(const Money& a, const Money& b)
{
    // This call is made only so that mismatched currencies throw; its result is discarded.
    Money::common_currency(a, b);
    return a.cents_ <=> b.cents_;
}

}  // namespace tillwise
