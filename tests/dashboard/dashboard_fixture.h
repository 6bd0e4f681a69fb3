/*
 * Fixture for the dashboard tests. SetUp makes a fixed clock, a Serbian localization, a data file
 * in the temporary directory and a main window whose message and dialog services are scripted
 * doubles. build() then mounts a dashboard in that window. Helpers read cells, identifiers and
 * chart lines from the screen and drive the period list and rows with simulated keys and clicks.
 * TearDown destroys the screen before the window, and the window before the data file, so each
 * goes before what it was built on.
 */
#pragma once

// A real dashboard on a throwaway data file, inside a real main window, on a
// fixed clock, with message boxes and dialogs answered by test doubles.

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/printers.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/common/screen_common.h"
#include "ui/dashboard/dashboard_screen.h"
#include "util/clock.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <ostream>

namespace tillwise::testing {

class DashboardFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        set_clock(QDate(2024, 3, 15), QTime(10, 0));
        localization_.emplace(QStringLiteral("sr"));
        // A short busy timeout keeps the locked-file cases quick.
        db_ = std::make_unique<Database>(path(QStringLiteral("tillwise.db")), 200);
        window_ = std::make_unique<MainWindow>();
        window_->services().set_interactor(&interactor_);
        window_->services().set_dialog_opener(&opener_);
        window_->resize(1200, 700);
    }

    void TearDown() override
    {
        screen_.reset();
        window_.reset();
        db_.reset();
        clock_.reset();
        TempDirTest::TearDown();
    }

    void set_clock(const QDate& date, const QTime& time = QTime(10, 0))
    {
        // The old clock is destroyed before its replacement is made, so two fixed clocks never
        // exist together.
        clock_.reset();
        clock_ = std::make_unique<clock::FixedClock>(date, time);
    }

    // Pass a localization to test another catalogue or language; otherwise the fixture's own is
    // used. Assigning over screen_ makes the new screen before the old one is destroyed, so loops
    // that rebuild reset screen_ first.
    DashboardScreen& build(Localization* localization = nullptr)
    {
        screen_ = mount_screen<DashboardScreen>(
            *window_, *db_, localization != nullptr ? *localization : *localization_, window_->services());
        area_ = screen_->parent_area();
        top_bar_ = screen_->top_bar_area();
        window_->show();
        // Pending show and layout events are handled before the test reads widths or clicks rows.
        QApplication::processEvents();
        return *screen_;
    }

    std::int64_t add(const QString& due, Direction direction, double amount,
                     const QString& currency = QStringLiteral("RSD"),
                     const std::optional<QString>& description = std::nullopt,
                     std::optional<std::int64_t> partner = std::nullopt)
    {
        // The partner goes before the description in add_transaction's arguments, with an empty
        // value between them.
        return db_->add_transaction(due, direction, Money::from_real(amount), currency, partner, std::nullopt, description);
    }

    // Choose a period the way a user does: arrow keys on the focused list.
    void choose_period(int index)
    {
        QComboBox* combo = screen_->period_combo();
        // Each arrow press moves the current index by one, so the loops stop at index, firing the
        // same change signals a user's choice would.
        while (combo->currentIndex() < index) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
        while (combo->currentIndex() > index) {
            QTest::keyClick(combo, Qt::Key_Up);
        }
    }

    static QStringList cells(const QAbstractItemModel* model, int row)
    {
        QStringList out;
        for (int column = 0; column < model->columnCount(); ++column) {
            out << model->index(row, column).data().toString();
        }
        return out;
    }

    static QStringList column_texts(const QAbstractItemModel* model, int column)
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            out << model->index(row, column).data().toString();
        }
        return out;
    }

    static QStringList ids(const QAbstractItemModel* model)
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            // Identifiers come from IdRole of column 0 as strings, so tests compare them with
            // QString::number of the stored id.
            out << model->index(row, 0).data(TransactionTableModel::IdRole).toString();
        }
        return out;
    }

    // The chart text ends with a line break in every drawing these tests check, so the last item
    // is empty.
    QStringList chart_lines() const { return screen_->chart_text()->toPlainText().split(u'\n'); }

    // Clicks a row of a list; with Ctrl held the row joins the selection.
    static void click_row(QTreeView* tree, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The row is not scrolled into view first, so it must already be visible for the click to
        // land on it.
        const QRect rect = tree->visualRect(tree->model()->index(row, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    std::unique_ptr<clock::FixedClock> clock_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<MainWindow> window_;
    // Both are set by build() from the mounted screen and stay null until then.
    QWidget* top_bar_ = nullptr;
    QWidget* area_ = nullptr;
    ScriptedInteractor interactor_;
    ScriptedDialogOpener opener_;
    // Kept in an optional so SetUp can construct it in place; build() can be given another one
    // instead.
    std::optional<Localization> localization_;
    std::unique_ptr<DashboardScreen> screen_;
};

} // namespace tillwise::testing
