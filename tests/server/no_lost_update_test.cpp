// A write that carries the row as a screen showed it is refused when someone
// else changed the row since, on the file and on a server alike.
#include "support/core/scratch_postgres.h"

#include "store/database.h"
#include "store/errors.h"
#include "util/clock.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace tillwise;
using tillwise::testing::ScratchDatabase;

namespace {

// Whether a test runs on a data file or on a scratch server.
enum class Kind { file, server };

Money rsd(std::int64_t cents)
{
    return Money::from_cents(cents, QStringLiteral("RSD"));
}

// The data on the file or the server: each program() is one more program
// (its own Database, so its own connections) on the same data.
class NoLostUpdate : public ::testing::TestWithParam<Kind> {
protected:
    // A server run gets a scratch database. A file run gets a file in a temporary folder, and a
    // failed ASSERT ends the test here.
    void SetUp() override
    {
        if (GetParam() == Kind::server) {
            scratch_ = std::make_unique<ScratchDatabase>();
            target_ = QString::fromStdString(scratch_->conninfo());
        } else {
            ASSERT_TRUE(folder_.isValid());
            target_ = folder_.filePath(QStringLiteral("tillwise.db"));
        }
        db_ = program();
    }

    // Each call opens a new Database on the same target, acting as another program.
    std::unique_ptr<Database> program() const { return std::make_unique<Database>(target_); }
    Database& db() { return *db_; }

    // A missing row records a failure and returns an empty record, so the test can go on and
    // report more.
    TransactionRecord row(std::int64_t id)
    {
        const auto found = db().get_transaction_by_id(id);
        EXPECT_TRUE(found);
        return found.value_or(TransactionRecord{});
    }

    // A planned payment of 100.00 due in a week, with a partner.
    std::int64_t add_payment()
    {
        // The partner is created once per test and shared by every payment it adds.
        if (!partner_) {
            partner_ = db().add_partner(QStringLiteral("Elektro d.o.o."));
        }
        return db().add_transaction(QDate::currentDate().addDays(7).toString(Qt::ISODate), Direction::outgoing,
                                    rsd(100'00), QStringLiteral("RSD"), partner_, std::nullopt,
                                    QStringLiteral("Struja"));
    }

    QTemporaryDir folder_;
    std::unique_ptr<ScratchDatabase> scratch_;
    QString target_;
    std::unique_ptr<Database> db_;
    std::optional<std::int64_t> partner_;
};

// One write a screen makes with the row it showed.
struct Write {
    const char* name;
    // Runs a write with the shown row passed as the expected state, so the store can refuse it if
    // the row changed since.
    std::function<void(Database&, const TransactionRecord& shown)> run;
};

const Write kWrites[] = {
    {"edit",
     [](Database& db, const TransactionRecord& shown) {
         // Changes the amount to 55.00 and the description, keeping the rest as shown.
         db.update_transaction(shown.id, shown.due_date, shown.direction, rsd(55'00), shown.partner_id,
                               shown.category_id, QStringLiteral("Struja, mart"), shown.note, &shown);
     }},
    // Settles an open row, reopens a settled one.
    {"status",
     [](Database& db, const TransactionRecord& shown) {
         if (is_settled(shown.status)) {
             db.update_transaction_status(shown.id, Status::planned, std::nullopt, &shown);
         } else {
             db.update_transaction_status(shown.id, Status::paid, QDate::currentDate().toString(Qt::ISODate),
                                          &shown);
         }
     }},
    {"delete", [](Database& db, const TransactionRecord& shown) { db.delete_transaction(shown.id, &shown); }},
};

TEST_P(NoLostUpdate, AWriteOfARowChangedSinceItWasShownIsRefusedNamingWhatChanged)
{
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        // Each write gets its own new payment, so the delete cannot affect the other writes.
        const std::int64_t id = add_payment();
        const TransactionRecord shown = row(id);

        // Another user settles it and corrects its amount meanwhile.
        auto other = program();
        other->update_transaction_status(id, Status::paid, QDate::currentDate().toString(Qt::ISODate));
        const TransactionRecord theirs = row(id);
        other->update_transaction(id, theirs.due_date, theirs.direction, rsd(120'00), theirs.partner_id,
                                  theirs.category_id, theirs.description, theirs.note);
        const TransactionRecord now = row(id);
        // The other program made two changes, so the version rose by two.
        ASSERT_EQ(now.version, shown.version + 2);

        try {
            write.run(db(), shown);
            ADD_FAILURE() << "the stale write went through";
        } catch (const ChangedMeanwhileError& error) {
            // Lists the fields that differ between the stored row and the shown one, not the
            // fields the write touches. The edit's description change is therefore not named,
            // since the other program kept that field as it was.
            EXPECT_EQ(error.changed(), (std::vector<TransactionField>{TransactionField::status,
                                                                      TransactionField::amount,
                                                                      TransactionField::paid_date}));
        }
        const TransactionRecord after = row(id);
        EXPECT_EQ(after.version, now.version);
        EXPECT_EQ(after.status, Status::paid);
        EXPECT_EQ(after.amount, rsd(120'00));
        // The refused write left no trace, not even in updated_at.
        EXPECT_EQ(after.updated_at, now.updated_at);

        // Shown anew, the same write goes through and counts as one change more.
        write.run(db(), after);
        const auto written = db().get_transaction_by_id(id);
        if (std::string(write.name) == "delete") {
            EXPECT_FALSE(written);
        } else {
            ASSERT_TRUE(written);
            // A write of the current row adds exactly one to its version.
            EXPECT_EQ(written->version, after.version + 1);
        }
    }
}

TEST_P(NoLostUpdate, EveryReadOfWholeRowsCarriesTheRowsVersion)
{
    const std::int64_t id = add_payment();
    // A new row starts at version 0, and each status change adds one.
    EXPECT_EQ(row(id).version, 0);
    db().update_transaction_status(id, Status::paid, QDate::currentDate().toString(Qt::ISODate));
    db().update_transaction_status(id, Status::planned);
    ASSERT_EQ(row(id).version, 2);
    const QString week = QDate::currentDate().addDays(7).toString(Qt::ISODate);
    const auto listed = db().get_transactions();
    const auto filtered = db().get_transactions(TransactionFilter{.direction = Direction::outgoing});
    // The payment is due in a week, so a one-day range on that day finds it.
    const auto open = db().get_open_transactions_due(week, week);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(filtered.size(), 1u);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(listed[0].version, 2);
    EXPECT_EQ(filtered[0].version, 2);
    EXPECT_EQ(open[0].version, 2);
    // The urgent list holds rows due within the "soon" days.
    const std::int64_t soon = db().add_transaction(QDate::currentDate().toString(Qt::ISODate), Direction::incoming,
                                                   rsd(1'00));
    db().update_transaction_status(soon, Status::received, QDate::currentDate().toString(Qt::ISODate));
    db().update_transaction_status(soon, Status::planned);
    // Only the row due today is listed.
    const auto urgent = db().get_urgent_transactions();
    ASSERT_EQ(urgent.size(), 1u);
    EXPECT_EQ(urgent[0].version, 2);
}

TEST_P(NoLostUpdate, TheOverdueSweepLeavesAShownRowCurrent)
{
    const QDate today = QDate::currentDate();
    std::int64_t id = 0;
    TransactionRecord shown;
    {
        // While this clock is in scope, today is yesterday, so a row due that day is still
        // planned.
        const clock::FixedClock yesterday(today.addDays(-1));
        id = db().add_transaction(today.addDays(-1).toString(Qt::ISODate), Direction::outgoing, rsd(10'00));
        shown = row(id);
        ASSERT_EQ(shown.status, Status::planned);
    }
    const clock::FixedClock now(today);
    // Another program's sweep marks the row overdue under the real date.
    program()->update_overdue_status();
    ASSERT_EQ(row(id).status, Status::overdue);
    // A write with the row shown before the sweep goes through, so the sweep's status change does
    // not make a shown row stale.
    db().update_transaction_status(id, Status::paid, today.toString(Qt::ISODate), &shown);
    EXPECT_EQ(row(id).status, Status::paid);
}

TEST_P(NoLostUpdate, AWriteOfARowDeletedMeanwhileIsNotFound)
{
    const std::int64_t id = add_payment();
    const TransactionRecord shown = row(id);
    program()->delete_transaction(id);
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.name);
        // A row deleted meanwhile gives NotFoundError, not a changed-meanwhile refusal.
        EXPECT_THROW(write.run(db(), shown), NotFoundError);
    }
}

// Two programs settle the same payment at the same moment, each from the row
// as it showed it: one succeeds, the other is told, and the payment is
// settled once. Each round starts both writes together on a barrier of their own.
TEST_P(NoLostUpdate, TwoProgramsSettlingOnePaymentAtOnceSettleItOnce)
{
    constexpr int kRounds = 25;
    auto anna = program();
    auto boris = program();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t id = add_payment();
        const TransactionRecord shown = row(id);
        std::atomic<int> ready = 0;
        std::atomic<int> settled = 0;
        std::atomic<int> refused = 0;
        // Each thread counts itself in and spins until both have arrived, so the two writes start
        // as close together as possible.
        const auto settle = [&](Database& program) {
            ++ready;
            while (ready.load() < 2) {
                std::this_thread::yield();
            }
            try {
                program.update_transaction_status(id, Status::paid, QDate::currentDate().toString(Qt::ISODate),
                                                  &shown);
                ++settled;
            } catch (const ChangedMeanwhileError& error) {
                // A refusal counts only when it names exactly status and paid date, so a refusal
                // naming other fields shows up as a missing refusal.
                if (error.changed() ==
                    std::vector<TransactionField>{TransactionField::status, TransactionField::paid_date}) {
                    ++refused;
                }
            }
        };
        std::thread first(settle, std::ref(*anna));
        std::thread second(settle, std::ref(*boris));
        first.join();
        second.join();
        EXPECT_EQ(settled.load(), 1);
        EXPECT_EQ(refused.load(), 1);
        // Only the winning write changed the row.
        EXPECT_EQ(row(id).version, 1);
    }
    // Each round settles one outgoing 100.00: 25 rounds give -2,500.00.
    EXPECT_EQ(db().get_realized_balance(), rsd(-100'00 * kRounds));
}

// Runs every test once on a file and once on a server, with the suffix File or Server in its name.
INSTANTIATE_TEST_SUITE_P(BothDialects, NoLostUpdate, ::testing::Values(Kind::file, Kind::server),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::file ? "File" : "Server";
                         });

} // namespace
