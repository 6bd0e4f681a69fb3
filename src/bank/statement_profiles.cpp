/*
 * Remembers how a bank's CSV statement was read and reuses it for that bank's next file.
 * prepare_csv_guessed decodes the bytes, guesses encoding and delimiter, splits the first rows,
 * guesses a layout and derives a profile key from the guessed header. saved_layout then loads the
 * JSON stored under that key in the database settings, and apply_saved_layout lays it over the
 * guess only when column count, encoding, delimiter and header row all agree with this file. After
 * the user confirms a layout, pending_profile and save_profile write it back under the chosen key
 * and the guessed key.
 */
#include "bank/statement_profiles.h"

#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tillwise::bank {

namespace {

// Unknown falls through to "unknown"; layout_from_json turns any code it does not know back into
// DateOrder::unknown, so the two stay symmetric.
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

// This is the same folding profile_key applies to header cells, so a saved header compares equal
// to the row found later: "  Datum   Valute " becomes "datum valute".
QStringList normalized(const QStringList& cells)
{
    QStringList out;
    for (const QString& text : cells) {
        out.push_back(text.simplified().toLower());
    }
    return out;
}

PreparedCsv prepare_split(const QByteArray& text, Encoding encoding, char delimiter, const ReadProgress& progress)
{
    PreparedCsv prepared;
    // The first rows only: they are what the preview shows and the guesses
    // look at; Import reads the rest.
    prepared.rows = split_csv(text, delimiter, kPreviewRowLimit, progress);
    prepared.layout = guess_layout(prepared.rows, encoding, delimiter);
    prepared.profile_key = profile_key_for(prepared.rows, prepared.layout);
    return prepared;
}

// The row among the first ones whose cells are `header`; -1 when none is.
int find_saved_header(const CsvRows& rows, const QStringList& header)
{
    // Only the first 50 rows are searched, so a header lower in the file counts as not found.
    constexpr int kSearchedRows = 50;
    const int limit = std::min<int>(kSearchedRows, static_cast<int>(rows.rows.size()));
    for (int i = 0; i < limit; ++i) {
        if (normalized(rows.rows[i]) == header) {
            return i;
        }
    }
    return -1;
}

} // namespace

std::optional<SavedLayout> saved_layout(const Database& database, const QString& profile_key)
{
    const QString json = database.get_setting(profile_key);
    // An empty setting means no profile. Text that does not parse as a layout also yields nullopt,
    // through layout_from_json.
    return json.isEmpty() ? std::nullopt : layout_from_json(json);
}

QString layout_to_json(const CsvLayout& layout, const QStringList& header)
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
    // The header cells are stored only when the layout has a header row; layout_from_json rejects
    // a has_header layout that comes without them.
    if (layout.header_row >= 0) {
        object.insert(QStringLiteral("header"), QJsonArray::fromStringList(normalized(header)));
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<SavedLayout> layout_from_json(const QString& json)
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
    // A delimiter other than one of ";", ",", tab or "|", or a decimal mark other than "," or ".",
    // rejects the whole layout rather than using part of it.
    if (!encoding || delimiter.size() != 1 || !QStringLiteral(";,\t|").contains(delimiter) ||
        (mark != QLatin1String(",") && mark != QLatin1String("."))) {
        return std::nullopt;
    }
    layout.encoding = *encoding;
    layout.delimiter = delimiter.front().toLatin1();
    layout.decimal_mark = mark.front();
    for (const QJsonValue value : object.value(QStringLiteral("roles")).toArray()) {
        const std::optional<ColumnRole> role = role_from_code(value.toString());
        // A single unknown role code also rejects the whole layout.
        if (!role) {
            return std::nullopt;
        }
        layout.roles.push_back(*role);
    }
    const QString order = object.value(QStringLiteral("date_order")).toString();
    layout.date_order = order == QLatin1String("day_first")     ? DateOrder::day_first
                        : order == QLatin1String("month_first") ? DateOrder::month_first
                                                                : DateOrder::unknown;
    // Row 0 only marks that a header exists; apply_saved_layout replaces it with the row where the
    // saved header is found.
    layout.header_row = object.value(QStringLiteral("has_header")).toBool() ? 0 : -1;
    SavedLayout saved{layout, {}};
    for (const QJsonValue value : object.value(QStringLiteral("header")).toArray()) {
        saved.header.push_back(value.toString());
    }
    if (layout.header_row >= 0 && saved.header.isEmpty()) {
        return std::nullopt;
    }
    return saved;
}

QString profile_key_for(const CsvRows& rows, const CsvLayout& layout)
{
    // A header row beyond the read rows gives the column-count key, as a file without a header
    // would.
    const bool has_header = layout.header_row >= 0 && layout.header_row < static_cast<int>(rows.rows.size());
    return profile_key(has_header ? rows.rows[layout.header_row] : QStringList(), static_cast<int>(layout.roles.size()),
                       layout.delimiter);
}

PreparedCsv prepare_csv_with(const QByteArray& bytes, Encoding encoding, char delimiter, const ReadProgress& progress)
{
    return prepare_split(decode_to_utf8(bytes, encoding), encoding, delimiter, progress);
}

PreparedCsv prepare_csv_guessed(const QByteArray& bytes, const ReadProgress& progress)
{
    const Encoding encoding = guess_encoding(bytes);
    const QByteArray text = decode_to_utf8(bytes, encoding);
    return prepare_split(text, encoding, guess_delimiter(text), progress);
}

PreparedCsv prepare_csv(const QByteArray& bytes, const Database& database)
{
    PreparedCsv prepared = prepare_csv_guessed(bytes);
    const std::optional<SavedLayout> saved = saved_layout(database, prepared.profile_key);
    return apply_saved_layout(bytes, std::move(prepared), saved);
}

PreparedCsv apply_saved_layout(const QByteArray& bytes, PreparedCsv prepared, const std::optional<SavedLayout>& saved)
{
    // A different column count means a different table, so the guess stands.
    if (!saved || saved->layout.roles.size() != prepared.layout.roles.size()) {
        return prepared;
    }
    PreparedCsv chosen = prepared;
    if (saved->layout.encoding != prepared.layout.encoding || saved->layout.delimiter != chosen.layout.delimiter) {
        try {
            // The file is split again only when the saved encoding or delimiter differs from the
            // guessed one; the new split also brings a fresh guess that the saved layout then
            // overrides.
            chosen = prepare_csv_with(bytes, saved->layout.encoding, saved->layout.delimiter);
        } catch (const StatementReadError&) {
            return prepared; // not the same bank's file after all
        }
    }
    // The header the user confirmed, wherever it stands in this file; the
    // guess may have missed it or taken another row.
    if (!saved->header.isEmpty()) {
        const int header = find_saved_header(chosen.rows, saved->header);
        if (header < 0) {
            // The saved header is missing from this file's first rows, so the guess is kept whole,
            // with nothing taken from the profile.
            return prepared;
        }
        chosen.layout.header_row = header;
        chosen.layout.first_row = header + 1;
    } else if (chosen.layout.header_row >= 0) {
        return prepared;
    }
    // A split with the saved delimiter can change the column count, so the count is checked again.
    if (saved->layout.roles.size() != chosen.layout.roles.size()) {
        return prepared;
    }
    chosen.layout.roles = saved->layout.roles;
    chosen.layout.decimal_mark = saved->layout.decimal_mark;
    // A saved unknown order does not erase an order the guess found.
    if (saved->layout.date_order != DateOrder::unknown) {
        chosen.layout.date_order = saved->layout.date_order;
    }
    // Found again by the key of the first guess, whatever the user corrected.
    chosen.profile_key = prepared.profile_key;
    chosen.from_profile = true;
    return chosen;
}

PendingProfile pending_profile(const CsvRows& rows, const CsvLayout& layout, const QString& guessed_key)
{
    const bool has_header = layout.header_row >= 0 && layout.header_row < static_cast<int>(rows.rows.size());
    PendingProfile profile;
    profile.json = layout_to_json(layout, has_header ? rows.rows[layout.header_row] : QStringList());
    profile.keys.push_back(profile_key_for(rows, layout));
    // If the user moved the header row, the two keys differ and both are stored. For example, a
    // guess that found no header has key "#columns 6"; if the user picked row 3, that row's key
    // and the "#columns 6" key both lead back to this layout.
    if (!guessed_key.isEmpty() && guessed_key != profile.keys.front()) {
        profile.keys.push_back(guessed_key);
    }
    return profile;
}

void save_profile(Database& database, const PendingProfile& profile)
{
    for (const QString& key : profile.keys) {
        // Every key gets the same JSON, so whichever key the next guess produces loads an
        // identical layout.
        database.set_setting(key, profile.json);
    }
}

void save_profile(Database& database, const CsvRows& rows, const CsvLayout& layout, const QString& guessed_key)
{
    save_profile(database, pending_profile(rows, layout, guessed_key));
}

} // namespace tillwise::bank
