// Bank statements in the store: the confirmation in one unit, recognising
// lines on the next import, the undo that puts every row back, and payments
// settled in parts.
#include "bank/statement_line.h"
#include "store/store_fixture.h"

#include <QFile>

#include <map>
#include <stdexcept>

namespace tillwise::testing {
namespace {

// Fixture that adds to StoreTest one partner, three seeded transactions, a builder for statement
// lines and a whole-file snapshot used to prove that a refused or undone operation leaves every
// row as it was.
class StatementStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since it creates the working directory and opens db_,
        // which seed() writes through.
        StoreTest::SetUp();
        seed();
    }

    // A new data file with the payments of every test.
    void start_over()
    {
        // The open Database is released before the file is removed; ASSERT_TRUE stops the case if
        // the removal fails, because a leftover file would carry the previous case's imports and
        // rows into the next one.
        db_.reset();
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("tillwise.db"))));
        // Opened under the same name and short wait as the base fixture, so a new empty file is
        // created in the working directory.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
        // Seeding again refills partner_, bill_, income_ and invoice_ with the ids of the new
        // rows.
        seed();
    }

    // The bill is due five days before the fixed today, so it is stored overdue; the income and
    // the invoice are due after today and start planned.
    void seed()
    {
        partner_ = db().add_partner(QStringLiteral("Elektro d.o.o."));
        // Overdue since day -5; a planned income; a large invoice to be paid in part.
        bill_ = db().add_transaction(day(-5), Direction::outgoing, Money::from_real(120.50), QStringLiteral("RSD"),
                                     partner_, std::nullopt, QStringLiteral("Struja"));
        // Has no partner and is due day(2), outside the candidate window that ends at day(1) and
        // past due only once the clock moves on.
        income_ = db().add_transaction(day(2), Direction::incoming, Money::from_real(1000.0), QStringLiteral("RSD"),
                                       std::nullopt, std::nullopt, QStringLiteral("Faktura 2026-0042"));
        // The 100000 incoming invoice that statement() pays 40000 of, which leaves a 60000
        // remainder.
        invoice_ = db().add_transaction(day(1), Direction::incoming, Money::from_real(100000.0), QStringLiteral("RSD"),
                                        partner_, std::nullopt, QStringLiteral("Faktura 2026-0050"));
        // Stamps from long ago, so that a restored stamp is told from a fresh one.
        raw().exec("UPDATE transactions SET updated_at = '2020-01-02 03:04:05'");
    }

    // Builds one statement line; transaction_id stays empty for created and skipped lines and
    // names the open payment for matched and partial ones.
    static StatementLineEntry entry(const QString& key, const QString& date, Direction direction, double amount,
                                    LineOutcome outcome, std::optional<std::int64_t> id = std::nullopt)
    {
        StatementLineEntry line;
        line.line_key = key;
        line.booking_date = date;
        line.direction = direction;
        line.amount = money(amount);
        // The created row's description joins the counterparty and this text with " · ", giving
        // "Neko · Uplata k3" for line k3.
        line.description = QStringLiteral("Uplata ") + key;
        line.counterparty = QStringLiteral("Neko");
        line.outcome = outcome;
        line.transaction_id = id;
        return line;
    }

    // One line of each outcome: k1 settles the whole 120.50 bill, k2 pays 40000 of the invoice, k3
    // creates a new 15.00 outgoing row and k4 is skipped, so each counter of the confirmation
    // comes out as 1.
    std::vector<StatementLineEntry> statement()
    {
        return {
            entry("k1", day(-1), Direction::outgoing, 120.50, LineOutcome::matched, bill_),
            entry("k2", day(0), Direction::incoming, 40000.0, LineOutcome::partial, invoice_),
            entry("k3", day(0), Direction::outgoing, 15.0, LineOutcome::created),
            entry("k4", day(0), Direction::outgoing, 9.99, LineOutcome::skipped),
        };
    }

    // Every row and every kept total, as another program would read them.
    std::vector<std::string> snapshot()
    {
        // Each call opens its own RawFile on the data file, beside the Database object.
        auto file = raw();
        // Ordering by id makes two snapshots comparable line by line.
        std::vector<std::string> rows = file.rows("SELECT * FROM transactions ORDER BY id");
        // Totals rows whose settled and due counts are both zero are left out, so such a row
        // compares equal to one that is absent.
        for (const std::string& row : file.rows("SELECT * FROM day_totals WHERE settled_rows != 0 OR due_rows != 0 "
                                                "ORDER BY 1, 2")) {
            // The prefixes keep rows of the three tables apart inside one vector.
            rows.push_back("totals " + row);
        }
        for (const std::string& row : file.rows("SELECT * FROM recurring_occurrences ORDER BY 1, 2")) {
            rows.push_back("occurrence " + row);
        }
        return rows;
    }

    // Zero until seed() stores the rows and keeps their ids.
    std::int64_t partner_ = 0, bill_ = 0, income_ = 0, invoice_ = 0;
};

TEST_F(StatementStoreTest, ConfirmationSettlesSplitsCreatesAndRecordsTheBatch)
{
    // The call takes the file name, the lines, the currency for created rows and the function that
    // words each touched payment.
    const StatementConfirmation done = db().confirm_statement(QStringLiteral("izvod.csv"), statement(),
                                                              QStringLiteral("RSD"), bank::touched_payment_label);
    // Each counter counts the lines of one outcome, so the skipped line is counted too.
    EXPECT_EQ(done.matched, 1);
    EXPECT_EQ(done.partial, 1);
    EXPECT_EQ(done.created, 1);
    EXPECT_EQ(done.skipped, 1);

    // The bill is settled on the bank's booking day, day(-1), not on its due date, and its amount
    // stays whole because the line paid all of it.
    const auto bill = db().get_transaction_by_id(bill_);
    EXPECT_EQ(bill->status, Status::paid);
    EXPECT_EQ(bill->paid_date, day(-1));
    EXPECT_EQ(bill->amount, money(120.50));

    // The remainder keeps its due date and open status; the part is settled
    // on the bank's day with the payment's fields.
    const auto rest = db().get_transaction_by_id(invoice_);
    // 100000 less the 40000 on line k2 leaves 60000 on the original row.
    EXPECT_EQ(rest->amount, money(60000.0));
    EXPECT_EQ(rest->status, Status::planned);
    EXPECT_EQ(rest->due_date, day(1));
    EXPECT_FALSE(rest->paid_date);
    // The part is the only received row, since income_ is still planned.
    const auto paid = db().get_transactions({.status = Status::received});
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].amount, money(40000.0));
    EXPECT_EQ(paid[0].paid_date, day(0));
    EXPECT_EQ(paid[0].due_date, day(1));
    EXPECT_EQ(paid[0].partner_id, partner_);
    EXPECT_EQ(paid[0].description, QStringLiteral("Faktura 2026-0050"));
    // The split is reachable from both sides: the remainder and the part both report the remainder
    // as open_id, 40000 paid and an original 60000 + 40000 = 100000.
    for (const std::int64_t id : {invoice_, paid[0].id}) {
        const auto parts = db().get_payment_parts(id);
        ASSERT_TRUE(parts) << id;
        EXPECT_EQ(parts->open_id, invoice_);
        EXPECT_EQ(parts->paid, money(40000.0));
        EXPECT_EQ(parts->original_amount, money(100000.0));
    }
    // A line that settles the whole amount is no split, so the bill has no parts.
    EXPECT_FALSE(db().get_payment_parts(bill_));

    // The ticked line is a settled row of its own; the skipped one writes no row.
    const auto created = db().get_transactions({.direction = Direction::outgoing, .status = Status::paid});
    // Two outgoing paid rows exist, the bill and the row made from k3; the next line picks the one
    // that is not the bill without relying on their order.
    ASSERT_EQ(created.size(), 2u);
    const auto& fresh = created[0].id == bill_ ? created[1] : created[0];
    EXPECT_EQ(fresh.amount, money(15.0));
    EXPECT_EQ(fresh.due_date, day(0));
    EXPECT_EQ(fresh.paid_date, day(0));
    EXPECT_EQ(fresh.currency, QStringLiteral("RSD"));
    EXPECT_EQ(fresh.description, QStringLiteral("Neko · Uplata k3"));
    // Three seeded rows, one split-off part and one created row make five; the skipped line adds
    // none.
    EXPECT_EQ(db().get_transactions().size(), 5u);

    const auto imports = db().get_statement_imports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].file_name, QStringLiteral("izvod.csv"));
    EXPECT_EQ(imports[0].line_count, 4);
    // Both the matched and the partial line count as matched in the import record, so 2 here while
    // done.matched counted only the full match.
    EXPECT_EQ(imports[0].matched_count, 2);
    EXPECT_EQ(imports[0].created_count, 1);
    // Stays empty until the import is undone.
    EXPECT_FALSE(imports[0].undone_at);
}

TEST_F(StatementStoreTest, EveryLineOfAConfirmedStatementIsRecognisedAfterwards)
{
    const auto done = db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"),
                                             bank::touched_payment_label);
    // k5 was in no statement, and the result maps each recognised key to the import that brought
    // it.
    const auto found = db().find_imported_line_keys({"k1", "k2", "k3", "k4", "k5"});
    // The skipped line was never imported: a later statement may bring it.
    EXPECT_EQ(found.size(), 3u);
    for (const char* key : {"k1", "k2", "k3"}) {
        ASSERT_TRUE(found.count(QString::fromLatin1(key))) << key;
        // Every recognised key points at the one import that brought it.
        EXPECT_EQ(found.at(QString::fromLatin1(key)), done.import_id);
    }
    // The same line in a second confirmation is refused and nothing of it stays.
    const auto before = snapshot();
    // k9 is new but k3 was imported already; the whole call throws DatabaseError, and the snapshot
    // check below shows that the row for k9 was not kept either.
    EXPECT_THROW(db().confirm_statement(QStringLiteral("b.csv"),
                                        {entry("k9", day(0), Direction::outgoing, 1.0, LineOutcome::created),
                                         entry("k3", day(0), Direction::outgoing, 15.0, LineOutcome::created)},
                                        QStringLiteral("RSD"), bank::touched_payment_label),
                 DatabaseError);
    EXPECT_EQ(snapshot(), before);
    // A refused confirmation records no import.
    EXPECT_EQ(db().get_statement_imports().size(), 1u);
}

TEST_F(StatementStoreTest, ALineLeftUntickedCanComeInWithALaterStatement)
{
    // Leaves k4 as a skipped line of the first import.
    db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"), bank::touched_payment_label);
    // Skipped once more, then ticked: each time the line's record moves on.
    const auto again = db().confirm_statement(QStringLiteral("b.csv"),
                                              {entry("k4", day(0), Direction::outgoing, 9.99, LineOutcome::skipped)},
                                              QStringLiteral("RSD"), bank::touched_payment_label);
    // Skipping k4 again still leaves it unrecognised.
    EXPECT_TRUE(db().find_imported_line_keys({"k4"}).empty());
    const auto added = db().confirm_statement(QStringLiteral("b.csv"),
                                              {entry("k4", day(0), Direction::outgoing, 9.99, LineOutcome::created)},
                                              QStringLiteral("RSD"), bank::touched_payment_label);
    // Once ticked, k4 belongs to the third import only.
    EXPECT_EQ(db().find_imported_line_keys({"k4"}).at(QStringLiteral("k4")), added.import_id);
    // With the next check: the whole table holds one row for k4, and the import that skipped it a
    // second time keeps none.
    EXPECT_EQ(raw().number("SELECT count(*) FROM statement_lines WHERE line_key = 'k4'"), 1);
    EXPECT_EQ(raw().number("SELECT count(*) FROM statement_lines WHERE import_id = " + std::to_string(again.import_id)),
              0);
    // Only the ticked confirmation wrote a transaction for the 9.99 line.
    EXPECT_EQ(raw().number("SELECT count(*) FROM transactions WHERE amount = 9.99"), 1);
}

TEST_F(StatementStoreTest, ALineKeptUnderItsReferenceAloneIsKnownOnlyWithItsDateDirectionAndAmount)
{
    // How older files recorded a line with a reference.
    StatementLineEntry older =
        entry("ref:RSD:97 11-0331-2027", "2026-12-05", Direction::outgoing, 12345.67, LineOutcome::created);
    // Stores a line whose key is the reference form that older files used.
    const auto done =
        db().confirm_statement(QStringLiteral("dec.csv"), {older}, QStringLiteral("RSD"), bank::touched_payment_label);
    // Every query carries the same reference and differs only in date, direction and amount.
    const auto query = [](const char* date, Direction direction, double amount) {
        return LegacyLineKey{QStringLiteral("ref:RSD:97 11-0331-2027"), QString::fromLatin1(date), direction,
                             money(amount)};
    };
    const std::vector<LegacyLineKey> lines = {
        query("2026-12-16", Direction::outgoing, 11000.0),  // the next bill of the contract
        query("2026-12-05", Direction::incoming, 12345.67), // money back
        query("2026-12-05", Direction::outgoing, 12345.67), // the line itself
        query("2026-12-05", Direction::outgoing, 12345.67), // an identical second line
        LegacyLineKey{},                                    // a line without a reference
    };
    // The result maps positions in lines to the import that holds a matching line.
    const auto found = db().find_legacy_imported_lines(lines);
    // Only position 2 is found: another date or another direction does not match, the one stored
    // line answers only the first identical query so position 3 stays unknown, and the empty key
    // matches nothing.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(2), done.import_id);
}

TEST_F(StatementStoreTest, UndoLeavesAPaymentSettledAgainSinceAloneAndNamesIt)
{
    struct Case {
        const char* name;
        // The second import settles the bill through a new line key, k7.
        bool by_statement; // else reopened and marked paid by hand
    };
    for (const Case c : {Case{"a later statement", true}, Case{"by hand", false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file, so the second case does not see the first case's
        // imports.
        start_over();
        // The first import settles the bill through line k1 on day(-1).
        const auto first = db().confirm_statement(
            QStringLiteral("a.csv"), {entry("k1", day(-1), Direction::outgoing, 120.50, LineOutcome::matched, bill_)},
            QStringLiteral("RSD"), bank::touched_payment_label);
        // Reopened, then settled again on the same day: every column as the
        // first import left it.
        db().update_transaction_status(bill_, Status::overdue);
        // Both ways end with the same columns that the first import wrote, which the snapshot then
        // fixes.
        if (c.by_statement) {
            db().confirm_statement(QStringLiteral("b.csv"),
                                   {entry("k7", day(-1), Direction::outgoing, 120.50, LineOutcome::matched, bill_)},
                                   QStringLiteral("RSD"), bank::touched_payment_label);
        } else {
            db().update_transaction_status(bill_, Status::paid, day(-1));
        }
        // Taken after the second settling, which undo must not disturb.
        const auto settled = snapshot();

        // Undo returns the touched payments that it left alone.
        const auto left = db().undo_statement_import(first.import_id);
        // The bill is named even though its columns equal what the import wrote, because it was
        // settled again after that import.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].transaction_id, bill_);
        EXPECT_FALSE(left[0].deleted);
        // Nothing was moved back: the settling done after the import is kept.
        EXPECT_EQ(snapshot(), settled);
        EXPECT_EQ(db().get_transaction_by_id(bill_)->status, Status::paid);
        // Line k7 belongs to the second import, which was not undone; settling by hand records no
        // line key.
        EXPECT_EQ(db().find_imported_line_keys({"k7"}).size(), c.by_statement ? 1u : 0u);
    }
}

TEST_F(StatementStoreTest, AnImportRecordedByAnOlderProgramIsUndoneByTheRowsState)
{
    // The state before any import, which undo must restore.
    const auto before = snapshot();
    const auto done = db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"),
                                             bank::touched_payment_label);
    // An older file: no change counts beside the touched rows, the column
    // added back when the file is opened.
    raw().exec("ALTER TABLE statement_touched DROP COLUMN after_version");
    // Opening the file adds after_version back, with NULL in the rows that existed before.
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    // The four touched rows of the import all hold NULL.
    EXPECT_EQ(raw().number("SELECT count(*) FROM statement_touched WHERE after_version IS NULL"), 4);
    // With no recorded version, undo judges each row by its state; none changed, so none is named
    // and all go back.
    EXPECT_TRUE(db().undo_statement_import(done.import_id).empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(StatementStoreTest, APaymentAndItsPartsStayOneWholeWhateverHappensToEither)
{
    struct Case {
        const char* name;
        // Receives the store, the remainder's id and the part's id.
        void (*change)(Database&, std::int64_t open, std::int64_t part);
        bool linked;        // still a payment in parts
        double paid, whole; // as the details show it
    };
    // Deleting either side ends the link, and a change of amount or status on either side changes
    // the totals: the whole is the remainder plus what the parts paid.
    const Case cases[] = {
        {"part deleted", [](Database& db, std::int64_t, std::int64_t part) { db.delete_transaction(part); }, false, 0,
         0},
        {"remainder deleted", [](Database& db, std::int64_t open, std::int64_t) { db.delete_transaction(open); }, false,
         0, 0},
        {"remainder edited",
         [](Database& db, std::int64_t open, std::int64_t) {
             const auto row = db.get_transaction_by_id(open);
             // A remainder of 70000 with the 40000 part gives 40000 paid and a whole of 110000.
             db.update_transaction(open, row->due_date, row->direction, Money::from_real(70000.0), row->partner_id,
                                   row->category_id, row->description, row->note);
         },
         true, 40000.0, 110000.0},
        {"part edited",
         [](Database& db, std::int64_t, std::int64_t part) {
             const auto row = db.get_transaction_by_id(part);
             // A part of 30000 with the 60000 remainder gives 30000 paid and a whole of 90000.
             db.update_transaction(part, row->due_date, row->direction, Money::from_real(30000.0), row->partner_id,
                                   row->category_id, row->description, row->note);
         },
         true, 30000.0, 90000.0},
        {"remainder settled",
         [](Database& db, std::int64_t open, std::int64_t) {
             // Settling the 60000 remainder counts as paid too: 40000 + 60000 = 100000, with the
             // whole still 100000.
             db.update_transaction_status(open, Status::received, QStringLiteral("2026-03-20"));
         },
         true, 100000.0, 100000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        // Splits 40000 off the invoice, settled on day(0), and returns the new part's id.
        const std::int64_t part = db().add_partial_payment(invoice_, Money::from_real(40000.0), day(0));
        c.change(db(), invoice_, part);
        // When the remainder was deleted, the part is the row left to ask.
        const std::int64_t survivor = db().get_transaction_by_id(invoice_) ? invoice_ : part;
        const auto parts = db().get_payment_parts(survivor);
        ASSERT_EQ(parts.has_value(), c.linked);
        if (c.linked) {
            EXPECT_EQ(parts->paid, money(c.paid));
            EXPECT_EQ(parts->original_amount, money(c.whole));
        }
        // In every case no link row points at a transaction that is gone.
        EXPECT_EQ(raw().number("SELECT count(*) FROM payment_parts WHERE part_id NOT IN (SELECT id FROM "
                               "transactions) OR open_id NOT IN (SELECT id FROM transactions)"),
                  0);
    }
}

TEST_F(StatementStoreTest, LinksAnOlderProgramLeftBehindAreDroppedOnOpen)
{
    // Creates one payment_parts row that links the invoice and the part.
    const std::int64_t part = db().add_partial_payment(invoice_, Money::from_real(40000.0), day(0));
    {
        auto file = raw();
        // As an older program deleted: without the triggers.
        file.exec("DROP TRIGGER payment_parts_delete");
        file.exec("DELETE FROM transactions WHERE id = " + std::to_string(part));
        ASSERT_EQ(file.number("SELECT count(*) FROM payment_parts"), 1);
    }
    // Opening the file drops the dangling link and puts the trigger back.
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    EXPECT_EQ(raw().number("SELECT count(*) FROM payment_parts"), 0);
    EXPECT_FALSE(db().get_payment_parts(invoice_));
    // The trigger is back for the next delete.
    const std::int64_t again = db().add_partial_payment(invoice_, Money::from_real(1000.0), day(0));
    // With the trigger back, deleting a part removes its link at once.
    db().delete_transaction(again);
    EXPECT_EQ(raw().number("SELECT count(*) FROM payment_parts"), 0);
}

TEST_F(StatementStoreTest, UndoPutsEveryRowBackExactly)
{
    const auto before = snapshot();
    const auto done = db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"),
                                             bank::touched_payment_label);
    // Guards the final comparison: if the confirmation changed nothing, equal snapshots would
    // prove nothing.
    ASSERT_NE(snapshot(), before);

    // Empty because no touched row changed since the import, so every row goes back.
    EXPECT_TRUE(db().undo_statement_import(done.import_id).empty());
    // Status, paid date, amount and stamp as they were; split joined, created gone.
    EXPECT_EQ(snapshot(), before);
    // The split is joined back, so no link rows remain.
    EXPECT_EQ(raw().number("SELECT count(*) FROM payment_parts"), 0);
    // The bill was due on day(-5), so reopening it brings back its overdue status.
    EXPECT_EQ(db().get_transaction_by_id(bill_)->status, Status::overdue);

    const auto imports = db().get_statement_imports();
    ASSERT_EQ(imports.size(), 1u);
    // The import record stays, marked with the moment it was undone.
    EXPECT_TRUE(imports[0].undone_at);
    // The statement can come in again, and the undone import cannot be undone twice.
    EXPECT_TRUE(db().find_imported_line_keys({"k1", "k2", "k3", "k4"}).empty());
    // An import already undone is reported as not found.
    EXPECT_THROW(db().undo_statement_import(done.import_id), NotFoundError);
    // Keys of an undone import are no longer recognised, so the same statement is accepted again.
    EXPECT_NO_THROW(db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"),
                                           bank::touched_payment_label));
}

TEST_F(StatementStoreTest, UndoLeavesRowsChangedSinceAloneAndNamesThem)
{
    const auto done = db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"),
                                             bank::touched_payment_label);
    const auto created = db().get_transactions({.direction = Direction::outgoing, .status = Status::paid});
    // The row created from line k3 is the outgoing paid row that is not the bill.
    const std::int64_t fresh = created[0].id == bill_ ? created[1].id : created[0].id;

    // The bill edited by hand, the created row deleted, the remainder paid in part again.
    db().update_transaction(bill_, day(-5), Direction::outgoing, Money::from_real(120.50), partner_, std::nullopt,
                            QStringLiteral("Struja, mart"), std::nullopt);
    // The deleted created row must be named with deleted set, since undo can't put it back.
    db().delete_transaction(fresh);
    // Another 1000 off the remainder, after the import's 40000 split.
    db().add_partial_payment(invoice_, Money::from_real(1000.0), day(0));
    // The words are read back as the file holds them, as an older program
    // may have worded them.
    raw().exec("UPDATE statement_touched SET label = 'as worded before' WHERE transaction_id = " +
               std::to_string(invoice_));
    // Taken after all three edits, which undo must keep.
    const auto after_edits = snapshot();

    const auto left = db().undo_statement_import(done.import_id);
    // The three touched rows changed since the import are named: the edited bill, the deleted
    // created row and the invoice paid in part again.
    ASSERT_EQ(left.size(), 3u);
    // Keyed by id, so the checks below don't depend on the order undo returns them in.
    std::map<std::int64_t, UntouchedPayment> by_id;
    for (const auto& payment : left) {
        by_id[payment.transaction_id] = payment;
    }
    ASSERT_TRUE(by_id.count(bill_));
    EXPECT_FALSE(by_id[bill_].deleted);
    // Each is named as it was at the import: due date, partner (else the
    // description), amount and currency.
    EXPECT_EQ(by_id[bill_].label, day(-5) + QStringLiteral(" · Elektro d.o.o. · 120.50 RSD"));
    ASSERT_TRUE(by_id.count(fresh));
    EXPECT_TRUE(by_id[fresh].deleted);
    // The created row has no partner, so its description takes that place in the label, and the
    // label is given even though the row is gone.
    EXPECT_EQ(by_id[fresh].label, day(0) + QStringLiteral(" · Neko · Uplata k3 · 15.00 RSD"));
    ASSERT_TRUE(by_id.count(invoice_));
    // The label is read back from statement_touched, not rebuilt from the row.
    EXPECT_EQ(by_id[invoice_].label, QStringLiteral("as worded before"));
    // Nothing of what changed moved; only untouched rows went back (none here).
    EXPECT_EQ(snapshot(), after_edits);
    // 40000 from the import plus the 1000 paid by hand: the import's split was not joined back.
    EXPECT_EQ(db().get_payment_parts(invoice_)->paid, money(41000.0));
}

TEST_F(StatementStoreTest, UndoIsNotStoppedByTheOverdueSweep)
{
    const auto done = db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"),
                                             bank::touched_payment_label);
    {
        // Days later the remainder is overdue and the sweep has renewed its stamp.
        const clock::FixedClock later(QDate(2026, 3, 20));
        // The sweep runs under the later clock; it marks open rows past their due date as overdue
        // and renews their stamp.
        db().update_overdue_status();
        // The remainder was due on day(1), before the later clock's day.
        ASSERT_EQ(db().get_transaction_by_id(invoice_)->status, Status::overdue);
        // A change made by the sweep alone does not count as an edit, so the remainder is joined
        // back and nothing is named.
        EXPECT_TRUE(db().undo_statement_import(done.import_id).empty());
        const auto joined = db().get_transaction_by_id(invoice_);
        // 60000 remainder plus the 40000 part rejoined.
        EXPECT_EQ(joined->amount, money(100000.0));
        // Planned before, and past due now: what the sweep makes of it.
        EXPECT_EQ(joined->status, Status::overdue);
        // The untouched income, due on day(2), is past due as well.
        EXPECT_EQ(db().get_transaction_by_id(income_)->status, Status::overdue);
    }
    // Three rows: the undo removed the split-off part and the created row.
    EXPECT_EQ(raw().number("SELECT count(*) FROM transactions"), 3);
}

TEST_F(StatementStoreTest, AFailedConfirmationWritesNothing)
{
    // Settling the income first makes a match against it fail as already settled.
    db().update_transaction_status(income_, Status::received, day(0));
    const auto before = snapshot();
    struct Case {
        const char* name;
        std::vector<StatementLineEntry> lines;
        // Picks the exception expected: NotFoundError for a payment that is settled or missing,
        // std::invalid_argument for lines that conflict with the payment.
        bool not_found;
    };
    // In the settled, doubled and too-large cases a line before the failing one would be valid
    // alone; the snapshot check shows that nothing of it is kept.
    const Case cases[] = {
        {"settled already",
         {entry("a", day(0), Direction::outgoing, 120.50, LineOutcome::matched, bill_),
          entry("b", day(0), Direction::incoming, 1000.0, LineOutcome::matched, income_)},
         true},
        {"gone", {entry("a", day(0), Direction::outgoing, 1.0, LineOutcome::matched, 999)}, true},
        {"named twice",
         {entry("a", day(0), Direction::outgoing, 120.50, LineOutcome::matched, bill_),
          entry("b", day(0), Direction::outgoing, 20.0, LineOutcome::partial, bill_)},
         false},
        {"part as large as the payment",
         {entry("a", day(0), Direction::outgoing, 3.0, LineOutcome::created),
          entry("b", day(0), Direction::incoming, 100000.0, LineOutcome::partial, invoice_)},
         false},
        {"other direction", {entry("a", day(0), Direction::incoming, 120.50, LineOutcome::matched, bill_)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.not_found) {
            EXPECT_THROW(db().confirm_statement(QStringLiteral("x.csv"), c.lines, QStringLiteral("RSD"),
                                                bank::touched_payment_label),
                         NotFoundError);
        } else {
            EXPECT_THROW(db().confirm_statement(QStringLiteral("x.csv"), c.lines, QStringLiteral("RSD"),
                                                bank::touched_payment_label),
                         std::invalid_argument);
        }
        EXPECT_EQ(snapshot(), before);
        // A failed confirmation records no import.
        EXPECT_TRUE(db().get_statement_imports().empty());
    }
}

TEST_F(StatementStoreTest, PartialPaymentByHand)
{
    const auto before = snapshot();
    // A part must be above zero and below the 100000 invoice, so zero, a negative amount, the
    // whole amount and anything above it are each refused.
    for (const double amount : {0.0, -5.0, 100000.0, 100000.004, 250000.0}) {
        SCOPED_TRACE(amount);
        EXPECT_THROW(db().add_partial_payment(invoice_, money(amount), day(0)), std::invalid_argument);
    }
    // A settled payment can't be split: it is reported like an id that doesn't exist.
    db().update_transaction_status(income_, Status::received, day(0));
    EXPECT_THROW(db().add_partial_payment(income_, Money::from_real(10.0), day(0)), NotFoundError);
    EXPECT_THROW(db().add_partial_payment(4242, Money::from_real(10.0), day(0)), NotFoundError);
    // Reopens the income so that the seeded state holds again.
    db().update_transaction_status(income_, Status::planned);

    // An overdue payment stays overdue with the rest; parts add up against the whole.
    const std::int64_t first = db().add_partial_payment(bill_, Money::from_real(20.25), day(-2));
    const std::int64_t second = db().add_partial_payment(bill_, Money::from_real(0.25), day(0));
    const auto rest = db().get_transaction_by_id(bill_);
    // 120.50 - 20.25 - 0.25 = 100.00 stays open.
    EXPECT_EQ(rest->amount, money(100.0));
    EXPECT_EQ(rest->status, Status::overdue);
    EXPECT_EQ(rest->due_date, day(-5));
    const auto part = db().get_transaction_by_id(first);
    // The part takes the bill's direction, so it is stored paid, with the bill's partner,
    // description and currency.
    EXPECT_EQ(part->status, Status::paid);
    EXPECT_EQ(part->paid_date, day(-2));
    EXPECT_EQ(part->partner_id, partner_);
    EXPECT_EQ(part->description, QStringLiteral("Struja"));
    EXPECT_EQ(part->currency, QStringLiteral("RSD"));
    // Every row of the group reports the same totals: 20.25 + 0.25 = 20.50 paid against the
    // original 120.50.
    for (const std::int64_t id : {bill_, first, second}) {
        const auto parts = db().get_payment_parts(id);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->paid, money(20.50));
        EXPECT_EQ(parts->original_amount, money(120.50));
    }
}

TEST_F(StatementStoreTest, AnOccurrenceSplitAndJoinedBackKeepsItsEditedMark)
{
    SeriesRecord series;
    series.direction = Direction::outgoing;
    series.amount = money(500.0);
    series.rule.unit = recurrence::Unit::month;
    series.rule.start = QDate(2026, 3, 20);
    // A monthly 500 series starting on day(5) is added, and its occurrences get transaction rows.
    const std::int64_t series_id = db().add_series(series);
    // The transaction that stands for the occurrence on the start date.
    const auto occurrence = raw().number("SELECT transaction_id FROM recurring_occurrences WHERE nominal_date = "
                                         "'2026-03-20' AND series_id = " +
                                         std::to_string(series_id));
    const auto before = snapshot();
    // Pays 200 of the occurrence's 500.
    const auto done = db().confirm_statement(
        QStringLiteral("a.csv"), {entry("r", day(5), Direction::outgoing, 200.0, LineOutcome::partial, occurrence)},
        QStringLiteral("RSD"), bank::touched_payment_label);
    // Splitting an occurrence marks it edited.
    EXPECT_EQ(raw().number("SELECT edited FROM recurring_occurrences WHERE transaction_id = " +
                           std::to_string(occurrence)),
              1);
    // The snapshot includes recurring_occurrences, so equality shows that the edited mark went
    // back to its value before the split.
    EXPECT_TRUE(db().undo_statement_import(done.import_id).empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(StatementStoreTest, ClearingAllDataForgetsTheImports)
{
    db().confirm_statement(QStringLiteral("a.csv"), statement(), QStringLiteral("RSD"), bank::touched_payment_label);
    // After clearing, no import is listed and no key of the cleared import is recognised.
    db().clear_all_user_data();
    EXPECT_TRUE(db().get_statement_imports().empty());
    EXPECT_TRUE(db().find_imported_line_keys({"k1", "k2", "k3", "k4"}).empty());
    // The three tables that import and split records are held in are emptied.
    for (const char* table : {"statement_lines", "statement_touched", "payment_parts"}) {
        EXPECT_EQ(raw().number(std::string("SELECT count(*) FROM ") + table), 0) << table;
    }
}

TEST_F(StatementStoreTest, TheCandidatesAreTheOpenPaymentsDueInTheWindow)
{
    // The window from day(-5) to day(1) includes both ends: the bill and the invoice are in, the
    // income due on day(2) is not.
    const auto open = db().get_open_transactions_due(day(-5), day(1));
    ASSERT_EQ(open.size(), 2u);
    // Ordered by due date, each row carrying the partner's name.
    EXPECT_EQ(open[0].id, bill_);
    EXPECT_EQ(open[0].partner_name, QStringLiteral("Elektro d.o.o."));
    EXPECT_EQ(open[1].id, invoice_);
    // A settled payment is no longer a candidate.
    db().update_transaction_status(bill_, Status::paid, day(0));
    EXPECT_EQ(db().get_open_transactions_due(day(-5), day(1)).size(), 1u);
}

} // namespace
} // namespace tillwise::testing
