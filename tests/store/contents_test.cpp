// The contents check: a file the program could have written passes; each value
// it could never have written is found and named by table, row and column.
#include "store_fixture.h"

#include "store/settings_values.h"

#include <QFile>

#include <algorithm>

using namespace tillwise;
using tillwise::testing::StoreTest;

namespace {

// ContentsTest starts every test from a fresh file holding one row of each kind the contents check
// inspects. problems() turns the check's outcome into a plain list, so tests can compare it
// directly.
class ContentsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // fill() needs the database opened by the base SetUp, so it must run after it.
        fill();
    }

    // One of everything the checks look at, written the program's way.
    void fill()
    {
        const auto partner = db().add_partner("Ana");
        // The first transaction (id 1) uses a partner, seeded category 1 and a description, so the
        // partner_id and category_id checks have links to follow.
        db().add_transaction(day(-2), Direction::incoming, Money::from_real(120.5), "RSD", partner, 1,
                             QStringLiteral("Faktura"));
        const auto paid = db().add_transaction(day(3), Direction::outgoing, Money::from_real(99.0));
        // Marking the second transaction (id 2) paid gives it a paid_date, which the date checks
        // also read.
        db().update_transaction_status(paid, Status::paid, day(0));
        // A negative balance is a value the program writes, so the check must accept the sign.
        db().set_setting("current_balance", "-1500.25");
    }

    // The problems the check lists, or none when it passes.
    std::vector<std::string> problems()
    {
        // check_contents returns normally when it finds nothing and throws DataFileContentError
        // with the full list otherwise.
        try {
            db().check_contents();
        } catch (const DataFileContentError& error) {
            return error.problems();
        }
        return {};
    }
};

TEST_F(ContentsTest, AFileTheProgramWroteHasNoProblems)
{
    EXPECT_EQ(problems(), std::vector<std::string>{});
    // The edges of what the program writes are still fine.
    db().set_setting("current_balance", "-999999999999.99");
    db().set_setting("soon_days", "3650");
    db().set_setting("minimum_balance", "");
    EXPECT_EQ(problems(), std::vector<std::string>{});
    db().set_setting("minimum_balance", "-999999999999.99");
    // The largest amount is accepted, and an empty paid_date counts as no date rather than a bad
    // one.
    raw().exec("UPDATE transactions SET amount = 999999999999.99, paid_date = '' WHERE id = 1");
    // SQLite keeps 7 as an integer, and the check must take integer storage as a number too.
    raw().exec("UPDATE transactions SET amount = 7 WHERE id = 2"); // stored as an integer
    EXPECT_EQ(problems(), std::vector<std::string>{});
    // Read to the cent, as every read rounds: this one reads as one cent.
    raw().exec("UPDATE transactions SET amount = 0.005 WHERE id = 2");
    EXPECT_EQ(problems(), std::vector<std::string>{});
}

// Each case spoils one value in an otherwise valid file and expects exactly one problem line,
// naming the table, the row id or settings key, the column, and the stored value.
TEST_F(ContentsTest, EachImpossibleValueIsNamed)
{
    struct Case {
        const char* sql;
        const char* problem;
    };
    // '2026-02-30' fails although it matches YYYY-MM-DD, so dates are checked against the
    // calendar, not only the pattern. A text category_id counts as a broken link, and a NULL
    // setting is quoted as ''.
    const Case cases[] = {
        {"UPDATE transactions SET amount = 'abc' WHERE id = 1", "transactions 1: amount is 'abc', not a number"},
        {"UPDATE transactions SET amount = x'00ff' WHERE id = 1", "transactions 1: amount is binary data, not a number"},
        {"UPDATE transactions SET amount = 1e308 WHERE id = 2",
         "transactions 2: amount 1e+308 is not above 0 and at most 999,999,999,999.99"},
        {"UPDATE transactions SET amount = 1000000000000 WHERE id = 2",
         "transactions 2: amount 1000000000000.0 is not above 0 and at most 999,999,999,999.99"},
        {"UPDATE transactions SET amount = 0 WHERE id = 2",
         "transactions 2: amount 0.0 is not above 0 and at most 999,999,999,999.99"},
        {"UPDATE transactions SET amount = -5.5 WHERE id = 2",
         "transactions 2: amount -5.5 is not above 0 and at most 999,999,999,999.99"},
        // Every read rounds to whole cents: this one would read as nothing.
        {"UPDATE transactions SET amount = 0.004 WHERE id = 2",
         "transactions 2: amount 0.004 is not above 0 and at most 999,999,999,999.99"},
        {"UPDATE transactions SET direction = 'INCOME' WHERE id = 1",
         "transactions 1: direction is 'INCOME', not IN or OUT"},
        {"UPDATE transactions SET status = 'DONE' WHERE id = 2",
         "transactions 2: status is 'DONE', not one of PLANNED, PAID, RECEIVED, OVERDUE"},
        {"UPDATE transactions SET due_date = '9999-99-99' WHERE id = 1",
         "transactions 1: due_date '9999-99-99' is no date (YYYY-MM-DD)"},
        {"UPDATE transactions SET due_date = '2026-02-30' WHERE id = 1",
         "transactions 1: due_date '2026-02-30' is no date (YYYY-MM-DD)"},
        {"UPDATE transactions SET paid_date = 'yesterday' WHERE id = 2",
         "transactions 2: paid_date 'yesterday' is no date (YYYY-MM-DD)"},
        {"UPDATE transactions SET created_at = 'yesterday' WHERE id = 2",
         "transactions 2: created_at 'yesterday' is no date"},
        {"UPDATE partners SET created_at = '2026-13-01 10:00:00' WHERE id = 1",
         "partners 1: created_at '2026-13-01 10:00:00' is no date"},
        {"UPDATE transactions SET partner_id = 77 WHERE id = 1", "transactions 1: partner_id leads to no row of partners"},
        {"UPDATE transactions SET category_id = 'Plata' WHERE id = 1",
         "transactions 1: category_id leads to no row of categories"},
        {"UPDATE settings SET value = 'abc' WHERE key = 'current_balance'",
         "settings current_balance: 'abc' is not an amount of at most 999,999,999,999.99 either way"},
        {"UPDATE settings SET value = '-1e13' WHERE key = 'current_balance'",
         "settings current_balance: '-1e13' is not an amount of at most 999,999,999,999.99 either way"},
        {"UPDATE settings SET value = NULL WHERE key = 'current_balance'",
         "settings current_balance: '' is not an amount of at most 999,999,999,999.99 either way"},
        {"UPDATE settings SET value = '0' WHERE key = 'soon_days'",
         "settings soon_days: '0' is not a whole number from 1 to 3650"},
        {"UPDATE settings SET value = '3651' WHERE key = 'soon_days'",
         "settings soon_days: '3651' is not a whole number from 1 to 3650"},
        {"UPDATE settings SET value = 'klingon' WHERE key = 'language'",
         "settings language: 'klingon' is not one of the program's languages"},
        {"UPDATE settings SET value = 'XYZ' WHERE key = 'default_currency'",
         "settings default_currency: 'XYZ' is not one of the program's currencies"},
        {"UPDATE settings SET value = 'blue' WHERE key = 'ui_theme'", "settings ui_theme: 'blue' is not light or dark"},
        {"INSERT OR REPLACE INTO settings (key, value) VALUES ('minimum_balance', '1,000')",
         "settings minimum_balance: '1,000' is not empty or an amount of at most 999,999,999,999.99 either way"},
    };
    // The clean row count lets each rebuilt file be checked against the first one.
    const auto clean = raw().rows("SELECT * FROM transactions");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // A second connection writes the damage behind the store's back, the way another program
        // would.
        auto file = raw();
        // Outside a transaction, releasing this outermost savepoint commits, so the damage is on
        // disk before the check reads it.
        file.exec("SAVEPOINT spoil");
        // The schema's own checks would refuse some of these, as they refuse the
        // program; another program or an editor need not go through them.
        file.exec("PRAGMA ignore_check_constraints = ON");
        file.exec(c.sql);
        file.exec("RELEASE spoil");
        // Exactly one line is expected, so the check must not report anything else in the filled
        // file, and must not report the same fault twice.
        EXPECT_EQ(problems(), std::vector<std::string>{c.problem});
        // Back to a clean file for the next case.
        db_.reset();
        ASSERT_TRUE(QFile::remove(path("tillwise.db")));
        // A new Database on a path that no longer exists creates and seeds the file; fill() then
        // writes the same rows as before.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
        fill();
        ASSERT_EQ(raw().rows("SELECT * FROM transactions").size(), clean.size());
    }
}

TEST_F(ContentsTest, TheFirstTenProblemsAreListedAndMoreAreSignalled)
{
    // The recursive CTE yields i from 1 to 12 and inserts twelve rows. Each has an impossible
    // due_date but a valid direction and a positive amount, so each row has exactly one problem.
    raw().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
               "INSERT INTO transactions (due_date, direction, amount) SELECT 'someday', 'IN', i FROM n");
    try {
        db().check_contents();
        ADD_FAILURE() << "twelve impossible dates passed";
    } catch (const DataFileContentError& error) {
        EXPECT_STREQ(error.what(), "the file holds values Tillwise would never have written");
        // Twelve rows are wrong, but the list is cut at kListedProblems.
        ASSERT_EQ(error.problems().size(), DataFileContentError::kListedProblems);
        // The first listed row is 3 because fill() used ids 1 and 2 for valid rows, so problems
        // are listed in row order.
        EXPECT_EQ(error.problems().front(), "transactions 3: due_date 'someday' is no date (YYYY-MM-DD)");
        EXPECT_TRUE(error.more_problems());
        // One line per problem, and a last one saying there are more.
        EXPECT_EQ(std::count(error.details().begin(), error.details().end(), '\n'), 11);
    }
}

TEST(SettingsValues, SoonDaysAreWholeNumbersFromOneToTenYears)
{
    EXPECT_EQ(settings_values::kMinSoonDays, 1);
    EXPECT_EQ(settings_values::kMaxSoonDays, 3650);
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1", 1},          {" 7 ", 7},         {"3650", 3650},      {"0", std::nullopt},   {"3651", std::nullopt},
        {"-3", std::nullopt}, {"2.5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, days] : cases) {
        // parse_soon_days trims surrounding spaces (" 7 " gives 7). It rejects fractions,
        // negatives, text, the empty string and values outside 1 to 3650. A number too large for
        // an int gives nullopt rather than a wrapped value.
        EXPECT_EQ(settings_values::parse_soon_days(QString::fromLatin1(text)), days) << text;
    }
}

// set_setting stores out-of-range text without complaint. get_soon_days refuses it with a
// ConversionError quoting the stored text, rather than clamping it or falling back to a default.
TEST_F(StoreTest, TheStoredSoonDaysAreReadOrTheFaultIsNamed)
{
    // A freshly seeded file reads 3.
    EXPECT_EQ(db().get_soon_days(), 3) << "the seeded value";
    db().set_setting("soon_days", "45");
    EXPECT_EQ(db().get_soon_days(), 45);
    for (const char* stored : {"0", "4000", "soon"}) {
        db().set_setting("soon_days", stored);
        try {
            db().get_soon_days();
            ADD_FAILURE() << stored << " was read";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "soon_days is not a whole number from 1 to 3650: '" + std::string(stored) + "'");
        }
    }
}

} // namespace
