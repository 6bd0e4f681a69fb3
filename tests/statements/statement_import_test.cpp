// The payments screen's "Import statement…": the file chosen, read through
// the preview, reviewed and confirmed, from the button to the settled payment.

#include "statements_fixture.h"

#include "bank/statement_profiles.h"
#include "ui/payments/payments_screen.h"
#include "ui/statements/statement_reading_dialog.h"
#include "ui/statements/statement_review_dialog.h"

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

class StatementImportTest : public StatementsFixture {
protected:
    // Writes the bytes to one fixed name under the fixture's path, so each call in a test replaces
    // the previous statement. QFile closes when it leaves scope, so the bytes are on disk before
    // the path is returned.
    QString write_statement(const QByteArray& bytes)
    {
        const QString file = path(QStringLiteral("izvod.csv"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    // Clicks the button and goes through both dialogs as a person would:
    // Import in the preview, Confirm in the review.
    void import_through_the_button(PaymentsScreen& screen, const QString& file, bool confirm)
    {
        // The file is queued before the click, because the click opens the chooser and the chooser
        // takes whatever is queued.
        interactor_.queue_file(file);
        bool previewed = false;
        bool reviewed = false;
        // Both handlers are registered before the click, because the dialogs open while the click
        // is being handled. The flags record that each dialog was reached.
        when_open<StatementReadingDialog>([&](StatementReadingDialog& dialog) {
            previewed = true;
            ASSERT_TRUE(dialog.save_button()->isEnabled());
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        });
        when_open<StatementReviewDialog>([&](StatementReviewDialog& dialog) {
            reviewed = true;
            // When confirm is false, Confirm is not pressed in the review, which these tests treat
            // as looking and leaving.
            if (confirm) {
                ASSERT_TRUE(dialog.confirm_button()->isEnabled());
                QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
            }
        });
        QTest::mouseClick(screen.statement_button(), Qt::LeftButton);
        EXPECT_TRUE(previewed);
        EXPECT_TRUE(reviewed);
    }
};

TEST_F(StatementImportTest, TheButtonReadsReviewsAndSettlesThePaymentOnTheBanksDay)
{
    add_open_payments();
    PaymentsScreen& screen = build();
    // 13 is past 12, so the date can only be day first. The paid date must therefore be
    // 2025-03-13, the bank's booking day.
    const QString file = write_statement("Datum;Iznos;Opis;Platilac/Primalac\r\n"
                                         "13.03.2025;-120,50;Račun za struju;Elektro d.o.o.\r\n");

    // Looked at and left: nothing changes.
    import_through_the_button(screen, file, false);
    EXPECT_EQ(stored("Struja").status, Status::overdue);

    import_through_the_button(screen, file, true);
    const TransactionRecord settled = stored("Struja");
    EXPECT_EQ(settled.status, Status::paid);
    EXPECT_EQ(settled.paid_date, std::optional<QString>(QStringLiteral("2025-03-13")));
    // Only the matched payment changes; the other open payment stays overdue.
    EXPECT_EQ(stored("Faktura 11").status, Status::overdue);
    // The list shows it without a hand on the refresh.
    bool listed_paid = false;
    const QAbstractItemModel* model = screen.transactions_model();
    // Looks for the row whose id matches Struja's and reads its status tag. If no row matches,
    // listed_paid stays false and the test fails.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(TransactionTableModel::IdRole).toString() ==
            QString::number(id_of("Struja"))) {
            listed_paid = model->index(row, 0).data(TransactionTableModel::StatusTagRole).toString() == "PAID";
        }
    }
    EXPECT_TRUE(listed_paid);
}

TEST_F(StatementImportTest, TheColumnsAreRememberedForTheBankOnlyOnceTheImportIsConfirmed)
{
    add_open_payments();
    PaymentsScreen& screen = build();
    const QByteArray bytes("Datum;Iznos;Opis;Platilac/Primalac\r\n"
                           "13.03.2025;-120,50;Račun za struju;Elektro d.o.o.\r\n");
    const QString file = write_statement(bytes);
    // The key is taken before any import, so the same key is checked after both the looked-at run
    // and the confirmed run.
    const QString key = bank::prepare_csv(bytes, db()).profile_key;

    import_through_the_button(screen, file, false);
    EXPECT_TRUE(db().get_setting(key).isEmpty()) << "reviewed and left: nothing learnt";

    import_through_the_button(screen, file, true);
    EXPECT_FALSE(db().get_setting(key).isEmpty());
    // After confirming, preparing the same bytes again reports that the columns come from the kept
    // profile.
    EXPECT_TRUE(bank::prepare_csv(bytes, db()).from_profile);
}

TEST_F(StatementImportTest, TheHistoryIsInTheButtonsMenu)
{
    PaymentsScreen& screen = build();
    // The history lives in the button's menu, so the menu must exist before its actions are
    // checked.
    ASSERT_NE(screen.statement_button()->menu(), nullptr);
    EXPECT_TRUE(screen.statement_button()->menu()->actions().contains(screen.import_history_action()));
    EXPECT_EQ(screen.statement_button()->text(), QStringLiteral("🏦 Izvod…"));
    EXPECT_EQ(screen.import_history_action()->text(), QStringLiteral("Istorija uvoza"));
}

} // namespace
} // namespace tillwise::testing
