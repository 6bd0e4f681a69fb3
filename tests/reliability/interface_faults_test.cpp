// What the running program does when the data file cannot be read or written,
// when a stored setting cannot be read, and when what a person types is out of
// range: every page and action says so, nothing is written, nothing crashes.
#include "reliability/data_files.h"
#include "reliability/shell_fixture.h"

#include "dialogs/transaction_dialog.h"
#include "i18n/localization.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

class InterfaceFaults : public ShellTest {
protected:
    // Writes one outgoing row of 120.0 RSD, dated 2026-03-17 and described "Struja", through its
    // own Database. `more` runs on that same connection before it is closed at return, so extra
    // settings end up in the same file. Tests call this before start_program, so the program opens
    // a file that already holds the row.
    void seed(const std::function<void(Database&)>& more = {})
    {
        Database seed(QString::fromLatin1(kDataFile));
        seed.add_transaction(QStringLiteral("2026-03-17"), Direction::outgoing, Money::from_real(120.0), QStringLiteral("RSD"),
                             std::nullopt, std::nullopt, QStringLiteral("Struja"));
        if (more) {
            more(seed);
        }
    }
    // Looks up `key` through the running program's localization, so the expected texts follow
    // whatever language the program shows.
    QString t(const char* key) { return app_->localization().t(QLatin1String(key)); }
    // The error line of the page on show, when it is up.
    QString page_error()
    {
        // Reads the error label of the page on show. A label hidden relative to the window counts
        // as no error, even if it still holds old text.
        QLabel* label = app_->current_screen()->error_label();
        return label->isVisibleTo(window_.get()) ? label->text() : QString();
    }
    void press_f5()
    {
        QTest::keyClick(window_.get(), Qt::Key_F5);
        // Runs the events F5 queued, so the page's refresh is done before the caller looks at it.
        QCoreApplication::processEvents();
    }
};

// ---- amounts and days out of range --------------------------------------------------

struct AmountCase {
    const char* typed;
    bool accepted;
};
// Shared by the dialog and the start-balance tests. 999999999999.99, in either sign, is accepted.
// 1000000000000, which is 0.01 above it, is refused, and so is each value near the double limit.
const AmountCase kAmounts[] = {
    {"1e308", false},           {"1.7e308", false},          {"-1e308", false},
    {"1000000000000", false},   {"999999999999.99", true},   {"-999999999999.99", true},
};

TEST_F(InterfaceFaults, TheTransactionDialogRefusesAmountsBeyondTheLargest)
{
    seed();
    start_program();
    for (const AmountCase& c : kAmounts) {
        SCOPED_TRACE(c.typed);
        // Empties the file before each case: an accepted case must leave exactly one row, and a
        // refused one none. This also drops the row seed wrote.
        db().clear_all_user_data();
        auto& home = go_to<DashboardScreen>(ScreenKey::dashboard);
        ui_.clear();
        bool stayed_open = false;
        EXPECT_TRUE(with_modal<TransactionDialog>([&] { click(home.new_entry_button()); },
                                                  [&](TransactionDialog& dialog) {
                                                      QTest::keyClicks(dialog.amount_edit(), QLatin1String(c.typed));
                                                      QTest::keyClicks(dialog.description_edit(), QStringLiteral("Velika"));
                                                      QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
                                                      // Read inside the modal callback, after the click: a
                                                      // dialog still visible means the save was refused.
                                                      stayed_open = dialog.isVisible();
                                                  }));
        const auto rows = db().get_transactions();
        if (c.accepted) {
            EXPECT_FALSE(stayed_open);
            ASSERT_EQ(rows.size(), 1u);
            // Both accepted cases, the negative one included, expect the stored amount
            // 999999999999.99.
            EXPECT_EQ(rows[0].amount, Money::from_real(999999999999.99));
        } else {
            EXPECT_TRUE(stayed_open);
            EXPECT_TRUE(rows.empty());
            ASSERT_FALSE(ui_.calls().empty());
            // The first call is the box the refused amount raised.
            EXPECT_EQ(ui_.calls().front().text, t("invalid_amount"));
        }
    }
}

TEST_F(InterfaceFaults, TheStartBalanceRefusesAmountsBeyondTheLargest)
{
    seed();
    start_program();
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    for (const AmountCase& c : kAmounts) {
        SCOPED_TRACE(c.typed);
        // Resets the raw text each round, so a refused case can be checked by the stored string
        // staying exactly "5.0".
        db().set_setting(QStringLiteral("current_balance"), QStringLiteral("5.0"));
        ui_.clear();
        settings.widgets().balance_entry->setText(QLatin1String(c.typed));
        click(settings.widgets().save_balance_button);
        const auto call = ui_.single_call();
        if (c.accepted) {
            EXPECT_EQ(call.kind, Kind::info);
            // The expected balance is the typed text parsed as a double, e.g. "-999999999999.99"
            // gives -999999999999.99.
            EXPECT_EQ(db().get_current_balance(), Money::from_real(QString::fromLatin1(c.typed).toDouble()));
        } else {
            EXPECT_EQ(call.kind, Kind::error);
            EXPECT_EQ(call.text, t("invalid_amount"));
            EXPECT_EQ(db().get_setting(QStringLiteral("current_balance")), QStringLiteral("5.0"));
        }
    }
}

TEST_F(InterfaceFaults, SoonDaysAreAcceptedFromOneTo3650Only)
{
    seed();
    start_program();
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    // 1 and 3650 are the accepted ends, 0 and 3651 lie just past them, and 2147483647 is the
    // largest 32-bit int.
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"1", true}, {"3650", true}, {"3651", false}, {"2147483647", false}, {"-5", false},
    };
    for (const auto& [typed, accepted] : cases) {
        SCOPED_TRACE(typed);
        db().set_setting(QStringLiteral("soon_days"), QStringLiteral("3"));
        ui_.clear();
        settings.widgets().soon_days_entry->setText(QLatin1String(typed));
        click(settings.widgets().save_soon_days_button);
        const auto call = ui_.single_call();
        EXPECT_EQ(call.kind, accepted ? Kind::info : Kind::error);
        // An accepted entry is stored as the typed text; a refused one leaves the "3" set above.
        EXPECT_EQ(db().get_setting(QStringLiteral("soon_days")), accepted ? QLatin1String(typed) : QLatin1String("3"));
        if (!accepted) {
            EXPECT_EQ(call.text, t("invalid_days"));
        }
    }
}

// ---- a stored setting that cannot be read ----------------------------------------------

TEST_F(InterfaceFaults, AnUnreadableStoredSettingStartsTheProgramSaysSoAndCanBeCorrected)
{
    const std::pair<const char*, const char*> cases[] = {
        {"current_balance", "abc"},
        {"soon_days", "5000"},
        {"soon_days", "0"},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        // Drops the running program before deleting its file, so each case starts a new file
        // holding only seed's row and the one bad value.
        app_.reset();
        QFile::remove(data_file());
        seed([&](Database& db) { db.set_setting(QLatin1String(key), QLatin1String(value)); });
        ui_.clear();
        start_program();
        QCoreApplication::processEvents();
        const auto call = ui_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        // The box quotes the stored value, e.g. abc appears as "abc" with its double quotes.
        EXPECT_TRUE(call.text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(value)))) << call.text.toStdString();
        // The dashboard reads the balance: it shows why it cannot, not an empty area.
        if (QLatin1String(key) == QLatin1String("current_balance")) {
            EXPECT_FALSE(page_error().isEmpty());
        }
        auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
        QLineEdit* entry = QLatin1String(key) == QLatin1String("current_balance") ? settings.widgets().balance_entry
                                                                                  : settings.widgets().soon_days_entry;
        // The settings entry shows the unreadable value as stored, so the user can see it and
        // overwrite it.
        EXPECT_EQ(entry->text(), QLatin1String(value));
        entry->setText(QStringLiteral("7"));
        click(QLatin1String(key) == QLatin1String("current_balance") ? settings.widgets().save_balance_button
                                                                     : settings.widgets().save_soon_days_button);
        // 7 is valid for both keys. It is compared as a number, which covers both keys with one
        // check.
        EXPECT_EQ(db().get_setting(QLatin1String(key)).toDouble(), 7.0);
        go_to<DashboardScreen>(ScreenKey::dashboard);
        // Once the value is corrected, the dashboard that failed to read the balance shows no
        // error.
        EXPECT_EQ(page_error(), QString());
    }
}

// ---- a data file that cannot be reached --------------------------------------------------

TEST_F(InterfaceFaults, APageThatCannotReadTheFileSaysSoAndRecoversAtTheNextRefresh)
{
    seed();
    start_program();
    {
        // The outage lasts for this scope. restore is called inside it so its result can be
        // checked; started must hold, or nothing below would test an unreachable file.
        DataFileOutage outage(data_file());
        ASSERT_TRUE(outage.started());
        StderrCapture quiet;
        QTest::mouseClick(app_->nav_button(ScreenKey::payments), Qt::LeftButton);
        ASSERT_NE(app_->current_screen(), nullptr);
        EXPECT_TRUE(app_->current_screen()->isVisibleTo(window_.get()));
        // The page still comes up and shows why it is empty, on its error line rather than in a
        // box.
        EXPECT_TRUE(page_error().startsWith(t("data_file_unavailable"))) << page_error().toStdString();
        press_f5();
        EXPECT_FALSE(page_error().isEmpty()) << "still unreachable";
        EXPECT_TRUE(outage.restore());
    }
    // With the file back, the refresh loads seed's single row. No interaction was ever recorded,
    // because page errors go to the label only.
    press_f5();
    auto* payments = dynamic_cast<PaymentsScreen*>(app_->current_screen());
    ASSERT_NE(payments, nullptr);
    EXPECT_EQ(page_error(), QString());
    EXPECT_EQ(payments->transactions_model()->rowCount(), 1);
    EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(InterfaceFaults, EveryPaymentsActionOnAnUnreachableFileShowsTheErrorBoxAndWritesNothing)
{
    seed();
    start_program();
    auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
    click_row(list.transactions_tree(), QStringLiteral("Struja"));
    // The button pointers are taken once. All four actions run against the same selected "Struja"
    // row on the same page.
    const std::pair<const char*, QPushButton*> actions[] = {
        {"new entry", list.new_entry_button()},
        {"edit", list.edit_button()},
        {"delete", list.delete_button()},
        {"mark as planned", list.planned_button()},
    };
    for (const auto& [name, button] : actions) {
        SCOPED_TRACE(name);
        ui_.clear();
        // Delete and mark as planned ask first. The queued yes gets past that question, so the
        // failure comes from the file and not from the user.
        ui_.queue_answer(true); // the confirmation, where the action asks
        {
            DataFileOutage outage(data_file());
            ASSERT_TRUE(outage.started());
            StderrCapture quiet;
            click(button);
            // No dialog or box is left open: new entry and edit must fail before their dialog
            // appears.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(outage.restore()) << "something was written where the data file belongs";
        }
        const auto errors = ui_.calls_of(Kind::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front().title, t("error"));
        EXPECT_TRUE(errors.front().text.startsWith(t("data_file_unavailable"))) << errors.front().text.toStdString();
        // Any busy cursor the action set must be gone on its failure path as well.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // A fresh interactor, so a queued answer an action did not use cannot be taken by the next
        // action.
        ui_ = ScriptedInteractor();
    }
    // After all four failed actions, seed's row is still the only one.
    EXPECT_EQ(db().get_transactions().size(), 1u);
}

// Pressed while another program holds the file past the wait, "+ New entry"
// ends in the locked box instead of doing nothing.
TEST_F(InterfaceFaults, NewEntryWhileTheFileIsLockedShowsTheLockedBox)
{
    seed();
    // A short lock wait makes the program give up while the helper still holds the lock, which it
    // keeps for up to 120000 ms.
    start_program(kShortLockWaitMs);
    auto& home = go_to<DashboardScreen>(ScreenKey::dashboard);
    ui_.clear();
    const QByteArray before = hash_of(data_file());
    HelperProcess holder(QStringLiteral("lock"), data_file(), QStringLiteral("120000"), "locked");
    ASSERT_TRUE(holder.ready()) << holder.errors();
    click(home.new_entry_button());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.text, t("database_locked"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    holder.kill();
    // The helper is killed first; the unchanged hash then shows that the refused press wrote
    // nothing.
    EXPECT_EQ(hash_of(data_file()), before);
}

// ---- an edit whose row went meanwhile -----------------------------------------------------

TEST_F(InterfaceFaults, SavingAnEditOfADeletedTransactionSaysNotFoundAndKeepsTheInput)
{
    seed();
    start_program();
    auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
    click_row(list.transactions_tree(), QStringLiteral("Struja"));
    ui_.clear();
    bool stayed_open = false;
    QString amount_after;
    EXPECT_TRUE(with_modal<TransactionDialog>([&] { click(list.edit_button()); },
                                              [&](TransactionDialog& dialog) {
                                                  dialog.amount_edit()->setText(QStringLiteral("333"));
                                                  {
                                                      Database other(data_file());
                                                      // A second connection deletes the row while the
                                                      // dialog is open, so the save targets a row that is
                                                      // gone.
                                                      other.delete_transaction(other.get_transactions().front().id);
                                                  }
                                                  QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
                                                  stayed_open = dialog.isVisible();
                                                  amount_after = dialog.amount_edit()->text();
                                              }));
    EXPECT_TRUE(stayed_open);
    // The typed amount survives the error, so the user's input is not lost.
    EXPECT_EQ(amount_after, QStringLiteral("333"));
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.text, t("transaction_not_found"));
    // The other connection's delete stands: the failed save does not put the row back.
    EXPECT_TRUE(db().get_transactions().empty());
}

// ---- navigation from behind a message box --------------------------------------------------

TEST_F(InterfaceFaults, NavigatingThroughAccessibilityWhileAWarningIsOpenRetiresThePageSafely)
{
    seed();
    start_program();
    auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
    click_row(list.transactions_tree(), QStringLiteral("Struja"));
    QPointer<Screen> old_page = &list;
    // The real message box, with its own nested event loop, as a screen
    // reader user meets it.
    window_->services().set_interactor(nullptr);
    bool box_seen = false;
    bool page_alive_behind_box = false;
    // A zero-delay timer fires inside the box's nested event loop, once the box is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box_seen = true;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(app_->nav_button(ScreenKey::dashboard));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press is an animated click: it lands while the box's loop runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<DashboardScreen*>(app_->current_screen()) != nullptr; }));
        // During these 300 ms the old page, whose click handler is still on the stack under the
        // box, must not be deleted.
        QTest::qWait(300); // the page must outlive the box, however long it stays open
        page_alive_behind_box = !old_page.isNull();
        // Accepting the box ends its loop, so the click at the next line returns.
        box->accept();
    });
    click(list.received_button()); // an outgoing row: the "IN only" warning
    window_->services().set_interactor(&ui_);
    EXPECT_TRUE(box_seen);
    EXPECT_TRUE(page_alive_behind_box);
    EXPECT_NE(dynamic_cast<DashboardScreen*>(app_->current_screen()), nullptr);
    // The retired page is deleted only after the box has closed and its handler has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old_page.isNull(); }));
}

// ---- a long import error -------------------------------------------------------------------

TEST_F(InterfaceFaults, AnImportErrorKeepsItsBoxShortAndItsFindingsInTheDetails)
{
    seed();
    make_tillwise_file(path(QStringLiteral("spoiled.db")), QStringLiteral("Pokvarena firma"), 40);
    {
        RawFile raw(path(QStringLiteral("spoiled.db")));
        // Lets the text 'sto' into every one of the 40 rows past the schema's checks, so the
        // import finds many faults.
        raw.exec("PRAGMA ignore_check_constraints = ON");
        raw.exec("UPDATE transactions SET amount = 'sto'");
    }
    start_program();
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    ui_.clear();
    ui_.queue_answer(true);
    ui_.queue_file(path(QStringLiteral("spoiled.db")));
    click(settings.widgets().import_button);
    const auto errors = ui_.calls_of(Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    // At most four line breaks in the box, so at most five lines. The long list of findings
    // belongs in the details: at least ten line breaks, naming the table.
    EXPECT_LE(errors.front().text.count(u'\n'), 4) << errors.front().text.toStdString();
    EXPECT_TRUE(errors.front().text.contains(t("import_file_damaged")));
    EXPECT_GE(errors.front().details.count(u'\n'), 10) << errors.front().details.toStdString();
    EXPECT_TRUE(errors.front().details.contains(QStringLiteral("transactions"))) << errors.front().details.toStdString();
}

} // namespace
} // namespace tillwise::testing
