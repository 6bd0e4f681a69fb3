/*
 * Drives the payments screen's edit, delete and new-entry buttons against a real database,
 * checking what the user is asked, which dialog opens and when the list is re-read. A scripted
 * interactor answers and records questions and errors, and a scripted dialog opener runs one
 * queued closure per opened dialog, whose return value says whether it saved. A second Database on
 * the same file makes changes the screen did not see. The last test builds the whole shell to
 * check that an action refreshes only the page being shown.
 */
#include "payments_fixture.h"
#include "support/real_screens.h"

#include <QPointer>

#include "app/tillwise_app.h"

#include "support/raw_sqlite.h"

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

class PaymentsActionsTest : public PaymentsFixture {
protected:
    // Order matters: base fixture first, then the month of transactions, then the screen, so the
    // screen is built over data already stored.
    void SetUp() override
    {
        PaymentsFixture::SetUp();
        add_month();
        build();
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // After every change the list is re-read, nothing stays selected and the pane is empty.
    void expect_refreshed()
    {
        EXPECT_TRUE(nothing_selected());
        EXPECT_TRUE(details().isEmpty());
    }
};

// The status actions' own "No" is tested on both screens in tests/common.
TEST_F(PaymentsActionsTest, AnsweringNoToDeleteKeepsTheRowAndThePane)
{
    click_row("Supplies");
    const QString shown = details();
    click(screen_->delete_button()); // no answer queued: the question is answered with no
    // Exactly one question is asked, and answering no leaves the selection, the details pane and
    // the row as they were.
    EXPECT_EQ(interactor_.calls_of(Kind::question).size(), 1u);
    EXPECT_EQ(details(), shown);
    EXPECT_FALSE(nothing_selected());
    EXPECT_TRUE(descriptions().contains("Supplies"));
}

TEST_F(PaymentsActionsTest, WithoutASelectionEditAndDeleteDoNothing)
{
    // With no row selected neither button asks anything, opens a dialog or changes stored data;
    // the list keeps its seven rows in the same order.
    for (QPushButton* button : {screen_->edit_button(), screen_->delete_button()}) {
        click(button);
    }
    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_TRUE(opener_.opened().empty());
    EXPECT_EQ(descriptions(), (QStringList{"Supplies", "Rent march", "Invoice alpha", "Invoice beta", "Tomorrow fee",
                                           "Fuel", "Week end"}));
    EXPECT_EQ(stored("Fuel").status, Status::planned);
}

// The status actions on a vanished row are tested on both screens in tests/common.
TEST_F(PaymentsActionsTest, EditAndDeleteOfATransactionGoneFromTheStore)
{
    click_row("Fuel");
    // The row leaves the store while the screen still shows and selects it.
    db().delete_transaction(id_of("Fuel"));

    click(screen_->edit_button());
    EXPECT_TRUE(opener_.opened().empty());

    interactor_.queue_answer(true);
    click(screen_->delete_button()); // nothing to delete; the list is re-read
    EXPECT_FALSE(descriptions().contains("Fuel"));
    expect_refreshed();
}

TEST_F(PaymentsActionsTest, EditOpensTheDialogWithTheRecordAndRefreshesOnlyAfterASave)
{
    click_row("Fuel");
    // A queued closure returning false means the dialog closed without saving.
    opener_.queue([](Database&) { return false; });
    click(screen_->edit_button());
    ASSERT_EQ(opener_.opened().size(), 1u);
    const auto& cancelled = opener_.opened().front();
    EXPECT_EQ(cancelled.kind, ScriptedDialogOpener::Kind::transaction);
    ASSERT_TRUE(cancelled.transaction.has_value());
    EXPECT_EQ(cancelled.transaction->id, id_of("Fuel"));
    EXPECT_EQ(cancelled.transaction->description, "Fuel");
    // The dialog receives the very Localization object the screen uses, checked by address.
    EXPECT_EQ(cancelled.localization, &localization());
    EXPECT_FALSE(details().isEmpty()) << "a cancelled dialog refreshes nothing";

    const std::int64_t fuel = id_of("Fuel");
    // This closure changes the record through the passed Database and returns true, which must
    // trigger a re-read.
    opener_.queue([fuel](Database& db) {
        db.update_transaction(fuel, QStringLiteral("2025-03-21"), Direction::outgoing, Money::from_real(65.0), std::nullopt,
                              std::nullopt, QStringLiteral("Fuel (diesel)"), std::nullopt);
        return true;
    });
    click(screen_->edit_button());
    EXPECT_EQ(opener_.opened().size(), 2u);
    EXPECT_TRUE(descriptions().contains("Fuel (diesel)"));
    expect_refreshed();
}

TEST_F(PaymentsActionsTest, DeleteAsksThenRemovesTheRow)
{
    click_row("Fuel");
    interactor_.queue_answer(true);
    click(screen_->delete_button());

    const auto question = interactor_.single_call();
    EXPECT_EQ(question.kind, Kind::question);
    EXPECT_EQ(question.title, "Potvrda");
    EXPECT_EQ(question.text, "Da li ste sigurni da želite da obrišete ovu transakciju?");
    EXPECT_FALSE(db().get_transaction_by_id(id_of("Fuel")).has_value());
    EXPECT_FALSE(descriptions().contains("Fuel"));
    expect_refreshed();
}

// Someone else corrects the row after the list showed it: the delete is
// refused with one message naming what changed, the row stays, and the list
// shows it as it is now.
TEST_F(PaymentsActionsTest, DeleteOfARowChangedMeanwhileIsRefusedAndTheRowShownAnew)
{
    click_row("Fuel");
    const std::int64_t fuel = id_of("Fuel");
    // Snapshot of the row as listed; every field but the description is written back unchanged, so
    // the description is the only difference the delete can detect.
    const TransactionRecord listed = stored("Fuel");
    Database(db().db_path())
        .update_transaction(fuel, listed.due_date, listed.direction, listed.amount, listed.partner_id,
                            listed.category_id, QStringLiteral("Fuel (diesel)"), listed.note);
    interactor_.queue_answer(true);
    click(screen_->delete_button());

    const auto errors = interactor_.calls_of(Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    // The message names the changed field in parentheses, here Opis for the description.
    EXPECT_EQ(errors[0].text, "Neko drugi je u međuvremenu izmenio ovu transakciju (Opis). Sada je prikazana onakva "
                              "kakva je trenutno; ništa nije promenjeno.");
    EXPECT_TRUE(db().get_transaction_by_id(fuel).has_value());
    EXPECT_TRUE(descriptions().contains("Fuel (diesel)"));
    expect_refreshed();
}

TEST_F(PaymentsActionsTest, NewEntryOpensAnEmptyDialogAndRefreshesAfterASave)
{
    opener_.queue([](Database& db) {
        // Not saved, while another program added a row: the list is not read again.
        Database(db.db_path()).add_transaction(QStringLiteral("2025-03-18"), Direction::incoming, Money::from_real(10.0));
        return false;
    });
    click(screen_->new_entry_button());
    ASSERT_EQ(opener_.opened().size(), 1u);
    EXPECT_FALSE(opener_.opened().front().transaction.has_value());
    EXPECT_EQ(descriptions().size(), 7);

    opener_.queue([](Database& db) {
        db.add_transaction(QStringLiteral("2025-03-19"), Direction::incoming, Money::from_real(15.0), QStringLiteral("RSD"),
                           std::nullopt, std::nullopt, QStringLiteral("Walk-in sale"));
        return true;
    });
    click(screen_->new_entry_button());
    // Nine rows: the seven seeded, the one added while the first dialog was cancelled, shown only
    // now that the list is re-read, and the saved Walk-in sale.
    EXPECT_EQ(descriptions().size(), 9);
    EXPECT_TRUE(descriptions().contains("Walk-in sale"));
}

// ---- inside the shell ---------------------------------------------------------------------

TEST_F(PaymentsFixture, InTheShellAnActionRefreshesOnlyThePageOnShowOnce)
{
    // This test uses the plain fixture, so it seeds the month itself and builds no standalone
    // screen.
    add_month();
    db_.reset(); // the shell opens the data file itself

    MainWindow root;
    root.services().set_interactor(&interactor_);
    // Every screen key gets the same factory, so both pages shown below are PaymentsScreen
    // instances.
    const ScreenFactory payments = real_screen<PaymentsScreen>();
    TillwiseApp app(&root,
                    {{ScreenKey::dashboard, payments},
                     {ScreenKey::payments, payments},
                     {ScreenKey::categories, payments},
                     {ScreenKey::settings, payments}},
                    path(QStringLiteral("tillwise.db")));
    app.show_payments();
    // QPointer becomes null when its object is destroyed, so the earlier page can be checked
    // without touching a deleted object.
    QPointer<PaymentsScreen> earlier = dynamic_cast<PaymentsScreen*>(app.current_screen());
    ASSERT_FALSE(earlier.isNull());
    app.show_categories_partners();
    auto* current = dynamic_cast<PaymentsScreen*>(app.current_screen());
    ASSERT_NE(current, nullptr);

    QTreeView* tree = current->transactions_tree();
    tree->selectionModel()->select(tree->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::int64_t first = tree->model()->index(0, 0).data(TransactionTableModel::IdRole).toLongLong();
    current->mark_as_paid();
    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(app.db().get_transaction_by_id(first)->paid_date, "2025-03-15");
    // Only the page being shown refreshes, once; the replaced page, if still alive, does not
    // refresh at all.
    EXPECT_EQ(current->change_refreshes(), 1);
    if (!earlier.isNull()) {
        EXPECT_EQ(earlier->change_refreshes(), 0);
    }
    // The replaced page must be destroyed while qWaitFor processes events, within its timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return earlier.isNull(); }));
}

} // namespace
} // namespace tillwise::testing
