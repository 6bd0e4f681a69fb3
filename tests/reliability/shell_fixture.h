#pragma once

// The whole program as main() wires it (the four real screens, the real
// dialogs), on a data file in a fresh working directory, with message boxes
// and file dialogs answered by a ScriptedInteractor and today fixed. Plus the
// faults the reliability tests inflict on it: a data file that cannot be
// opened, a second process, a captured standard error.

#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "support/printers.h"
#include "support/real_screens.h"
#include "support/sqlite_integrity.h"
#include "support/stderr_capture.h"
#include "dialogs/dialog_text_edit.h"
#include "store/database.h"
#include "support/scripted_interactor.h"
#include "support/temp_dir.h"
#include "ui/categories_partners/categories_partners_screen.h"
#include "ui/common/screen_common.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/payments/payments_screen.h"
#include "ui/settings/settings_screen.h"
#include "util/clock.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tillwise::testing {

inline QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

inline void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray hash_of(const QString& path)
{
    return QCryptographicHash::hash(bytes_of(path), QCryptographicHash::Sha256).toHex();
}

// Puts a folder where the data file was, so that every store call fails at
// once ("unable to open database file"), and brings the file back on
// restore() or destruction. restore() tells whether the folder was left empty,
// i.e. nothing was written where the data file belongs.
class DataFileOutage {
public:
    explicit DataFileOutage(QString path) : path_(std::move(path))
    {
        ok_ = QFile::rename(path_, aside()) && QDir().mkdir(path_);
    }
    ~DataFileOutage() { restore(); }
    DataFileOutage(const DataFileOutage&) = delete;
    DataFileOutage& operator=(const DataFileOutage&) = delete;

    bool started() const { return ok_; }
    bool restore()
    {
        if (!ok_) {
            return false;
        }
        ok_ = false;
        const bool empty = QDir().rmdir(path_);
        if (!empty) {
            QDir(path_).removeRecursively();
        }
        return QFile::rename(aside(), path_) && empty;
    }

private:
    QString aside() const { return path_ + QStringLiteral(".away"); }
    QString path_;
    bool ok_ = false;
};

// The helper process (tools/crash_writer.cpp) in one of its modes, started
// and waited for until it prints `ready_line`.
class HelperProcess {
public:
    HelperProcess(const QString& mode, const QString& db, const QString& number, const QByteArray& ready_line)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(TILLWISE_CRASH_WRITER), {mode, db, number});
        ready_ = process_.waitForStarted(10000) && wait_for_line(ready_line, 20000);
    }
    ~HelperProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool ready() const { return ready_; }
    bool running() const { return process_.state() == QProcess::Running; }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

    // True once the helper has printed `line` on a line of its own.
    bool wait_for_line(const QByteArray& line, int timeout_ms)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (process_.canReadLine()) {
                if (process_.readLine().trimmed() == line) {
                    return true;
                }
            }
            if (waited.elapsed() > timeout_ms || process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(50);
        }
    }
    // SIGKILL, as a crash or a power cut ends a writer: no clean-up of any kind.
    bool kill()
    {
        process_.kill();
        return process_.waitForFinished(10000);
    }
    bool finished_normally(int timeout_ms)
    {
        return process_.waitForFinished(timeout_ms) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
    bool ready_ = false;
};

// The first row of `model` that shows `text` in any column; -1 when none does.
inline int row_showing(const QAbstractItemModel* model, const QString& text)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->index(row, column).data().toString() == text) {
                return row;
            }
        }
    }
    return -1;
}

// Clicks the row showing `text`, as the user would.
inline void click_row(QTreeView* view, const QString& text)
{
    const int row = row_showing(view->model(), text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not listed";
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    ASSERT_TRUE(view->selectionModel()->isRowSelected(row, QModelIndex())) << text.toStdString();
}

inline void click(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs `open`, which is to bring up a modal `Dialog`; `inside` acts on it while
// it is up. A dialog still open afterwards is cancelled, so `open` returns.
// Answers whether the dialog came up.
template <typename Dialog>
bool with_modal(const std::function<void()>& open, const std::function<void(Dialog&)>& inside)
{
    bool seen = false;
    bool armed = true;
    QTimer::singleShot(0, [&] {
        if (!armed) {
            return;
        }
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        seen = true;
        inside(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    open();
    QCoreApplication::processEvents(); // a dialog that never came up: let the check run now
    armed = false;
    return seen;
}

// A running program over "tillwise.db" in the test's own folder, today fixed
// at 2026-03-15 10:00.
class ShellTest : public TempDirTest {
protected:
    static constexpr const char* kDataFile = "tillwise.db";

    void SetUp() override
    {
        TempDirTest::SetUp();
        window_ = std::make_unique<MainWindow>();
        window_->services().set_interactor(&ui_);
    }
    void TearDown() override
    {
        app_.reset(); // screens and store go before the window they live in
        window_.reset();
        TempDirTest::TearDown();
    }

    // For the tests that hold the file locked past the wait: short enough
    // that it costs them little. Every other test has the store's own wait.
    static constexpr int kShortLockWaitMs = 300;

    void start_program(std::optional<int> lock_wait_ms = std::nullopt)
    {
        app_ = std::make_unique<TillwiseApp>(window_.get(), real_screens(), QString::fromLatin1(kDataFile),
                                             TillwiseApp::kHourlyIntervalMs, lock_wait_ms);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        // The tests compare the data file's bytes before and after an action:
        // the start-up's own write after the first paint must be over first.
        ASSERT_TRUE(QTest::qWaitFor([this] { return app_->start_up_settled(); }));
    }

    // Navigates with the sidebar button and answers the screen it built.
    template <typename ScreenClass> ScreenClass& go_to(ScreenKey key)
    {
        QTest::mouseClick(app_->nav_button(key), Qt::LeftButton);
        auto* screen = dynamic_cast<ScreenClass*>(app_->current_screen());
        EXPECT_NE(screen, nullptr) << "no " << screen_key_text(key).toStdString() << " screen";
        QCoreApplication::processEvents(); // lay the new widgets out, so rows have places to click
        return *screen;
    }

    Database& db() { return app_->db(); }
    ScriptedInteractor& ui() { return ui_; }
    QString data_file() const { return path(QString::fromLatin1(kDataFile)); }

    // Every name in the working folder, hidden ones included.
    QStringList folder_entries() const
    {
        return QDir(dir_path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Temporary copies, journals, logs: what a finished operation must not leave.
    QStringList leftovers() const
    {
        QStringList found;
        for (const QString& name : folder_entries()) {
            if (name.contains(QLatin1String(".tmp-")) || name.endsWith(QLatin1String("-journal")) ||
                name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))) {
                found << name;
            }
        }
        return found;
    }

    clock::FixedClock clock_{QDate(2026, 3, 15), QTime(10, 0)};
    ScriptedInteractor ui_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<TillwiseApp> app_;
};

} // namespace tillwise::testing
