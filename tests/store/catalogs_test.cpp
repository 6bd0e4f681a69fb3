// Partners and categories.
#include "store_fixture.h"

#include <algorithm>
#include <functional>

using namespace tillwise;
using tillwise::testing::StoreTest;

namespace {

std::vector<QString> names_of(const std::vector<CategoryRecord>& records)
{
    std::vector<QString> names;
    for (const auto& record : records) {
        names.push_back(record.name);
    }
    return names;
}

std::vector<QString> names_of(const std::vector<PartnerRecord>& records)
{
    std::vector<QString> names;
    for (const auto& record : records) {
        names.push_back(record.name);
    }
    return names;
}

} // namespace

// Expects the eight seeded categories before anything is added, then shows the ordering is by byte
// value, not by locale: uppercase ASCII (Z is 0x5A) sorts before lowercase (a is 0x61), and a name
// starting with Č sorts last because its UTF-8 lead byte is 0xC4.
TEST_F(StoreTest, CategoriesAreListedInByteOrderOfTheirNames)
{
    EXPECT_EQ(names_of(db().get_categories()), (std::vector<QString>{"Gorivo", "Kirija", "Nabavka", "Ostalo", "Plata",
                                                                     "Porez", "Prodaja", QStringLiteral("Troškovi")}));
    // add_category returns the new row's id; the second argument is the type scope, which is
    // checked below by looking the row up through that id.
    const auto id = db().add_category(QStringLiteral("Čaj"), "expense");
    // Added with no scope, so this row shows what scope the store fills in by default.
    db().add_category("alati");
    db().add_category("Zakup", "income");
    const auto all = db().get_categories();
    EXPECT_EQ(names_of(all),
              (std::vector<QString>{"Gorivo", "Kirija", "Nabavka", "Ostalo", "Plata", "Porez", "Prodaja",
                                    QStringLiteral("Troškovi"), "Zakup", "alati", QStringLiteral("Čaj")}));
    // The row is looked up by id, not by index, because where it lands depends on the sort just
    // checked.
    const auto caj = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == id; });
    ASSERT_NE(caj, all.end());
    EXPECT_EQ(caj->type_scope, "expense");
    // The caller never passes created_at, so a non-empty value shows the store stamps it on
    // insert.
    EXPECT_FALSE(caj->created_at.isEmpty());
    // Index 9 follows from the expected list: eight seeds, then "Zakup" at 8, then "alati" at 9.
    EXPECT_EQ(all[9].type_scope, "both"); // "alati", added without a scope
}

// Names are stored exactly as given, with no trimming or case folding. Differing case, a leading
// space and even the empty name are all separate, accepted entries.
TEST_F(StoreTest, PartnersKeepTheirNamesExactlyAndListInByteOrder)
{
    const auto bora = db().add_partner("Bora", "vendor", QStringLiteral("+381 11 123"), QStringLiteral("b@b.rs"),
                                       QStringLiteral("dobar"));
    db().add_partner(QStringLiteral("Šuma"));
    db().add_partner("ana");
    db().add_partner(" Ana");
    db().add_partner("Ana");
    db().add_partner("");
    const auto partners = db().get_partners();
    // The empty name sorts first because it is a prefix of every other name, and a space (0x20)
    // sorts before 'A'. Lowercase "ana" comes after every uppercase name, and the Š name is last
    // for its high UTF-8 lead byte.
    EXPECT_EQ(names_of(partners), (std::vector<QString>{"", " Ana", "Ana", "Bora", "ana", QStringLiteral("Šuma")}));
    // Index 3 is `bora`'s row by the order just asserted; the reference is reused after the update
    // to compare created_at.
    const auto& stored = partners[3];
    EXPECT_EQ(stored.id, bora);
    EXPECT_EQ(stored.type, "vendor");
    EXPECT_EQ(stored.phone, "+381 11 123");
    EXPECT_EQ(stored.email, "b@b.rs");
    EXPECT_EQ(stored.note, "dobar");
    // partners[2] was added with its name only. Type falls back to "other", and the optional
    // fields read back as nullopt, not as empty strings.
    EXPECT_EQ(partners[2].type, "other");
    EXPECT_EQ(partners[2].phone, std::nullopt);
    EXPECT_EQ(partners[2].email, std::nullopt);
    EXPECT_EQ(partners[2].note, std::nullopt);

    // update_partner replaces every field, so passing nullopt clears the phone and note that were
    // set before, rather than keeping them.
    db().update_partner(bora, "Bora i sinovi", "customer", std::nullopt, QStringLiteral("x@y.rs"), std::nullopt);
    const auto after = db().get_partners();
    const auto updated = std::find_if(after.begin(), after.end(), [&](const auto& p) { return p.id == bora; });
    ASSERT_NE(updated, after.end());
    EXPECT_EQ(updated->name, "Bora i sinovi");
    EXPECT_EQ(updated->type, "customer");
    EXPECT_EQ(updated->phone, std::nullopt);
    EXPECT_EQ(updated->email, "x@y.rs");
    EXPECT_EQ(updated->note, std::nullopt);
    // The update rewrites every field but created_at, which keeps the value stamped when the
    // partner was added.
    EXPECT_EQ(updated->created_at, stored.created_at);

    // An unknown id is a silent no-op: no exception, and no row is inserted, so the count stays at
    // the six added above.
    EXPECT_NO_THROW(db().update_partner(9999, "Niko", "other", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(db().get_partners().size(), 6u);
}

// Each refused call must throw ConstraintError carrying SQLite's own message and result code, and
// must leave both tables byte for byte as they were.
TEST_F(StoreTest, DuplicateAndMissingValuesAreConstraintErrorsThatStoreNothing)
{
    const auto ana = db().add_partner("Ana");
    const auto bora = db().add_partner("Bora");
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // "second Plata" collides with a seeded category. "second Ana" differs in type, so uniqueness
    // is on name alone. An explicit std::nullopt type reaches the column as NULL, unlike leaving
    // the argument out, which gives "other".
    const Case cases[] = {
        {"second Plata", [&] { db().add_category("Plata"); }, "UNIQUE constraint failed: categories.name"},
        {"second Ana", [&] { db().add_partner("Ana", "vendor"); }, "UNIQUE constraint failed: partners.name"},
        {"rename to Ana", [&] { db().update_partner(bora, "Ana", "other", std::nullopt, std::nullopt, std::nullopt); },
         "UNIQUE constraint failed: partners.name"},
        {"absent type", [&] { db().add_partner("Cica", std::nullopt); }, "NOT NULL constraint failed: partners.type"},
        {"type cleared",
         [&] { db().update_partner(ana, "Ana", std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
         "NOT NULL constraint failed: partners.type"},
    };
    // Whole rows are captured, not counts, so a refused update that still changed some column
    // would also be caught.
    const auto partners_before = raw().rows("SELECT * FROM partners");
    const auto categories_before = raw().rows("SELECT * FROM categories");
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call returned normally, which counts as a failure for that
            // case.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ConstraintError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
            EXPECT_EQ(error.code(), 19) << c.name; // SQLITE_CONSTRAINT
        }
    }
    // Nothing a refused call did before the constraint fired may remain.
    EXPECT_EQ(raw().rows("SELECT * FROM partners"), partners_before);
    EXPECT_EQ(raw().rows("SELECT * FROM categories"), categories_before);
}

// Deleting a partner or category keeps its transactions and clears their references instead of
// deleting them or refusing.
TEST_F(StoreTest, DeletingAPartnerOrCategoryDetachesItsTransactions)
{
    const auto ana = db().add_partner("Ana Anić");
    const auto other = db().add_partner("Drugi");
    const auto category = db().add_category("Marketing");
    std::vector<std::int64_t> named;
    for (int i = 0; i < 3; ++i) {
        named.push_back(
            db().add_transaction(day(i), Direction::incoming, Money::from_real(10.0 + i), "RSD", ana, category));
    }
    // Category 2 is a seeded row; the checks below read its name as "Porez". The row is linked to
    // neither deleted row, so it must keep both links.
    const auto unrelated = db().add_transaction(day(1), Direction::outgoing, Money::from_real(1.0), "RSD", other, 2);

    db().delete_partner(ana);
    db().delete_category(category);
    // Deleting ids that do not exist succeeds quietly, like updating them.
    EXPECT_NO_THROW(db().delete_partner(9999));
    EXPECT_NO_THROW(db().delete_category(9999));

    EXPECT_EQ(db().get_partners().size(), 1u);
    // All four transactions survive: three detached, plus the unrelated one.
    EXPECT_EQ(db().get_transactions().size(), 4u);
    for (const auto id : named) {
        const auto record = db().get_transaction_by_id(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->partner_id, std::nullopt);
        // The names are cleared along with the ids, so the names go with the deleted rows and are
        // not kept on the transaction.
        EXPECT_EQ(record->partner_name, std::nullopt);
        EXPECT_EQ(record->category_id, std::nullopt);
        EXPECT_EQ(record->category_name, std::nullopt);
    }
    EXPECT_EQ(db().get_transaction_by_id(unrelated)->partner_name, "Drugi");
    EXPECT_EQ(db().get_transaction_by_id(unrelated)->category_name, "Porez");
    TransactionFilter by_name;
    by_name.search = QStringLiteral("Anić");
    // A search for the deleted partner's name finds nothing once the partner row is gone.
    EXPECT_TRUE(db().get_transactions(by_name).empty());

    // A deleted seed comes back at the next start; the detached rows stay detached.
    db().delete_category(2);
    // Opening a second Database on the same file runs the start-up seeding again. The object is
    // never used; constructing it is the point.
    Database restarted(QStringLiteral("tillwise.db"));
    const auto porez = raw().number("SELECT id FROM categories WHERE name = 'Porez'");
    // The reseeded row gets a fresh id, larger than the one given to "Marketing", instead of
    // getting id 2 back. So the detached transaction stays detached rather than silently
    // relinking.
    EXPECT_GT(porez, category);
    EXPECT_EQ(db().get_transaction_by_id(unrelated)->category_id, std::nullopt);
}

// The triggers abort the row delete that follows the detaching of transactions. The test requires
// that the detaching is undone with it.
TEST_F(StoreTest, ADeleteThatFailsLeavesItsTransactionsAttached)
{
    const auto partner = db().add_partner("Zaštićen");
    const auto category = db().add_category("Zaštićena");
    const auto id = db().add_transaction(day(1), Direction::incoming, Money::from_real(1.0), "RSD", partner, category);
    // Another program's rule that refuses the second step of the delete.
    raw().exec("CREATE TRIGGER keep_partner BEFORE DELETE ON partners BEGIN SELECT RAISE(ABORT, 'kept'); END;"
               "CREATE TRIGGER keep_category BEFORE DELETE ON categories BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // SQLite reports RAISE(ABORT) as a constraint failure, which the store surfaces as
    // ConstraintError.
    EXPECT_THROW(db().delete_partner(partner), ConstraintError);
    EXPECT_THROW(db().delete_category(category), ConstraintError);
    const auto record = db().get_transaction_by_id(id);
    // Both links still point at the rows, so the detaching ran in the same transaction as the
    // refused delete and was rolled back with it.
    EXPECT_EQ(record->partner_id, partner);
    EXPECT_EQ(record->category_id, category);
}
