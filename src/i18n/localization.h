#pragma once

#include <QHash>
#include <QString>

#include <QStringView>

#include <array>
#include <concepts>
#include <initializer_list>

namespace tillwise {

struct LanguageEntry {
    const char* code;         // "sr", "en", ...
    const char* native_name;  // UTF-8: "Srpski", "中文", ...
};

// The supported interface languages, in the order the settings screen lists them.
inline constexpr std::array<LanguageEntry, 5> LANGUAGES{{
    {"sr", "Srpski"},
    {"en", "English"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"zh", "中文"},
}};

// True when `code` is one of LANGUAGES (exact, case included).
bool is_known_language(const QString& code);

using TranslationTable = QHash<QString, QString>;

// `text` with the n-th of `args` in place of each "{n}", in one pass: what an
// argument says is never read for placeholders, and a placeholder without an
// argument stays as written.
QString fill_text(QStringView text, std::initializer_list<QString> args);

// What a text argument reads as: a text as it is, a whole number in digits.
inline QString text_argument(const QString& text)
{
    return text;
}
template <std::integral Number>
    requires(!std::same_as<Number, bool>)
QString text_argument(Number number)
{
    return QString::number(number);
}

// The texts of the interface in one language: the built-in table, or the
// optional file "translations_<code>.json" in the working directory.
class Localization {
public:
    explicit Localization(QString language = QStringLiteral("sr"));

    void load_translations();
    // A copy of the built-in table of the current language (English for
    // codes outside LANGUAGES).
    TranslationTable get_default_translations() const;
    // The catalogue's text for `key`; else the built-in Serbian text (the
    // default of every text); else the key itself.
    QString t(const QString& key) const;
    // The text of `key` with its placeholders "{0}", "{1}", ... filled with `args` (see fill_text).
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    QString t(const QString& key, const Args&... args) const
    {
        return fill_text(t(key), {text_argument(args)...});
    }
    // The text of `key_base` + "_one" or "_other" (as the current language
    // forms the plural of `count`), with `count` in place of "{0}".
    QString t_count(const QString& key_base, long long count) const;

    void set_language(const QString& code);
    QString get_language() const { return language_; }

    const TranslationTable& translations() const { return translations_; }

private:
    QString language_;
    TranslationTable translations_;
};

// The five built-in tables (same key set in each). An unknown code yields an empty table.
const TranslationTable& builtin_translations(const QString& code);

}  // namespace tillwise
