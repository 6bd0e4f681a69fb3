#include "dashboard_fixture.h"

#include "app/tillwise_app.h"
#include "support/lock_wait_watch.h"
#include "support/raw_sqlite.h"
#include "support/real_screens.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

class StatusActionsTest : public DashboardFixture {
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

    QString status_cell(std::int64_t id) const
    {
        const QAbstractItemModel* model = screen_->transactions_tree()->model();
        const int row = static_cast<int>(ids(model).indexOf(QString::number(id)));
        return row < 0 ? QString() : model->index(row, 5).data().toString();
    }
};

TEST_F(StatusActionsTest, PaidAndReceivedSettleByDirection)
{
    struct Case {
        Direction direction;
        bool received_button;
        Status status;
        QString label;
        bool warned;
    };
    const Case cases[] = {
        {Direction::incoming, false, Status::received, "Naplaćeno", false},
        {Direction::outgoing, false, Status::paid, "Plaćeno", false},
        {Direction::incoming, true, Status::received, "Naplaćeno", false},
        {Direction::outgoing, true, Status::planned, "Planirano", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(direction_code(c.direction)) + (c.received_button ? " received" : " paid"));
        interactor_.clear();
        db_->clear_all_user_data();
        const auto id = add("2024-03-20", c.direction, 100);
        build();
        select(id);
        QTest::mouseClick(c.received_button ? screen_->received_button() : screen_->paid_button(), Qt::LeftButton);

        const TransactionRecord record = stored(id);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.paid_date, c.warned ? std::nullopt : std::optional<QString>("2024-03-15"));
        EXPECT_EQ(status_cell(id), c.label); // the screen refreshed itself
        if (c.warned) {
            const auto call = interactor_.single_call();
            EXPECT_EQ(call.kind, Kind::warning);
            EXPECT_EQ(call.title, "Upozorenje");
            EXPECT_EQ(call.text, "Ova opcija je dostupna samo za ULAZ transakcije.");
        } else {
            EXPECT_TRUE(interactor_.calls().empty());
        }
        screen_.reset();
    }
}

TEST_F(StatusActionsTest, PayingASettledTransactionAgainTakesTodaysDate)
{
    const auto id = add("2024-03-20", Direction::outgoing, 100);
    db_->update_transaction_status(id, Status::paid, QStringLiteral("2024-03-01"));
    build();
    select(id);
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
    EXPECT_EQ(stored(id).status, Status::paid);
    EXPECT_EQ(stored(id).paid_date, QStringLiteral("2024-03-15"));
}

TEST_F(StatusActionsTest, PlannedAsksThenReopensByDueDate)
{
    struct Case {
        QString due;
        Status status;
    };
    const Case cases[] = {{"2024-03-14", Status::overdue}, {"2024-03-15", Status::planned}, {"2024-03-16", Status::planned}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due.toStdString());
        interactor_.clear();
        db_->clear_all_user_data();
        const auto id = add(c.due, Direction::incoming, 100);
        db_->update_transaction_status(id, Status::received, QStringLiteral("2024-03-10"));
        build();
        select(id);
        interactor_.queue_answer(true);
        QTest::mouseClick(screen_->planned_button(), Qt::LeftButton);

        const auto call = interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::question);
        EXPECT_EQ(call.title, "Potvrda");
        EXPECT_EQ(call.text, "Označiti transakciju kao planiranu (neplaćenu)?");
        EXPECT_EQ(stored(id).status, c.status);
        EXPECT_FALSE(stored(id).paid_date.has_value());
        EXPECT_EQ(status_cell(id), c.status == Status::overdue ? "Kasni" : "Planirano");
        screen_.reset();
    }
}

TEST_F(StatusActionsTest, AnsweringNoChangesAndRefreshesNothing)
{
    const auto id = add("2024-03-20", Direction::outgoing, 100);
    db_->update_transaction_status(id, Status::paid, QStringLiteral("2024-03-10"));
    build();
    add("2024-03-21", Direction::outgoing, 1); // only a refresh would show it
    select(id);
    interactor_.queue_answer(false);
    QTest::mouseClick(screen_->planned_button(), Qt::LeftButton);
    EXPECT_EQ(stored(id).status, Status::paid);
    EXPECT_EQ(stored(id).paid_date, QStringLiteral("2024-03-10"));
    EXPECT_EQ(screen_->transactions_tree()->model()->rowCount(), 1);
}

TEST_F(StatusActionsTest, NothingSelectedDoesNothing)
{
    const auto id = add("2024-03-20", Direction::incoming, 100);
    build();
    for (QPushButton* button : {screen_->paid_button(), screen_->received_button(), screen_->planned_button()}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(stored(id).status, Status::planned);
}

// Only the topmost of several selected rows changes, whatever the click order.
TEST_F(StatusActionsTest, OnlyTheTopmostSelectedRowChanges)
{
    const auto first = add("2024-03-20", Direction::outgoing, 1);
    const auto second = add("2024-03-21", Direction::outgoing, 2);
    const auto third = add("2024-03-22", Direction::outgoing, 3);
    build();
    select(third);
    select(first, Qt::ControlModifier);
    select(second, Qt::ControlModifier);
    ASSERT_EQ(screen_->transactions_tree()->selectionModel()->selectedRows().size(), 3);
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
    EXPECT_EQ(stored(first).status, Status::paid);
    EXPECT_EQ(stored(second).status, Status::planned);
    EXPECT_EQ(stored(third).status, Status::planned);
}

TEST_F(StatusActionsTest, VanishedTransactionIsReportedByPaidOnly)
{
    const auto id = add("2024-03-20", Direction::incoming, 100);
    build();
    select(id);
    db_->delete_transaction(id);

    QTest::mouseClick(screen_->received_button(), Qt::LeftButton);
    const auto call = interactor_.single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, "Greška");
    EXPECT_EQ(call.text, "Transakcija nije pronađena.");

    interactor_.clear();
    select(id); // the row is still listed: no refresh happened
    interactor_.queue_answer(true);
    QTest::mouseClick(screen_->planned_button(), Qt::LeftButton);
    EXPECT_EQ(interactor_.calls_of(Kind::question).size(), 1u);
    EXPECT_TRUE(interactor_.calls_of(Kind::error).empty());
}

// A data file another program keeps locked: the write is tried three times,
// then the user is told, and nothing is written.
TEST_F(StatusActionsTest, LockedDataFileEndsInTheLockedMessage)
{
    struct Case {
        const char* lock;
    };
    // IMMEDIATE blocks the write only (the retries); EXCLUSIVE blocks the look-up as well.
    const Case cases[] = {{"BEGIN IMMEDIATE"}, {"BEGIN EXCLUSIVE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        interactor_.clear();
        db_->clear_all_user_data();
        const auto id = add("2024-03-20", Direction::outgoing, 100);
        build();
        select(id);
        {
            RawFile lock(path("tillwise.db")); // closing it ends the transaction
            lock.exec(c.lock);
            QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
        }
        const auto call = interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, "Greška");
        EXPECT_EQ(call.text, "Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi.");
        EXPECT_EQ(stored(id).status, Status::planned);
        EXPECT_FALSE(stored(id).paid_date.has_value());
        screen_.reset();
    }
}

// The lock goes away only once the first attempt has waited out its whole
// lock wait and failed: the write succeeds because it is tried again.
TEST_F(StatusActionsTest, RetrySucceedsOnceTheLockIsReleased)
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
TEST_F(StatusActionsTest, GuardNamesFailuresThatAreNotLocks)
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

TEST_F(StatusActionsTest, PlannedHasNoGuard)
{
    const auto id = add("2024-03-20", Direction::incoming, 100);
    StatusActionContext context;
    context.widget = window_.get();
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
// dashboard once, opening the data file no more often than one refresh and
// the action's own lookup and write.
TEST_F(StatusActionsTest, OneActionRefreshesTheDashboardOnceThroughTheShell)
{
    MainWindow root;
    root.set_interactor(&interactor_);
    const QString db_path = path("shell.db");
    Database(db_path).add_transaction("2024-03-20", Direction::outgoing, 100);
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
    // The lookup of the chosen row and the write itself, then one refresh.
    EXPECT_EQ(action_opens, one_refresh + 2);
}

} // namespace
} // namespace tillwise::testing
