// The sweep, the urgent list and the short lines find their rows through
// indexes and split statements; each must still do exactly what its plain
// one-statement definition over every row does.
#include "store_fixture.h"

#include "store/data_file.h"

#include <QObject>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tillwise;
using tillwise::testing::RawFile;
using tillwise::testing::StoreTest;

namespace {

// A mix of every status around today (2026-03-15), several rows per due
// date so that ties show, and a status no check admits, written by a
// program that switched the checks off.
void write_mixed_rows(RawFile& file)
{
    std::string values;
    const char* const statuses[] = {"PLANNED", "OVERDUE", "PAID", "RECEIVED", "PLANNED", "OVERDUE", "ODD"};
    for (int i = 0; i < 140; ++i) {
        const QDate due = QDate(2026, 3, 15).addDays(i % 20 - 12);
        const char* direction = i % 3 == 0 ? "IN" : "OUT";
        values += std::string(values.empty() ? "" : ", ") + "('" + due.toString(Qt::ISODate).toStdString() + "', '" +
                  direction + "', " + std::to_string(i + 1) + ", '" + statuses[i % 7] +
                  "', '2000-01-01 00:00:00')";
    }
    file.exec("PRAGMA ignore_check_constraints = ON; "
              "INSERT INTO transactions (due_date, direction, amount, status, updated_at) VALUES " +
              values);
}

std::vector<std::string> ids_of(const std::vector<TransactionRecord>& records)
{
    std::vector<std::string> ids;
    for (const auto& record : records) {
        ids.push_back(std::to_string(record.id));
    }
    return ids;
}

} // namespace

TEST_F(StoreTest, TheSweepRenewsExactlyTheOpenRowsDueBeforeTodayWithOneStamp)
{
    auto file = raw();
    write_mixed_rows(file);
    // The plain sweep: every row neither PAID nor RECEIVED that is due before today.
    const std::string swept_by_definition =
        "SELECT id FROM transactions WHERE due_date < '2026-03-15' AND status NOT IN ('PAID', 'RECEIVED') "
        "ORDER BY id";
    const auto expected = file.column(swept_by_definition);
    ASSERT_GT(expected.size(), 20u);
    const auto untouched_before = file.rows("SELECT * FROM transactions WHERE id NOT IN (" + swept_by_definition +
                                            ") ORDER BY id");

    db().update_overdue_status();

    EXPECT_EQ(file.column("SELECT id FROM transactions WHERE updated_at != '2000-01-01 00:00:00' ORDER BY id"),
              expected);
    EXPECT_EQ(file.number("SELECT count(DISTINCT updated_at) FROM transactions WHERE updated_at != "
                          "'2000-01-01 00:00:00'"),
              1);
    EXPECT_EQ(file.column("SELECT DISTINCT status FROM transactions WHERE id IN (" + swept_by_definition + ")"),
              std::vector<std::string>{"OVERDUE"});
    EXPECT_EQ(file.rows("SELECT * FROM transactions WHERE id NOT IN (" + swept_by_definition + ") ORDER BY id"),
              untouched_before);
}

TEST_F(StoreTest, TheUrgentListEqualsItsOneStatementDefinitionAtEveryLimit)
{
    auto file = raw();
    write_mixed_rows(file);
    db().update_overdue_status();
    // Rows the sweep has not reached yet (another program wrote them since).
    file.exec("INSERT INTO transactions (due_date, direction, amount, status) VALUES "
              "('2026-03-10', 'IN', 1000, 'PLANNED'), ('2026-03-16', 'OUT', 1001, 'PLANNED')");
    // Rows equal in group and due date come in id order, as the one statement
    // that sorted every open row left them.
    for (const char* soon_days : {"3", "0", "-1"}) {
        db().set_setting("soon_days", soon_days);
        const std::string soon = QDate(2026, 3, 15).addDays(std::stoi(soon_days)).toString(Qt::ISODate).toStdString();
        for (const int limit : {-1, 0, 1, 2, 5, 30, 31, 45, 1000}) {
            const auto expected = file.column(
                "SELECT t.id FROM transactions t WHERE t.status NOT IN ('PAID', 'RECEIVED') "
                "AND (t.status = 'OVERDUE' OR (t.due_date >= '2026-03-15' AND t.due_date <= '" +
                soon + "')) ORDER BY CASE WHEN t.status = 'OVERDUE' THEN 0 ELSE 1 END, t.due_date ASC, t.id ASC LIMIT " +
                std::to_string(limit));
            EXPECT_EQ(ids_of(db().get_urgent_transactions(limit)), expected)
                << "soon_days " << soon_days << ", limit " << limit;
        }
    }
}

TEST_F(StoreTest, TheShortLinesAreTheListingsRowsInItsOrder)
{
    auto file = raw();
    write_mixed_rows(file);
    const std::int64_t partner = db().add_partner(QStringLiteral("Zlatara Šumadija"), QStringLiteral("Kupac"));
    // Ties in due date and in created_at, partners, descriptions and a second currency.
    file.exec("UPDATE transactions SET created_at = '2026-01-0' || (id % 3 + 1) || ' 10:00:00', "
              "description = CASE WHEN id % 4 = 0 THEN NULL ELSE 'račun ' || id END, "
              "partner_id = CASE WHEN id % 5 = 0 THEN " + std::to_string(partner) + " END, "
              "currency = CASE WHEN id % 6 = 0 THEN 'EUR' ELSE 'RSD' END");

    struct Case {
        const char* name;
        TransactionFilter filter;
    };
    std::vector<Case> cases;
    cases.push_back({"everything", {}});
    TransactionFilter period;
    period.date_from = QStringLiteral("2026-03-10");
    period.date_to = QStringLiteral("2026-03-18");
    cases.push_back({"a period", period});
    TransactionFilter overdue;
    overdue.status = Status::overdue;
    overdue.date_from = QStringLiteral("2026-03-05");
    cases.push_back({"overdue since a day", overdue});
    TransactionFilter searched = period;
    searched.search = QStringLiteral("madija");
    cases.push_back({"a period searched by partner", searched});
    TransactionFilter by_text;
    by_text.search = QStringLiteral("račun 1");
    by_text.direction = Direction::incoming;
    cases.push_back({"incoming searched by text", by_text});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TransactionRecord> records = db().get_transactions(c.filter);
        const std::vector<TransactionLine> lines = db().get_transaction_lines(c.filter);
        ASSERT_FALSE(records.empty());
        ASSERT_EQ(lines.size(), records.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].id, records[i].id) << "row " << i;
            EXPECT_EQ(lines[i].due_date, records[i].due_date);
            EXPECT_EQ(lines[i].direction, records[i].direction);
            EXPECT_EQ(lines[i].amount, records[i].amount);
            EXPECT_EQ(lines[i].currency, records[i].currency);
            EXPECT_EQ(lines[i].status, records[i].status);
            EXPECT_EQ(lines[i].description, records[i].description);
            EXPECT_EQ(lines[i].partner_name, records[i].partner_name);
        }
    }
}

TEST_F(StoreTest, ASharedReadOpensTheFileOnceAndItsReadsGiveWhatTheyGiveAlone)
{
    auto file = raw();
    write_mixed_rows(file);
    db().set_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    TransactionFilter period;
    period.date_from = QStringLiteral("2026-03-10");
    period.date_to = QStringLiteral("2026-03-18");
    // Reads of every kind, those that take a read transaction of their own among them.
    const auto read_all = [&] {
        std::vector<std::string> answers;
        answers.push_back(db().get_setting(QStringLiteral("default_currency")).toStdString());
        answers.push_back(db().get_realized_balance(QStringLiteral("2026-03-15")).plain_text().toStdString());
        answers.push_back(std::to_string(db().get_other_currency_figures(QStringLiteral("RSD"), QStringLiteral("2026-03-15"),
                                                                         QStringLiteral("2026-03-01"),
                                                                         QStringLiteral("2026-03-31"))
                                             .size()));
        answers.push_back(std::to_string(db().get_transaction_lines(period).size()));
        answers.push_back(std::to_string(db().get_series().size()));
        answers.push_back(std::to_string(db().find_imported_line_keys({QStringLiteral("k")}).size()));
        try {
            db().check_contents();
            answers.emplace_back("clean");
        } catch (const DataFileContentError& error) {
            answers.emplace_back(error.what());
        }
        return answers;
    };
    const std::vector<std::string> alone = read_all();

    const long long before = db().connections_opened();
    std::vector<std::string> shared;
    {
        const Database::SharedRead reading(db());
        const Database::SharedRead joined(db());
        shared = read_all();
    }
    EXPECT_EQ(db().connections_opened() - before, 1);
    EXPECT_EQ(shared, alone);
}

TEST_F(StoreTest, AWriteInsideASharedReadIsRefusedAndWritesNothing)
{
    db().add_transaction(QStringLiteral("2026-03-20"), Direction::outgoing, Money::from_real(100.0));
    {
        const Database::SharedRead reading(db());
        EXPECT_THROW(db().add_transaction(QStringLiteral("2026-03-21"), Direction::outgoing, Money::from_real(200.0)),
                     std::logic_error);
        EXPECT_ANY_THROW(db().set_setting(QStringLiteral("soon_days"), QStringLiteral("9")));
        EXPECT_EQ(db().get_transactions().size(), 1u);
    }
    // Once it ends, the file takes writes again and holds nothing of the refused ones.
    EXPECT_EQ(db().get_setting(QStringLiteral("soon_days"), QStringLiteral("3")), QStringLiteral("3"));
    db().add_transaction(QStringLiteral("2026-03-22"), Direction::outgoing, Money::from_real(300.0));
    EXPECT_EQ(db().get_transactions().size(), 2u);
}

// The refresh that answers a write reads on the write's connection, which has
// just committed: it sees the row as written, may not write, and opens the
// file no more. Held back by a batch, the announcement comes after that
// connection is gone, and the refresh opens its own.
TEST_F(StoreTest, ASharedReadAnsweringAWriteReadsOnTheWritesConnection)
{
    const std::int64_t id =
        db().add_transaction(QStringLiteral("2026-03-20"), Direction::outgoing, Money::from_real(100.0));
    struct Answer {
        Status status;
        long long opened;
        bool write_refused;
    };
    std::vector<Answer> answers;
    QObject receiver;
    QObject::connect(&db().data_file(), &DataFile::changed, &receiver, [&] {
        const long long before = db().connections_opened();
        const Database::SharedRead reading(db());
        Answer answer{db().get_transaction_by_id(id)->status, 0, false};
        try {
            db().add_transaction(QStringLiteral("2026-03-21"), Direction::outgoing, Money::from_real(1.0));
        } catch (const std::logic_error&) {
            answer.write_refused = true;
        }
        answer.opened = db().connections_opened() - before;
        answers.push_back(answer);
    });

    const long long before = db().connections_opened();
    db().update_transaction_status(id, Status::paid, QStringLiteral("2026-03-15"));
    EXPECT_EQ(db().connections_opened() - before, 1);
    {
        const DataFile::Batch batch(db().data_file());
        db().update_transaction_status(id, Status::planned);
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].status, Status::paid);
    EXPECT_EQ(answers[0].opened, 0);
    EXPECT_TRUE(answers[0].write_refused);
    EXPECT_EQ(answers[1].status, Status::planned);
    EXPECT_EQ(answers[1].opened, 1);
    EXPECT_TRUE(answers[1].write_refused);
    // Nothing of the refused writes, and the file takes writes again.
    db().add_transaction(QStringLiteral("2026-03-22"), Direction::outgoing, Money::from_real(3.0));
    EXPECT_EQ(db().get_transactions().size(), 2u);
}
