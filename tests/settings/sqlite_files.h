#pragma once

// Raw SQLite access for tests that build or inspect data files the way no
// store operation would: old formats, interrupted writes, integrity.

#include "support/raw_sqlite.h"

#include <QString>

#include <string>

namespace tillwise::testing {

using RawConnection = RawFile;

// SQLite's verdict on a file, read without the right to write.
inline std::string integrity_of(const QString& path)
{
    const auto rows = read_column(path, "PRAGMA integrity_check");
    return rows.empty() ? std::string("no answer") : rows.front();
}

} // namespace tillwise::testing
