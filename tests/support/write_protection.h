#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tillwise::testing {

// Takes away the right to write a file or to add names to a folder, and gives
// it back on destruction. Permission bits do not stop the superuser, so for
// it the file system's immutable flag does the work. works() tells whether a
// write really fails now.
class WriteProtection {
public:
    explicit WriteProtection(const QString& path) : path_(path), folder_(QFileInfo(path).isDir())
    {
        const QFile::Permissions read_only = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                             (folder_ ? QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                                                      : QFile::Permissions());
        permissions_ = QFile::permissions(path_);
        QFile::setPermissions(path_, read_only);
        if (::geteuid() == 0) {
            immutable_ = set_immutable(true);
        }
    }
    ~WriteProtection()
    {
        if (immutable_) {
            set_immutable(false);
        }
        QFile::setPermissions(path_, permissions_);
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    bool works() const
    {
        if (folder_) {
            QFile probe(QDir(path_).filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                return false;
            }
            return true;
        }
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return true;
    }

private:
    bool set_immutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | (folder_ ? O_DIRECTORY : 0));
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString path_;
    bool folder_;
    QFile::Permissions permissions_;
    bool immutable_ = false;
};

}  // namespace tillwise::testing
