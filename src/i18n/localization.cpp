#include "i18n/localization.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <utility>

namespace tillwise {
namespace {

// The language code becomes part of a file name; a code that could name a
// path elsewhere ("../x", "/etc/x", "a\\b") or a hidden file is never looked
// up on disk, whatever the stored setting says.
bool is_bare_code(const QString& code)
{
    if (code.startsWith(QLatin1Char('.'))) {
        return false;
    }
    for (const QChar c : code) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull()) {
            return false;
        }
    }
    return true;
}

bool starts_with_bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool is_valid_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

// JSON forbids a raw control character (a TAB, a line break, ...) inside a
// string; Qt's parser takes one as part of the text, so such a file would load
// with an invisible fault in it. Escapes are skipped so that "\\" and "\""
// do not end or start a string early.
bool has_raw_control_in_string(const QByteArray& bytes)
{
    bool in_string = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!in_string) {
            in_string = byte == '"';
        } else if (byte == '\\') {
            ++i;
        } else if (byte == '"') {
            in_string = false;
        } else if (byte < 0x20) {
            return true;
        }
    }
    return false;
}

// Qt's parser silently skips a byte-order mark, so it is refused here before
// parsing. Members that are not texts are left out: the key then shows the
// default of its call site, as a missing key does. A top level that is not an
// object yields nothing.
TranslationTable parse_translation_file(const QByteArray& bytes)
{
    if (starts_with_bom(bytes) || !is_valid_utf8(bytes) || has_raw_control_in_string(bytes)) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    // A key given twice reaches us once, holding its later value.
    const QJsonObject object = document.object();
    TranslationTable table;
    table.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isString()) {
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

} // namespace

bool is_known_language(const QString& code)
{
    for (const LanguageEntry& entry : LANGUAGES) {
        if (code == QLatin1String(entry.code)) {
            return true;
        }
    }
    return false;
}

QString fill_text(QStringView text, std::initializer_list<QString> args)
{
    QString filled;
    filled.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'{', at);
        if (open < 0) {
            break;
        }
        qsizetype close = open + 1;
        while (close < text.size() && text[close] >= u'0' && text[close] <= u'9') {
            ++close;
        }
        bool number = false;
        const qsizetype index = close > open + 1 && close < text.size() && text[close] == u'}'
                                    ? text.sliced(open + 1, close - open - 1).toLongLong(&number)
                                    : -1;
        if (!number || index < 0 || index >= static_cast<qsizetype>(args.size())) {
            filled += text.sliced(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        filled += text.sliced(at, open - at);
        filled += std::data(args)[index];
        at = close + 1;
    }
    filled += text.sliced(at);
    return filled;
}

Localization::Localization(QString language) : language_(std::move(language))
{
    load_translations();
}

void Localization::load_translations()
{
    if (!is_bare_code(language_)) {
        translations_ = get_default_translations();
        return;
    }
    const QString file_name = QStringLiteral("translations_") + language_ + QStringLiteral(".json");
    const QFileInfo info(file_name);
    // A dangling link is an entry of that name too, and so makes the catalogue empty.
    if (!info.exists() && !info.isSymLink()) {
        translations_ = get_default_translations();
        return;
    }
    translations_.clear();
    // Only a regular file is read: a directory holds no texts, and opening a
    // pipe or device of that name could block start-up for good.
    if (!info.isFile()) {
        return;
    }
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return;
    }
    translations_ = parse_translation_file(bytes);
}

TranslationTable Localization::get_default_translations() const
{
    if (is_known_language(language_)) {
        return builtin_translations(language_);
    }
    return builtin_translations(QStringLiteral("en"));
}

QString Localization::t(const QString& key) const
{
    const auto it = translations_.constFind(key);
    if (it != translations_.constEnd()) {
        return it.value();
    }
    // The Serbian table is the one place for every default text.
    const TranslationTable& defaults = builtin_translations(QStringLiteral("sr"));
    const auto fallback = defaults.constFind(key);
    return fallback != defaults.constEnd() ? fallback.value() : key;
}

QString Localization::t_count(const QString& key_base, long long count) const
{
    // Serbian agrees with the last digit (21 "plaćanje", 11 "plaćanja");
    // Chinese has no plural, and its two texts are the same.
    const long long n = count < 0 ? -count : count;
    const bool one = language_ == QLatin1String("sr") ? (n % 10 == 1 && n % 100 != 11) : n == 1;
    return t(key_base + (one ? QStringLiteral("_one") : QStringLiteral("_other")), count);
}

void Localization::set_language(const QString& code)
{
    if (!is_known_language(code)) {
        return;
    }
    language_ = code;
    load_translations();
}

} // namespace tillwise
