// The three status actions (paid, received, planned) behave the same on every
// screen that lists transactions; one typed test runs each case through the
// real buttons of the dashboard's due list and of the payments list. What
// differs after a write (the payments screen also empties its selection and
// details pane) is each screen's own check below.

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/printers.h"
#include "support/raw_sqlite.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/common/screen_common.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/payments/payments_screen.h"
#include "util/clock.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

// What only the payments screen does: every write re-reads the list, drops
// the selection and empties the details pane; a change refused or answered
// "No" leaves both as they were.
struct PaymentsChecks {
    using Screen = PaymentsScreen;
    static void after_write(const PaymentsScreen& screen)
    {
        EXPECT_FALSE(screen.transactions_tree()->selectionModel()->hasSelection());
        EXPECT_TRUE(screen.details_text()->toPlainText().isEmpty());
    }
    static void unchanged(const PaymentsScreen& screen)
    {
        EXPECT_TRUE(screen.transactions_tree()->selectionModel()->hasSelection());
        EXPECT_FALSE(screen.details_text()->toPlainText().isEmpty());
    }
};

// The dashboard keeps no selection-bound pane; its list refresh is checked by
// the shared cases through the status cell.
struct DashboardChecks {
    using Screen = DashboardScreen;
    static void after_write(const DashboardScreen&) {}
    static void unchanged(const DashboardScreen&) {}
};

template <typename Checks>
class StatusActionsTest : public TempDirTest {
protected:
    using Screen = typename Checks::Screen;

    void SetUp() override
    {
        TempDirTest::SetUp();
        // Friday 15 March 2024: every due date below falls in the dashboard's
        // default period and in the payments screen's default list.
        clock_ = std::make_unique<clock::FixedClock>(QDate(2024, 3, 15), QTime(10, 0));
        localization_ = std::make_unique<Localization>(QStringLiteral("sr"));
        // A short lock wait keeps the locked-file cases quick.
        db_ = std::make_unique<Database>(path(QStringLiteral("tillwise.db")), 200);
        window_ = std::make_unique<MainWindow>();
        window_->services().set_interactor(&interactor_);
        window_->services().set_dialog_opener(&opener_);
        window_->resize(1200, 700);
    }

    void TearDown() override
    {
        screen_.reset();
        window_.reset();
        db_.reset();
        localization_.reset();
        clock_.reset();
        TempDirTest::TearDown();
    }

    void build()
    {
        screen_.reset();
        screen_ = mount_screen<Screen>(*window_, *db_, *localization_, window_->services());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Starts a case afresh: no transactions, no recorded calls, no screen.
    void restart()
    {
        screen_.reset();
        interactor_.clear();
        db_->clear_all_user_data();
    }

    std::int64_t add(const char* due, Direction direction, double amount)
    {
        return db_->add_transaction(QString::fromUtf8(due), direction, Money::from_real(amount));
    }

    int row_of(std::int64_t id) const
    {
        const QAbstractItemModel* model = screen_->transactions_tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(TransactionTableModel::IdRole).toString() == QString::number(id)) {
                return row;
            }
        }
        return -1;
    }

    // Clicks the list row of `id`; with Ctrl held the row joins the selection.
    void select(std::int64_t id, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeView* tree = screen_->transactions_tree();
        const int row = row_of(id);
        ASSERT_GE(row, 0) << "transaction " << id << " is not listed";
        const QModelIndex index = tree->model()->index(row, 0);
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualRect(index).center());
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QString status_cell(std::int64_t id) const
    {
        const int row = row_of(id);
        const int column = screen_->transactions_model()->column_of(ListColumn::status);
        return row < 0 || column < 0 ? QString() : screen_->transactions_tree()->model()->index(row, column).data().toString();
    }

    TransactionRecord stored(std::int64_t id) const
    {
        const auto record = db_->get_transaction_by_id(id);
        if (!record) {
            throw std::runtime_error("transaction vanished");
        }
        return *record;
    }

    std::unique_ptr<clock::FixedClock> clock_;
    std::unique_ptr<Localization> localization_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<MainWindow> window_;
    ScriptedInteractor interactor_;
    ScriptedDialogOpener opener_;
    std::unique_ptr<Screen> screen_;
};

using BothScreens = ::testing::Types<DashboardChecks, PaymentsChecks>;

class ScreenName {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, DashboardChecks> ? "Dashboard" : "Payments";
    }
};

TYPED_TEST_SUITE(StatusActionsTest, BothScreens, ScreenName);

// "Paid" settles either direction, "received" only money coming in; a settled
// row paid again takes today's date in place of its earlier one.
TYPED_TEST(StatusActionsTest, PaidAndReceivedSettleByDirection)
{
    struct Case {
        Direction direction;
        std::optional<Status> settled_before;
        bool received_button;
        Status status;
        const char* label;
        bool warned;
    };
    const Case cases[] = {
        {Direction::incoming, std::nullopt, false, Status::received, "Naplaćeno", false},
        {Direction::outgoing, std::nullopt, false, Status::paid, "Plaćeno", false},
        {Direction::outgoing, Status::paid, false, Status::paid, "Plaćeno", false},
        {Direction::incoming, std::nullopt, true, Status::received, "Naplaćeno", false},
        {Direction::outgoing, std::nullopt, true, Status::planned, "Planirano", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(direction_code(c.direction)) + (c.settled_before ? " settled" : "") +
                     (c.received_button ? " received" : " paid"));
        this->restart();
        const auto id = this->add("2024-03-20", c.direction, 100);
        if (c.settled_before) {
            this->db_->update_transaction_status(id, *c.settled_before, QStringLiteral("2024-03-01"));
        }
        this->build();
        this->select(id);
        this->click(c.received_button ? this->screen_->received_button() : this->screen_->paid_button());

        const TransactionRecord record = this->stored(id);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.paid_date, c.warned ? std::nullopt : std::optional<QString>("2024-03-15"));
        EXPECT_EQ(this->status_cell(id), QString::fromUtf8(c.label));
        if (c.warned) {
            const auto call = this->interactor_.single_call();
            EXPECT_EQ(call.kind, Kind::warning);
            EXPECT_EQ(call.title, "Upozorenje");
            EXPECT_EQ(call.text, "Ova opcija je dostupna samo za ULAZ transakcije.");
            TypeParam::unchanged(*this->screen_);
        } else {
            EXPECT_TRUE(this->interactor_.calls().empty());
            TypeParam::after_write(*this->screen_);
        }
    }
}

// "Planned" asks first, then reopens the row as overdue or planned by its due
// date and forgets the paid date.
TYPED_TEST(StatusActionsTest, PlannedAsksThenReopensByDueDate)
{
    struct Case {
        const char* due;
        Status status;
        const char* label;
    };
    const Case cases[] = {
        {"2024-03-14", Status::overdue, "Kasni"},
        {"2024-03-15", Status::planned, "Planirano"},
        {"2024-03-16", Status::planned, "Planirano"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        this->restart();
        const auto id = this->add(c.due, Direction::incoming, 100);
        this->db_->update_transaction_status(id, Status::received, QStringLiteral("2024-03-10"));
        this->build();
        this->select(id);
        this->interactor_.queue_answer(true);
        this->click(this->screen_->planned_button());

        const auto call = this->interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::question);
        EXPECT_EQ(call.title, "Potvrda");
        EXPECT_EQ(call.text, "Označiti transakciju kao planiranu (neplaćenu)?");
        EXPECT_EQ(this->stored(id).status, c.status);
        EXPECT_FALSE(this->stored(id).paid_date.has_value());
        EXPECT_EQ(this->status_cell(id), QString::fromUtf8(c.label));
        TypeParam::after_write(*this->screen_);
    }
}

TYPED_TEST(StatusActionsTest, AnsweringNoChangesAndRefreshesNothing)
{
    const auto id = this->add("2024-03-20", Direction::outgoing, 100);
    this->db_->update_transaction_status(id, Status::paid, QStringLiteral("2024-03-10"));
    this->build();
    // Written by another program: only a refresh would list it.
    const auto unseen = Database(this->db_->db_path()).add_transaction("2024-03-21", Direction::outgoing, Money::from_real(1.0));
    this->select(id);
    this->interactor_.queue_answer(false);
    this->click(this->screen_->planned_button());

    EXPECT_EQ(this->interactor_.calls_of(Kind::question).size(), 1u);
    EXPECT_EQ(this->stored(id).status, Status::paid);
    EXPECT_EQ(this->stored(id).paid_date, QStringLiteral("2024-03-10"));
    EXPECT_EQ(this->row_of(unseen), -1);
    TypeParam::unchanged(*this->screen_);
}

TYPED_TEST(StatusActionsTest, NothingSelectedDoesNothing)
{
    const auto id = this->add("2024-03-20", Direction::incoming, 100);
    this->build();
    for (QPushButton* button :
         {this->screen_->paid_button(), this->screen_->received_button(), this->screen_->planned_button()}) {
        this->click(button);
    }
    EXPECT_TRUE(this->interactor_.calls().empty());
    EXPECT_EQ(this->stored(id).status, Status::planned);
}

// Only the topmost of several selected rows changes, whatever the click order.
TYPED_TEST(StatusActionsTest, OnlyTheTopmostSelectedRowChanges)
{
    const auto first = this->add("2024-03-20", Direction::outgoing, 1);
    const auto second = this->add("2024-03-21", Direction::outgoing, 2);
    const auto third = this->add("2024-03-22", Direction::outgoing, 3);
    this->build();
    this->select(third);
    this->select(first, Qt::ControlModifier);
    this->select(second, Qt::ControlModifier);
    ASSERT_EQ(this->screen_->transactions_tree()->selectionModel()->selectedRows().size(), 3);
    this->click(this->screen_->paid_button());

    EXPECT_EQ(this->stored(first).status, Status::paid);
    EXPECT_EQ(this->stored(second).status, Status::planned);
    EXPECT_EQ(this->stored(third).status, Status::planned);
}

// A row whose transaction was deleted behind the screen's back: "paid" and
// "received" say it is gone; "planned" asks and then ends quietly.
TYPED_TEST(StatusActionsTest, VanishedTransactionIsReportedByPaidAndReceived)
{
    for (const bool received : {false, true}) {
        SCOPED_TRACE(received ? "received" : "paid");
        this->restart();
        const auto id = this->add("2024-03-20", Direction::incoming, 100);
        this->build();
        this->select(id);
        Database(this->db_->db_path()).delete_transaction(id); // by another program

        this->click(received ? this->screen_->received_button() : this->screen_->paid_button());
        const auto call = this->interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, "Greška");
        EXPECT_EQ(call.text, "Transakcija nije pronađena.");
        EXPECT_GE(this->row_of(id), 0) << "nothing was written, so the list was not re-read";

        this->interactor_.clear();
        this->select(id);
        this->interactor_.queue_answer(true);
        this->click(this->screen_->planned_button());
        EXPECT_EQ(this->interactor_.calls_of(Kind::question).size(), 1u);
        EXPECT_TRUE(this->interactor_.calls_of(Kind::error).empty());
    }
}

// A data file another program keeps locked: the write is tried again, then
// the user is told, and nothing is written.
TYPED_TEST(StatusActionsTest, LockedDataFileEndsInTheLockedMessage)
{
    // IMMEDIATE blocks the write only (the retries); EXCLUSIVE blocks the look-up as well.
    for (const char* lock : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(lock);
        this->restart();
        const auto id = this->add("2024-03-20", Direction::outgoing, 100);
        this->build();
        this->select(id);
        {
            RawFile holder(this->path(QStringLiteral("tillwise.db"))); // closing it ends the transaction
            holder.exec(lock);
            this->click(this->screen_->paid_button());
        }
        const auto call = this->interactor_.single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, "Greška");
        EXPECT_EQ(call.text, "Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi.");
        EXPECT_EQ(this->stored(id).status, Status::planned);
        EXPECT_FALSE(this->stored(id).paid_date.has_value());
        TypeParam::unchanged(*this->screen_);
    }
}

// Someone else changes the listed row behind the screen's back: the status
// change the list's row asked for is refused with one message naming what
// changed, nothing is written, and the list shows the row as it is now. A
// second click, on the row shown anew, goes through.
TYPED_TEST(StatusActionsTest, ARowChangedMeanwhileIsRefusedAndShownAnew)
{
    struct Case {
        const char* name;
        bool settled_before;
        std::function<void(Database&, std::int64_t)> their_change;
        const char* text;
        const char* label_after_refusal;
        const char* label_after_retry;
    };
    const Case cases[] = {
        {"paid, the amount corrected", false,
         [](Database& other, std::int64_t id) {
             other.update_transaction(id, QStringLiteral("2024-03-20"), Direction::outgoing, Money::from_real(120),
                                      std::nullopt, std::nullopt, QStringLiteral("Struja"), std::nullopt);
         },
         "Neko drugi je u međuvremenu izmenio ovu transakciju (Iznos, Opis). Sada je prikazana onakva kakva je "
         "trenutno; ništa nije promenjeno.",
         "Planirano", "Plaćeno"},
        {"planned, settled anew", true,
         [](Database& other, std::int64_t id) {
             other.update_transaction_status(id, Status::planned);
             other.update_transaction_status(id, Status::paid, QStringLiteral("2024-03-14"));
         },
         // The lists do not show the paid date: the message names nothing.
         "Neko drugi je u međuvremenu izmenio ovu transakciju. Sada je prikazana onakva kakva je trenutno; ništa "
         "nije promenjeno.",
         "Plaćeno", "Planirano"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->restart();
        const auto id = this->add("2024-03-20", Direction::outgoing, 100);
        if (c.settled_before) {
            this->db_->update_transaction_status(id, Status::paid, QStringLiteral("2024-03-10"));
        }
        this->build();
        this->select(id);
        const TransactionRecord listed = this->stored(id);
        c.their_change(*std::make_unique<Database>(this->db_->db_path()), id);
        const TransactionRecord theirs = this->stored(id);

        QPushButton* button = c.settled_before ? this->screen_->planned_button() : this->screen_->paid_button();
        const auto answer_if_asked = [&] {
            if (c.settled_before) {
                this->interactor_.queue_answer(true); // "planned" asks first
            }
        };
        answer_if_asked();
        this->click(button);
        const auto errors = this->interactor_.calls_of(Kind::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, "Greška");
        EXPECT_EQ(errors[0].text, QString::fromUtf8(c.text));
        const TransactionRecord after = this->stored(id);
        EXPECT_EQ(after.version, theirs.version);
        EXPECT_EQ(after.status, theirs.status);
        EXPECT_EQ(after.paid_date, theirs.paid_date);
        EXPECT_EQ(after.amount, theirs.amount);
        EXPECT_NE(after.version, listed.version);
        // Shown anew: their amount and status, and the version to write against.
        const int amount_column = this->screen_->transactions_model()->column_of(ListColumn::amount);
        const int row = this->row_of(id);
        ASSERT_GE(row, 0);
        EXPECT_EQ(this->screen_->transactions_tree()->model()->index(row, amount_column).data().toString(),
                  theirs.amount.format_grouped());
        EXPECT_EQ(this->status_cell(id), QString::fromUtf8(c.label_after_refusal));

        this->interactor_.clear();
        this->select(id);
        answer_if_asked();
        this->click(button);
        EXPECT_TRUE(this->interactor_.calls_of(Kind::error).empty());
        EXPECT_EQ(this->status_cell(id), QString::fromUtf8(c.label_after_retry));
    }
}

} // namespace
} // namespace tillwise::testing
