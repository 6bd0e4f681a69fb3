// The money questions and the urgent list.
#include "store_fixture.h"

#include <functional>

using namespace tillwise;
using tillwise::testing::StoreTest;

namespace {

// Rows written straight into the file, so status, paid date and direction
// can be any combination the store may meet, including an "IN" row that an
// edit left "PAID".
struct Row {
    const char* direction;
    double amount;
    const char* currency;
    const char* status;
    const char* due_date;
    const char* paid_date; // nullptr for NULL
};

class BalancesTest : public StoreTest {
protected:
    void insert(const std::vector<Row>& rows)
    {
        auto file = raw();
        for (const auto& row : rows) {
            file.exec(std::string("INSERT INTO transactions (due_date, direction, amount, currency, status, "
                                  "paid_date) VALUES ('") +
                      row.due_date + "', '" + row.direction + "', " + std::to_string(row.amount) + ", '" +
                      row.currency + "', '" + row.status + "', " +
                      (row.paid_date ? "'" + std::string(row.paid_date) + "'" : std::string("NULL")) + ")");
        }
    }
};

void expect_totals(const ProjectionTotals& totals, double inflows, double outflows, double projection)
{
    EXPECT_EQ(totals.inflows, money(inflows));
    EXPECT_EQ(totals.outflows, money(outflows));
    EXPECT_EQ(totals.projection, money(projection));
}

} // namespace

TEST_F(BalancesTest, WithoutTransactionsEveryQuestionStartsFromTheStartBalance)
{
    EXPECT_EQ(db().get_current_balance(), money(0.0));
    db().set_setting("current_balance", "-250.75");
    for (const std::optional<QString>& currency : {std::optional<QString>(), std::optional<QString>("EUR")}) {
        EXPECT_EQ(db().get_realized_balance(std::nullopt, currency), money(-250.75));
        EXPECT_EQ(db().get_net_realized_for_due_range("2026-03-01", "2026-03-31", currency), money(0.0));
        expect_totals(db().get_projection_for_due_range("2026-03-01", "2026-03-31", currency), 0, 0, -250.75);
        expect_totals(db().get_projection(30, std::nullopt, std::nullopt, currency), 0, 0, -250.75);
    }
    expect_totals(db().get_projection_7_days(), 0, 0, -250.75);
}

TEST_F(BalancesTest, EachQuestionCountsItsOwnRows)
{
    db().set_setting("current_balance", "1000.5");
    insert({
        {"IN", 1000, "RSD", "RECEIVED", "2026-03-08", "2026-03-16"}, // settled after today
        {"IN", 200, "RSD", "RECEIVED", "2026-03-08", nullptr},       // settles on its due date
        {"IN", 5, "RSD", "RECEIVED", "2026-03-01", ""},              // empty text counts as no date
        {"OUT", 300, "RSD", "PAID", "2026-03-10", "2026-04-02"},     // due inside, paid outside
        {"OUT", 50, "RSD", "PAID", "2026-02-20", "2026-03-05"},      // due outside, paid inside
        {"IN", 70, "RSD", "OVERDUE", "2026-03-12", nullptr},
        {"OUT", 40, "RSD", "PAID", "2026-03-20", "2026-03-14"},
        {"OUT", 25, "RSD", "PLANNED", "2026-03-22", nullptr},
        {"IN", 15, "RSD", "PAID", "2026-03-11", "2026-03-11"}, // direction edited after settling
        {"OUT", 8, "RSD", "RECEIVED", "2026-03-11", "2026-03-11"},
        {"IN", 500, "EUR", "RECEIVED", "2026-03-10", "2026-03-10"},
        {"OUT", 9, "EUR", "PLANNED", "2026-03-30", nullptr},
        {"IN", 3, "RSD", "PLANNED", "2026-04-01", nullptr}, // just past the range
    });
    const QString from = "2026-03-01";
    const QString to = "2026-03-31";

    EXPECT_EQ(db().get_realized_balance(std::nullopt, QStringLiteral("RSD")), money(1000.5 + 205 - 90));
    EXPECT_EQ(db().get_realized_balance(QStringLiteral("2026-03-16"), QStringLiteral("RSD")),
              money(1000.5 + 1205 - 90));
    EXPECT_EQ(db().get_net_realized_for_due_range(from, to, QStringLiteral("RSD")), money(1205 - 340));
    expect_totals(db().get_projection_for_due_range(from, to, QStringLiteral("RSD")), 1290, 373, 1000.5 + 1290 - 373);
    expect_totals(db().get_projection(7, from, to, QStringLiteral("RSD")), 85, 33, 1000.5 + 85 - 33);

    // Absent currency means the default currency; an empty one means none.
    EXPECT_EQ(db().get_realized_balance(), money(1000.5 + 205 - 90));
    db().set_setting("default_currency", "EUR");
    EXPECT_EQ(db().get_realized_balance(), money(1000.5 + 500));
    EXPECT_EQ(db().get_net_realized_for_due_range(from, to), money(500));
    expect_totals(db().get_projection_for_due_range(from, to), 500, 9, 1000.5 + 500 - 9);
    expect_totals(db().get_projection(0, from, to), 0, 9, 1000.5 - 9);
    EXPECT_EQ(db().get_realized_balance(std::nullopt, QString()), money(1000.5));
}

TEST_F(BalancesTest, OpenProjectionDefaultsToTodayThroughTodayPlusDays)
{
    insert({
        {"IN", 80, "RSD", "OVERDUE", "2026-03-14", nullptr},
        {"IN", 10, "RSD", "PLANNED", "2026-03-15", nullptr},
        {"OUT", 20, "RSD", "PLANNED", "2026-03-22", nullptr},
        {"IN", 40, "RSD", "PLANNED", "2026-03-23", nullptr},
    });
    expect_totals(db().get_projection_7_days(), 10, 20, -10);
    expect_totals(db().get_projection(8), 50, 20, 30);
    expect_totals(db().get_projection(3, QStringLiteral("2026-03-14")), 90, 0, 90);
    expect_totals(db().get_projection(3, std::nullopt, QStringLiteral("2026-03-22")), 10, 20, -10);
}

TEST_F(BalancesTest, AStoredStartBalanceThatIsNoNumberFailsEveryQuestionThatReadsIt)
{
    struct Case {
        const char* stored; // nullptr: NULL written by another program
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.5", 12.5}, {" -3e2 ", -300.0}, {"1500.0", 1500.0}, {"+7", 7.0},   {"0", 0.0},    {"", {}},
        {"abc", {}},    {"1,5", {}},        {"nan", {}},        {"1e999", {}}, {nullptr, {}},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"get_current_balance", [&] { db().get_current_balance(); }},
        {"get_realized_balance", [&] { db().get_realized_balance(); }},
        {"get_projection_for_due_range", [&] { db().get_projection_for_due_range("2026-01-01", "2026-12-31"); }},
        {"get_projection", [&] { db().get_projection(30); }},
        {"get_projection_7_days", [&] { db().get_projection_7_days(); }},
    };
    for (const auto& c : cases) {
        raw().exec(c.stored
                       ? "UPDATE settings SET value = '" + std::string(c.stored) + "' WHERE key = 'current_balance'"
                       : std::string("UPDATE settings SET value = NULL WHERE key = 'current_balance'"));
        const std::string label = c.stored ? c.stored : "NULL";
        if (c.value) {
            EXPECT_EQ(db().get_current_balance(), money(*c.value)) << label;
            EXPECT_EQ(db().get_realized_balance(), money(*c.value)) << label;
        } else {
            for (const auto& [name, read] : readers) {
                EXPECT_THROW(read(), ConversionError) << label << " " << name;
            }
            // The net adds no start balance and does not read it.
            EXPECT_NO_THROW(db().get_net_realized_for_due_range("2026-01-01", "2026-12-31")) << label;
        }
    }
    raw().exec("DELETE FROM settings WHERE key = 'current_balance'");
    EXPECT_EQ(db().get_current_balance(), money(0.0));
}

TEST_F(BalancesTest, UrgentListPutsOverdueFirstThenOpenRowsDueWithinSoonDays)
{
    insert({
        {"OUT", 1, "RSD", "PLANNED", "2026-03-18", nullptr},   // today + 3: in
        {"OUT", 2, "RSD", "PLANNED", "2026-03-19", nullptr},   // today + 4: out
        {"IN", 3, "RSD", "OVERDUE", "2026-03-05", nullptr},    // overdue: in, first
        {"IN", 4, "RSD", "PLANNED", "2026-03-14", nullptr},    // not yet swept: out
        {"OUT", 5, "RSD", "PAID", "2026-03-16", "2026-03-15"}, // settled: out
        {"IN", 6, "RSD", "RECEIVED", "2026-03-15", nullptr},   // settled: out
        {"OUT", 7, "EUR", "PLANNED", "2026-03-16", nullptr},   // any currency: in
        {"IN", 8, "RSD", "OVERDUE", "2026-03-01", nullptr},    // overdue: in, first of all
        {"OUT", 9, "RSD", "PLANNED", "2026-03-15", nullptr},   // today: in
    });
    auto amounts = [](const std::vector<TransactionRecord>& records) {
        std::vector<double> result;
        for (const auto& record : records) {
            result.push_back(record.amount.to_real());
        }
        return result;
    };
    EXPECT_EQ(amounts(db().get_urgent_transactions()), (std::vector<double>{8, 3, 9, 7, 1}));
    EXPECT_EQ(amounts(db().get_urgent_transactions(3)), (std::vector<double>{8, 3, 9}));

    db().set_setting("soon_days", " 4 ");
    EXPECT_EQ(amounts(db().get_urgent_transactions(10)), (std::vector<double>{8, 3, 9, 7, 1, 2}));
    db().set_setting("soon_days", "0");
    EXPECT_EQ(amounts(db().get_urgent_transactions(10)), (std::vector<double>{8, 3, 9}));

    // Seven rows qualify; the default limit returns five.
    db().set_setting("soon_days", "3");
    insert({{"IN", 10, "RSD", "PLANNED", "2026-03-17", nullptr}, {"IN", 11, "RSD", "PLANNED", "2026-03-17", nullptr}});
    EXPECT_EQ(db().get_urgent_transactions().size(), 5u);

    for (const char* stored : {"x", "2.5", "", "999999999999"}) {
        db().set_setting("soon_days", stored);
        EXPECT_THROW(db().get_urgent_transactions(), ConversionError) << stored;
    }
    db().set_setting("soon_days", "-1");
    EXPECT_EQ(amounts(db().get_urgent_transactions(10)), (std::vector<double>{8, 3}));
}

namespace {

// The figures of the other currencies agree, currency by currency, with
// the questions the key figures ask of the default one (less the start
// balance, which belongs to no currency), on rows that mix every status,
// settlement day and direction.
TEST_F(BalancesTest, OtherCurrencyFiguresAgreeWithTheSingleCurrencyQuestions)
{
    db().set_setting("current_balance", "250");
    insert({
        {"IN", 100, "EUR", "RECEIVED", "2024-03-01", "2024-03-02"},
        {"IN", 40, "EUR", "RECEIVED", "2024-03-10", "2024-03-20"}, // received after "today"
        {"OUT", 30, "EUR", "PAID", "2024-03-12", ""},              // settled on its due date
        {"OUT", 7, "EUR", "OVERDUE", "2024-03-05", nullptr},
        {"IN", 9, "EUR", "PAID", "2024-03-06", "2024-03-06"},      // an edit left it "PAID"
        {"OUT", 55, "USD", "PLANNED", "2024-03-30", nullptr},
        {"OUT", 12, "USD", "PAID", "2024-02-10", "2024-02-10"},    // before the range
        {"IN", 1000, "RSD", "RECEIVED", "2024-03-03", "2024-03-03"},
        {"OUT", 8, "RSD", "PLANNED", "2024-04-02", nullptr},       // after the range
    });
    const QString today = "2024-03-15";
    const QString from = "2024-03-01";
    const QString to = "2024-03-31";
    const std::vector<CurrencyFigures> figures = db().get_other_currency_figures("RSD", today, from, to);
    ASSERT_EQ(figures.size(), 2u);
    QStringList codes;
    for (const CurrencyFigures& figure : figures) {
        SCOPED_TRACE(figure.currency.toStdString());
        codes << figure.currency;
        EXPECT_EQ(figure.realized, db().get_realized_balance(today, figure.currency) - money(250));
        EXPECT_EQ(figure.net, db().get_net_realized_for_due_range(from, to, figure.currency));
        EXPECT_EQ(figure.projected,
                  db().get_projection_for_due_range(from, to, figure.currency).projection - money(250));
    }
    EXPECT_EQ(codes, QStringList({"EUR", "USD"}));
    const CurrencyFigures& eur = figures[0];
    EXPECT_EQ(eur.realized_rows, 2);  // 100 received on 03-02, 30 paid on 03-12; 40 arrives after today
    EXPECT_EQ(eur.net_rows, 3);
    EXPECT_EQ(eur.projected_rows, 5);
    EXPECT_EQ(eur.open_rows, 1);      // the overdue one
    EXPECT_EQ(figures[1].open_rows, 1);
    EXPECT_EQ(figures[1].projected_rows, 1);
    EXPECT_EQ(figures[1].realized_rows, 1);
    // A currency with nothing in the range still has its balance, and the
    // other way round.
    const std::vector<CurrencyFigures> april = db().get_other_currency_figures("RSD", today, "2024-04-01", "2024-04-30");
    ASSERT_EQ(april.size(), 2u);
    EXPECT_EQ(april[0].projected_rows, 0);
    EXPECT_EQ(april[0].realized, money(70));
    EXPECT_EQ(db().get_other_currency_figures("EUR", today, "2024-04-01", "2024-04-30").size(), 2u); // RSD, USD

    // A file whose settled totals are no longer kept is answered from its
    // rows, with the same figures.
    raw().exec("DROP TRIGGER day_totals_delete");
    const std::vector<CurrencyFigures> from_rows = db().get_other_currency_figures("RSD", today, from, to);
    ASSERT_EQ(from_rows.size(), figures.size());
    for (std::size_t i = 0; i < figures.size(); ++i) {
        SCOPED_TRACE(figures[i].currency.toStdString());
        EXPECT_EQ(from_rows[i].currency, figures[i].currency);
        EXPECT_EQ(from_rows[i].realized, figures[i].realized);
        EXPECT_EQ(from_rows[i].realized_rows, figures[i].realized_rows);
    }
}

} // namespace
