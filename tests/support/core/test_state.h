#pragma once

// What every test program puts back between tests, widgets or not: the
// working directory (a test may change it) and where the user's settings go
// (a fresh folder for every test: never the real home, and never left over
// from the test before).

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tillwise::testing {

class CoreStateRestorer : public ::testing::EmptyTestEventListener {
public:
    CoreStateRestorer() : working_directory_(QDir::currentPath()) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        const QString folder = settings_root_.filePath(QString::number(++test_number_));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QDir::currentPath() != working_directory_) {
            QDir::setCurrent(working_directory_);
        }
    }

private:
    QString working_directory_;
    QTemporaryDir settings_root_;
    int test_number_ = 0;
};

}  // namespace tillwise::testing
