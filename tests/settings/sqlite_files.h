#pragma once

// Raw SQLite access for tests that build or inspect data files the way no
// store operation would: old formats, interrupted writes, integrity.

#include "support/raw_sqlite.h"
#include "support/sqlite_integrity.h"

namespace tillwise::testing {

using RawConnection = RawFile;

} // namespace tillwise::testing
