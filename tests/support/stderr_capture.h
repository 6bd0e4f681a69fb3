#pragma once

// Redirects file descriptor 2 into a temporary file for its lifetime.

#include <QByteArray>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tillwise::testing {

class StderrCapture {
public:
    StderrCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far; ends the capture.
    std::string text()
    {
        restore();
        file_.seek(0);
        return file_.readAll().toStdString();
    }

    // The program's own lines ("tillwise: ..."), leaving out what Qt and
    // QTest remark on the side; ends the capture.
    std::vector<std::string> lines()
    {
        std::vector<std::string> ours;
        for (const QByteArray& line : QByteArray::fromStdString(text()).split('\n')) {
            if (line.startsWith("tillwise:")) {
                ours.push_back(line.toStdString());
            }
        }
        return ours;
    }

private:
    void restore()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace tillwise::testing
