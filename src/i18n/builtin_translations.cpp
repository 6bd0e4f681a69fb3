/*
 * Builds translation tables from built-in key and text arrays, and maps an interface language code
 * to one of five built-in tables. An unknown code gets a shared empty table instead of an error.
 */
#include "i18n/builtin_tables.h"

namespace tillwise {

namespace builtin {

TranslationTable make_table(std::span<const Text> texts)
{
    TranslationTable table;
    table.reserve(static_cast<qsizetype>(texts.size()));
    for (const Text& entry : texts) {
        // QHash::insert replaces the value of a key already present, so if an array repeats a key,
        // its later text wins.
        table.insert(QString::fromUtf8(entry.key), QString::fromUtf8(entry.text));
    }
    return table;
}

} // namespace builtin

const TranslationTable& builtin_translations(const QString& code)
{
    if (code == QLatin1String("sr")) {
        return builtin::serbian();
    }
    if (code == QLatin1String("en")) {
        return builtin::english();
    }
    if (code == QLatin1String("de")) {
        return builtin::german();
    }
    if (code == QLatin1String("es")) {
        return builtin::spanish();
    }
    if (code == QLatin1String("zh")) {
        return builtin::chinese();
    }
    // A function-local static outlives every caller, so the returned reference stays valid, like
    // the tables returned above.
    static const TranslationTable empty;
    return empty;
}

} // namespace tillwise
