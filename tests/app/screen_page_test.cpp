/*
 * Tests the page form of a screen, which holds its own top-bar and body areas inside a window and
 * refreshes when the data file announces a committed change. Each test builds a ProbeScreen over a
 * temp-directory Database, a Serbian catalogue and the window's services. The ScreenLog counts
 * builds and refreshes and can be told to throw. The tests pin three rules. Only writes that
 * commit a change are announced. A batch announces once, when it closes. A failing refresh is
 * reported on stderr instead of escaping from the write that caused it.
 */
#include "app/main_window.h"
#include "app_test_support.h"
#include "bank/statement_line.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/records.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace tillwise {
namespace {

using testing::ProbeScreen;

// One page in a window, without a shell.
class ScreenPageTest : public testing::TempDirTest {
protected:
    // The base SetUp must run first, since path() names a file in its temp directory.
    void SetUp() override
    {
        TempDirTest::SetUp();
        db = std::make_unique<Database>(path("tillwise.db"));
    }
    std::unique_ptr<ProbeScreen> build()
    {
        // The window is both the page's parent and the source of the services it is given.
        return std::make_unique<ProbeScreen>(*db, localization, window.services(), &window, ScreenKey::payments, log);
    }

    MainWindow window;
    Localization localization{QStringLiteral("sr")};
    std::unique_ptr<Database> db;
    testing::ScreenLog log;
};

TEST_F(ScreenPageTest, ThePageHoldsItsTopBarAboveItsBodyAndTakesThemAlong)
{
    auto screen = build();
    screen->resize(800, 600);
    screen->show();
    // Events are processed so that the layout has placed both areas before their geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(screen->top_bar_area()->objectName(), "top_bar_frame");
    EXPECT_EQ(screen->parent_area()->objectName(), "screen_frame");
    // The bar above, 10 between, the body taking the rest.
    EXPECT_EQ(screen->parent_area()->y() - screen->top_bar_area()->geometry().bottom() - 1, 10);
    // At 600 high the body takes all the height the bar leaves, so it must be the taller of the
    // two.
    EXPECT_GT(screen->parent_area()->height(), screen->top_bar_area()->height());

    QPointer<QLabel> body = screen->body();
    screen.reset();
    EXPECT_TRUE(body.isNull());
    // Every label of the page is gone from the window, not only the body.
    EXPECT_TRUE(window.findChildren<QLabel*>().isEmpty());
}

TEST_F(ScreenPageTest, EachCommittedWriteRefreshesOnceAndABatchOnce)
{
    auto screen = build();
    // A write outside a batch is announced at once, so this partner alone gives one refresh.
    db->add_partner(QStringLiteral("Elektro"));
    EXPECT_EQ(screen->refreshes(), 1);
    {
        // The insert and the status update inside this scope are announced together when
        // one_action is destroyed.
        DataFile::Batch one_action(db->data_file());
        const std::int64_t id = db->add_transaction(QStringLiteral("2024-03-16"), Direction::incoming, Money::from_real(10.0));
        db->update_transaction_status(id, Status::received, QStringLiteral("2024-03-16"));
        EXPECT_EQ(screen->refreshes(), 1) << "nothing is announced while the batch is open";
    }
    // One refresh for the partner and one for the whole batch gives 2, and the data file counts
    // the same two announcements.
    EXPECT_EQ(screen->refreshes(), 2);
    EXPECT_EQ(screen->change_refreshes(), 2);
    EXPECT_EQ(db->data_file().changes_announced(), 2);
}

// Writes that change no row, fail and roll back, or only save a setting
// announce nothing, on their own or within a batch.
TEST_F(ScreenPageTest, WritesThatCommitNoChangeAnnounceNothing)
{
    auto screen = build();
    // An existing category name, so adding it again must break a constraint.
    const QString taken = db->get_categories().front().name;
    StatementLineEntry created;
    created.line_key = QStringLiteral("k1");
    created.booking_date = QStringLiteral("2024-03-16");
    created.amount = Money::from_real(5.0);
    created.outcome = LineOutcome::created;
    // gone copies created but points at transaction 999, which does not exist. Confirming both
    // lines must therefore fail, and the line that would create a row must not leave one behind.
    StatementLineEntry gone = created;
    gone.line_key = QStringLiteral("k2");
    gone.outcome = LineOutcome::matched;
    gone.transaction_id = 999;
    const std::vector<std::function<void()>> writes{
        [&] { db->set_setting(QStringLiteral("soon_days"), QStringLiteral("5")); },
        [&] { EXPECT_THROW(db->update_transaction_status(999, Status::paid), NotFoundError); },
        [&] { EXPECT_THROW(db->add_category(taken, QStringLiteral("both")), ConstraintError); },
        [&] {
            EXPECT_THROW(db->confirm_statement(QStringLiteral("s.csv"), {created, gone}, QStringLiteral("RSD"),
                                               bank::touched_payment_label),
                         NotFoundError);
        },
        [&] { db->update_overdue_status(); }, // nothing is overdue
    };
    // Each write below runs twice, once alone and once inside a batch; neither run may raise this
    // count.
    const int announced = db->data_file().changes_announced();
    for (const auto& write : writes) {
        write();
        {
            DataFile::Batch one_action(db->data_file());
            write();
        }
    }
    // The page was never refreshed, not even once for building.
    EXPECT_EQ(screen->refreshes(), 0);
    EXPECT_EQ(db->data_file().changes_announced(), announced);
    // An empty list shows that the failed confirm kept no transaction from the created line.
    EXPECT_TRUE(db->get_transactions().empty());
}

TEST_F(ScreenPageTest, ARefreshThatFailsAfterAChangeIsReportedAndStaysInThePage)
{
    auto screen = build();
    // From here on, every refresh throws.
    log.on_refresh = [](ScreenKey, int) { throw std::runtime_error("database is locked"); };
    testing::StderrCapture capture;
    // The write itself must not throw. Its refresh failure ends up as exactly one stderr line with
    // the program's error prefix.
    EXPECT_NO_THROW(db->add_partner(QStringLiteral("Elektro")));
    EXPECT_EQ(testing::lines_of(capture.text()), std::vector<std::string>{"tillwise: error: database is locked"});
}

} // namespace
} // namespace tillwise
