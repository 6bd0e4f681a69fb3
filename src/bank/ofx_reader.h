#pragma once

#include "bank/statement_reader.h"

#include <QByteArray>
#include <QString>

namespace tillwise::bank {

// Whether the file is an OFX or QFX statement: an OFX 1 header ("OFXHEADER:")
// at its start, or an OFX 2 processing instruction or <OFX> element near it.
bool looks_like_ofx(const QByteArray& bytes);

// A bank or credit card statement in OFX or QFX (any version, through
// libofx): one line per transaction, numbered by its place in the file, its
// FITID as the bank's own id of the line. Throws StatementReadError:
// not_ofx when the file holds no statement, bad_amount / bad_date for
// a transaction without a usable amount or date.
ReadStatement read_ofx(const QByteArray& bytes, const QString& file_name);

} // namespace tillwise::bank
