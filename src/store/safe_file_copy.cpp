#include "store/safe_file_copy.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tillwise::safe_file {
namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void fail(int error_number, const QString& path)
{
    throw FileOperationError(std::string(std::strerror(error_number)) + ": " + path.toStdString(), error_number);
}

// Closes on scope exit; close() errors that matter are checked explicitly
// through release_and_close() before this runs.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports close()'s own failure (a delayed write error on
    // some file systems surfaces only here).
    int release_and_close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

// Removes a file we created unless told it is now in use.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(QString path) : path_(std::move(path)) {}
    ~RemoveUnlessKept()
    {
        if (!kept_) {
            discard(path_);
        }
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

// Opens the source for reading. O_NONBLOCK keeps a FIFO chosen by mistake from
// hanging the program; anything but a regular file is refused right after.
int open_regular_source(const QString& source)
{
    const int fd = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(errno, source);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error, source);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, source);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

void write_all(int fd, const char* data, std::size_t size, const QString& reported_path)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, reported_path);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Copies every byte from `in` to `out`, then gives `out` the source's
// permission bits and times, flushes and closes it. `reported_target` is the
// name the user knows the target by, used in messages.
void copy_contents(const QString& source, FileDescriptor& in, FileDescriptor& out, const QString& reported_target)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, source);
        }
        if (got == 0) {
            break;
        }
        write_all(out.get(), buffer.data(), static_cast<std::size_t>(got), reported_target);
    }

    // Taken after reading, so the copy carries the access time the source has
    // once it has been read, as the source itself then shows.
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        fail(errno, source);
    }
    if (::fchmod(out.get(), info.st_mode & 07777) != 0) {
        fail(errno, reported_target);
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(out.get(), times) != 0) {
        fail(errno, reported_target);
    }
    if (::fsync(out.get()) != 0) {
        fail(errno, reported_target);
    }
    if (out.release_and_close() != 0) {
        fail(errno, reported_target);
    }
}

QString folder_of(const QString& path)
{
    const QFileInfo info(path);
    return info.path();
}

void flush_folder(const QString& folder) noexcept
{
    // Best effort: some file systems refuse fsync on a folder, and the rename
    // itself has already happened.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString resolve_final_path(const QString& path)
{
    const QByteArray name = native(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char* resolved = ::realpath(name.constData(), nullptr);
    if (resolved == nullptr) {
        return path; // a dangling link: the rename will replace the link itself
    }
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::stat(native(path).constData(), &info) == 0;
}

long long file_size(const QString& path)
{
    struct stat info {};
    if (::stat(native(path).constData(), &info) != 0) {
        fail(errno, path);
    }
    return static_cast<long long>(info.st_size);
}

bool same_file(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(native(a).constData(), &first) != 0 || ::stat(native(b).constData(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void remove_if_exists(const QString& path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT) {
        fail(errno, path);
    }
}

void discard(const QString& path) noexcept
{
    ::unlink(native(path).constData());
}

QString copy_to_temporary_beside(const QString& source, const QString& final_path)
{
    FileDescriptor in(open_regular_source(source));

    const QFileInfo final_info(final_path);
    // Hidden, and named after the file it will become, so a leftover from a
    // crash is recognisable and never mistaken for the file itself.
    QByteArray pattern = native(final_info.path() + QLatin1Char('/') + QLatin1Char('.') + final_info.fileName() +
                                QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(errno, final_path);
    }
    FileDescriptor out(fd);
    const QString temporary = QFile::decodeName(pattern);
    RemoveUnlessKept cleanup(temporary);
    copy_contents(source, in, out, final_path);
    cleanup.keep();
    return temporary;
}

void copy_to_new_file(const QString& source, const QString& target)
{
    FileDescriptor in(open_regular_source(source));
    const int fd = ::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(errno, target);
    }
    FileDescriptor out(fd);
    RemoveUnlessKept cleanup(target);
    copy_contents(source, in, out, target);
    cleanup.keep();
}

void rename_into_place(const QString& temporary, const QString& final_path)
{
    if (::rename(native(temporary).constData(), native(final_path).constData()) != 0) {
        fail(errno, final_path);
    }
    flush_folder(folder_of(final_path));
}

void copy_file_preserving(const QString& source, const QString& target)
{
    const QString final_path = resolve_final_path(target);
    if (same_file(source, final_path)) {
        throw FileOperationError(
            (source + QStringLiteral(" and ") + target + QStringLiteral(" are the same file")).toStdString());
    }
    const QString temporary = copy_to_temporary_beside(source, final_path);
    RemoveUnlessKept cleanup(temporary);
    rename_into_place(temporary, final_path);
    cleanup.keep();
}

} // namespace tillwise::safe_file
