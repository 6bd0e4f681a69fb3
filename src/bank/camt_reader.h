#pragma once

#include "bank/statement_reader.h"

#include <QByteArray>
#include <QString>

namespace tillwise::bank {

// Whether the file is XML rather than CSV: its first character that is not
// blank (after a byte order mark) opens a tag.
bool looks_like_xml(const QByteArray& bytes);

// An ISO 20022 bank-to-customer statement (camt.053, any version): one line
// per booked entry, numbered by the entry's place in the file. Entries still
// pending are left out. Throws StatementReadError: malformed_xml with the text
// line, document_type for any DTD (entities are never expanded),
// not_a_statement for other XML, bad_amount / bad_date for an entry that
// cannot be read.
ReadStatement read_camt(const QByteArray& bytes, const QString& file_name, const ReadProgress& progress = {});

} // namespace tillwise::bank
