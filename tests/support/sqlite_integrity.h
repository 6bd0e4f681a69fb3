#pragma once

// SQLite's verdict on a file ("ok" for a sound one), read without the right
// to write, so that a journal left beside it is reported and never quietly
// rolled back. Several findings are joined by "; ".

#include "support/raw_sqlite.h"

#include <QString>

#include <string>

namespace tillwise::testing {

inline std::string integrity_of(const QString& path)
{
    std::string verdict;
    for (const std::string& row : read_column(path, "PRAGMA integrity_check")) {
        verdict += (verdict.empty() ? "" : "; ") + row;
    }
    return verdict.empty() ? std::string("no answer") : verdict;
}

} // namespace tillwise::testing
