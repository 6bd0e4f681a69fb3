// Another program holds the data file locked while the user acts. Held past
// the wait, a status action ends in the "locked" box and a dialog's Save fails
// and stays open, and nothing is written; let go within the store's real
// ten-second wait, the same actions simply succeed. One case of each kind
// runs with the real wait.
#include "reliability/shell_fixture.h"

#include "dialogs/transaction_dialog.h"

#include <QLineEdit>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

const QString kLocked = QStringLiteral("Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi.");
// Far beyond anything the store waits for; the helper is killed once the action is over.
const QString kPastEveryWait = QStringLiteral("120000");
const QString kWithinTheWait = QStringLiteral("1500");

class LockedDataFile : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        {
            Database seed(QString::fromLatin1(kDataFile));
            seed.add_transaction(QStringLiteral("2026-03-17"), Direction::outgoing, Money::from_real(120.0), QStringLiteral("RSD"),
                                 std::nullopt, std::nullopt, QStringLiteral("Struja"));
        }
    }

    QString status_of(const QString& description)
    {
        for (const auto& row : db().get_transactions()) {
            if (row.description == description) {
                return QString::fromLatin1(status_code(row.status));
            }
        }
        return QStringLiteral("<missing>");
    }

    // Marks "Struja" paid on the dashboard while `mode` holds the file for `ms`.
    void mark_paid_while_held(const QString& mode, const QString& ms)
    {
        auto& home = go_to<DashboardScreen>(ScreenKey::dashboard);
        click_row(home.transactions_tree(), QStringLiteral("Struja"));
        ui_.clear();
        HelperProcess holder(mode, data_file(), ms, "locked");
        ASSERT_TRUE(holder.ready()) << holder.errors();
        ASSERT_TRUE(holder.running());
        click(home.paid_button());
        if (ms == kWithinTheWait) {
            EXPECT_TRUE(holder.wait_for_line("released", 10000));
            EXPECT_TRUE(holder.finished_normally(10000));
        }
    }

    // Saves a new transaction in the real dialog while `ms` of exclusive lock
    // run; answers whether the window stayed open.
    bool save_new_transaction_while_locked(const QString& ms)
    {
        auto& home = go_to<DashboardScreen>(ScreenKey::dashboard);
        ui_.clear();
        bool stayed_open = false;
        const bool shown =
            with_modal<TransactionDialog>([&] { click(home.new_entry_button()); },
                                          [&](TransactionDialog& dialog) {
                                              QTest::keyClicks(dialog.amount_edit(), QStringLiteral("75"));
                                              QTest::keyClicks(dialog.description_edit(), QStringLiteral("Voda"));
                                              HelperProcess holder(QStringLiteral("lock"), data_file(), ms, "locked");
                                              ASSERT_TRUE(holder.ready()) << holder.errors();
                                              ASSERT_TRUE(holder.running());
                                              QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
                                              stayed_open = dialog.isVisible();
                                              EXPECT_EQ(dialog.result_flag(), !stayed_open);
                                              if (ms == kWithinTheWait) {
                                                  EXPECT_TRUE(holder.finished_normally(10000));
                                              }
                                          });
        EXPECT_TRUE(shown);
        return stayed_open;
    }
};

TEST_F(LockedDataFile, HeldPastTheWaitAnActionShowsTheLockedBoxAndWritesNothing)
{
    struct Case {
        const char* name;
        std::optional<int> lock_wait_ms;  // the store's own when not given
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a status action, with the store's real wait", std::nullopt,
         [this] { mark_paid_while_held(QStringLiteral("lock"), kPastEveryWait); }},
        // Readers pass a writer that holds only its write lock, so the lookup
        // works and the write itself meets the lock, once per attempt.
        {"a status action against a writer's lock", kShortLockWaitMs,
         [this] { mark_paid_while_held(QStringLiteral("reserve"), kPastEveryWait); }},
        {"a dialog's Save, which stays open", kShortLockWaitMs,
         [this] { EXPECT_TRUE(save_new_transaction_while_locked(kPastEveryWait)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_program(c.lock_wait_ms);
        ASSERT_EQ(db().busy_timeout_ms(), c.lock_wait_ms.value_or(Database::kDefaultBusyTimeoutMs));
        const QByteArray before = hash_of(data_file());
        c.act();

        const auto call = ui_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, QStringLiteral("Greška"));
        EXPECT_EQ(call.text, kLocked);
        EXPECT_EQ(hash_of(data_file()), before);
        EXPECT_EQ(status_of(QStringLiteral("Struja")), QStringLiteral("PLANNED"));
        EXPECT_EQ(db().get_transactions().size(), 1u);
        app_.reset();
    }
}

TEST_F(LockedDataFile, LetGoWithinTheWaitTheStatusActionSucceeds)
{
    start_program();
    mark_paid_while_held(QStringLiteral("lock"), kWithinTheWait);

    EXPECT_TRUE(ui_.calls().empty()) << ui_.calls().front().text.toStdString();
    EXPECT_EQ(status_of(QStringLiteral("Struja")), QStringLiteral("PAID"));
}

TEST_F(LockedDataFile, LetGoWithinTheWaitTheDialogSaveSucceeds)
{
    start_program();
    EXPECT_FALSE(save_new_transaction_while_locked(kWithinTheWait));

    EXPECT_TRUE(ui_.calls().empty()) << ui_.calls().front().text.toStdString();
    EXPECT_EQ(status_of(QStringLiteral("Voda")), QStringLiteral("PLANNED"));
}

} // namespace
} // namespace tillwise::testing
