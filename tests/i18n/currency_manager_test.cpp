/*
 * Checks CurrencyManager's fixed currency catalogue against expected values written into the
 * tests. It covers the table's order and exact symbols, the USD fallback for unknown codes,
 * exact-match validity, names in five languages and amount formatting. Every test calls only
 * static members, so the tests share no state. The expected tables are compared with
 * CurrencyManager::CURRENCIES index by index, so adding, removing or reordering a currency must be
 * mirrored here.
 */
#include "i18n/currency_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace tillwise {
namespace {

// One expected catalogue entry; the symbol is a QString so it can be compared with the entry's
// stored bytes after UTF-8 decoding.
struct ExpectedCurrency {
    const char* code;
    const char* name;
    QString symbol;
};

// Symbols written as code points, so a look-alike character cannot slip in.
const std::vector<ExpectedCurrency> kCurrencies{
    {"USD", "US Dollar", QString(QChar(0x0024))},     {"EUR", "Euro", QString(QChar(0x20AC))},
    {"GBP", "British Pound", QString(QChar(0x00A3))}, {"JPY", "Japanese Yen", QString(QChar(0x00A5))},
    {"CNY", "Chinese Yuan", QString(QChar(0x00A5))},  {"CHF", "Swiss Franc", QStringLiteral("Fr")},
    {"CAD", "Canadian Dollar", QStringLiteral("C$")}, {"AUD", "Australian Dollar", QStringLiteral("A$")},
    {"RSD", "Serbian Dinar", QStringLiteral("din")},  {"RUB", "Russian Ruble", QString(QChar(0x20BD))},
};

TEST(CurrencyCatalogue, TableInOrderWithExactSymbols)
{
    // Both the raw table and get_currency_list must hold exactly as many entries as kCurrencies,
    // so the index loop below cannot run past either.
    ASSERT_EQ(CurrencyManager::CURRENCIES.size(), kCurrencies.size());
    const auto list = CurrencyManager::get_currency_list();
    ASSERT_EQ(list.size(), kCurrencies.size());
    for (std::size_t i = 0; i < kCurrencies.size(); ++i) {
        const ExpectedCurrency& expected = kCurrencies[i];
        const CurrencyInfo& info = CurrencyManager::CURRENCIES[i];
        SCOPED_TRACE(expected.code);
        EXPECT_STREQ(info.code, expected.code);
        EXPECT_STREQ(info.name, expected.name);
        // The stored symbol is UTF-8 bytes; decoding them here makes any wrongly encoded sequence
        // fail against the code point.
        EXPECT_EQ(QString::fromUtf8(info.symbol), expected.symbol);
        EXPECT_EQ(list[i].first, expected.code);
        EXPECT_EQ(list[i].second, expected.name);
        // Comparing addresses proves the lookup returns a reference into the table at the same
        // index, not another entry.
        EXPECT_EQ(&CurrencyManager::get_currency_info(expected.code), &info);
        EXPECT_EQ(CurrencyManager::get_currency_symbol(expected.code), expected.symbol);
        EXPECT_TRUE(CurrencyManager::is_valid_currency(expected.code));
    }
}

TEST(CurrencyCatalogue, CodeOutsideTheTableMeansUsDollar)
{
    // An unknown code, an empty code and a lowercase spelling of a listed code all resolve to the
    // USD entry and its dollar sign.
    for (const QString& code : {QStringLiteral("XYZ"), QStringLiteral(""), QStringLiteral("eur")}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_STREQ(CurrencyManager::get_currency_info(code).code, "USD");
        EXPECT_EQ(CurrencyManager::get_currency_symbol(code), "$");
    }
}

TEST(CurrencyCatalogue, ValidityIsExactAndCaseSensitive)
{
    EXPECT_TRUE(CurrencyManager::is_valid_currency("EUR"));
    // No trimming or case folding: surrounding spaces, a longer name, a one-letter code or a bare
    // symbol are all rejected.
    for (const char* code : {"", "eur", "Eur", "EUR ", " EUR", "EURO", "XYZ", "R", "$"}) {
        EXPECT_FALSE(CurrencyManager::is_valid_currency(QString::fromUtf8(code))) << code;
    }
}

TEST(CurrencyCatalogue, LocalizedNamesInEveryLanguage)
{
    struct Row {
        const char* code;
        const char* sr;
        const char* en;
        const char* de;
        const char* es;
        const char* zh;
    };
    const std::vector<Row> rows{
        {"USD", "Američki dolar", "US Dollar", "US-Dollar", "Dólar estadounidense", "美元"},
        {"EUR", "Evro", "Euro", "Euro", "Euro", "欧元"},
        {"GBP", "Britanska funta", "British Pound", "Britisches Pfund", "Libra esterlina", "英镑"},
        {"JPY", "Japanski jen", "Japanese Yen", "Japanischer Yen", "Yen japonés", "日元"},
        {"CNY", "Kineski juan", "Chinese Yuan", "Chinesischer Yuan", "Yuan chino", "人民币"},
        {"CHF", "Švajcarski franak", "Swiss Franc", "Schweizer Franken", "Franco suizo", "瑞士法郎"},
        {"CAD", "Kanadski dolar", "Canadian Dollar", "Kanadischer Dollar", "Dólar canadiense", "加元"},
        {"AUD", "Australijski dolar", "Australian Dollar", "Australischer Dollar", "Dólar australiano", "澳元"},
        {"RSD", "Srpski dinar", "Serbian Dinar", "Serbischer Dinar", "Dinar serbio", "塞尔维亚第纳尔"},
        {"RUB", "Ruski rublja", "Russian Ruble", "Russischer Rubel", "Rublo ruso", "俄罗斯卢布"},
    };
    // One row per currency of the catalogue, in its order: a currency added
    // without names in every language is caught here.
    ASSERT_EQ(rows.size(), CurrencyManager::CURRENCIES.size());
    // Row order must equal catalogue order, because the language tables are also checked by index
    // below.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].code, CurrencyManager::CURRENCIES[i].code);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(CurrencyManager::get_localized_name(row.code, "sr"), QString::fromUtf8(row.sr));
        EXPECT_EQ(CurrencyManager::get_localized_name(row.code, "en"), QString::fromUtf8(row.en));
        EXPECT_EQ(CurrencyManager::get_localized_name(row.code, "de"), QString::fromUtf8(row.de));
        EXPECT_EQ(CurrencyManager::get_localized_name(row.code, "es"), QString::fromUtf8(row.es));
        EXPECT_EQ(CurrencyManager::get_localized_name(row.code, "zh"), QString::fromUtf8(row.zh));
        // English names are the catalogue's own names, and English is the default language.
        EXPECT_EQ(QString::fromUtf8(row.en), QString::fromUtf8(CurrencyManager::get_currency_info(row.code).name));
        // Without a language argument the English name comes back, e.g. RSD gives Serbian Dinar.
        EXPECT_EQ(CurrencyManager::get_localized_name(row.code), QString::fromUtf8(row.en));
    }
    // Exactly five language tables; each one's names must line up by index with CURRENCIES for
    // every name it holds.
    ASSERT_EQ(CurrencyManager::LOCALIZED_NAMES.size(), 5u);
    for (const LocalizedCurrencyNames& language : CurrencyManager::LOCALIZED_NAMES) {
        for (std::size_t i = 0; i < language.names.size(); ++i) {
            EXPECT_STREQ(language.names[i].code, CurrencyManager::CURRENCIES[i].code) << language.language;
        }
    }
}

TEST(CurrencyCatalogue, LocalizedNameFallbacks)
{
    // A language without names falls back to English.
    EXPECT_EQ(CurrencyManager::get_localized_name("RSD", "fr"), "Serbian Dinar");
    // Language codes compare exactly, so SR is not Serbian and, like an empty code, falls back to
    // English.
    EXPECT_EQ(CurrencyManager::get_localized_name("RSD", "SR"), "Serbian Dinar");
    EXPECT_EQ(CurrencyManager::get_localized_name("RSD", ""), "Serbian Dinar");
    // A code outside the table comes back unchanged, in any language.
    for (const char* language : {"sr", "en", "de", "es", "zh", "fr"}) {
        EXPECT_EQ(CurrencyManager::get_localized_name("XYZ", language), "XYZ") << language;
        // Currency codes are exact here too: lowercase rsd is not found and is returned as
        // written.
        EXPECT_EQ(CurrencyManager::get_localized_name("rsd", language), "rsd") << language;
    }
}

TEST(CurrencyCatalogue, FormatAmount)
{
    struct Case {
        double amount;
        const char* currency;
        bool show_symbol;
        QString expected;
    };
    // Two decimals, comma thousands groups and a space before the symbol; with show_symbol false
    // the code is appended as given, even an unknown one, while an unknown code with a symbol gets
    // the dollar sign.
    const std::vector<Case> cases{
        {1234.5, "RSD", true, "1,234.50 din"},
        {-1234.5, "EUR", true, "-1,234.50 \u20AC"},
        {0.0, "USD", true, "0.00 $"},
        {1234567.891, "CHF", true, "1,234,567.89 Fr"},
        {999.995, "RSD", true, "1,000.00 din"}, // stored just above the tie
        {-0.001, "RSD", true, "-0.00 din"},
        {5.0, "XYZ", true, "5.00 $"},
        {5.0, "JPY", false, "5.00 JPY"},
        {5.0, "XYZ", false, "5.00 XYZ"},
        {-0.0, "RSD", true, "-0.00 din"},
        {0.004, "RSD", true, "0.00 din"},
        {-0.004999, "GBP", true, "-0.00 \u00A3"},
        {2.675, "RUB", true, "2.67 \u20BD"}, // stored just below the tie
        {0.125, "CAD", true, "0.12 C$"},     // exact tie, to the even digit
        {0.375, "AUD", true, "0.38 A$"},
        {100.0, "CNY", true, "100.00 \u00A5"},
        {100.0, "JPY", true, "100.00 \u00A5"},
        {-999999.999, "RSD", true, "-1,000,000.00 din"},
        {123.0, "RSD", true, "123.00 din"},
        {1000.0, "RSD", true, "1,000.00 din"},
    };
    // The sign survives rounding to zero: -0.001, -0.0 and -0.004999 print -0.00 while 0.004
    // prints 0.00; 999.995 rounds up and carries into a new group as 1,000.00.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(CurrencyManager::format_amount(c.amount, c.currency, c.show_symbol), c.expected);
    }
    // With only an amount the currency is RSD and the symbol is shown.
    EXPECT_EQ(CurrencyManager::format_amount(1234.5), "1,234.50 din");
    // An integer amount is accepted and still printed with two decimals; the symbol is shown by
    // default.
    EXPECT_EQ(CurrencyManager::format_amount(7, "EUR"), "7.00 \u20AC");
}

} // namespace
} // namespace tillwise
