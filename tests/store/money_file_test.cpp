// Amounts cross the data file's REAL column as whole cents, and a file keeps
// the amounts it holds: written by this program or typed into the stock shell.
#include "store_fixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <map>
#include <string>
#include <vector>

namespace tillwise::testing {
namespace {

class MoneyFileTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        shell_ = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell_.isEmpty()) {
            GTEST_SKIP() << "no sqlite3 shell on this machine";
        }
    }

    // What the stock shell prints for `sql` on the data file.
    QString shell(const QString& sql)
    {
        QProcess process;
        process.start(shell_, {path(QStringLiteral("tillwise.db")), sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Every row as stored, the amount as SQLite quotes it (all its digits),
    // without the stamps an edit renews.
    std::vector<std::string> stored_rows()
    {
        return raw().rows("SELECT id, due_date, direction, quote(amount), typeof(amount), currency, status, "
                          "paid_date FROM transactions ORDER BY id");
    }

    // Saves every row back through the store as it was read: what an edit
    // that changes nothing writes.
    void write_back_every_row()
    {
        for (const TransactionRecord& r : db().get_transactions()) {
            db().update_transaction(r.id, r.due_date, r.direction, r.amount, r.partner_id, r.category_id, r.description,
                                    r.note);
        }
    }

    std::vector<std::int64_t> cents_by_id()
    {
        std::map<std::int64_t, std::int64_t> by_id;
        for (const TransactionRecord& r : db().get_transactions()) {
            by_id[r.id] = r.amount.cents();
        }
        std::vector<std::int64_t> cents;
        for (const auto& [id, amount] : by_id) {
            cents.push_back(amount);
        }
        return cents;
    }

    QString shell_;
};

TEST_F(MoneyFileTest, AmountsTypedIntoTheStockShellReadAsCentsAndStayAsTyped)
{
    // The program made the file; the shell writes the rows, amounts typed as SQL.
    db_.reset();
    shell(
        QStringLiteral("INSERT INTO transactions (id, due_date, direction, amount, currency, status, paid_date) VALUES "
                       "(1, '2026-03-01', 'IN', 0.1, 'RSD', 'RECEIVED', '2026-03-01'), "
                       "(2, '2026-03-02', 'IN', 0.2, 'RSD', 'RECEIVED', '2026-03-02'), "
                       "(3, '2026-03-03', 'OUT', 1234.565, 'RSD', 'PAID', '2026-03-03'), "
                       "(4, '2026-03-20', 'OUT', 99999.99, 'EUR', 'PLANNED', NULL), "
                       "(5, '2026-03-21', 'IN', 1500, 'RSD', 'PLANNED', NULL), "
                       "(6, '2026-03-22', 'OUT', 0.125, 'RSD', 'PLANNED', NULL);"));
    const std::vector<std::string> typed = stored_rows();
    ASSERT_EQ(typed.size(), 6U);
    EXPECT_EQ(typed[2], "3|2026-03-03|OUT|1234.565|real|RSD|PAID|2026-03-03");
    // The column's REAL affinity stores a whole number typed as one as a REAL.
    EXPECT_EQ(typed[4], "5|2026-03-21|IN|1500.0|real|RSD|PLANNED|<null>");

    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    // Half a cent rounds away from zero, as the file's own totals count it.
    const std::vector<std::int64_t> expected{10, 20, 123457, 9999999, 150000, 13};
    EXPECT_EQ(cents_by_id(), expected);
    const auto eur = db().get_transaction_by_id(4);
    ASSERT_TRUE(eur);
    EXPECT_EQ(eur->amount, Money::from_cents(9999999, QStringLiteral("EUR")));
    EXPECT_EQ(eur->amount.currency(), QStringLiteral("EUR"));
    EXPECT_EQ(eur->amount.format_grouped(), QStringLiteral("99,999.99"));
    EXPECT_EQ(db().get_transaction_by_id(3)->amount.format_grouped(), QStringLiteral("1,234.57"));
    // 0.10 + 0.20 - 1,234.57, exactly.
    EXPECT_EQ(db().get_realized_balance(QStringLiteral("2026-03-31"), QStringLiteral("RSD")),
              Money::from_cents(10 + 20 - 123457, QStringLiteral("RSD")));

    // Saved back unchanged, every amount stays as typed, digits and type.
    write_back_every_row();
    EXPECT_EQ(stored_rows(), typed);
    EXPECT_EQ(cents_by_id(), expected);
    EXPECT_EQ(shell(QStringLiteral("SELECT amount FROM transactions ORDER BY id;")),
              QStringLiteral("0.1\n0.2\n1234.565\n99999.99\n1500.0\n0.125\n"));

    // A changed amount is written as the REAL nearest its cents.
    const TransactionRecord row = *db().get_transaction_by_id(3);
    db().update_transaction(3, row.due_date, row.direction, Money::from_cents(123456), row.partner_id, row.category_id,
                            row.description, row.note);
    EXPECT_EQ(raw().value("SELECT quote(amount) FROM transactions WHERE id = 3"), "1234.56");
}

TEST_F(MoneyFileTest, AmountsThisProgramWritesReadTheSameInTheShellAndBack)
{
    const char* texts[] = {"0.1", "0.2", "1234.57", "1500", "999999999999.99", "0.07"};
    for (const char* text : texts) {
        const auto amount = Money::parse_within_limit(QString::fromLatin1(text));
        ASSERT_TRUE(amount) << text;
        db().add_transaction(day(1), Direction::incoming, *amount);
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT amount || ' ' || typeof(amount) FROM transactions ORDER BY id;")),
              QStringLiteral("0.1 real\n0.2 real\n1234.57 real\n1500.0 real\n999999999999.99 real\n0.07 real\n"));
    const std::vector<std::int64_t> expected{10, 20, 123457, 150000, 99999999999999, 7};
    EXPECT_EQ(cents_by_id(), expected);

    const std::vector<std::string> written = stored_rows();
    write_back_every_row();
    EXPECT_EQ(stored_rows(), written);
    db_.reset();
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    EXPECT_EQ(stored_rows(), written);
    EXPECT_EQ(cents_by_id(), expected);
}

TEST_F(MoneyFileTest, TheStoresSumsOfManyRowsAreExactWhereTheREALSumDrifts)
{
    // 10,000 settled rows typed in the shell, alternating 250,000,000.10 and 0.20.
    db_.reset();
    shell(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO transactions (due_date, direction, amount, currency, status, paid_date) "
        "SELECT '2026-03-10', 'IN', CASE WHEN i % 2 = 0 THEN 250000000.1 ELSE 0.2 END, 'RSD', 'RECEIVED', "
        "'2026-03-10' FROM n;"));
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    // 5,000 x 250,000,000.10 + 5,000 x 0.20 = 1,250,000,001,500.00
    const Money exact = Money::from_cents(125'000'000'150'000, QStringLiteral("RSD"));

    // Summed as doubles, the column is off by cents.
    EXPECT_NE(raw().value("SELECT printf('%.2f', SUM(amount)) FROM transactions"), "1250000001500.00");
    double double_sum = 0.0;
    for (const TransactionRecord& r : db().get_transactions()) {
        double_sum += r.amount.to_real();
    }
    EXPECT_NE(Money::from_real(double_sum), exact);

    EXPECT_EQ(db().get_realized_balance(QStringLiteral("2026-03-31"), QStringLiteral("RSD")), exact);
    EXPECT_EQ(db().get_net_realized_for_due_range(day(-30), day(0), QStringLiteral("RSD")), exact);
    EXPECT_EQ(db().get_projection_for_due_range(day(-30), day(0), QStringLiteral("RSD")).inflows, exact);
    const std::vector<DayFlow> flows = db().get_daily_flows(day(-30), day(0), QStringLiteral("RSD"));
    ASSERT_EQ(flows.size(), 1U);
    EXPECT_EQ(flows[0].incoming, exact);
    EXPECT_EQ(Money::sum(db().get_transactions(), [](const TransactionRecord& r) { return r.amount; }), exact);
    EXPECT_EQ(exact.format_grouped(), QStringLiteral("1,250,000,001,500.00"));
}

} // namespace
} // namespace tillwise::testing
