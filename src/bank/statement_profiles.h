#pragma once

#include "bank/statement_reader.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tillwise {
class Database;
}

namespace tillwise::bank {

// A CSV file made ready for the preview: its first rows (kPreviewRowLimit at
// most) and the layout to read it with, guessed from them or (for a bank seen
// before) the one the user confirmed then.
struct PreparedCsv {
    CsvRows rows;
    CsvLayout layout;
    QString profile_key;
    bool from_profile = false;
};

// A layout as saved, with the header's cells (lower case, spaces simplified)
// by which its row is found again in the next file.
struct SavedLayout {
    CsvLayout layout;
    QStringList header;
};

// The layout as saved: JSON text with the encoding, delimiter, roles, date
// order, decimal mark and the header's cells. nullopt for text that is not
// such a layout.
QString layout_to_json(const CsvLayout& layout, const QStringList& header = {});
std::optional<SavedLayout> layout_from_json(const QString& json);

// The profile key of the file's table as `layout` reads it.
QString profile_key_for(const CsvRows& rows, const CsvLayout& layout);

// Guesses the encoding, delimiter and layout, then takes the saved profile of
// the same guess when the data file holds one that fits the file (the same
// number of columns, its header found among the first rows). Throws
// StatementReadError when the file cannot be decoded or split.
PreparedCsv prepare_csv(const QByteArray& bytes, const Database& database);

// The same in its two halves, so that the reading can run away from the
// data file: the guess alone (no data file needed; `progress` hears of the
// splitting), then the saved layout of the guess's profile key, when there
// is one, applied to the file.
PreparedCsv prepare_csv_guessed(const QByteArray& bytes, const ReadProgress& progress = {});
std::optional<SavedLayout> saved_layout(const Database& database, const QString& profile_key);
PreparedCsv apply_saved_layout(const QByteArray& bytes, PreparedCsv guessed, const std::optional<SavedLayout>& saved);

// Splits the file again after the user changed the encoding or delimiter, and
// guesses the rest anew.
PreparedCsv prepare_csv_with(const QByteArray& bytes, Encoding encoding, char delimiter,
                             const ReadProgress& progress = {});

// A layout as it will be kept for the next statement with the same header:
// under the key of the header as chosen and under `guessed_key`
// (PreparedCsv's), so that a header the guess missed is found again next time.
struct PendingProfile {
    QString json;
    QStringList keys;
};
PendingProfile pending_profile(const CsvRows& rows, const CsvLayout& layout, const QString& guessed_key = {});
void save_profile(Database& database, const PendingProfile& profile);
void save_profile(Database& database, const CsvRows& rows, const CsvLayout& layout, const QString& guessed_key = {});

} // namespace tillwise::bank
