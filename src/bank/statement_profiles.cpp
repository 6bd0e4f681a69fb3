#include "bank/statement_profiles.h"

#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tillwise::bank {

namespace {

QString order_code(DateOrder order)
{
    switch (order) {
    case DateOrder::day_first:
        return QStringLiteral("day_first");
    case DateOrder::month_first:
        return QStringLiteral("month_first");
    case DateOrder::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<CsvLayout> saved_layout(const Database& database, const QString& key)
{
    const QString json = database.get_setting(key);
    return json.isEmpty() ? std::nullopt : layout_from_json(json);
}

}  // namespace

QString layout_to_json(const CsvLayout& layout)
{
    QJsonObject object;
    object.insert(QStringLiteral("encoding"), encoding_name(layout.encoding));
    object.insert(QStringLiteral("delimiter"), QString(QLatin1Char(layout.delimiter)));
    QJsonArray roles;
    for (const ColumnRole role : layout.roles) {
        roles.append(role_code(role));
    }
    object.insert(QStringLiteral("roles"), roles);
    object.insert(QStringLiteral("date_order"), order_code(layout.date_order));
    object.insert(QStringLiteral("decimal_mark"), QString(layout.decimal_mark));
    object.insert(QStringLiteral("has_header"), layout.header_row >= 0);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<CsvLayout> layout_from_json(const QString& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    CsvLayout layout;
    const std::optional<Encoding> encoding = encoding_from_name(object.value(QStringLiteral("encoding")).toString());
    const QString delimiter = object.value(QStringLiteral("delimiter")).toString();
    const QString mark = object.value(QStringLiteral("decimal_mark")).toString();
    if (!encoding || delimiter.size() != 1 || !QStringLiteral(";,\t|").contains(delimiter)
        || (mark != QLatin1String(",") && mark != QLatin1String("."))) {
        return std::nullopt;
    }
    layout.encoding = *encoding;
    layout.delimiter = delimiter.front().toLatin1();
    layout.decimal_mark = mark.front();
    for (const QJsonValue value : object.value(QStringLiteral("roles")).toArray()) {
        const std::optional<ColumnRole> role = role_from_code(value.toString());
        if (!role) {
            return std::nullopt;
        }
        layout.roles.push_back(*role);
    }
    const QString order = object.value(QStringLiteral("date_order")).toString();
    layout.date_order = order == QLatin1String("day_first")     ? DateOrder::day_first
                        : order == QLatin1String("month_first") ? DateOrder::month_first
                                                                : DateOrder::unknown;
    layout.header_row = object.value(QStringLiteral("has_header")).toBool() ? 0 : -1;
    return layout;
}

QString profile_key_for(const CsvRows& rows, const CsvLayout& layout)
{
    const bool has_header = layout.header_row >= 0 && layout.header_row < static_cast<int>(rows.rows.size());
    return profile_key(has_header ? rows.rows[layout.header_row] : QStringList(),
                       static_cast<int>(layout.roles.size()), layout.delimiter);
}

PreparedCsv prepare_csv_with(const QByteArray& bytes, Encoding encoding, char delimiter)
{
    PreparedCsv prepared;
    prepared.rows = split_csv(decode(bytes, encoding), delimiter);
    prepared.layout = guess_layout(prepared.rows, encoding, delimiter);
    prepared.profile_key = profile_key_for(prepared.rows, prepared.layout);
    return prepared;
}

PreparedCsv prepare_csv(const QByteArray& bytes, const Database& database)
{
    const Encoding encoding = guess_encoding(bytes);
    PreparedCsv prepared = prepare_csv_with(bytes, encoding, guess_delimiter(decode(bytes, encoding)));
    const std::optional<CsvLayout> saved = saved_layout(database, prepared.profile_key);
    if (!saved || saved->roles.size() != prepared.layout.roles.size()
        || (saved->header_row >= 0) != (prepared.layout.header_row >= 0)) {
        return prepared;
    }
    if (saved->encoding != encoding) {
        try {
            PreparedCsv again = prepare_csv_with(bytes, saved->encoding, saved->delimiter);
            if (again.profile_key != prepared.profile_key) {
                return prepared;
            }
            prepared = std::move(again);
        } catch (const StatementReadError&) {
            return prepared;  // not the same bank's file after all
        }
    }
    prepared.layout.roles = saved->roles;
    prepared.layout.decimal_mark = saved->decimal_mark;
    if (saved->date_order != DateOrder::unknown) {
        prepared.layout.date_order = saved->date_order;
    }
    prepared.from_profile = true;
    return prepared;
}

void save_profile(Database& database, const CsvRows& rows, const CsvLayout& layout)
{
    database.set_setting(profile_key_for(rows, layout), layout_to_json(layout));
}

}  // namespace tillwise::bank
