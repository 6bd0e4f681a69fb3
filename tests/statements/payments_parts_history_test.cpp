// The payments screen's partial payment action, the link both rows show, and
// the import history's undo, driven through the real buttons.
#include "statements/statements_fixture.h"

#include "bank/statement_line.h"
#include "ui/common/screen_common.h"
#include "ui/statements/partial_payment_dialog.h"
#include "ui/statements/statement_review_dialog.h"

#include <QTreeWidget>

#include <SQLiteCpp/Database.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tillwise::testing {
namespace {

class PaymentsPartsTest : public StatementsFixture {
protected:
    // Clicks the listed row of the transaction `id`.
    void click_id(std::int64_t id)
    {
        // Walks the model's rows and compares the IdRole data in the description column. It
        // scrolls the matching row into view so its rectangle is on screen before clicking at its
        // centre.
        QTreeView* tree = screen_->transactions_tree();
        for (int row = 0; row < tree->model()->rowCount(); ++row) {
            const QModelIndex index = tree->model()->index(row, PaymentsScreen::description_column);
            if (index.data(TransactionTableModel::IdRole).toLongLong() == id) {
                tree->scrollTo(index);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
                return;
            }
        }
        // Reached only when no listed row carries the id.
        ADD_FAILURE() << "transaction " << id << " is not listed";
    }

    // Holds the data file as another program could, past the store's wait.
    static std::unique_ptr<SQLite::Database> lock_data_file()
    {
        // A separate connection on the same file. BEGIN EXCLUSIVE keeps a write lock on the file
        // until the returned connection is destroyed.
        auto connection = std::make_unique<SQLite::Database>("tillwise.db", SQLite::OPEN_READWRITE);
        connection->exec("BEGIN EXCLUSIVE");
        return connection;
    }

    QString last_error() const
    {
        // Returns the text of the newest error message, or an empty string if no error was shown.
        const auto errors = interactor_.calls_of(ScriptedInteractor::Kind::error);
        return errors.empty() ? QString() : errors.back().text;
    }
};

TEST_F(PaymentsPartsTest, ThePartialActionIsForOneOpenRow)
{
    add_open_payments();
    // A payment that is already paid, so its row is not open.
    add("2025-03-02", Direction::outgoing, 80, "Plaćeno ranije", std::nullopt, nullptr, Status::paid, "2025-03-02");
    PaymentsScreen& screen = build();
    EXPECT_FALSE(screen.partial_button()->isEnabled());
    click_row("Faktura 13");
    EXPECT_TRUE(screen.partial_button()->isEnabled());
    click_row("Plaćeno ranije");
    EXPECT_FALSE(screen.partial_button()->isEnabled());
    click_row("Struja");
    // After this second click with the extra flag, the partial action is disabled again.
    click_row("Faktura 13", true);
    EXPECT_FALSE(screen.partial_button()->isEnabled());
}

TEST_F(PaymentsPartsTest, APartPaidByHandIsLinkedOnBothRows)
{
    add_open_payments();
    PaymentsScreen& screen = build();
    click_row("Faktura 13");
    // The handler works on the partial payment dialog opened by the click below.
    when_open<PartialPaymentDialog>([this](PartialPaymentDialog& dialog) {
        // The date comes prefilled, with 2025-03-15 in this setup.
        EXPECT_EQ(dialog.date_entry()->text(), QStringLiteral("2025-03-15"));
        // Not less than what is open: refused, the dialog stays.
        for (const char* wrong : {"100000", "0", "abc"}) {
            dialog.amount_entry()->setText(QString::fromLatin1(wrong));
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible()) << wrong;
        }
        dialog.amount_entry()->setText(QStringLiteral("40000"));
        dialog.date_entry()->setText(QStringLiteral("2025-03-12"));
        // Paying 40000 of 100000 on 2025-03-12 is accepted.
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    });
    QTest::mouseClick(screen.partial_button(), Qt::LeftButton);

    const auto errors = interactor_.calls_of(ScriptedInteractor::Kind::error);
    // There are three errors, one for each wrong amount. The first states the allowed range: above
    // zero and below the open 100,000.00.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Unesite iznos veći od nule i manji od 100,000.00."));

    const auto rest = stored("Faktura 13");
    // The open row keeps the remaining 60,000 as planned. The paid part becomes a received row of
    // its own, dated as entered.
    EXPECT_EQ(rest.amount, Money::from_real(60000.0));
    EXPECT_EQ(rest.status, Status::planned);
    const auto parts = db().get_transactions({.status = Status::received});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].paid_date, QStringLiteral("2025-03-12"));

    // The list refreshed from the file's signal; both rows name the whole.
    for (const std::int64_t id : {rest.id, parts[0].id}) {
        click_id(id);
        // The details of both rows name the paid part and the whole amount.
        EXPECT_TRUE(details().contains(QStringLiteral("plaćeno 40,000.00 od 100,000.00 RSD"))) << details().toStdString();
    }
    click_row("Struja");
    // An unrelated row shows no such link.
    EXPECT_FALSE(details().contains(QStringLiteral("plaćeno")));
}

TEST_F(PaymentsPartsTest, UndoFromTheHistoryPutsThePaymentsBackAndNamesWhatChanged)
{
    add_open_payments();
    // Builds one matched statement line for a given payment, booked on 2025-03-15.
    const auto entry = [](const char* key, Direction direction, double amount, LineOutcome outcome,
                          std::int64_t id) {
        StatementLineEntry line;
        line.line_key = QString::fromLatin1(key);
        line.booking_date = QStringLiteral("2025-03-15");
        line.direction = direction;
        line.amount = Money::from_real(amount);
        line.outcome = outcome;
        line.transaction_id = id;
        return line;
    };
    // The first import settles Struja. The second settles Faktura 11 and Faktura 12, so it has two
    // lines.
    db().confirm_statement(QStringLiteral("prvi.csv"),
                           {entry("a", Direction::outgoing, 120.50, LineOutcome::matched, id_of("Struja"))},
                           QStringLiteral("RSD"), bank::touched_payment_label);
    db().confirm_statement(QStringLiteral("drugi.csv"),
                           {entry("b", Direction::incoming, 500.0, LineOutcome::matched, id_of("Faktura 11")),
                            entry("c", Direction::incoming, 500.0, LineOutcome::matched, id_of("Faktura 12"))},
                           QStringLiteral("RSD"), bank::touched_payment_label);
    // Faktura 12 is edited after its import.
    db().update_transaction(id_of("Faktura 12"), QStringLiteral("2025-03-14"), Direction::incoming, Money::from_real(500.0), drugi_,
                            std::nullopt, QStringLiteral("Faktura 12, ispravljena"), std::nullopt);
    PaymentsScreen& screen = build();

    interactor_.queue_answer(false); // the first question: no
    interactor_.queue_answer(true);
    when_open<ImportHistoryDialog>([this](ImportHistoryDialog& dialog) {
        QTreeWidget* list = dialog.list();
        // The newer import, drugi.csv, is listed first and shows its two lines.
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("drugi.csv"));
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("2"));
        list->setCurrentItem(list->topLevelItem(0));
        ASSERT_TRUE(dialog.undo_button()->isEnabled());
        QTest::mouseClick(dialog.undo_button(), Qt::LeftButton); // answered no
        EXPECT_EQ(stored("Faktura 11").status, Status::received);
        QTest::mouseClick(dialog.undo_button(), Qt::LeftButton); // answered yes
        // After the undo, column 5 of the entry is filled and, once it is reselected, its undo
        // button is disabled.
        EXPECT_FALSE(list->topLevelItem(0)->text(5).isEmpty());
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_FALSE(dialog.undo_button()->isEnabled());
    });
    screen.import_history_action()->trigger();

    const auto questions = interactor_.calls_of(ScriptedInteractor::Kind::question);
    ASSERT_EQ(questions.size(), 2u);
    // The first question, which was answered no, names the import being undone.
    EXPECT_TRUE(questions[0].text.contains(QStringLiteral("drugi.csv")));
    const auto warnings = interactor_.calls_of(ScriptedInteractor::Kind::warning);
    ASSERT_EQ(warnings.size(), 1u);
    // One warning lists the edited payment by date, partner and amount, and that payment keeps its
    // received status.
    EXPECT_EQ(warnings[0].text,
              QStringLiteral("Uvoz je poništen, ali ova plaćanja su u međuvremenu menjana i ostala su kakva jesu: "
                             "2025-03-14 · Drugi kupac · 500.00 RSD"));
    // Faktura 11 goes back to overdue with no paid date, while the earlier import of Struja is
    // left untouched.
    EXPECT_EQ(stored("Faktura 11").status, Status::overdue);
    EXPECT_FALSE(stored("Faktura 11").paid_date);
    EXPECT_EQ(stored("Faktura 12").status, Status::received);
    EXPECT_EQ(stored("Struja").status, Status::paid); // the first import stays
}

// Whatever the action, a lock held by another program is told in the
// program's own words, never in the engine's English.
TEST_F(PaymentsPartsTest, ALockedDataFileIsToldInTheProgramsOneSentenceEverywhere)
{
#if defined(__SANITIZE_ADDRESS__)
    // Qt 6.4 leaks the event point of a mouse release that a closing modal
    // dialog leaves unaccepted; what this test allocates is not checked.
    __lsan::ScopedDisabler qt_event_point_leak;
#endif
    // The expected text is the translated database_locked message.
    const QString locked = localization().t(QStringLiteral("database_locked"));
    add_open_payments();
    StatementLineEntry settled;
    settled.line_key = QStringLiteral("a");
    settled.booking_date = QStringLiteral("2025-03-15");
    settled.amount = Money::from_real(120.50);
    settled.outcome = LineOutcome::matched;
    settled.transaction_id = id_of("Struja");
    db().confirm_statement(QStringLiteral("prvi.csv"), {settled}, QStringLiteral("RSD"), bank::touched_payment_label);
    PaymentsScreen& screen = build();

    // A partial payment.
    click_row("Faktura 13");
    when_open<PartialPaymentDialog>([&](PartialPaymentDialog& dialog) {
        dialog.amount_entry()->setText(QStringLiteral("40000"));
        // The lock is held only around the save click and is released when the handler returns.
        const auto lock = lock_data_file();
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        // A save refused because of the lock keeps the dialog open.
        EXPECT_TRUE(dialog.isVisible());
    });
    QTest::mouseClick(screen.partial_button(), Qt::LeftButton);
    EXPECT_EQ(last_error(), locked);

    // The undo of an import.
    interactor_.clear();
    interactor_.queue_answer(true);
    when_open<ImportHistoryDialog>([&](ImportHistoryDialog& dialog) {
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
        // An undo made under the lock fails with the same message and leaves Struja paid.
        const auto lock = lock_data_file();
        QTest::mouseClick(dialog.undo_button(), Qt::LeftButton);
    });
    screen.import_history_action()->trigger();
    EXPECT_EQ(last_error(), locked);
    EXPECT_EQ(stored("Struja").status, Status::paid);

    // The confirmation of a statement.
    interactor_.clear();
    bank::ReadStatement statement;
    statement.file_name = QStringLiteral("drugi.csv");
    statement.lines = {line("2025-03-15", Direction::outgoing, 15.0, "Pekara")};
    // The review dialog is built directly from a one-line statement named drugi.csv.
    StatementReviewDialog review(window_.get(), window_->services(), db(), localization(), statement);
    review.show();
    {
        // The block is scoped so the lock is released right after the confirm click.
        const auto lock = lock_data_file();
        QTest::mouseClick(review.confirm_button(), Qt::LeftButton);
    }
    EXPECT_EQ(last_error(), locked);
    // Nothing was written: written() stays false and only the first import exists.
    EXPECT_FALSE(review.written());
    EXPECT_EQ(db().get_statement_imports().size(), 1u);
}

} // namespace
} // namespace tillwise::testing
