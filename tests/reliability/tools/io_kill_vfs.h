#pragma once

// A file system layer for the crash writer that counts every change the
// process makes to its files through SQLite (writes, truncations, syncs and
// deletions) and, when asked, kills the process with SIGKILL just before the
// chosen one. A kill before change N leaves exactly the first N - 1 changes
// on disk: every state a crash can leave is reached by some N, and which one
// a test reaches depends on a number, not on how fast the machine runs.

#include <cstdint>

namespace tillwise::testing::crash {

// Makes the counting layer SQLite's default. `kill_at` 0 only counts.
void install_io_counter(std::int64_t kill_at);

// The changes made so far.
std::int64_t io_changes();

}  // namespace tillwise::testing::crash
