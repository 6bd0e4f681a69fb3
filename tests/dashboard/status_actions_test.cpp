#include "dashboard_fixture.h"

#include "app/tillwise_app.h"
#include "support/lock_wait_watch.h"
#include "support/raw_sqlite.h"
#include "support/real_screens.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

// What the dashboard adds around a status action: the retry guard and the
// refresh through the shell. The actions themselves are tested on both
// screens in tests/common.
class DashboardStatusActionsTest : public DashboardFixture {
protected:
    // Selects the due-list row of `id` with a click.
    void select(std::int64_t id, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QStringList rows = ids(screen_->transactions_tree()->model());
        const int row = static_cast<int>(rows.indexOf(QString::number(id)));
        ASSERT_GE(row, 0) << "transaction " << id << " is not listed";
        click_row(screen_->transactions_tree(), row, modifiers);
    }

    TransactionRecord stored(std::int64_t id) const
    {
        const auto record = db_->get_transaction_by_id(id);
        if (!record) {
            throw std::runtime_error("transaction vanished");
        }
        return *record;
    }
};

// The lock goes away only once the first attempt has waited out its whole
// lock wait and failed: the write succeeds because it is tried again.
TEST_F(DashboardStatusActionsTest, RetrySucceedsOnceTheLockIsReleased)
{
    const auto id = add("2024-03-20", Direction::outgoing, 100);
    build();
    select(id);

    // The data file's lock wait is 200 ms (see the fixture); a sleep that
    // starts after that much waiting belongs to a later attempt.
    LockWaitWatch second_attempt(std::chrono::milliseconds(db_->busy_timeout_ms()));
    RawFile holder(path("tillwise.db"));
    holder.exec("BEGIN IMMEDIATE");
    std::thread release([&] {
        second_attempt.wait();
        holder.exec("ROLLBACK");
    });
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
    second_attempt.give_up();
    release.join();

    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(stored(id).status, Status::paid);
}

// A failure that is not a lock is named in the status error; the store's
// error kind, not its wording, tells a lock (see the retry tests above).
TEST_F(DashboardStatusActionsTest, GuardNamesFailuresThatAreNotLocks)
{
    const auto id = add("2024-03-20", Direction::incoming, 100);
    build();
    select(id);
    // The data file is gone and a folder stands in its place: it cannot be opened.
    ASSERT_TRUE(QFile::rename(path("tillwise.db"), path("kept.db")));
    ASSERT_TRUE(QDir(dir_path()).mkdir("tillwise.db"));
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);

    const auto call = interactor_.single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, "Greška");
    EXPECT_EQ(call.text, "Greška pri ažuriranju statusa: unable to open database file");
    ASSERT_TRUE(QDir(dir_path()).rmdir("tillwise.db"));
    ASSERT_TRUE(QFile::rename(path("kept.db"), path("tillwise.db")));
    EXPECT_EQ(stored(id).status, Status::planned);
}

TEST_F(DashboardStatusActionsTest, PlannedHasNoGuard)
{
    const auto id = add("2024-03-20", Direction::incoming, 100);
    StatusActionContext context;
    context.widget = window_.get();
    context.interactor = &interactor_;
    context.db = db_.get();
    context.localization = &*localization_;
    context.selected_id = [id] { return std::optional<std::int64_t>(id); };
    interactor_.queue_answer(true);
    ASSERT_TRUE(QFile::rename(path("tillwise.db"), path("kept.db")));
    ASSERT_TRUE(QDir(dir_path()).mkdir("tillwise.db"));
    EXPECT_THROW(mark_as_planned(context), DatabaseError);
    EXPECT_TRUE(interactor_.calls_of(Kind::error).empty());
    ASSERT_TRUE(QDir(dir_path()).rmdir("tillwise.db"));
    ASSERT_TRUE(QFile::rename(path("kept.db"), path("tillwise.db")));
}

// Through the shell: one click writes once, announces once and refreshes the
// dashboard once, opening the data file once: the refresh reads on the
// connection the write has just committed on.
TEST_F(DashboardStatusActionsTest, OneActionRefreshesTheDashboardOnceThroughTheShell)
{
    MainWindow root;
    root.services().set_interactor(&interactor_);
    const QString db_path = path("shell.db");
    Database(db_path).add_transaction("2024-03-20", Direction::outgoing, Money::from_real(100));
    ScreenFactories factories{
        {ScreenKey::dashboard, real_screen<DashboardScreen>()},
        {ScreenKey::settings, real_screen<SettingsScreen>()},
    };
    TillwiseApp app(&root, std::move(factories), db_path);
    root.show();
    app.show_settings();
    app.show_dashboard();
    auto* dashboard = dynamic_cast<DashboardScreen*>(app.current_screen());
    ASSERT_NE(dashboard, nullptr);
    QApplication::processEvents();

    const long long before_refresh = app.db().connections_opened();
    dashboard->refresh();
    const long long one_refresh = app.db().connections_opened() - before_refresh;
    // A refresh asks all its questions on one connection.
    EXPECT_EQ(one_refresh, 1);

    click_row(dashboard->transactions_tree(), 0);
    const long long before_action = app.db().connections_opened();
    const int announced = app.db().data_file().changes_announced();
    const int refreshed = dashboard->change_refreshes();
    QTest::mouseClick(dashboard->paid_button(), Qt::LeftButton);
    const long long action_opens = app.db().connections_opened() - before_action;

    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(app.db().get_transactions().at(0).status, Status::paid);
    EXPECT_EQ(app.db().data_file().changes_announced(), announced + 1);
    EXPECT_EQ(dashboard->change_refreshes(), refreshed + 1);
    EXPECT_EQ(action_opens, 1);
    // The refresh read the file as written.
    EXPECT_EQ(dashboard->transactions_tree()->model()->index(0, 0).data(TransactionTableModel::StatusTagRole),
              QStringLiteral("PAID"));
}

// Through the shell: actions that end without writing a row (refused,
// answered no, or saving only a preference of the view) refresh nothing.
TEST_F(DashboardStatusActionsTest, ActionsThatWriteNothingRefreshNothing)
{
    MainWindow root;
    root.services().set_interactor(&interactor_);
    const QString db_path = path("shell.db");
    Database(db_path).add_transaction("2024-03-20", Direction::outgoing, Money::from_real(100.0));
    TillwiseApp app(&root, {{ScreenKey::dashboard, real_screen<DashboardScreen>()}}, db_path);
    root.show();
    auto* dashboard = dynamic_cast<DashboardScreen*>(app.current_screen());
    ASSERT_NE(dashboard, nullptr);
    QApplication::processEvents();
    click_row(dashboard->transactions_tree(), 0);

    struct Case {
        const char* name;
        QPushButton* button;
        std::optional<bool> answer; // to the question the action asks
    };
    const Case cases[] = {
        {"received on an outgoing row", dashboard->received_button(), std::nullopt},
        {"planned, answered no", dashboard->planned_button(), false},
        {"the table view", dashboard->table_view_button(), std::nullopt},
        {"the chart view", dashboard->chart_view_button(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) {
            interactor_.queue_answer(*c.answer);
        }
        const int announced = app.db().data_file().changes_announced();
        const int refreshed = dashboard->change_refreshes();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(app.db().data_file().changes_announced(), announced);
        EXPECT_EQ(dashboard->change_refreshes(), refreshed);
    }
    EXPECT_EQ(app.db().get_transactions().at(0).status, Status::planned);
    EXPECT_EQ(interactor_.calls_of(Kind::warning).size(), 1u);
}

} // namespace
} // namespace tillwise::testing
