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

// The layout as saved: JSON text with the encoding, delimiter, roles, date
// order and decimal mark (the header row is found again in each file).
QString layout_to_json(const CsvLayout& layout);
std::optional<CsvLayout> layout_from_json(const QString& json);

// The profile key of the file's table as `layout` reads it.
QString profile_key_for(const CsvRows& rows, const CsvLayout& layout);

// Guesses the encoding, delimiter and layout, then takes the saved profile of
// the same header when the data file holds one that fits the file. Throws
// StatementReadError when the file cannot be decoded or split.
PreparedCsv prepare_csv(const QByteArray& bytes, const Database& database);

// Splits the file again after the user changed the encoding or delimiter, and
// guesses the rest anew.
PreparedCsv prepare_csv_with(const QByteArray& bytes, Encoding encoding, char delimiter);

// Keeps the layout for the next statement with the same header.
void save_profile(Database& database, const CsvRows& rows, const CsvLayout& layout);

}  // namespace tillwise::bank
