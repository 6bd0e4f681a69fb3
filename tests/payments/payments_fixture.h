/*
 * Gives each payments test a new store in its temporary directory, a fixed clock, and a main
 * window of set size whose services use the scripted interactor and dialog opener, plus helpers to
 * seed, show and drive the payments screen. A test first seeds rows with add or add_month, and may
 * set the language or drop a translation file. It then calls build, which mounts the screen and
 * waits for the window to be exposed; the reading and clicking helpers need build to have run.
 * Descriptions act as keys: add records each id under its description, and id_of, row_of and
 * stored look rows up by that text.
 */
#pragma once

// A payments screen on a fixed day (Saturday 15 March 2025, 10:00) inside a
// real main window, with scripted message boxes and dialogs, over a data file
// in the test's own working directory.

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/common/screen_common.h"
#include "ui/payments/payments_screen.h"
#include "util/clock.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tillwise::testing {

inline const QDate kToday(2025, 3, 15);

class PaymentsFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base class runs first so that path() already points into the test's directory.
        TempDirTest::SetUp();
        clock_ = std::make_unique<clock::FixedClock>(kToday, QTime(10, 0));
        // A short lock wait keeps the locked-file case quick.
        db_ = std::make_unique<Database>(path(QStringLiteral("tillwise.db")), 200);
        window_ = std::make_unique<MainWindow>();
        window_->resize(1200, 700);
        // The interactor and dialog opener are fixture members passed by pointer; TearDown
        // destroys the window before the fixture itself goes away.
        window_->services().set_interactor(&interactor_);
        window_->services().set_dialog_opener(&opener_);
    }

    void TearDown() override
    {
        // Teardown goes in order: the screen before the window it was mounted in, the window
        // before the localization and store the screen used, and the store before the directory
        // holding its file is removed.
        screen_.reset();
        window_.reset();
        localization_.reset();
        db_.reset();
        clock_.reset();
        TempDirTest::TearDown();
    }

    Database& db() { return *db_; }

    // Built after the test has had the chance to drop a translation file.
    Localization& localization()
    {
        // Made lazily, so a test can first write a translation file, set localization_ itself as
        // the export tests do, or call set_language.
        if (!localization_) {
            localization_ = std::make_unique<Localization>(QStringLiteral("sr"));
        }
        return *localization_;
    }

    // May be called more than once; each call replaces screen_, which destroys the previous
    // screen.
    PaymentsScreen& build()
    {
        screen_ = mount_screen<PaymentsScreen>(*window_, *db_, localization(), window_->services());
        window_->show();
        // EXPECT rather than ASSERT, so the screen is returned even when exposure times out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *screen_;
    }

    // ---- a month of transactions around the fixed day -----------------------------
    std::int64_t category_id(const QString& name)
    {
        // Linear search by exact name. When nothing matches, a failure is recorded and 0 is
        // returned, and the caller goes on to use 0 as the id.
        for (const CategoryRecord& category : db().get_categories()) {
            if (category.name == name) {
                return category.id;
            }
        }
        ADD_FAILURE() << "no category " << name.toStdString();
        return 0;
    }

    // Adds the transaction and, for a settled status, settles it on `paid`.
    std::int64_t add(const char* due, Direction direction, double amount, const char* description,
                     std::optional<std::int64_t> partner = std::nullopt, const char* category = nullptr,
                     std::optional<Status> settled = std::nullopt, const char* paid = nullptr, const char* currency = "RSD",
                     const char* note = nullptr)
    {
        // A null category stores none; a name is resolved to its id first.
        const std::optional<std::int64_t> category_ref =
            category ? std::optional<std::int64_t>(category_id(QString::fromUtf8(category))) : std::nullopt;
        const std::optional<QString> note_text = note ? std::optional<QString>(QString::fromUtf8(note)) : std::nullopt;
        const std::int64_t id = db().add_transaction(QString::fromUtf8(due), direction, Money::from_real(amount),
                                                     QString::fromUtf8(currency), partner, category_ref,
                                                     QString::fromUtf8(description), note_text);
        if (settled) {
            db().update_transaction_status(id, *settled, QString::fromUtf8(paid));
        }
        // A later add with the same description overwrites the id stored earlier.
        ids_[description] = id;
        return id;
    }

    // Seeds eleven transactions due between December 2024 and April 2025; seven are due in March.
    // In March, Invoice alpha is received and Supplies is paid, and January sale is also received.
    // Acme carries a phone number, an email address and a note, while Beta carries none.
    void add_month()
    {
        acme_ = db().add_partner(QStringLiteral("Acme"), QStringLiteral("customer"), QStringLiteral("011 123"),
                                 QStringLiteral("acme@example.com"), QStringLiteral("Key account"));
        beta_ = db().add_partner(QStringLiteral("Beta"), QStringLiteral("vendor"));
        add("2025-03-10", Direction::incoming, 1234.5, "Invoice alpha", acme_, "Prodaja", Status::received, "2025-03-10", "RSD",
            "First half");
        add("2025-03-05", Direction::outgoing, 500, "Rent march", beta_, "Kirija"); // overdue on entry
        add("2025-03-20", Direction::outgoing, 60, "Fuel", std::nullopt, "Gorivo");
        add("2025-03-15", Direction::incoming, 250, "Invoice beta", acme_, "Prodaja");
        add("2025-02-20", Direction::incoming, 300, "Late invoice", beta_);
        add("2025-03-01", Direction::outgoing, 80, "Supplies", beta_, "Nabavka", Status::paid, "2025-03-02");
        add("2025-04-10", Direction::outgoing, 400, "Tax", std::nullopt, "Porez");
        add("2024-12-01", Direction::incoming, 700, "Old debt");
        add("2025-03-16", Direction::outgoing, 20, "Tomorrow fee", acme_);
        add("2025-03-22", Direction::outgoing, 45, "Week end", std::nullopt, "Ostalo");
        add("2025-01-10", Direction::incoming, 900, "January sale", acme_, "Prodaja", Status::received, "2025-01-11");
    }

    // at() throws std::out_of_range for a description that add never recorded.
    std::int64_t id_of(const char* description) const { return ids_.at(description); }

    // ---- reading and driving the screen ---------------------------------------------
    QStringList column(int col) const
    {
        QStringList cells;
        const auto* model = screen_->transactions_model();
        for (int row = 0; row < model->rowCount(); ++row) {
            cells << model->index(row, col).data().toString();
        }
        return cells;
    }
    QStringList descriptions() const { return column(PaymentsScreen::description_column); }

    int row_of(const char* description) const
    {
        // Gives -1 when the description is not listed.
        return static_cast<int>(descriptions().indexOf(QString::fromUtf8(description)));
    }

    // Chooses an option the way a user does from the keyboard, one step at a
    // time; each step is a choice and re-queries.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int target = combo->findText(text, Qt::MatchExactly);
        // ASSERT here returns only from this helper, so the caller continues after a failure.
        ASSERT_GE(target, 0) << "no option " << text.toStdString();
        choose_index(combo, target);
    }
    static void choose_index(QComboBox* combo, int target)
    {
        // Each step presses Down or Up toward the target and asserts that the index moved, so a
        // list that stops moving fails instead of looping forever.
        while (combo->currentIndex() != target) {
            const int before = combo->currentIndex();
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(before, combo->currentIndex()) << "the list did not move";
        }
    }

    // Clicks a row of the list; with `add` held Ctrl adds it to the selection.
    void click_row(const char* description, bool add = false)
    {
        QTreeView* tree = screen_->transactions_tree();
        const int row = row_of(description);
        ASSERT_GE(row, 0) << description << " is not listed";
        const QModelIndex index = tree->model()->index(row, PaymentsScreen::description_column);
        // The row is scrolled into view first, so that its visual rect lies inside the viewport
        // when clicked.
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::NoModifier,
                          tree->visualRect(index).center());
    }

    bool nothing_selected() const { return !screen_->transactions_tree()->selectionModel()->hasSelection(); }
    QString details() const { return screen_->details_text()->toPlainText(); }

    TransactionRecord stored(const char* description) const
    {
        const auto record = db_->get_transaction_by_id(id_of(description));
        EXPECT_TRUE(record.has_value()) << description;
        // After recording the failure, a default record is returned so the caller can still
        // compare fields.
        return record.value_or(TransactionRecord{});
    }

    std::unique_ptr<clock::FixedClock> clock_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Localization> localization_;
    std::unique_ptr<MainWindow> window_;
    ScriptedInteractor interactor_;
    ScriptedDialogOpener opener_;
    std::unique_ptr<PaymentsScreen> screen_;
    // Maps each description to its id, filled by add.
    std::map<std::string, std::int64_t> ids_;
    // Set by add_month; these stay 0 in tests that never call it.
    std::int64_t acme_ = 0;
    std::int64_t beta_ = 0;
};

} // namespace tillwise::testing
