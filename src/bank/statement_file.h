#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tillwise::bank {

// The bytes of a statement file, whatever its format: every reader starts
// from here, so every one is held to the file size of StatementLimits. No
// more than that is ever read. nullopt when the file cannot be opened;
// throws StatementReadError file_too_large or empty_file (line 0).
std::optional<QByteArray> read_statement_file(const QString& path);

} // namespace tillwise::bank
