#pragma once

#include "util/money.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace tillwise {

struct CurrencyInfo {
    const char* code;
    const char* name;    // English name
    const char* symbol;  // UTF-8
};

struct CurrencyName {
    const char* code;
    const char* name;  // UTF-8
};

// The names of the ten currencies in one interface language.
struct LocalizedCurrencyNames {
    const char* language;
    std::array<CurrencyName, 10> names;
};

// The ten supported currencies: class-level tables and operations, no instances.
class CurrencyManager {
public:
    CurrencyManager() = delete;

    static const std::array<CurrencyInfo, 10> CURRENCIES;
    // Names by language ("sr", "en", "de", "es", "zh"), each with all ten codes.
    static const std::array<LocalizedCurrencyNames, 5> LOCALIZED_NAMES;

    static std::vector<std::pair<QString, QString>> get_currency_list();
    // The entry of `code`; the US dollar entry for a code outside the table.
    static const CurrencyInfo& get_currency_info(const QString& code);
    static QString get_currency_symbol(const QString& code);
    static QString get_localized_name(const QString& code, const QString& language = QStringLiteral("en"));
    // "1,234.50 din"; with show_symbol false the code is the unit: "5.00 JPY".
    static QString format_amount(double amount, const QString& currency = QStringLiteral("RSD"),
                                 bool show_symbol = true);
    static QString format_amount(const Money& amount, const QString& currency, bool show_symbol = true);
    static bool is_valid_currency(const QString& code);
};

}  // namespace tillwise
