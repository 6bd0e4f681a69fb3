// The dialogs inside the running shell: the catalogue they borrow, the one
// change a save announces, and the modal run through the dialog seam.
#include "dialog_fixture.h"

#include "app/tillwise_app.h"
#include "dialogs/category_dialog.h"
#include "dialogs/dialog_text_edit.h"
#include "dialogs/dialogs.h"
#include "dialogs/transaction_dialog.h"
#include "support/scripted_dialog_opener.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tillwise::testing {
namespace {

// A Screen that counts its refresh calls into a counter owned by the test, and throws while the
// test's shared fail flag is set.
class CountingScreen final : public Screen {
public:
    CountingScreen(Database& db, Localization& localization, Services& services, QWidget* parent, int& refreshes,
                   bool& fail)
        : Screen(db, localization, services, parent), refreshes_(refreshes), fail_(fail)
    {
    }
    void refresh() override
    {
        // The count comes before the throw, so a failing refresh is still counted exactly once.
        ++refreshes_;
        if (fail_) {
            throw std::runtime_error("screen failed");
        }
    }

private:
    // These reference fields of DialogShellTest. TearDown resets the app before the fixture's base
    // teardown runs.
    int& refreshes_;
    bool& fail_;
};

class DialogShellTest : public DialogTest {
protected:
    // Starts the shell on the fixture's main window and data file.
    void start_app()
    {
        ScreenFactories factories;
        // Every screen key gets the same factory, so refreshes from whichever screen is shown land
        // in refreshes_.
        for (ScreenKey key : kScreenKeys) {
            factories[key] = [this](Database& db, Localization& localization, Services& services,
                                    QWidget* parent) -> Screen* {
                return new CountingScreen(db, localization, services, parent, refreshes_, fail_);
            };
        }
        // The shell opens the fixture's main window and the same data file name, so a setting
        // written through db() beforehand is what the shell reads.
        app_ = std::make_unique<TillwiseApp>(&main_window(), std::move(factories), QStringLiteral("tillwise.db"));
    }
    void TearDown() override
    {
        // The app is destroyed first, while the main window and the counters its screens reference
        // still exist.
        app_.reset();
        DialogTest::TearDown();
    }

    std::unique_ptr<TillwiseApp> app_;
    int refreshes_ = 0;
    bool fail_ = false;
};

TEST_F(DialogShellTest, ASaveAnnouncesOneChangeWhoseRefreshFailureIsNotTheSaves)
{
    start_app();
    // Runs once with a working screen and once with a throwing one. Both must see one refresh and
    // one announced change per save.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing screen" : "working screen");
        fail_ = fail;
        // A null catalogue makes the dialog use the application's.
        TransactionDialog dialog(app_->screen_frame(), services(), app_->db(), std::nullopt, nullptr);
        dialog.show();
        QTest::keyClicks(dialog.amount_edit(), QStringLiteral("10"));
        QTest::keyClicks(dialog.description_edit(), QStringLiteral("Bread"));
        const int before = refreshes_;
        const int announced = app_->db().data_file().changes_announced();

        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);

        EXPECT_EQ(refreshes_, before + 1);
        // The refresh exception does not reach the save. The dialog still accepts and closes, and
        // no box appears, which is checked after the loop.
        EXPECT_EQ(app_->db().data_file().changes_announced(), announced + 1);
        EXPECT_TRUE(dialog.result_flag());
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(boxes().calls().empty());
    // One transaction per pass gives two in all.
    EXPECT_EQ(app_->db().get_transactions().size(), 2u);
}

TEST_F(DialogShellTest, CancelledOrRefusedDialogsAnnounceNothing)
{
    start_app();
    TransactionDialog dialog(app_->screen_frame(), services(), app_->db(), std::nullopt, nullptr);
    dialog.show();
    const int before = refreshes_;
    // Return on the empty form is refused with one error box, and Escape then cancels. Neither may
    // cause a refresh.
    QTest::keyClick(dialog.amount_edit(), Qt::Key_Return);
    QTest::keyClick(dialog.amount_edit(), Qt::Key_Escape);
    EXPECT_EQ(refreshes_, before);
    EXPECT_EQ(boxes().calls().size(), 1u);
}

TEST_F(DialogShellTest, WithoutACatalogueTheApplicationsOneIsUsed)
{
    // The language is stored before the app starts, so the application's catalogue is English.
    db().set_setting(QStringLiteral("language"), QStringLiteral("en"));
    start_app();
    TransactionRecord record;
    record.id = 1;
    record.due_date = QStringLiteral("2024-01-01");
    record.direction = Direction::outgoing;
    record.amount = Money::from_real(5);
    TransactionDialog dialog(app_->screen_frame(), services(), app_->db(), record, nullptr);
    // Comparing addresses shows the dialog uses the application's catalogue object itself.
    EXPECT_EQ(&dialog.localization(), &app_->localization());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Transaction"));
    dialog.show();
    // Clearing the due date on an otherwise complete record must produce the English due-date
    // error and nothing else.
    retype(dialog.due_date_edit(), QString());
    QTest::keyClick(dialog.amount_edit(), Qt::Key_Return);
    const auto call = boxes().single_call();
    EXPECT_EQ(call.title, QStringLiteral("Error"));
    EXPECT_EQ(call.text, QStringLiteral("Enter due date."));
}

TEST_F(DialogShellTest, OpenerRunsTheRealDialogModallyUnlessAnotherIsInstalled)
{
    // With no opener set in the services, the default is expected to be the Qt opener.
    DialogOpener& real = dialog_opener_for(services());
    EXPECT_NE(dynamic_cast<QtDialogOpener*>(&real), nullptr);

    // Saved: the opener answers true once the dialog has closed.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TransactionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->amount_edit(), QStringLiteral("12.5"));
        QTest::keyClicks(dialog->description_edit(), QStringLiteral("Lunch"));
        QTest::keyClick(dialog->amount_edit(), Qt::Key_Return);
    });
    // The call returns only after the dialog has closed, and returns true because it saved.
    EXPECT_TRUE(real.open_transaction_dialog(area(), services(), db(), std::nullopt, &defaults_only()));
    ASSERT_EQ(db().get_transactions().size(), 1u);
    // The typed "12.5" must be stored as Money::from_real(12.5).
    EXPECT_EQ(db().get_transactions()[0].amount, Money::from_real(12.5));

    // Escaped: false, and nothing more is stored.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CategoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->name_edit(), QStringLiteral("Hrana"));
        QTest::keyClick(dialog->name_edit(), Qt::Key_Escape);
    });
    const auto categories = db().get_categories().size();
    EXPECT_FALSE(real.open_category_dialog(area(), services(), db(), std::nullopt, &defaults_only()));
    EXPECT_EQ(db().get_categories().size(), categories);

    // Services given another opener send the screens' requests there.
    ScriptedDialogOpener scripted;
    // Installing the scripted opener in the services redirects dialog_opener_for.
    main_window().services().set_dialog_opener(&scripted);
    // The queued answer returns true without touching the database, which is why the category
    // count stays the same.
    scripted.queue([](Database&) { return true; });
    EXPECT_TRUE(
        dialog_opener_for(services()).open_category_dialog(area(), services(), db(), std::nullopt, &defaults_only()));
    ASSERT_EQ(scripted.opened().size(), 1u);
    EXPECT_EQ(scripted.opened()[0].kind, ScriptedDialogOpener::Kind::category);
    EXPECT_EQ(db().get_categories().size(), categories);
}

} // namespace
} // namespace tillwise::testing
