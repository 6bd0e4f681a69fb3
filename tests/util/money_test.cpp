/*
 * Checks Money, an amount held as whole cents with a currency. It covers how typed text is parsed,
 * rounded and shown, and how amounts cross to and from doubles as a REAL column stores them. It
 * also checks that arithmetic is exact and refuses mixed currencies or overflow, and that summing
 * many stored rows keeps every cent where a plain double sum does not.
 */
#include "util/money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tillwise {
namespace {

TEST(Money, ParsesRoundsAndShowsTypedAmounts)
{
    // One row per typed text. An empty cents value marks text that parse must refuse, and the two
    // strings are then not read.
    struct Case {
        const char* text;
        std::optional<std::int64_t> cents;  // nullopt: refused
        const char* shown;
        const char* edited;
    };
    // The third digit after the point is rounded off, so 1234567.891 gives 123456789 cents. An
    // amount that rounds to zero, like -0.004, shows without a minus sign.
    const Case cases[] = {
        {"1500", 150000, "1,500.00", "1500.0"},
        {"0.1", 10, "0.10", "0.1"},
        {"-250.5", -25050, "-250.50", "-250.5"},
        {"  12.34\t", 1234, "12.34", "12.34"},
        {"1234567.891", 123456789, "1,234,567.89", "1234567.89"},
        {"999999999999.99", 99999999999999, "999,999,999,999.99", "999999999999.99"},
        {"-0.004", 0, "0.00", "0.0"},
        // Half a cent rounds away from zero, as the data file's totals round.
        {"0.125", 13, "0.13", "0.13"},
        {"-0.125", -13, "-0.13", "-0.13"},
        {"1234.565", 123457, "1,234.57", "1234.57"},
        {"-1234.565", -123457, "-1,234.57", "-1234.57"},
        // 1.005 is 1.00499999... in binary: below the half, as the totals see it.
        {"1.005", 100, "1.00", "1.0"},
        {"2.5e-1", 25, "0.25", "0.25"},
        {"1,5", std::nullopt, "", ""},
        {"abc", std::nullopt, "", ""},
        {"1e999", std::nullopt, "", ""},
        {"1e300", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        const auto money = Money::parse(QString::fromLatin1(c.text), QStringLiteral("EUR"));
        ASSERT_EQ(money.has_value(), c.cents.has_value()) << c.text;
        if (!money) {
            continue;
        }
        EXPECT_EQ(money->cents(), *c.cents) << c.text;
        EXPECT_EQ(money->currency(), QStringLiteral("EUR")) << c.text;
        EXPECT_EQ(money->format_grouped(), QString::fromLatin1(c.shown)) << c.text;
        // edit_text is the ungrouped form and keeps at least one decimal, so 1500 reads as 1500.0.
        EXPECT_EQ(money->edit_text(), QString::fromLatin1(c.edited)) << c.text;
        // What an entry shows reads back as the same amount.
        EXPECT_EQ(Money::parse(money->edit_text()).value().cents(), *c.cents) << c.text;
    }
    // Typed amounts are limited to 999,999,999,999.99 in either direction. One more whole unit is
    // refused, while the negative bound itself is accepted.
    EXPECT_FALSE(Money::parse_within_limit("1000000000000"));
    EXPECT_EQ(Money::parse_within_limit("-999999999999.99").value().cents(), -99999999999999);
}

TEST(Money, CrossesTheRealColumnBothWays)
{
    // Doubles as read from the column, rounded to cents. 2.675 gives 268 although the double
    // nearest it lies just below 2.675, and 1e-9 and 0.0049 both give 0.
    const std::pair<double, std::int64_t> cases[] = {
        {0.1, 10},     {0.2, 20},        {0.3, 30},       {-0.1, -10},       {1234.565, 123457},
        {2.675, 268},  {0.125, 13},      {-0.125, -13},   {-0.0, 0},         {999999999999.99, 99999999999999},
        {1e-9, 0},     {0.005, 1},       {-0.005, -1},    {0.0049, 0},
    };
    for (const auto& [real, cents] : cases) {
        const Money money = Money::from_real(real);
        EXPECT_EQ(money.cents(), cents) << real;
        // Back to the REAL column: the double nearest the decimal amount.
        EXPECT_EQ(Money::from_real(money.to_real()), money) << real;
        // to_real is exactly cents divided by 100, the double nearest the decimal amount, so
        // from_cents(10) reads back as the literal 0.1.
        EXPECT_EQ(money.to_real(), static_cast<double>(cents) / 100.0) << real;
    }
    EXPECT_EQ(Money::from_cents(10).to_real(), 0.1);
    EXPECT_EQ(Money::from_cents(123457).to_real(), 1234.57);
    EXPECT_THROW(Money::from_real(std::numeric_limits<double>::infinity()), std::out_of_range);
    EXPECT_THROW(Money::from_real(std::numeric_limits<double>::quiet_NaN()), std::out_of_range);
    // 1e17 would be 1e19 cents, past the largest 64-bit integer of about 9.22e18, so it throws
    // just as infinity and NaN do.
    EXPECT_THROW(Money::from_real(1e17), std::out_of_range);
}

TEST(Money, ArithmeticIsExactAndKeepsTheCurrency)
{
    // a is 10.50 and b is -3.25 in the same currency, so a - b is 13.75 and -2 * b is 6.50.
    const Money a = Money::from_cents(1050, QStringLiteral("RSD"));
    const Money b = Money::from_cents(-325, QStringLiteral("RSD"));
    struct Case {
        Money result;
        std::int64_t cents;
    };
    // A default Money takes on the other side's currency, as the RSD result of Money{} + a shows.
    const Case cases[] = {
        {a + b, 725},        {a - b, 1375},       {-a, -1050},         {-b, 325},
        {a * 3, 3150},       {-2 * b, 650},       {b * 0, 0},          {Money{} + a, 1050},
        {Money{} - b, 325},  {b.abs(), 325},      {a.abs(), 1050},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.cents(), c.cents);
        EXPECT_EQ(c.result.currency(), QStringLiteral("RSD"));
    }
    EXPECT_LT(b, a);
    EXPECT_GT(a, Money{});
    EXPECT_EQ(a, Money::from_cents(1050, QStringLiteral("RSD")));
    EXPECT_NE(a, Money::from_cents(1050, QStringLiteral("EUR")));
    EXPECT_EQ((a - a).format_grouped(), QStringLiteral("0.00"));
    // The most negative cents value still formats, even though it has no positive counterpart in
    // 64 bits.
    EXPECT_EQ(Money::from_cents(std::numeric_limits<std::int64_t>::min()).format_grouped(),
              QStringLiteral("-92,233,720,368,547,758.08"));

    const Money euros = Money::from_cents(100, QStringLiteral("EUR"));
    EXPECT_THROW(a + euros, std::invalid_argument);
    EXPECT_THROW(a - euros, std::invalid_argument);
    // Even a comparison across currencies throws.
    EXPECT_THROW((void)(a < euros), std::invalid_argument);
    const Money largest = Money::from_cents(std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(largest + Money::from_cents(1), std::overflow_error);
    EXPECT_THROW(largest * 2, std::overflow_error);
    // Negating the most negative value has no 64-bit result, so it throws overflow like the sum
    // and product above.
    EXPECT_THROW(-Money::from_cents(std::numeric_limits<std::int64_t>::min()), std::overflow_error);
}

TEST(Money, ASumOfManyRowsIsExactToTheCentWhereDoublesDrift)
{
    // 100,000 rows alternating 1,000,000.10 and 0.20, as the REAL column holds them.
    std::vector<double> rows;
    for (int i = 0; i < 100'000; ++i) {
        rows.push_back(i % 2 == 0 ? 1'000'000.10 : 0.20);
    }
    double double_sum = 0.0;
    for (double row : rows) {
        double_sum += row;
    }
    // The converter rounds each row to cents before the sum, so the total is an exact integer sum
    // of cents.
    const Money money_sum = Money::sum(rows, [](double row) { return Money::from_real(row, QStringLiteral("RSD")); });

    // 50,000 × 1,000,000.10 + 50,000 × 0.20 = 50,000,015,000.00
    EXPECT_EQ(money_sum.cents(), 5'000'001'500'000LL);
    EXPECT_EQ(money_sum.format_grouped(), QStringLiteral("50,000,015,000.00"));
    EXPECT_EQ(money_sum.currency(), QStringLiteral("RSD"));
    // The same rows summed as doubles are off by cents.
    EXPECT_NE(Money::from_real(double_sum).cents(), money_sum.cents());
    // The double total misses by seven cents: 50,000,014,999.93 against 50,000,015,000.00.
    EXPECT_EQ(Money::from_real(double_sum).format_grouped(), QStringLiteral("50,000,014,999.93"));

    const std::vector<Money> small{Money::from_real(0.1), Money::from_real(0.2)};
    EXPECT_NE(0.1 + 0.2, 0.3);
    // 0.1 + 0.2 is not 0.3 as doubles, but 10 + 20 cents is 30.
    EXPECT_EQ(Money::sum(small), Money::from_real(0.3));
}

}  // namespace
}  // namespace tillwise
