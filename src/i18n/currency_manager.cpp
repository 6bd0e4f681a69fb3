/*
 * Holds the fixed tables of ten currencies and their names in five languages, and answers lookups
 * by exact, case-sensitive code through a linear search. Each fallback ends in a usable value: an
 * unknown code gets the first entry for info and symbol. A localized name falls back to the
 * English list, then the English name, then the code itself. Both format_amount overloads join a
 * grouped number, a space and a unit.
 */
#include "i18n/currency_manager.h"

#include "util/numbers.h"

namespace tillwise {
namespace {

// Symbols are spelled as code points: the yen sign serves both yen and yuan.
constexpr const char* kDollar = "$";
constexpr const char* kEuro = "\u20AC";
constexpr const char* kPound = "\u00A3";
constexpr const char* kYen = "\u00A5";
constexpr const char* kRuble = "\u20BD";

// Returns a pointer into the static array, valid for the program's life, or null when no code
// matches exactly.
const CurrencyInfo* find_currency(const QString& code)
{
    for (const CurrencyInfo& info : CurrencyManager::CURRENCIES) {
        if (code == QLatin1String(info.code)) {
            return &info;
        }
    }
    return nullptr;
}

} // namespace

// Order matters: front() is the fallback for unknown codes, and get_currency_list yields the codes
// in this order.
const std::array<CurrencyInfo, 10> CurrencyManager::CURRENCIES{{
    {"USD", "US Dollar", kDollar},
    {"EUR", "Euro", kEuro},
    {"GBP", "British Pound", kPound},
    {"JPY", "Japanese Yen", kYen},
    {"CNY", "Chinese Yuan", kYen},
    {"CHF", "Swiss Franc", "Fr"},
    {"CAD", "Canadian Dollar", "C$"},
    {"AUD", "Australian Dollar", "A$"},
    {"RSD", "Serbian Dinar", "din"},
    {"RUB", "Russian Ruble", kRuble},
}};

// clang-format off
const std::array<LocalizedCurrencyNames, 5> CurrencyManager::LOCALIZED_NAMES{{
    {"sr", {{{"USD", "Američki dolar"}, {"EUR", "Evro"}, {"GBP", "Britanska funta"}, {"JPY", "Japanski jen"},
             {"CNY", "Kineski juan"}, {"CHF", "Švajcarski franak"}, {"CAD", "Kanadski dolar"},
             {"AUD", "Australijski dolar"}, {"RSD", "Srpski dinar"}, {"RUB", "Ruski rublja"}}}},
    {"en", {{{"USD", "US Dollar"}, {"EUR", "Euro"}, {"GBP", "British Pound"}, {"JPY", "Japanese Yen"},
             {"CNY", "Chinese Yuan"}, {"CHF", "Swiss Franc"}, {"CAD", "Canadian Dollar"},
             {"AUD", "Australian Dollar"}, {"RSD", "Serbian Dinar"}, {"RUB", "Russian Ruble"}}}},
    {"de", {{{"USD", "US-Dollar"}, {"EUR", "Euro"}, {"GBP", "Britisches Pfund"}, {"JPY", "Japanischer Yen"},
             {"CNY", "Chinesischer Yuan"}, {"CHF", "Schweizer Franken"}, {"CAD", "Kanadischer Dollar"},
             {"AUD", "Australischer Dollar"}, {"RSD", "Serbischer Dinar"}, {"RUB", "Russischer Rubel"}}}},
    {"es", {{{"USD", "Dólar estadounidense"}, {"EUR", "Euro"}, {"GBP", "Libra esterlina"}, {"JPY", "Yen japonés"},
             {"CNY", "Yuan chino"}, {"CHF", "Franco suizo"}, {"CAD", "Dólar canadiense"},
             {"AUD", "Dólar australiano"}, {"RSD", "Dinar serbio"}, {"RUB", "Rublo ruso"}}}},
    {"zh", {{{"USD", "美元"}, {"EUR", "欧元"}, {"GBP", "英镑"}, {"JPY", "日元"},
             {"CNY", "人民币"}, {"CHF", "瑞士法郎"}, {"CAD", "加元"},
             {"AUD", "澳元"}, {"RSD", "塞尔维亚第纳尔"}, {"RUB", "俄罗斯卢布"}}}},
}};
// clang-format on

std::vector<std::pair<QString, QString>> CurrencyManager::get_currency_list()
{
    std::vector<std::pair<QString, QString>> list;
    list.reserve(CURRENCIES.size());
    for (const CurrencyInfo& info : CURRENCIES) {
        list.emplace_back(QString::fromUtf8(info.code), QString::fromUtf8(info.name));
    }
    return list;
}

const CurrencyInfo& CurrencyManager::get_currency_info(const QString& code)
{
    const CurrencyInfo* info = find_currency(code);
    // Lowercase "usd" or an unknown "XYZ" both get the USD entry, so get_currency_symbol("XYZ")
    // returns "$".
    return info != nullptr ? *info : CURRENCIES.front();
}

QString CurrencyManager::get_currency_symbol(const QString& code)
{
    return QString::fromUtf8(get_currency_info(code).symbol);
}

QString CurrencyManager::get_localized_name(const QString& code, const QString& language)
{
    const LocalizedCurrencyNames* names = nullptr;
    const LocalizedCurrencyNames* english = nullptr;
    // One pass finds both the requested language and English; if a language appeared twice, its
    // last entry would win.
    for (const LocalizedCurrencyNames& entry : LOCALIZED_NAMES) {
        if (language == QLatin1String(entry.language)) {
            names = &entry;
        }
        if (QLatin1String(entry.language) == QLatin1String("en")) {
            english = &entry;
        }
    }
    if (names == nullptr) {
        // This dereference relies on an "en" entry in LOCALIZED_NAMES: an unknown language such as
        // "fr" uses the English list.
        names = english;
    }
    for (const CurrencyName& name : names->names) {
        if (code == QLatin1String(name.code)) {
            return QString::fromUtf8(name.name);
        }
    }
    // A code in CURRENCIES but missing from the chosen list gets its English name; a code in
    // neither table, such as "XYZ", is returned unchanged.
    if (const CurrencyInfo* info = find_currency(code)) {
        return QString::fromUtf8(info->name);
    }
    return code;
}

namespace {

QString with_unit(const QString& number, const QString& currency, bool show_symbol)
{
    // With show_symbol false the unit is the code as passed, even an unknown one; with true, an
    // unknown code shows "$" through the USD fallback.
    const QString unit = show_symbol ? CurrencyManager::get_currency_symbol(currency) : currency;
    return number + QLatin1Char(' ') + unit;
}

} // namespace

QString CurrencyManager::format_amount(double amount, const QString& currency, bool show_symbol)
{
    return with_unit(numbers::format_grouped(amount), currency, show_symbol);
}

QString CurrencyManager::format_amount(const Money& amount, const QString& currency, bool show_symbol)
{
    return with_unit(amount.format_grouped(), currency, show_symbol);
}

bool CurrencyManager::is_valid_currency(const QString& code)
{
    // Only an exact match with one of the ten codes counts, so "usd" is not valid.
    return find_currency(code) != nullptr;
}

} // namespace tillwise
