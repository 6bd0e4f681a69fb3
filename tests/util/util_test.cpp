/*
 * Checks the small helpers. These are the fixed clock, which overrides today and now while it
 * lives and can be nested, the month and day arithmetic on dates, and the strict check of date
 * text. They also include the number helpers that format, parse, limit and print amounts held as
 * doubles. Worked values in each table pin down rounding and grammar at their edges.
 */
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tillwise;

TEST(Clock, FixedClockSetsTodayAndRestoresTheSystemClock)
{
    // The system clock is read around each look at it, so a test that runs
    // across midnight still has a day to compare with; 1999 is none of them.
    const auto reads_the_system_clock = [] {
        const QDate before = QDate::currentDate();
        const QDate seen = clock::today();
        const QDate after = QDate::currentDate();
        return seen == before || seen == after;
    };
    ASSERT_TRUE(reads_the_system_clock());
    {
        // A fixed clock given only a date reports 10:00 as the time, as checked once the inner
        // clock is gone.
        clock::FixedClock outer(QDate(1999, 6, 1));
        ASSERT_FALSE(reads_the_system_clock());
        {
            clock::FixedClock inner(QDate(1999, 12, 31), QTime(23, 59, 59));
            EXPECT_EQ(clock::today_text(), "1999-12-31");
        }
        // Leaving the inner scope brings back the outer fixed clock, not the system clock.
        EXPECT_EQ(clock::now(), QDateTime(QDate(1999, 6, 1), QTime(10, 0)));
    }
    EXPECT_TRUE(reads_the_system_clock());
    {
        clock::FixedClock fixed(QDate(2024, 2, 29), QTime(23, 59, 30));
        EXPECT_EQ(clock::today_text(), "2024-02-29");
        EXPECT_EQ(clock::now().time(), QTime(23, 59, 30));
        // One day after 29 February 2024 is 1 March; today_plus gives that date as text.
        EXPECT_EQ(dates::today_plus(1), "2024-03-01");
        {
            clock::FixedClock inner(QDate(2025, 12, 31));
            EXPECT_EQ(dates::today(), "2025-12-31");
        }
        EXPECT_EQ(dates::today(), "2024-02-29");
    }
    // Once every fixed clock is gone, the system clock is read again.
    EXPECT_TRUE(reads_the_system_clock());
}

TEST(Dates, MonthBoundsAndDayArithmetic)
{
    EXPECT_EQ(dates::last_of_month(QDate(2026, 12, 16)), QDate(2026, 12, 31));
    EXPECT_EQ(dates::last_of_month(QDate(2024, 2, 3)), QDate(2024, 2, 29));
    EXPECT_EQ(dates::last_of_month(QDate(2023, 2, 3)), QDate(2023, 2, 28));
    EXPECT_EQ(dates::first_of_month(QDate(2026, 12, 16)), QDate(2026, 12, 1));
    // plus_days returns ISO text and crosses year and month ends, here forward into 2027 and back
    // into February.
    EXPECT_EQ(dates::plus_days(QDate(2026, 12, 30), 3), "2027-01-02");
    EXPECT_EQ(dates::plus_days(QDate(2026, 3, 1), -1), "2026-02-28");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(dates::to_text(QDate(987, 1, 5)), "0987-01-05");
}

TEST(Dates, StrictDateTextCheck)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Only zero-padded year-month-day text naming a real day is accepted. Surrounding spaces,
    // other separators, year 0000 and a digit from another script are all refused.
    const Case cases[] = {
        {"2024-02-29", true},  {"2023-02-29", false}, {"2024-02-30", false}, {"2024-2-5", false},
        {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false}, {"2024-12-31", true},
        {" 2024-01-01", false}, {"2024-01-01 ", false}, {"2024/01/01", false}, {"20240101", false},
        {"", false},           {"abcd-ef-gh", false}, {"0000-01-01", false}, {"2024-01-0١", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates::is_valid_date_text(QString::fromUtf8(c.text)), c.valid) << c.text;
    }
}

TEST(Numbers, FormatGroupedRoundsTheExactBinaryValueHalfEven)
{
    struct Case {
        double value;
        const char* text;
    };
    // Rounding works on the exact stored value, with ties going to even. 0.125 and 0.375 are exact
    // ties and give 0.12 and 0.38. 2.675 is stored just below the half and gives 2.67. The minus
    // sign is kept even for -0.001.
    const Case cases[] = {
        {1234.5, "1,234.50"},         {-1234.5, "-1,234.50"},   {0.0, "0.00"},
        {1234567.891, "1,234,567.89"}, {999.995, "1,000.00"},  {-0.001, "-0.00"},
        {-0.0, "-0.00"},              {2.675, "2.67"},          {0.125, "0.12"},
        {0.375, "0.38"},              {100.0, "100.00"},        {123456.0, "123,456.00"},
        {1e15, "1,000,000,000,000,000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::format_grouped(c.value), c.text) << c.value;
    }
}

TEST(Numbers, AmountGrammarAcceptsPlainDecimalsOnly)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Plain decimals with an optional sign, point and exponent are accepted. Thousands separators,
    // inf and nan, hex, digits from other scripts and values that overflow a double are refused.
    const Case cases[] = {
        {"1500", 1500.0}, {"  12.5\t", 12.5}, {"12.", 12.0},     {".5", 0.5},       {"-250", -250.0},
        {"+3", 3.0},      {"1e3", 1000.0},    {"2.5E-1", 0.25},  {"-0", -0.0},      {"1,5", std::nullopt},
        {"1 000", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"Infinity", std::nullopt},
        {"", std::nullopt},      {".", std::nullopt},   {"1e", std::nullopt},  {"e5", std::nullopt},
        {"0x10", std::nullopt},  {"1_000", std::nullopt}, {"12abc", std::nullopt}, {"--1", std::nullopt},
        {"1e999", std::nullopt}, {"٣", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = numbers::parse_amount(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.value) << c.text;
        }
    }
    // An exponent too small for a double is accepted and reads as zero, unlike an overflow.
    const auto underflow = numbers::parse_amount("1e-400");
    ASSERT_TRUE(underflow.has_value());
    EXPECT_EQ(*underflow, 0.0);
}

TEST(Numbers, TypedAmountsBeyondTheLimitAreRefused)
{
    EXPECT_EQ(numbers::kMaxAmount, 999999999999.99);
    // 999999999999.999 is just past the limit and refused, as is 1e308, though it is a finite
    // double.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"999999999999.99", 999999999999.99}, {"-999999999999.99", -999999999999.99}, {" 12.5 ", 12.5},
        {"1000000000000", std::nullopt},      {"-1e12", std::nullopt},                 {"999999999999.999", std::nullopt},
        {"1e308", std::nullopt},              {"abc", std::nullopt},                   {"1e999", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(numbers::parse_amount_within_limit(QString::fromLatin1(text)), value) << text;
    }
}

TEST(Numbers, ShortestTextReadsBackAsTheSameNumber)
{
    struct Case {
        double value;
        const char* text;
    };
    // Whole values keep a trailing .0. Exponent form is used for 1e16, 1e22 and 1e-5, while 0.0001
    // and a fifteen-digit whole number stay plain.
    const Case cases[] = {
        {1500.0, "1500.0"}, {-500.0, "-500.0"}, {0.0, "0.0"},     {0.1, "0.1"},      {2.5, "2.5"},
        {1e16, "1e+16"},    {1e22, "1e+22"},    {123456789012345.0, "123456789012345.0"},
        {1e-5, "1e-05"},    {0.0001, "0.0001"}, {-0.0, "-0.0"},   {1234.5678, "1234.5678"},
    };
    for (const auto& c : cases) {
        const QString text = numbers::shortest_text(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        const auto back = numbers::parse_amount(text);
        ASSERT_TRUE(back.has_value()) << c.text;
        // Each printed text parses back to the very same double.
        EXPECT_EQ(*back, c.value);
    }
}

TEST(Numbers, WholeNumberGrammar)
{
    EXPECT_EQ(numbers::parse_whole_number(" 007 "), 7);
    EXPECT_EQ(numbers::parse_whole_number("-2"), -2);
    EXPECT_EQ(numbers::parse_whole_number("+14"), 14);
    EXPECT_FALSE(numbers::parse_whole_number("2.5"));
    EXPECT_FALSE(numbers::parse_whole_number("abc"));
    EXPECT_FALSE(numbers::parse_whole_number(""));
    // Twenty-three digits are past the integer range, so the text is refused.
    EXPECT_FALSE(numbers::parse_whole_number("99999999999999999999999"));
}
