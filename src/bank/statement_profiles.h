#pragma once

#include "bank/statement_reader.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tillwise {
class Database;
}

namespace tillwise::bank {

// A CSV file made ready for the preview: its rows and the layout to read them
// with, guessed or (for a bank seen before) the one the user confirmed then.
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

// Splits the file again after the user changed the encoding or delimiter, and
// guesses the rest anew.
PreparedCsv prepare_csv_with(const QByteArray& bytes, Encoding encoding, char delimiter);

// Keeps the layout for the next statement with the same header, under the
// key of the header as chosen and under `guessed_key` (PreparedCsv's), so that
// a header the guess missed is found again next time.
void save_profile(Database& database, const CsvRows& rows, const CsvLayout& layout, const QString& guessed_key = {});

} // namespace tillwise::bank
