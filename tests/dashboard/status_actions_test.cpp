#include "dashboard_fixture.h"

#include "app/tillwise_app.h"

#include <QPushButton>

#include <sqlite3.h>

#include <future>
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

// A second connection that holds the data file's lock while it lives.
class FileLock {
public:
    FileLock(const QString& path, const char* begin)
    {
        if (sqlite3_open(path.toUtf8().constData(), &connection_) != SQLITE_OK ||
            sqlite3_exec(connection_, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot lock the data file");
        }
    }
    ~FileLock()
    {
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(connection_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    sqlite3* connection_ = nullptr;
};

TEST_F(StatusActionsTest, PaidAndReceivedSettleByDirection)
{
    struct Case {
        const char* direction;
        bool received_button;
        QString status;
        QString label;
        bool warned;
    };
    const Case cases[] = {
        {"IN", false, "RECEIVED", "Naplaćeno", false},
        {"OUT", false, "PAID", "Plaćeno", false},
        {"IN", true, "RECEIVED", "Naplaćeno", false},
        {"OUT", true, "PLANNED", "Planirano", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + (c.received_button ? " received" : " paid"));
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
    const auto id = add("2024-03-20", "OUT", 100);
    db_->update_transaction_status(id, "PAID", QStringLiteral("2024-03-01"));
    build();
    select(id);
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
    EXPECT_EQ(stored(id).status, "PAID");
    EXPECT_EQ(stored(id).paid_date, QStringLiteral("2024-03-15"));
}

TEST_F(StatusActionsTest, PlannedAsksThenReopensByDueDate)
{
    struct Case {
        QString due;
        QString status;
    };
    const Case cases[] = {{"2024-03-14", "OVERDUE"}, {"2024-03-15", "PLANNED"}, {"2024-03-16", "PLANNED"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due.toStdString());
        interactor_.clear();
        db_->clear_all_user_data();
        const auto id = add(c.due, "IN", 100);
        db_->update_transaction_status(id, "RECEIVED", QStringLiteral("2024-03-10"));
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
        EXPECT_EQ(status_cell(id), c.status == "OVERDUE" ? "Kasni" : "Planirano");
        screen_.reset();
    }
}

TEST_F(StatusActionsTest, AnsweringNoChangesAndRefreshesNothing)
{
    const auto id = add("2024-03-20", "OUT", 100);
    db_->update_transaction_status(id, "PAID", QStringLiteral("2024-03-10"));
    build();
    add("2024-03-21", "OUT", 1); // only a refresh would show it
    select(id);
    interactor_.queue_answer(false);
    QTest::mouseClick(screen_->planned_button(), Qt::LeftButton);
    EXPECT_EQ(stored(id).status, "PAID");
    EXPECT_EQ(stored(id).paid_date, QStringLiteral("2024-03-10"));
    EXPECT_EQ(screen_->transactions_tree()->model()->rowCount(), 1);
}

TEST_F(StatusActionsTest, NothingSelectedDoesNothing)
{
    const auto id = add("2024-03-20", "IN", 100);
    build();
    for (QPushButton* button : {screen_->paid_button(), screen_->received_button(), screen_->planned_button()}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(stored(id).status, "PLANNED");
}

// Only the topmost of several selected rows changes, whatever the click order.
TEST_F(StatusActionsTest, OnlyTheTopmostSelectedRowChanges)
{
    const auto first = add("2024-03-20", "OUT", 1);
    const auto second = add("2024-03-21", "OUT", 2);
    const auto third = add("2024-03-22", "OUT", 3);
    build();
    select(third);
    select(first, Qt::ControlModifier);
    select(second, Qt::ControlModifier);
    ASSERT_EQ(screen_->transactions_tree()->selectionModel()->selectedRows().size(), 3);
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
    EXPECT_EQ(stored(first).status, "PAID");
    EXPECT_EQ(stored(second).status, "PLANNED");
    EXPECT_EQ(stored(third).status, "PLANNED");
}

TEST_F(StatusActionsTest, VanishedTransactionIsReportedByPaidOnly)
{
    const auto id = add("2024-03-20", "IN", 100);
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
        const auto id = add("2024-03-20", "OUT", 100);
        build();
        select(id);
        {
            FileLock lock(path("tillwise.db"), c.lock);
            QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
        }
        const auto call = interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, "Greška");
        EXPECT_EQ(call.text, "Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi.");
        EXPECT_EQ(stored(id).status, "PLANNED");
        EXPECT_FALSE(stored(id).paid_date.has_value());
        screen_.reset();
    }
}

// The lock goes away while the action waits between attempts.
TEST_F(StatusActionsTest, RetrySucceedsOnceTheLockIsReleased)
{
    const auto id = add("2024-03-20", "OUT", 100);
    build();
    select(id);

    std::promise<void> locked;
    std::thread holder([&] {
        FileLock lock(path("tillwise.db"), "BEGIN IMMEDIATE");
        locked.set_value();
        // Longer than one attempt's 200 ms wait, shorter than all three.
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    });
    locked.get_future().wait();
    QTest::mouseClick(screen_->paid_button(), Qt::LeftButton);
    holder.join();

    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(stored(id).status, "PAID");
}

// Failures after the write (here: the refresh) are reported; the phrase test ignores case.
TEST_F(StatusActionsTest, GuardTellsLockedFromOtherFailures)
{
    struct Case {
        std::string message;
        QString text;
    };
    const Case cases[] = {
        {"DATABASE IS LOCKED (from a refresh)", "Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi."},
        {"disk I/O error", "Greška pri ažuriranju statusa: disk I/O error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        interactor_.clear();
        const auto id = add("2024-03-20", "IN", 100);
        StatusActionContext context;
        context.widget = area_;
        context.db = db_.get();
        context.localization = &*localization_;
        context.selected_id = [id] { return std::optional<std::int64_t>(id); };
        context.refresh = [&] { throw std::runtime_error(c.message); };
        mark_as_paid(context);

        const auto call = interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, "Greška");
        EXPECT_EQ(call.text, c.text);
        EXPECT_EQ(stored(id).status, "RECEIVED"); // the write stays
    }
}

TEST_F(StatusActionsTest, PlannedHasNoGuard)
{
    const auto id = add("2024-03-20", "IN", 100);
    StatusActionContext context;
    context.widget = area_;
    context.db = db_.get();
    context.localization = &*localization_;
    context.selected_id = [id] { return std::optional<std::int64_t>(id); };
    context.refresh = [] { throw std::runtime_error("refresh failed"); };
    interactor_.queue_answer(true);
    EXPECT_THROW(mark_as_planned(context), std::runtime_error);
    EXPECT_TRUE(interactor_.calls_of(Kind::error).empty());
}

// A screen the shell remembers but no longer shows: its refresh fails cleanly,
// and an action's broadcast reaches the other screens all the same.
class CountingScreen : public Screen {
public:
    explicit CountingScreen(int& refreshes) : refreshes_(refreshes) {}
    void refresh() override { ++refreshes_; }

private:
    int& refreshes_;
};

TEST_F(StatusActionsTest, ActionBroadcastsThroughTheShell)
{
    int other_refreshes = 0;
    MainWindow root;
    root.set_interactor(&interactor_);
    const QString db_path = path("shell.db");
    Database(db_path).add_transaction("2024-03-20", "OUT", 100);
    ScreenFactories factories{
        {ScreenKey::dashboard,
         [](QWidget* area, QWidget* bar, Database& db, Localization* l) -> std::unique_ptr<Screen> {
             return std::make_unique<DashboardScreen>(area, bar, db, l);
         }},
        {ScreenKey::settings,
         [&other_refreshes](QWidget*, QWidget*, Database&, Localization*) -> std::unique_ptr<Screen> {
             return std::make_unique<CountingScreen>(other_refreshes);
         }},
    };
    TillwiseApp app(&root, std::move(factories), db_path);
    root.show();
    auto* first = dynamic_cast<DashboardScreen*>(app.current_screen());
    ASSERT_NE(first, nullptr);

    app.show_settings();
    EXPECT_FALSE(first->alive());
    EXPECT_THROW(first->refresh(), StaleScreenError);
    app.show_dashboard();

    auto* dashboard = dynamic_cast<DashboardScreen*>(app.current_screen());
    ASSERT_NE(dashboard, nullptr);
    QApplication::processEvents();
    click_row(dashboard->transactions_tree(), 0);
    const int before = other_refreshes;
    QTest::mouseClick(dashboard->paid_button(), Qt::LeftButton);
    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_EQ(other_refreshes, before + 1);
    EXPECT_EQ(app.db().get_transactions().at(0).status, "PAID");
}

} // namespace
} // namespace tillwise::testing
