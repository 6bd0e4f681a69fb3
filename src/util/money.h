#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace tillwise {

// An amount of money: whole cents in 64 bits, with the currency it is in.
// Sums, differences and comparisons are exact. The data file keeps amounts
// as REAL; from_real and to_real are the only ways across that border.
//
// A Money without a currency (the default, zero) takes on the currency of
// whatever it is added to, so a running total can start from Money{}. Adding
// or comparing two amounts in different currencies is a programming error and
// throws std::invalid_argument; a result beyond 64 bits throws
// std::overflow_error.
class Money {
public:
    Money() = default;

    static Money from_cents(std::int64_t cents, const QString& currency = {});
    // The REAL column's value in whole cents: value * 100 rounded half away
    // from zero, the rule the kept totals' SQL applies (round(amount * 100)).
    // Throws std::out_of_range for a value that is not finite or has no 64-bit
    // count of cents.
    static Money from_real(double value, const QString& currency = {});

    // The strict amount grammar of numbers::parse_amount, rounded to cents as
    // from_real rounds.
    static std::optional<Money> parse(const QString& text, const QString& currency = {});
    // parse, refusing as well an amount above numbers::kMaxAmount in absolute
    // value: the check for every amount a person types.
    static std::optional<Money> parse_within_limit(const QString& text, const QString& currency = {});

    std::int64_t cents() const { return cents_; }
    const QString& currency() const { return currency_; }
    // The nearest double to the amount: what the REAL column stores.
    double to_real() const;

    bool is_zero() const { return cents_ == 0; }
    bool is_negative() const { return cents_ < 0; }
    Money abs() const;
    Money in_currency(const QString& currency) const { return from_cents(cents_, currency); }

    // Two decimals, "," between groups of three digits, "." before the
    // decimals, "-" before a negative amount: "-1,234.50".
    QString format_grouped() const;
    // Two decimals, no grouping: "-1234.50".
    QString plain_text() const;
    // The amount as an entry shows it for editing: the shortest text that
    // reads back as the same REAL ("1500.0", "0.1").
    QString edit_text() const;

    Money operator-() const;
    Money& operator+=(const Money& other);
    Money& operator-=(const Money& other);
    Money& operator*=(std::int64_t count);

    friend Money operator+(Money a, const Money& b) { return a += b; }
    friend Money operator-(Money a, const Money& b) { return a -= b; }
    friend Money operator*(Money a, std::int64_t count) { return a *= count; }
    friend Money operator*(std::int64_t count, Money a) { return a *= count; }

    // Equal: the same cents in the same currency (no currency matches any).
    friend bool operator==(const Money& a, const Money& b);
    // Ordering by cents; throws for two different currencies.
    friend std::strong_ordering operator<=>(const Money& a, const Money& b);

    // The sum of a range of amounts (of Money, or of anything `amount_of`
    // maps to Money), exact to the cent.
    template <typename Range, typename Projection>
    static Money sum(const Range& range, Projection amount_of)
    {
        Money total;
        for (const auto& item : range) {
            total += amount_of(item);
        }
        return total;
    }
    template <typename Range>
    static Money sum(const Range& range)
    {
        return sum(range, [](const Money& m) { return m; });
    }

private:
    // The currency two amounts share; throws when both name a different one.
    static const QString& common_currency(const Money& a, const Money& b);

    std::int64_t cents_ = 0;
    QString currency_;
};

}  // namespace tillwise
