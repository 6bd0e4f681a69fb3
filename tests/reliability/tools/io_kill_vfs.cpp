/*
 * Wraps SQLite's default file system layer in one that counts writes, truncations, syncs and
 * deletions, and can SIGKILL the process just before a chosen one. install_io_counter copies the
 * default layer, replaces only its open and delete calls, and registers the copy as the new
 * default. Every file opened after that is a CountingFile whose methods forward to the real file
 * stored right behind it in the same block. Each counted method calls count_change before it
 * forwards, so the killing call never reaches the real layer. The counter is shared by all
 * connections and threads of the process, and io_changes reads it.
 */
#include "reliability/tools/io_kill_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tillwise::testing::crash {
namespace {

// Set by install_io_counter; vfs_open and vfs_delete forward to it.
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs counting_vfs;
// The count is taken before forwarding, so a call whose real write then fails is still counted.
std::atomic<std::int64_t> changes{0};
std::int64_t kill_before = 0;

// Called before each change: the one that would be change number `kill_before`
// never happens.
void count_change()
{
    // fetch_add returns the old value, so numbers start at 1. With kill_before 3, calls 1 and 2 go
    // ahead, and call 3 kills the process before its change is made.
    const std::int64_t number = changes.fetch_add(1) + 1;
    if (kill_before > 0 && number >= kill_before) {
        ::kill(::getpid(), SIGKILL);
        std::_Exit(9);  // not reached
    }
}

// Our file is the real one's header followed by the real one.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file)
{
    // Valid only for files set up by vfs_open, whose first bytes are a CountingFile.
    return reinterpret_cast<CountingFile*>(file)->real;
}

int file_close(sqlite3_file* f)
{
    // When the real open left no methods, there is nothing to close.
    return real_of(f)->pMethods ? real_of(f)->pMethods->xClose(real_of(f)) : SQLITE_OK;
}
int file_read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return real_of(f)->pMethods->xRead(real_of(f), data, amount, offset);
}
int file_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    count_change();
    return real_of(f)->pMethods->xWrite(real_of(f), data, amount, offset);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size)
{
    count_change();
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int file_sync(sqlite3_file* f, int flags)
{
    count_change();
    return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int file_size(sqlite3_file* f, sqlite3_int64* size)
{
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int file_lock(sqlite3_file* f, int level)
{
    return real_of(f)->pMethods->xLock(real_of(f), level);
}
int file_unlock(sqlite3_file* f, int level)
{
    return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int file_check_reserved(sqlite3_file* f, int* out)
{
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int file_control(sqlite3_file* f, int op, void* arg)
{
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int file_sector_size(sqlite3_file* f)
{
    return real_of(f)->pMethods->xSectorSize(real_of(f));
}
int file_device(sqlite3_file* f)
{
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
int file_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags)
{
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* f)
{
    real_of(f)->pMethods->xShmBarrier(real_of(f));
}
int file_shm_unmap(sqlite3_file* f, int delete_flag)
{
    return real_of(f)->pMethods->xShmUnmap(real_of(f), delete_flag);
}
int file_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int file_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return real_of(f)->pMethods->xUnfetch(real_of(f), offset, page);
}

const sqlite3_io_methods counting_methods = {
    3,           file_close,      file_read,          file_write,          file_truncate,    file_sync,
    file_size,   file_lock,       file_unlock,        file_check_reserved, file_control,     file_sector_size,
    file_device, file_shm_map,    file_shm_lock,      file_shm_barrier,    file_shm_unmap,   file_fetch,
    file_unfetch,
};

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags)
{
    auto* ours = reinterpret_cast<CountingFile*>(file);
    // The real file lives in the szOsFile bytes past the CountingFile, a size that
    // install_io_counter reserves.
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    // Cleared first, so that an open that leaves the real file without methods leaves SQLite
    // nothing to call on this one.
    ours->base.pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, ours->real, flags, out_flags);
    if (ours->real->pMethods != nullptr) {
        // Ours even when the open failed, so that SQLite's close reaches the real file.
        ours->base.pMethods = &counting_methods;
    }
    return rc;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir)
{
    // Deletions count like writes and can be the change that is killed.
    count_change();
    return real_vfs->xDelete(real_vfs, name, sync_dir);
}

}  // namespace

void install_io_counter(std::int64_t kill_at)
{
    kill_before = kill_at;
    real_vfs = sqlite3_vfs_find(nullptr);
    // Exits with status 3 when there is no default layer or its version is below 2.
    if (real_vfs == nullptr || real_vfs->iVersion < 2) {
        std::fprintf(stderr, "crash_writer: no default file system layer to wrap\n");
        std::_Exit(3);
    }
    // Everything but opening and deleting goes straight to the real layer,
    // which reads only its own fields (the same here) from the pointer it is given.
    counting_vfs = *real_vfs;
    counting_vfs.zName = "tillwise-crash-counter";
    // Room for the CountingFile plus the real file behind it, which vfs_open relies on.
    counting_vfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + real_vfs->szOsFile;
    counting_vfs.xOpen = vfs_open;
    counting_vfs.xDelete = vfs_delete;
    // Passing 1 to sqlite3_vfs_register makes this layer the default for connections opened
    // afterwards; registration links it through pNext.
    counting_vfs.pNext = nullptr;
    if (sqlite3_vfs_register(&counting_vfs, 1) != SQLITE_OK) {
        std::fprintf(stderr, "crash_writer: cannot install the counting layer\n");
        std::_Exit(3);
    }
}

std::int64_t io_changes()
{
    return changes.load();
}

}  // namespace tillwise::testing::crash
