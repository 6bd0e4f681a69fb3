// The review of a read statement, driven through its real table, check boxes,
// choice list and buttons.
#include "statements/statements_fixture.h"

#include "app/main_window.h"
#include "bank/statement_line.h"
#include "ui/statements/statement_review_dialog.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace tillwise::testing {
namespace {

// Builds a five-line statement against four open payments from add_open_payments, records the last
// line as part of an earlier import, and drives the review dialog only through its table, check
// boxes, choice list and buttons, as a user would.
class StatementReviewTest : public StatementsFixture {
protected:
    void SetUp() override
    {
        StatementsFixture::SetUp();
        add_open_payments();
        // Rows are addressed by index throughout the tests: 0 and 1 match exactly, 2 partly pays
        // the large invoice, 3 has no open payment, and 4 is the kiosk line already imported.
        statement_.file_name = QStringLiteral("izvod-mart.csv");
        statement_.lines = {
            line("2025-03-15", Direction::outgoing, 120.50, "ELEKTRO DOO"),
            line("2025-03-15", Direction::incoming, 500.0, "KUPAC"),
            line("2025-03-15", Direction::incoming, 40000.0, "VELIKI TRGOVAC", "avans"),
            line("2025-03-15", Direction::outgoing, 15.0, "Pekara"),
            line("2025-03-14", Direction::outgoing, 9.99, "Kiosk"),
        };
        // The kiosk line came in with an earlier statement.
        StatementLineEntry earlier;
        // The key is computed by the same line_keys the dialog uses, so the dialog finds it among
        // imported keys; index 4 must stay the kiosk line.
        earlier.line_key = bank::line_keys(statement_.lines)[4];
        earlier.booking_date = QStringLiteral("2025-03-14");
        earlier.amount = Money::from_real(9.99);
        earlier.outcome = LineOutcome::created;
        // This earlier import is why row 4 shows as already imported and why later tests count two
        // statement imports.
        db().confirm_statement(QStringLiteral("izvod-feb.csv"), {earlier}, QStringLiteral("RSD"),
                               bank::touched_payment_label);
    }

    std::unique_ptr<StatementReviewDialog> open_review()
    {
        // Built from the current statement_, so a test may replace its lines before calling; the
        // caller owns the dialog, which is shown modelessly rather than run through
        // review_statement.
        auto dialog = std::make_unique<StatementReviewDialog>(window_.get(), window_->services(), db(), localization(),
                                                              statement_);
        dialog->show();
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    static QString cell(StatementReviewDialog& dialog, int row, int column)
    {
        return dialog.model()->index(row, column).data().toString();
    }
    static QVariant check(StatementReviewDialog& dialog, int row)
    {
        // An empty QVariant means the row has no check box at all, as for the already-imported
        // line.
        return dialog.model()->index(row, StatementReviewModel::settle_column).data(Qt::CheckStateRole);
    }

    // Makes the row current with a click, as a person picks a line.
    static void click_line(StatementReviewDialog& dialog, int row)
    {
        QTableView* table = dialog.table();
        const QModelIndex index = dialog.model()->index(row, StatementReviewModel::text_column);
        // Mouse events go to the viewport, so the point is the text cell's rectangle in viewport
        // coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(index).center());
    }
    // Toggles the line's check box from the keyboard.
    static void toggle(StatementReviewDialog& dialog, int row)
    {
        QTableView* table = dialog.table();
        table->setFocus();
        // Space acts on the current index, so it must sit on the settle column for the key to
        // toggle that row's box.
        table->setCurrentIndex(dialog.model()->index(row, StatementReviewModel::settle_column));
        QTest::keyClick(table, Qt::Key_Space);
    }
    // Picks the payment whose text contains `text` in the choice list.
    static void choose_payment(StatementReviewDialog& dialog, const QString& text)
    {
        QComboBox* choice = dialog.payment_choice();
        // Stays -1 until an item's text contains the wanted text; the first such item wins.
        int target = -1;
        for (int i = 0; i < choice->count(); ++i) {
            if (choice->itemText(i).contains(text)) {
                target = i;
                break;
            }
        }
        // A failed ASSERT here returns only from this helper, and the message names the text that
        // was not found.
        ASSERT_GE(target, 0) << text.toStdString();
        choice->setFocus();
        choose_index(choice, target);
    }

    // Looks up the "Struja" payment's id by its name, for updates made outside the dialog.
    std::int64_t struja() const { return id_of("Struja"); }

    // Shared by the helpers; open_review reads it anew each time.
    bank::ReadStatement statement_;
};

TEST_F(StatementReviewTest, EveryLineShowsItsProposalAndOnlyTheUniqueExactMatchIsTicked)
{
    auto dialog = open_review();
    ASSERT_EQ(dialog->model()->rowCount(), 5);
    // Three rows get a proposal (0, 1, 2), two are ticked (the partial row 2 is proposed but left
    // unticked) and one (row 4) was imported before.
    EXPECT_EQ(dialog->summary_label()->text(),
              QStringLiteral("Redova: 5 · predloženo: 3 · štiklirano: 2 · već uvezeno: 1"));

    struct Row {
        const char* payment;
        const char* reason;
        QVariant checked;
    };
    // Row 3's empty payment and row 4's empty QVariant show that only proposed rows name a payment
    // and that the imported row has no check state.
    const Row rows[] = {
        {"2025-03-10 · Elektro d.o.o. · 120.50 RSD", "tačan iznos, 5 dana kasnije, naziv partnera", Qt::Checked},
        // Two open 500.00 payments that day: the partner's name tells which.
        {"2025-03-14 · Kupac · 500.00 RSD", "tačan iznos, 1 dan kasnije, naziv partnera", Qt::Checked},
        {"2025-03-20 · Veliki Trgovac · 100,000.00 RSD",
         "delimično plaćanje, 40,000.00 od 100,000.00 sada, 60,000.00 ostaje otvoreno, 5 dana ranije, naziv partnera",
         Qt::Unchecked},
        {"", "nema otvorenog plaćanja; štiklirajte da se doda kao izmireno", Qt::Unchecked},
        {"", "već uvezeno", QVariant()},
    };
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(*dialog, row, StatementReviewModel::payment_column), QString::fromUtf8(rows[row].payment));
        EXPECT_EQ(cell(*dialog, row, StatementReviewModel::reason_column), QString::fromUtf8(rows[row].reason));
        EXPECT_EQ(check(*dialog, row), rows[row].checked);
    }
    EXPECT_EQ(cell(*dialog, 1, StatementReviewModel::amount_column), QStringLiteral("+500.00 RSD"));
    // Outgoing amounts carry a minus sign and incoming ones a plus.
    EXPECT_EQ(cell(*dialog, 0, StatementReviewModel::amount_column), QStringLiteral("−120.50 RSD"));
    // The line imported before is shown greyed, and cannot be ticked or matched.
    EXPECT_TRUE(dialog->model()->index(4, StatementReviewModel::text_column).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(dialog->model()->index(3, StatementReviewModel::text_column).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(dialog->model()->flags(dialog->model()->index(4, 0)) & Qt::ItemIsEnabled);
    // Space on a disabled row leaves it without a check state.
    toggle(*dialog, 4);
    EXPECT_EQ(check(*dialog, 4), QVariant());
    // Nor picked for a payment: a click does not make it the current line.
    click_line(*dialog, 4);
    // A disabled row cannot become current, so the payment choice never edits it.
    EXPECT_NE(dialog->table()->currentIndex().row(), 4);
}

TEST_F(StatementReviewTest, TickedChangedAndAddedLinesAreWrittenOnConfirm)
{
    auto dialog = open_review();
    // Baseline for the change counter; one confirmation must announce exactly one change.
    const int announced = db().data_file().changes_announced();
    // The second customer paid, not the first: changed by hand, then ticked.
    click_line(*dialog, 1);
    // Switching to Faktura 12's partner marks the reason as manual and ticks the row by itself.
    choose_payment(*dialog, QStringLiteral("Drugi kupac"));
    EXPECT_EQ(cell(*dialog, 1, StatementReviewModel::reason_column),
              QStringLiteral("izabrano ručno, tačan iznos, 1 dan kasnije"));
    EXPECT_EQ(check(*dialog, 1), QVariant(Qt::Checked));
    toggle(*dialog, 2); // the part of the large invoice
    toggle(*dialog, 3); // the bakery, added as settled
    // Ticked rises from 2 to 4 (rows 2 and 3), while proposed stays 3.
    EXPECT_EQ(dialog->summary_label()->text(),
              QStringLiteral("Redova: 5 · predloženo: 3 · štiklirano: 4 · već uvezeno: 1"));

    QTest::mouseClick(dialog->confirm_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog->written());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(db().data_file().changes_announced(), announced + 1);
    const auto call = interactor_.single_call();
    EXPECT_EQ(call.title, QStringLiteral("Izvod uvezen"));
    // Two settled (rows 0, 1), one partial (row 2), one added (row 3); the kiosk line is not
    // counted as skipped.
    EXPECT_EQ(call.text, QStringLiteral("Izmireno: 2 · delimično: 1 · dodato: 1 · preskočeno: 0"));

    EXPECT_EQ(stored("Struja").status, Status::paid);
    EXPECT_EQ(stored("Struja").paid_date, QStringLiteral("2025-03-15"));
    EXPECT_EQ(stored("Faktura 12").status, Status::received);
    // Faktura 11, the other 500.00 payment, is left open and overdue.
    EXPECT_EQ(stored("Faktura 11").status, Status::overdue);
    // The partial payment leaves 100,000 − 40,000 = 60,000 open on the invoice, which goes back to
    // planned.
    EXPECT_EQ(stored("Faktura 13").amount, Money::from_real(60000.0));
    EXPECT_EQ(stored("Faktura 13").status, Status::planned);
    const auto added = db().get_transactions({.search = QStringLiteral("Pekara")});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].status, Status::paid);
    EXPECT_EQ(added[0].amount, Money::from_real(15.0));
    const auto imports = db().get_statement_imports();
    // The earlier one-line import and this one, whose record shows four lines.
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0].line_count, 4); // the kiosk line belongs to the earlier import
}

TEST_F(StatementReviewTest, TheSameStatementAgainIsRecognisedLineByLine)
{
    {
        auto first = open_review();
        // Confirming with the default ticks imports rows 0 and 1 only; rows 2 and 3 stay
        // unwritten.
        QTest::mouseClick(first->confirm_button(), Qt::LeftButton);
        ASSERT_TRUE(first->written());
    }
    // Drops the first confirmation's message so the check at the end sees only what the later
    // dialogs produce.
    interactor_.clear();
    auto again = open_review();
    // The two lines left unticked were not imported: they can be added now.
    EXPECT_EQ(again->summary_label()->text(),
              QStringLiteral("Redova: 5 · predloženo: 1 · štiklirano: 0 · već uvezeno: 3"));
    for (int row : {0, 1, 4}) {
        EXPECT_EQ(cell(*again, row, StatementReviewModel::reason_column), QStringLiteral("već uvezeno")) << row;
    }
    EXPECT_EQ(cell(*again, 2, StatementReviewModel::payment_column),
              QStringLiteral("2025-03-20 · Veliki Trgovac · 100,000.00 RSD"));
    // Adds the bakery line this time; the count after confirming proves it was added once, not
    // twice.
    toggle(*again, 3);
    ASSERT_TRUE(again->confirm_button()->isEnabled());
    QTest::mouseClick(again->confirm_button(), Qt::LeftButton);
    ASSERT_TRUE(again->written());
    EXPECT_EQ(db().get_transactions({.search = QStringLiteral("Pekara")}).size(), 1u);

    interactor_.clear();
    auto third = open_review();
    EXPECT_EQ(third->summary_label()->text(),
              QStringLiteral("Redova: 5 · predloženo: 1 · štiklirano: 0 · već uvezeno: 4"));
    // Opening a review shows no message box.
    EXPECT_TRUE(interactor_.calls().empty());
}

// Runs twice: once with the line recorded through the dialog, once with a key stored by reference
// alone as an older file holds it. In both cases the same line is recognised and the next month's
// bill with the same reference is not.
TEST_F(StatementReviewTest, ANewBillUnderARecurringReferenceIsNoLineImportedBefore)
{
    // A contract's reference is on every bill; the older file keyed the
    // December line by it alone.
    const auto bill = [](const char* date, double amount, const char* number) {
        bank::StatementLine l = line(date, Direction::outgoing, amount, "Elektro Čačak d.o.o.",
                                     (std::string("Račun za struju, broj ") + number).c_str());
        l.reference = QStringLiteral("97 11-0331-2027");
        return l;
    };
    for (const bool older_file : {false, true}) {
        SCOPED_TRACE(older_file ? "recorded by an older program" : "recorded now");
        statement_.lines = {bill("2025-02-05", 12345.67, "0331")};
        if (older_file) {
            StatementLineEntry recorded;
            recorded.line_key = QStringLiteral("ref::97 11-0331-2027");
            recorded.booking_date = QStringLiteral("2025-02-05");
            recorded.amount = Money::from_real(12345.67);
            recorded.outcome = LineOutcome::created;
            db().confirm_statement(QStringLiteral("izvod-feb.csv"), {recorded}, QStringLiteral("RSD"),
                                   bank::touched_payment_label);
        } else {
            auto first = open_review();
            // Nothing matches 12,345.67, so ticking adds the line as settled.
            toggle(*first, 0);
            QTest::mouseClick(first->confirm_button(), Qt::LeftButton);
            ASSERT_TRUE(first->written());
        }
        interactor_.clear();
        EXPECT_EQ(cell(*open_review(), 0, StatementReviewModel::reason_column), QStringLiteral("već uvezeno"));

        statement_.lines = {bill("2025-03-05", 11000.0, "0412")};
        auto next = open_review();
        // A different date, amount and bill number under the same reference must not count as
        // already imported.
        EXPECT_NE(cell(*next, 0, StatementReviewModel::reason_column), QStringLiteral("već uvezeno"));
        EXPECT_TRUE(next->confirm_button()->isEnabled());
        // Wipes the stored data so the second pass starts from an empty file.
        db().clear_all_user_data();
    }
}

TEST_F(StatementReviewTest, ADroppedMatchLeavesThePaymentAndTheLineOpen)
{
    auto dialog = open_review();
    click_line(*dialog, 0);
    // The "—" entry drops the proposal; the row loses its payment and its tick.
    choose_payment(*dialog, QStringLiteral("—"));
    EXPECT_EQ(cell(*dialog, 0, StatementReviewModel::payment_column), QString());
    EXPECT_EQ(check(*dialog, 0), QVariant(Qt::Unchecked));

    QTest::mouseClick(dialog->confirm_button(), Qt::LeftButton);
    ASSERT_TRUE(dialog->written());
    EXPECT_EQ(stored("Struja").status, Status::overdue);
    // Struja stays open because only row 1 (Kupac) was ticked; the kiosk line was added as a
    // transaction by the earlier import.
    EXPECT_EQ(db().get_transactions().size(), 5u); // the four payments and the kiosk line
    // Only the customer's payment and the kiosk line came in; the rest can come later.
    EXPECT_EQ(db().find_imported_line_keys(bank::line_keys(statement_.lines)).size(), 2u);
}

TEST_F(StatementReviewTest, APaymentSettledMeanwhileStopsTheWholeConfirmation)
{
    auto dialog = open_review();
    // The payment row 0 would settle changes after the dialog has opened, so the confirmation
    // meets a state different from what it proposed.
    db().update_transaction_status(struja(), Status::paid, QStringLiteral("2025-03-12"));
    toggle(*dialog, 3);
    QTest::mouseClick(dialog->confirm_button(), Qt::LeftButton);

    // The whole confirmation stops: nothing is written, the dialog stays open, one error is shown,
    // only the earlier import exists, the bakery is not added, and Struja keeps the date set
    // outside the dialog.
    EXPECT_FALSE(dialog->written());
    EXPECT_TRUE(dialog->isVisible());
    const auto call = interactor_.single_call();
    EXPECT_EQ(call.kind, ScriptedInteractor::Kind::error);
    EXPECT_TRUE(call.text.startsWith(QStringLiteral("Izvod nije uvezen; ništa nije upisano."))) << call.text.toStdString();
    EXPECT_EQ(db().get_statement_imports().size(), 1u);
    EXPECT_TRUE(db().get_transactions({.search = QStringLiteral("Pekara")}).empty());
    EXPECT_EQ(stored("Struja").paid_date, QStringLiteral("2025-03-12"));
}

TEST_F(StatementReviewTest, ReviewStatementTellsWhetherAnythingWasWritten)
{
    // Queued before review_statement runs its modal dialog, so the action fires once that dialog
    // is up.
    when_open<StatementReviewDialog>([](StatementReviewDialog& dialog) { dialog.cancel_button()->click(); });
    EXPECT_FALSE(review_statement(window_.get(), window_->services(), db(), localization(), statement_));
    EXPECT_EQ(stored("Struja").status, Status::overdue);

    when_open<StatementReviewDialog>([](StatementReviewDialog& dialog) { dialog.confirm_button()->click(); });
    // With the default ticks, confirming writes rows 0 and 1, so the call reports true and Struja
    // becomes paid.
    EXPECT_TRUE(review_statement(window_.get(), window_->services(), db(), localization(), statement_));
    EXPECT_EQ(stored("Struja").status, Status::paid);
}

TEST_F(StatementReviewTest, TheColumnsFitTheDialogAndTheReasonHasTheMostRoom)
{
    auto dialog = open_review();
    QTableView* table = dialog->table();
    int total = 0;
    for (int column = 0; column < StatementReviewModel::column_count; ++column) {
        total += table->columnWidth(column);
    }
    // The columns' widths added up fit inside the viewport, so no horizontal scrolling is needed
    // at the first size.
    EXPECT_LE(total, table->viewport()->width());
    const int reason = table->columnWidth(StatementReviewModel::reason_column);
    EXPECT_GT(reason, table->columnWidth(StatementReviewModel::payment_column));
    EXPECT_GT(reason, table->columnWidth(StatementReviewModel::text_column));
    // Three lines of text a row; what still does not fit is the tooltip.
    EXPECT_GE(table->rowHeight(0), 3 * table->fontMetrics().lineSpacing());
    const QModelIndex partial = dialog->model()->index(2, StatementReviewModel::reason_column);
    // Row 2 holds the longest reason; its tooltip repeats the full text in case the three lines
    // cut it off.
    EXPECT_EQ(partial.data(Qt::ToolTipRole).toString(), partial.data().toString());
}

// In every language each heading shows whole at the dialog's first size: the
// fixed columns are as wide as their headings, and the text columns' headings
// take two lines where one would not fit their share.
TEST_F(StatementReviewTest, EveryHeadingShowsWholeInEveryLanguage)
{
    // The theme's headings are bold: measured in the font they are drawn in.
    window_->services().apply_theme(QStringLiteral("light"));
    for (const char* code : {"sr", "en", "de", "es", "zh"}) {
        SCOPED_TRACE(code);
        // Each pass builds its own dialog in that language, separate from the fixture's
        // localization.
        Localization language{QString::fromLatin1(code)};
        StatementReviewDialog dialog(window_.get(), window_->services(), db(), language, statement_);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTableView* table = dialog.table();
        const QHeaderView* header = table->horizontalHeader();
        const QFontMetrics metrics = header->fontMetrics();
        for (int column = 0; column < StatementReviewModel::column_count; ++column) {
            const QString shown = dialog.model()->headerData(column, Qt::Horizontal).toString();
            // What the style, with the theme's font and padding, needs for it.
            EXPECT_LE(header->sectionSizeHint(column), table->columnWidth(column)) << shown.toStdString();
            // One line spacing per line of the heading, counted as its line breaks plus one.
            EXPECT_GE(header->height(), static_cast<int>(shown.count(u'\n') + 1) * metrics.lineSpacing())
                << shown.toStdString();
            // The tooltip gives the heading on one line, with each break replaced by a space.
            EXPECT_EQ(dialog.model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(),
                      QString(shown).replace(u'\n', u' '));
        }
    }
}

TEST_F(StatementReviewTest, TheTableIsAModelEvenForTenThousandLines)
{
    bank::ReadStatement big;
    big.file_name = QStringLiteral("veliki.csv");
    for (int i = 0; i < 10000; ++i) {
        // Amounts 1.0 to 10,000.0 keep every line distinct.
        big.lines.push_back(line("2025-03-15", Direction::outgoing, 1.0 + i, "Neko", "red"));
    }
    StatementReviewDialog dialog(window_.get(), window_->services(), db(), localization(), big);
    EXPECT_EQ(dialog.model()->rowCount(), 10000);
    // No widget per line: the dialog's children stay a handful.
    EXPECT_LT(dialog.findChildren<QWidget*>().size(), 60);
}

} // namespace
} // namespace tillwise::testing
