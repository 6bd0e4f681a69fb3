#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace tillwise {

// A whole-file operation that failed. what() is the system's reason followed
// by the file it concerns ("Permission denied: /backups/tillwise.db");
// error_number() is the errno behind it (0 when the refusal is our own).
class FileOperationError : public std::runtime_error {
public:
    explicit FileOperationError(const std::string& message, int error_number = 0)
        : std::runtime_error(message), error_number_(error_number)
    {
    }
    int error_number() const noexcept { return error_number_; }

private:
    int error_number_;
};

namespace safe_file {

// Copies `source` to `target` so that no reader ever finds a half-written file
// under the name `target`: the bytes go to a temporary file in the target's
// folder, which is flushed to disk, given the source's permission bits and its
// access and modification times, and only then renamed over `target`. An
// existing file at `target` is replaced; when `target` is a symbolic link the
// file it points to is replaced. Only regular files are copied. Refuses to copy
// a file onto itself. On failure the temporary file is gone and `target` is as
// it was. Throws FileOperationError.
void copy_file_preserving(const QString& source, const QString& target);

// The first half of the above: a complete, flushed copy of `source` (contents,
// permission bits, times) under a fresh temporary name in the folder of
// `final_path`. Returns that name; the caller renames it into place with
// rename_into_place() or removes it.
QString copy_to_temporary_beside(const QString& source, const QString& final_path);

// Like copy_to_temporary_beside, but to the exact name `target`, which must not
// exist yet (it is created exclusively).
void copy_to_new_file(const QString& source, const QString& target);

// Atomically replaces `final_path` by `temporary` (same folder), then flushes
// the folder so the new name survives a crash.
void rename_into_place(const QString& temporary, const QString& final_path);

// `path` with a symbolic link at its end followed to the file it names; the
// path unchanged when it is no link, or a link that leads nowhere.
QString resolve_final_path(const QString& path);

bool exists(const QString& path);
// Size in bytes; throws FileOperationError when the file cannot be examined.
long long file_size(const QString& path);
// True when both paths exist and name the same file (hard links and symbolic
// links included).
bool same_file(const QString& a, const QString& b);
// Removes `path`; a missing file is not an error. Throws FileOperationError.
void remove_if_exists(const QString& path);
// Same, but never fails: for clean-up on a path that is already failing.
void discard(const QString& path) noexcept;

} // namespace safe_file
} // namespace tillwise
