// Transactions: adding, listing with filters, editing, status changes and deletes.
#include "store_fixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace tillwise;
using tillwise::testing::StoreTest;

namespace {

// Keeps the order of the records, so comparisons of the result also check the listing order.
std::vector<std::int64_t> ids_of(const std::vector<TransactionRecord>& records)
{
    std::vector<std::int64_t> ids;
    for (const auto& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

} // namespace

TEST_F(StoreTest, AddingStoresTheRowWithAnOpenStatusFromItsDueDate)
{
    // The setting is written, yet the row added below without a currency is stored in RSD.
    db().set_setting("default_currency", "EUR");
    const auto partner = db().add_partner("Dobavljač");
    // Due yesterday, so it is stored overdue; due on day(40), the later one is planned.
    const auto past = db().add_transaction(day(-1), Direction::outgoing, Money::from_real(99.5));
    const auto today = db().add_transaction(day(0), Direction::incoming, Money::from_real(10.0), "USD", partner, 3,
                                            QStringLiteral("Opis"), QStringLiteral("Napomena"));
    const auto future = db().add_transaction(day(40), Direction::outgoing, Money::from_real(1.0));
    // Ids grow in the order the rows are added.
    EXPECT_LT(past, today);
    EXPECT_LT(today, future);

    EXPECT_EQ(db().get_transaction_by_id(past)->status, Status::overdue);
    EXPECT_EQ(db().get_transaction_by_id(past)->currency, "RSD");
    EXPECT_EQ(db().get_transaction_by_id(future)->status, Status::planned);

    const auto record = db().get_transaction_by_id(today);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, today);
    EXPECT_EQ(record->due_date, day(0));
    EXPECT_EQ(record->direction, Direction::incoming);
    EXPECT_EQ(record->amount, money(10.0));
    EXPECT_EQ(record->currency, "USD");
    EXPECT_EQ(record->partner_id, partner);
    EXPECT_EQ(record->category_id, 3);
    EXPECT_EQ(record->description, "Opis");
    EXPECT_EQ(record->status, Status::planned);
    EXPECT_EQ(record->paid_date, std::nullopt);
    EXPECT_EQ(record->note, "Napomena");
    // The creation stamp is a date and time to the second, separated by one space.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")).match(record->created_at).hasMatch())
        << record->created_at.toStdString();
    // A new row's update stamp equals its creation stamp.
    EXPECT_EQ(record->updated_at, record->created_at);
    EXPECT_EQ(record->partner_name, "Dobavljač");
    EXPECT_EQ(record->category_name, "Nabavka");

    // An unknown id gives an empty result, not an exception.
    EXPECT_EQ(db().get_transaction_by_id(9999), std::nullopt);
}

TEST_F(StoreTest, EditingRecomputesAnOpenStatusAndNeverTouchesASettledOne)
{
    struct Case {
        const char* direction;
        const char* status; // before the edit, written straight into the file
        int new_due_offset;
        Direction new_direction;
        Status expected;
    };
    // Open statuses are worked out again from the new due date: due today or later is planned,
    // earlier is overdue. Settled statuses stay as they were, even when the direction flips.
    const Case cases[] = {
        {"OUT", "OVERDUE", 5, Direction::outgoing, Status::planned}, {"OUT", "OVERDUE", -9, Direction::outgoing, Status::overdue},
        {"IN", "PLANNED", -1, Direction::incoming, Status::overdue},  {"IN", "PLANNED", 0, Direction::outgoing, Status::planned},
        {"OUT", "PAID", 30, Direction::incoming, Status::paid},       {"IN", "RECEIVED", -30, Direction::outgoing, Status::received},
    };
    // One raw file is opened for all cases.
    auto file = raw();
    for (const auto& c : cases) {
        const auto id = db().add_transaction(day(-2), direction_from_code(c.direction).value(), Money::from_real(50.0),
                                             "EUR", std::nullopt, 1, QStringLiteral("staro"), QStringLiteral("n"));
        // Writes the status straight into the file, with a paid date and old stamps, so that the
        // checks can tell what the edit changes.
        file.exec("UPDATE transactions SET status = '" + std::string(c.status) +
                  "', paid_date = '2026-03-01', created_at = '2026-01-01 00:00:00', "
                  "updated_at = '2000-01-01 00:00:00' WHERE id = " + std::to_string(id));
        // The empty partner, category and description clear those columns.
        db().update_transaction(id, day(c.new_due_offset), c.new_direction, Money::from_real(75.25), std::nullopt,
                                std::nullopt, std::nullopt, QStringLiteral("nova"));
        const auto record = db().get_transaction_by_id(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, c.expected) << c.status << " -> " << c.new_due_offset;
        EXPECT_EQ(record->due_date, day(c.new_due_offset));
        EXPECT_EQ(record->direction, c.new_direction);
        EXPECT_EQ(record->amount, money(75.25));
        EXPECT_EQ(record->category_id, std::nullopt);
        EXPECT_EQ(record->description, std::nullopt);
        EXPECT_EQ(record->note, "nova");
        // Never changed by an edit:
        EXPECT_EQ(record->currency, "EUR");
        // The paid date survives the edit, even for a row whose status was open.
        EXPECT_EQ(record->paid_date, "2026-03-01");
        EXPECT_EQ(record->created_at, "2026-01-01 00:00:00");
        // The edit stamps the row anew: the old stamp is gone, a real one is there.
        EXPECT_NE(record->updated_at, "2000-01-01 00:00:00");
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^20\d\d-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                        .match(record->updated_at)
                        .hasMatch())
            << record->updated_at.toStdString();
    }
}

TEST_F(StoreTest, StatusChangesMapASettlementToTheDirection)
{
    struct Case {
        Direction direction;
        Status requested;
        std::optional<QString> paid_date;
        Status stored;
    };
    // A settled status follows the direction: paid on an incoming row is stored as received,
    // received on an outgoing one as paid. An open status is stored as asked, and its empty paid
    // date replaces the one that was there.
    const Case cases[] = {
        {Direction::outgoing, Status::paid, QStringLiteral("2026-03-15"), Status::paid},
        {Direction::incoming, Status::paid, QStringLiteral("2026-03-15"), Status::received},
        {Direction::outgoing, Status::received, QStringLiteral("2026-03-14"), Status::paid},
        {Direction::incoming, Status::received, QStringLiteral("2026-03-14"), Status::received},
        {Direction::incoming, Status::planned, std::nullopt, Status::planned},
        {Direction::outgoing, Status::overdue, std::nullopt, Status::overdue},
    };
    for (const auto& c : cases) {
        const auto id = db().add_transaction(day(-3), c.direction, Money::from_real(5.0));
        // Every case starts settled on another day, so that the open cases show the paid date
        // being cleared.
        db().update_transaction_status(id, Status::paid, QStringLiteral("2026-02-02")); // start from a settled row
        db().update_transaction_status(id, c.requested, c.paid_date);
        const auto record = db().get_transaction_by_id(id);
        EXPECT_EQ(record->status, c.stored) << direction_code(c.direction) << " " << status_code(c.requested);
        // The stored paid date is exactly the one requested, none for the open cases.
        EXPECT_EQ(record->paid_date, c.paid_date) << direction_code(c.direction) << " " << status_code(c.requested);
    }
}

TEST_F(StoreTest, RefusedValuesAreConstraintErrorsAndStoreNothing)
{
    const auto id = db().add_transaction(day(1), Direction::incoming, Money::from_real(5.0));
    const auto before = raw().rows("SELECT * FROM transactions");

    // A partner id and then a category id that don't exist are refused as constraint errors.
    EXPECT_THROW(db().add_transaction(day(1), Direction::incoming, Money::from_real(5.0), "RSD", 424242),
                 ConstraintError);
    EXPECT_THROW(db().add_transaction(day(1), Direction::incoming, Money::from_real(5.0), "RSD", std::nullopt, 424242),
                 ConstraintError);
    // A direction or status outside the program's own is refused by the file
    // itself, for whoever writes to it (the stock shell, an older program).
    EXPECT_THROW(raw().exec("UPDATE transactions SET direction = 'SIDEWAYS' WHERE id = " + std::to_string(id)),
                 std::exception);
    EXPECT_THROW(raw().exec("UPDATE transactions SET status = 'DONE' WHERE id = " + std::to_string(id)),
                 std::exception);
    // The message is the one SQLite gives for a failed foreign key.
    try {
        db().update_transaction(id, day(2), Direction::incoming, Money::from_real(1.0), 77, std::nullopt, std::nullopt,
                                std::nullopt);
        ADD_FAILURE() << "a missing partner was accepted";
    } catch (const ConstraintError& error) {
        EXPECT_STREQ(error.what(), "FOREIGN KEY constraint failed");
    }
    // None of the refused writes changed a row.
    EXPECT_EQ(raw().rows("SELECT * FROM transactions"), before);
}

TEST_F(StoreTest, EditsOfAMissingRowAreReportedAndWriteNothing)
{
    const auto kept = db().add_transaction(day(1), Direction::incoming, Money::from_real(5.0));
    const auto gone = db().add_transaction(day(2), Direction::outgoing, Money::from_real(7.0));
    // Another window (or program) deletes the row while an edit of it is open.
    raw().exec("DELETE FROM transactions WHERE id = " + std::to_string(gone));
    const auto before = raw().rows("SELECT * FROM transactions");

    // Each edit is paired with a name for the trace.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"update_transaction",
         [&] {
             db().update_transaction(gone, day(3), Direction::outgoing, Money::from_real(1.0), std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt);
         }},
        {"update_transaction_status", [&] { db().update_transaction_status(gone, Status::paid, day(0)); }},
        {"update_transaction_status, no paid date", [&] { db().update_transaction_status(gone, Status::planned); }},
        {"update_transaction, never existed",
         [&] {
             db().update_transaction(999, day(3), Direction::outgoing, Money::from_real(1.0), std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        // Each edit of a missing row throws NotFoundError and leaves the table as it was.
        EXPECT_THROW(edit(), NotFoundError);
        EXPECT_EQ(raw().rows("SELECT * FROM transactions"), before);
    }
    // Deleting a row that is already gone leaves the wanted state: no error.
    EXPECT_NO_THROW(db().delete_transaction(gone));
    EXPECT_EQ(raw().rows("SELECT * FROM transactions"), before);
    EXPECT_TRUE(db().get_transaction_by_id(kept).has_value());
}

TEST_F(StoreTest, DeleteRemovesOnlyThatRow)
{
    const auto keep = db().add_transaction(day(1), Direction::incoming, Money::from_real(5.0));
    const auto gone = db().add_transaction(day(2), Direction::outgoing, Money::from_real(6.0));
    db().delete_transaction(gone);
    // Only the row that was kept is listed.
    EXPECT_EQ(ids_of(db().get_transactions()), std::vector<std::int64_t>{keep});
    // Ids are never handed out again.
    EXPECT_GT(db().add_transaction(day(2), Direction::outgoing, Money::from_real(6.0)), gone);
}

TEST_F(StoreTest, ListingOrdersByDueDateThenLaterStoredFirst)
{
    auto file = raw();
    const auto late = db().add_transaction(day(9), Direction::incoming, Money::from_real(1.0));
    const auto first_stored = db().add_transaction(day(2), Direction::incoming, Money::from_real(1.0));
    const auto second_stored = db().add_transaction(day(2), Direction::outgoing, Money::from_real(1.0));
    const auto same_second = db().add_transaction(day(2), Direction::outgoing, Money::from_real(1.0));
    const auto early = db().add_transaction(day(-4), Direction::outgoing, Money::from_real(1.0));
    // Two rows get the same creation stamp to show how a tie is broken.
    file.exec("UPDATE transactions SET created_at = '2026-03-15 09:00:00' WHERE id = " + std::to_string(first_stored));
    file.exec("UPDATE transactions SET created_at = '2026-03-15 09:00:05' WHERE id IN (" +
              std::to_string(second_stored) + ", " + std::to_string(same_second) + ")");
    // day(-4) comes first and day(9) last. Among the day(2) rows the later stamp comes first, and
    // for the shared stamp the higher id same_second comes before second_stored.
    EXPECT_EQ(ids_of(db().get_transactions()),
              (std::vector<std::int64_t>{early, same_second, second_stored, first_stored, late}));
}

TEST_F(StoreTest, FiltersCombineEveryKeyThatIsPresentNotEmptyAndNotZero)
{
    const auto ana = db().add_partner("Ana");
    const auto bora = db().add_partner("Bora");
    // a: incoming, due day(-10), first partner, category 1, set to received below. b: outgoing,
    // due day(-1), second partner, category 2, overdue. c: outgoing EUR, due today, first partner,
    // category 2, planned. d: incoming, due day(5), no partner or category.
    const auto a = db().add_transaction(day(-10), Direction::incoming, Money::from_real(1.0), "RSD", ana, 1,
                                        QStringLiteral("plata mart"));
    const auto b = db().add_transaction(day(-1), Direction::outgoing, Money::from_real(2.0), "RSD", bora, 2,
                                        QStringLiteral("porez"));
    const auto c = db().add_transaction(day(0), Direction::outgoing, Money::from_real(3.0), "EUR", ana, 2);
    const auto d =
        db().add_transaction(day(5), Direction::incoming, Money::from_real(4.0), "RSD", std::nullopt, std::nullopt);
    db().update_transaction_status(a, Status::received, day(-10));

    struct Case {
        const char* name;
        TransactionFilter filter;
        std::vector<std::int64_t> expected;
    };
    // Builds a filter by letting the lambda set its keys.
    auto with = [](auto set) {
        TransactionFilter filter;
        set(filter);
        return filter;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {a, b, c, d}},
        {"blank texts and zero ids",
         with([](auto& f) {
             // Empty texts and zero ids are ignored, so they filter nothing.
             f.date_from = f.date_to = f.search = QString();
             f.partner_id = 0;
             f.category_id = 0;
         }),
         {a, b, c, d}},
        {"direction", with([](auto& f) { f.direction = Direction::outgoing; }), {b, c}},
        {"status", with([](auto& f) { f.status = Status::overdue; }), {b}},
        {"status_not", with([](auto& f) { f.status_not = Status::received; }), {b, c, d}},
        {"status and status_not",
         with([](auto& f) {
             // A status and the same status excluded can't both hold, so nothing is listed.
             f.status = Status::planned;
             f.status_not = Status::planned;
         }),
         {}},
        {"date range inclusive",
         with([&](auto& f) {
             // Both ends of the range are included: b on day(-1) and c on day(0).
             f.date_from = day(-1);
             f.date_to = day(0);
         }),
         {b, c}},
        {"partner", with([&](auto& f) { f.partner_id = ana; }), {a, c}},
        {"category", with([](auto& f) { f.category_id = 2; }), {b, c}},
        {"all together",
         with([&](auto& f) {
             // Every key must hold at once; only c is outgoing, not paid, in range, of the first
             // partner and in category 2.
             f.direction = Direction::outgoing;
             f.status_not = Status::paid;
             f.date_from = day(-30);
             f.date_to = day(30);
             f.partner_id = ana;
             f.category_id = 2;
         }),
         {c}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids_of(db().get_transactions(c.filter)), c.expected) << c.name;
    }
}

TEST_F(StoreTest, SearchMatchesDescriptionOrPartnerNameWithSqliteLike)
{
    const auto faktura_partner = db().add_partner("FAKTURA DOO");
    const auto cevap = db().add_partner("Ćevapi kod Čiče");
    const auto by_description = db().add_transaction(day(1), Direction::incoming, Money::from_real(1.0), "RSD",
                                                     std::nullopt, std::nullopt, QStringLiteral("Faktura 12/2026"));
    const auto by_partner =
        db().add_transaction(day(2), Direction::incoming, Money::from_real(1.0), "RSD", faktura_partner);
    const auto serbian = db().add_transaction(day(3), Direction::outgoing, Money::from_real(1.0), "RSD", cevap,
                                              std::nullopt, QStringLiteral("ručak"));
    const auto chinese = db().add_transaction(day(4), Direction::outgoing, Money::from_real(1.0), "RSD", std::nullopt,
                                              std::nullopt, QStringLiteral("房租 100%"));
    const auto bare = db().add_transaction(day(5), Direction::outgoing, Money::from_real(1.0));

    struct Case {
        const char* search;
        std::vector<std::int64_t> expected;
    };
    // LIKE ignores case for ASCII letters only. % and _ work as wildcards, so "%" lists every row
    // with a description or a partner name, and "12%2026" matches "12/2026". The quote and comment
    // marks are matched as plain text and find nothing.
    const Case cases[] = {
        {"faktura", {by_description, by_partner}},
        {"FAKTURA 12", {by_description}},
        {"čiče", {}}, // ASCII case only: č is not Č
        {"Čiče", {serbian}},
        {"RUČAK", {}},
        {"ručak", {serbian}},
        {"房租", {chinese}},
        {"%", {by_description, by_partner, serbian, chinese}}, // never the row with neither text
        {"f_ktura", {by_description, by_partner}},
        {"12%2026", {by_description}},
        {"x' OR 1=1 --", {}},
    };
    for (const auto& c : cases) {
        TransactionFilter filter;
        filter.search = QString::fromUtf8(c.search);
        EXPECT_EQ(ids_of(db().get_transactions(filter)), c.expected) << c.search;
    }
    (void)bare;
}
