#pragma once

// The statements of the data file in one place, so that the file format is
// written down once and the benchmarks can run exactly what the store runs.
// Every value is a bound parameter.

#include <span>
#include <string>
#include <utility>

namespace tillwise::store_sql {

inline constexpr const char* kCreatePartners = R"(CREATE TABLE IF NOT EXISTS partners (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    type TEXT NOT NULL DEFAULT 'other',
    phone TEXT,
    email TEXT,
    note TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
))";

inline constexpr const char* kCreateCategories = R"(CREATE TABLE IF NOT EXISTS categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    type_scope TEXT DEFAULT 'both',
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
))";

// The status check lists RECEIVED: an older file whose stored definition lacks
// that word is rebuilt once (see Database::migrate_transactions_table).
inline constexpr const char* kCreateTransactions = R"(CREATE TABLE IF NOT EXISTS transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    due_date DATE NOT NULL,
    direction TEXT NOT NULL CHECK(direction IN ('IN', 'OUT')),
    amount REAL NOT NULL,
    currency TEXT DEFAULT 'RSD',
    partner_id INTEGER,
    category_id INTEGER,
    description TEXT,
    status TEXT NOT NULL DEFAULT 'PLANNED' CHECK(status IN ('PLANNED', 'PAID', 'RECEIVED', 'OVERDUE')),
    paid_date DATE,
    note TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (partner_id) REFERENCES partners(id),
    FOREIGN KEY (category_id) REFERENCES categories(id)
))";

inline constexpr const char* kCreateBalanceSnapshots = R"(CREATE TABLE IF NOT EXISTS balance_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date DATE NOT NULL,
    balance_amount REAL NOT NULL,
    currency TEXT DEFAULT 'RSD',
    note TEXT
))";

inline constexpr const char* kCreateSettings = R"(CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT
))";

// A repeating payment: what each occurrence copies, and when it repeats.
// active_from is the day the series was made or last edited: no occurrence
// due before it is created, so a series never fills the past. Due dates up to
// created_through have been created; a run carries on after it.
inline constexpr const char* kCreateRecurringSeries = R"(CREATE TABLE IF NOT EXISTS recurring_series (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    direction TEXT NOT NULL CHECK(direction IN ('IN', 'OUT')),
    amount REAL NOT NULL,
    currency TEXT DEFAULT 'RSD',
    partner_id INTEGER,
    category_id INTEGER,
    description TEXT,
    note TEXT,
    repeat_unit TEXT NOT NULL CHECK(repeat_unit IN ('DAY', 'WEEK', 'MONTH', 'YEAR')),
    repeat_every INTEGER NOT NULL CHECK(repeat_every >= 1),
    month_day INTEGER NOT NULL DEFAULT 0 CHECK(month_day BETWEEN 0 AND 31),
    last_day_of_month INTEGER NOT NULL DEFAULT 0 CHECK(last_day_of_month IN (0, 1)),
    weekend_rule TEXT NOT NULL DEFAULT 'KEEP' CHECK(weekend_rule IN ('KEEP', 'PREVIOUS', 'NEXT')),
    start_date DATE NOT NULL,
    end_date DATE,
    max_count INTEGER CHECK(max_count >= 1),
    active_from DATE NOT NULL,
    created_through DATE,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (partner_id) REFERENCES partners(id),
    FOREIGN KEY (category_id) REFERENCES categories(id)
))";

// One row per occurrence the series has dealt with, keyed by its nominal date
// (the date the rule names, before any weekend move): the key is what makes a
// second run, or a run after a kill, create nothing twice. The row outlives
// its transaction: a skipped occurrence, or one the user deleted (the foreign
// key clears transaction_id, also when an older program deletes it), is never
// created again. edited marks a transaction changed by hand, which an edit of
// the series leaves alone.
inline constexpr const char* kCreateRecurringOccurrences = R"(CREATE TABLE IF NOT EXISTS recurring_occurrences (
    series_id INTEGER NOT NULL,
    nominal_date DATE NOT NULL,
    transaction_id INTEGER UNIQUE,
    skipped INTEGER NOT NULL DEFAULT 0 CHECK(skipped IN (0, 1)),
    edited INTEGER NOT NULL DEFAULT 0 CHECK(edited IN (0, 1)),
    PRIMARY KEY (series_id, nominal_date),
    FOREIGN KEY (series_id) REFERENCES recurring_series(id) ON DELETE CASCADE,
    FOREIGN KEY (transaction_id) REFERENCES transactions(id) ON DELETE SET NULL
))";

// A change by hand to one occurrence marks it, whichever program makes it.
// Detaching a deleted partner or category (setting it to NULL) is no edit of
// the payment; the series is detached the same way.
inline constexpr const char* kCreateEditedTrigger =
    R"(CREATE TRIGGER IF NOT EXISTS recurring_occurrence_edited
AFTER UPDATE OF due_date, direction, amount, partner_id, category_id, description, note ON transactions
WHEN OLD.due_date IS NOT NEW.due_date OR OLD.direction IS NOT NEW.direction OR OLD.amount IS NOT NEW.amount
  OR (OLD.partner_id IS NOT NEW.partner_id AND NEW.partner_id IS NOT NULL)
  OR (OLD.category_id IS NOT NEW.category_id AND NEW.category_id IS NOT NULL)
  OR OLD.description IS NOT NEW.description OR OLD.note IS NOT NEW.note
BEGIN
  UPDATE recurring_occurrences SET edited = 1 WHERE transaction_id = NEW.id AND edited = 0;
END)";

// A confirmed bank statement: one row per confirmation, kept after an undo
// (undone_at set) so that the history still tells what happened.
inline constexpr const char* kCreateStatementImports = R"(CREATE TABLE IF NOT EXISTS statement_imports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_name TEXT NOT NULL,
    imported_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    line_count INTEGER NOT NULL,
    matched_count INTEGER NOT NULL DEFAULT 0,
    created_count INTEGER NOT NULL DEFAULT 0,
    undone_at TIMESTAMP
))";

// Every line of a confirmed statement, skipped ones too: the unique key is
// what recognises the line in the next statement that repeats it. An undo
// removes its lines, so the same statement can be imported again.
// transaction_id is the row the line settled or created; it names no foreign
// key so that deleting a payment never has to look here.
inline constexpr const char* kCreateStatementLines = R"(CREATE TABLE IF NOT EXISTS statement_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    import_id INTEGER NOT NULL,
    line_key TEXT NOT NULL UNIQUE,
    source_line INTEGER,
    booking_date DATE NOT NULL,
    direction TEXT NOT NULL CHECK(direction IN ('IN', 'OUT')),
    amount REAL NOT NULL,
    currency TEXT,
    description TEXT,
    counterparty TEXT,
    reference TEXT,
    outcome TEXT NOT NULL CHECK(outcome IN ('MATCHED', 'PARTIAL', 'CREATED', 'SKIPPED')),
    transaction_id INTEGER,
    FOREIGN KEY (import_id) REFERENCES statement_imports(id) ON DELETE CASCADE
))";

// What a confirmation did to each row it touched, for its undo: the state
// before (status, paid date, amount, stamp, the occurrence's edited mark)
// and the row as the confirmation left it (see kTouchedRowState), so that a
// row changed since is recognised and left alone.
inline constexpr const char* kCreateStatementTouched = R"(CREATE TABLE IF NOT EXISTS statement_touched (
    import_id INTEGER NOT NULL,
    transaction_id INTEGER NOT NULL,
    action TEXT NOT NULL CHECK(action IN ('SETTLED', 'SPLIT', 'PART', 'CREATED')),
    old_status TEXT,
    old_paid_date DATE,
    old_amount REAL,
    old_updated_at TIMESTAMP,
    old_edited INTEGER,
    after_state TEXT NOT NULL,
    label TEXT,
    PRIMARY KEY (import_id, transaction_id),
    FOREIGN KEY (import_id) REFERENCES statement_imports(id) ON DELETE CASCADE
))";

// A payment settled in parts: each settled part names the open row it was
// split from and that payment's whole amount before the first part.
inline constexpr const char* kCreatePaymentParts = R"(CREATE TABLE IF NOT EXISTS payment_parts (
    part_id INTEGER PRIMARY KEY,
    open_id INTEGER NOT NULL,
    original_amount REAL NOT NULL
))";

// How often a person (or a program) has changed each transaction: an undo of
// a statement import compares the count with the one the import left, so a
// payment reopened and settled again since, whose columns read the same as
// before, is still known as changed. A row that was never changed has none.
// The overdue sweep (planned to overdue) and a new stamp alone count as no
// change, as they are nobody's doing. Kept beside the transactions, whose
// columns stay as other programs know them.
inline constexpr const char* kCreateTransactionVersions = R"(CREATE TABLE IF NOT EXISTS transaction_versions (
    transaction_id INTEGER PRIMARY KEY,
    version INTEGER NOT NULL
))";

inline constexpr const char* kCountTransactionChanges =
    R"(CREATE TRIGGER IF NOT EXISTS transaction_version_update AFTER UPDATE ON transactions
WHEN OLD.id IS NOT NEW.id OR OLD.due_date IS NOT NEW.due_date OR OLD.direction IS NOT NEW.direction
  OR OLD.amount IS NOT NEW.amount OR OLD.currency IS NOT NEW.currency OR OLD.partner_id IS NOT NEW.partner_id
  OR OLD.category_id IS NOT NEW.category_id OR OLD.description IS NOT NEW.description OR OLD.note IS NOT NEW.note
  OR OLD.paid_date IS NOT NEW.paid_date
  OR (OLD.status IN ('PAID', 'RECEIVED') OR NEW.status IN ('PAID', 'RECEIVED')) AND OLD.status IS NOT NEW.status
BEGIN
  INSERT INTO transaction_versions (transaction_id, version) VALUES (NEW.id, 1)
    ON CONFLICT (transaction_id) DO UPDATE SET version = version + 1;
END)";

inline constexpr const char* kForgetTransactionVersion =
    R"(CREATE TRIGGER IF NOT EXISTS transaction_version_delete AFTER DELETE ON transactions
BEGIN
  DELETE FROM transaction_versions WHERE transaction_id = OLD.id;
END)";

// A payment and its settled parts stay one whole whichever program edits or
// deletes them: a deleted part or remainder takes its link rows with it, and
// the whole amount is always the parts plus the remainder, so the money of a
// deleted part leaves the whole rather than going missing from it.
#define TILLWISE_RECOUNT_WHOLE(open_id)                                                                                \
    "UPDATE payment_parts SET original_amount = "                                                                      \
    "(SELECT COALESCE(SUM(t.amount), 0) FROM payment_parts pp JOIN transactions t ON t.id = pp.part_id "               \
    "WHERE pp.open_id = " open_id ") + COALESCE((SELECT amount FROM transactions WHERE id = " open_id "), 0) "         \
    "WHERE open_id = " open_id ";"

inline constexpr const char* kDeletePaymentLinks =
    "CREATE TRIGGER IF NOT EXISTS payment_parts_delete AFTER DELETE ON transactions "
    "WHEN EXISTS (SELECT 1 FROM payment_parts WHERE part_id = OLD.id OR open_id = OLD.id) BEGIN "
    "DELETE FROM payment_parts WHERE open_id = OLD.id; "
    "UPDATE payment_parts SET original_amount = original_amount - OLD.amount "
    "WHERE open_id = (SELECT open_id FROM payment_parts WHERE part_id = OLD.id); "
    "DELETE FROM payment_parts WHERE part_id = OLD.id; END";

inline constexpr const char* kRecountPaymentWhole =
    "CREATE TRIGGER IF NOT EXISTS payment_parts_amount AFTER UPDATE OF amount ON transactions "
    "WHEN OLD.amount IS NOT NEW.amount AND EXISTS (SELECT 1 FROM payment_parts WHERE part_id = NEW.id "
    "OR open_id = NEW.id) BEGIN " TILLWISE_RECOUNT_WHOLE("NEW.id")
        TILLWISE_RECOUNT_WHOLE("(SELECT open_id FROM payment_parts WHERE part_id = NEW.id)") " END";

// Links an older program left behind when it deleted a part or a payment.
inline constexpr const char* kDropDanglingPaymentLinks =
    "DELETE FROM payment_parts WHERE part_id NOT IN (SELECT id FROM transactions) "
    "OR open_id NOT IN (SELECT id FROM transactions)";

// Columns added to tables that older files already hold: nullable, so the
// rows written before read as they are.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* declaration;
};
inline constexpr AddedColumn kAddedColumns[] = {
    // The touched row's transaction_versions count as the import left it.
    {"statement_touched", "after_version", "INTEGER"},
};

// Our tables, each with the statement that creates it, in the order they are
// created. The import check and foreign-key check go by these names too, so a
// table added here is known to both.
struct TableDefinition {
    const char* name;
    const char* create;
};
inline constexpr const char* kTransactionsTable = "transactions";
inline constexpr TableDefinition kTables[] = {
    {"partners", kCreatePartners},
    {"categories", kCreateCategories},
    {kTransactionsTable, kCreateTransactions},
    {"balance_snapshots", kCreateBalanceSnapshots},
    {"settings", kCreateSettings},
    {"recurring_series", kCreateRecurringSeries},
    {"recurring_occurrences", kCreateRecurringOccurrences},
    {"statement_imports", kCreateStatementImports},
    {"statement_lines", kCreateStatementLines},
    {"statement_touched", kCreateStatementTouched},
    {"payment_parts", kCreatePaymentParts},
    {"transaction_versions", kCreateTransactionVersions},
};

inline constexpr const char* kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_transactions_due_date ON transactions(due_date)",
    "CREATE INDEX IF NOT EXISTS idx_transactions_status ON transactions(status)",
    "CREATE INDEX IF NOT EXISTS idx_transactions_direction ON transactions(direction)",
    "CREATE INDEX IF NOT EXISTS idx_transactions_currency ON transactions(currency)",
    "CREATE INDEX IF NOT EXISTS idx_transactions_partner ON transactions(partner_id)",
    "CREATE INDEX IF NOT EXISTS idx_transactions_category ON transactions(category_id)",
    "CREATE INDEX IF NOT EXISTS idx_recurring_series_partner ON recurring_series(partner_id)",
    "CREATE INDEX IF NOT EXISTS idx_recurring_series_category ON recurring_series(category_id)",
    "CREATE INDEX IF NOT EXISTS statement_lines_by_import ON statement_lines(import_id)",
    "CREATE INDEX IF NOT EXISTS payment_parts_by_open ON payment_parts(open_id)",
};

// After the indexes: a rebuilt transactions table loses its triggers with it.
inline constexpr const char* kCreateTriggers[] = {kCreateEditedTrigger, kCountTransactionChanges,
                                                  kForgetTransactionVersion, kDeletePaymentLinks, kRecountPaymentWhole};

// The settlement day of a row: paid_date, or due_date where paid_date is
// empty (NULL or empty text). Written the same everywhere, so that SQLite
// matches the index on it.
#define TILLWISE_SETTLED_ON "COALESCE(NULLIF(paid_date, ''), due_date)"
#define TILLWISE_SETTLED_ROW "((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID'))"

// Indexes that keep the screens' questions to the rows they show:
// open rows by due date (the sweep, the urgent list's coming rows), rows of
// one status by due date (the overdue lists), settled rows by currency and
// settlement day (keeping the settled totals), and every column the money
// questions of a due-date range read, by due date: a month's rows lie on as
// many pages as there are rows, its entries here on a few. The last holds a
// due list's columns in the listing's order, for the same reason.
inline constexpr const char* kCreateReadIndexes[] = {
    "CREATE INDEX IF NOT EXISTS transactions_money_by_due ON transactions(due_date, currency, direction, status, "
    "amount)",
    "CREATE INDEX IF NOT EXISTS open_transactions_by_due ON transactions(due_date, status) "
    "WHERE status NOT IN ('PAID', 'RECEIVED')",
    "CREATE INDEX IF NOT EXISTS transactions_by_status_due ON transactions(status, due_date)",
    "CREATE INDEX IF NOT EXISTS transactions_lines_by_due ON transactions(due_date, created_at DESC, id DESC, "
    "direction, amount, currency, status, partner_id, description)",
    "CREATE INDEX IF NOT EXISTS settled_transactions_by_day ON transactions(currency, " TILLWISE_SETTLED_ON ") "
    "WHERE " TILLWISE_SETTLED_ROW,
};

// Inflows and outflows of the settled rows per currency and settlement day,
// so that the realized balance adds up days, not the whole history. The file
// keeps the table itself through the triggers below, so that every program
// that writes the file (an older Tillwise, the sqlite3 shell) keeps it right.
// settled_on has no declared type: it holds the settlement day exactly as the
// row holds it and compares with a date the way the row's value would.
inline constexpr const char* kSettledTotalsTable = "settled_day_totals";
inline constexpr const char* kCreateSettledTotals = R"(CREATE TABLE IF NOT EXISTS settled_day_totals (
    currency TEXT NOT NULL,
    settled_on NOT NULL,
    inflows REAL NOT NULL,
    outflows REAL NOT NULL,
    PRIMARY KEY (currency, settled_on)
) WITHOUT ROWID)";

// The same totals by month (a day's first seven characters, "2026-03"),
// with the number of days behind each: the realized balance adds up whole
// months and the days of the last one, so a century of history costs a few
// thousand rows instead of tens of thousands. Triggers on the day totals keep
// it, recounting a month from its days whenever one of them changes.
inline constexpr const char* kSettledMonthTotalsTable = "settled_month_totals";
inline constexpr const char* kCreateSettledMonthTotals = R"(CREATE TABLE IF NOT EXISTS settled_month_totals (
    currency TEXT NOT NULL,
    month NOT NULL,
    inflows REAL NOT NULL,
    outflows REAL NOT NULL,
    days INTEGER NOT NULL,
    PRIMARY KEY (currency, month)
) WITHOUT ROWID)";

// And by year (a month's first four characters), kept by triggers on the
// month totals the same way: a century of history is then a hundred rows a
// currency, and the realized balance adds whole years, the months of the
// last one and the days of its last month.
inline constexpr const char* kSettledYearTotalsTable = "settled_year_totals";
inline constexpr const char* kCreateSettledYearTotals = R"(CREATE TABLE IF NOT EXISTS settled_year_totals (
    currency TEXT NOT NULL,
    year NOT NULL,
    inflows REAL NOT NULL,
    outflows REAL NOT NULL,
    days INTEGER NOT NULL,
    PRIMARY KEY (currency, year)
) WITHOUT ROWID)";

// Days whose totals must be counted again at the next write: a row that
// INSERT OR REPLACE (or UPDATE OR REPLACE) pushes out goes without a delete
// trigger, so the trigger before it notes that row's day here, and the
// trigger after it counts the day again. A day noted by a write that was then
// ignored is only counted again, which leaves its totals as they were. The
// CROSS JOIN keeps the few noted days as the outer loop, so SQLite looks
// their rows up by index instead of reading every settled row.
inline constexpr const char* kSettledPendingTable = "settled_days_pending";
inline constexpr const char* kCreateSettledPending = R"(CREATE TABLE IF NOT EXISTS settled_days_pending (
    currency TEXT NOT NULL,
    settled_on NOT NULL,
    PRIMARY KEY (currency, settled_on)
) WITHOUT ROWID)";

// The four tables above, which the triggers below keep: built together when
// one is missing, emptied together by clear-all.
inline constexpr TableDefinition kSettledTotalsTables[] = {
    {kSettledTotalsTable, kCreateSettledTotals},
    {kSettledPendingTable, kCreateSettledPending},
    {kSettledMonthTotalsTable, kCreateSettledMonthTotals},
    {kSettledYearTotalsTable, kCreateSettledYearTotals},
};

// One day's totals computed afresh from its rows (never adjusted by the
// difference), so they equal the plain sum whatever was written before.
#define TILLWISE_RECOUNT_DAY(ROW)                                                                                  \
    "DELETE FROM settled_day_totals WHERE currency = " ROW ".currency AND settled_on = "                          \
    "COALESCE(NULLIF(" ROW ".paid_date, ''), " ROW ".due_date); "                                                   \
    "INSERT INTO settled_day_totals (currency, settled_on, inflows, outflows) "                                     \
    "SELECT currency, " TILLWISE_SETTLED_ON ", "                                                                    \
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "                                             \
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) "                                             \
    "FROM transactions WHERE currency = " ROW ".currency AND " TILLWISE_SETTLED_ON " = "                           \
    "COALESCE(NULLIF(" ROW ".paid_date, ''), " ROW ".due_date) AND " TILLWISE_SETTLED_ROW " GROUP BY 1, 2; "

#define TILLWISE_RECOUNT_PENDING                                                                                   \
    "DELETE FROM settled_day_totals WHERE (currency, settled_on) IN "                                             \
    "(SELECT currency, settled_on FROM settled_days_pending); "                                                    \
    "INSERT INTO settled_day_totals (currency, settled_on, inflows, outflows) "                                     \
    "SELECT t.currency, p.settled_on, "                                                                              \
    "COALESCE(SUM(CASE WHEN t.direction = 'IN' THEN t.amount END), 0.0), "                                         \
    "COALESCE(SUM(CASE WHEN t.direction = 'OUT' THEN t.amount END), 0.0) "                                         \
    "FROM settled_days_pending p CROSS JOIN transactions t ON t.currency = p.currency "                                \
    "AND COALESCE(NULLIF(t.paid_date, ''), t.due_date) = p.settled_on "                                             \
    "WHERE (t.direction = 'IN' AND t.status = 'RECEIVED') OR (t.direction = 'OUT' AND t.status = 'PAID') "          \
    "GROUP BY p.currency, p.settled_on; "                                                                           \
    "DELETE FROM settled_days_pending; "

#define TILLWISE_NOTE_PUSHED_OUT(ID)                                                                               \
    "INSERT OR IGNORE INTO settled_days_pending (currency, settled_on) "                                            \
    "SELECT currency, " TILLWISE_SETTLED_ON " FROM transactions "                                                   \
    "WHERE id = " ID " AND currency IS NOT NULL AND " TILLWISE_SETTLED_ROW "; "

#define TILLWISE_SETTLED(ROW)                                                                                      \
    "(" ROW ".currency IS NOT NULL AND ((" ROW ".direction = 'IN' AND " ROW ".status = 'RECEIVED') OR (" ROW        \
    ".direction = 'OUT' AND " ROW ".status = 'PAID')))"

#define TILLWISE_ANY_PENDING "EXISTS (SELECT 1 FROM settled_days_pending)"

// Recounts the total of TABLE.KEY that ROW (a row of SOURCE) falls in: the
// rows of SOURCE whose SOURCE_KEY begins with its first LENGTH characters,
// found as the texts from those characters up to them followed by the highest
// character there is; DAYS adds up the days behind them.
#define TILLWISE_RECOUNT_PERIOD(TABLE, KEY, SOURCE, SOURCE_KEY, LENGTH, DAYS, ROW)                                     \
    "DELETE FROM " TABLE " WHERE currency = " ROW ".currency AND " KEY " = substr(" ROW "." SOURCE_KEY ", 1, " LENGTH  \
    "); "                                                                                                              \
    "INSERT INTO " TABLE " (currency, " KEY ", inflows, outflows, days) "                                              \
    "SELECT currency, substr(" SOURCE_KEY ", 1, " LENGTH "), SUM(inflows), SUM(outflows), " DAYS " FROM " SOURCE       \
    " WHERE currency = " ROW ".currency AND " SOURCE_KEY " >= substr(" ROW "." SOURCE_KEY ", 1, " LENGTH ") "          \
    "AND " SOURCE_KEY " < substr(" ROW "." SOURCE_KEY ", 1, " LENGTH ") || char(1114111) "                             \
    "AND substr(" SOURCE_KEY ", 1, " LENGTH ") = substr(" ROW "." SOURCE_KEY ", 1, " LENGTH ") GROUP BY 1, 2; "
// A month from its days, a year from its months.
#define TILLWISE_RECOUNT_MONTH(ROW)                                                                                    \
    TILLWISE_RECOUNT_PERIOD("settled_month_totals", "month", "settled_day_totals", "settled_on", "7", "COUNT(*)", ROW)
#define TILLWISE_RECOUNT_YEAR(ROW)                                                                                     \
    TILLWISE_RECOUNT_PERIOD("settled_year_totals", "year", "settled_month_totals", "month", "4", "SUM(days)", ROW)

inline constexpr const char* kSettledTotalsTriggerNames[] = {
    "settled_day_totals_before_insert", "settled_day_totals_before_update", "settled_day_totals_insert",
    "settled_day_totals_update",        "settled_day_totals_delete",        "settled_month_totals_insert",
    "settled_month_totals_update",      "settled_month_totals_delete",      "settled_year_totals_insert",
    "settled_year_totals_update",       "settled_year_totals_delete",
};
// A write that leaves settled rows alone (the sweep, an open row edited)
// fails the WHEN test and costs nothing more.
inline constexpr const char* kCreateSettledTotalsTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS settled_day_totals_before_insert BEFORE INSERT ON transactions "
    "BEGIN " TILLWISE_NOTE_PUSHED_OUT("new.id") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_day_totals_before_update BEFORE UPDATE OF id ON transactions "
    "WHEN new.id IS NOT old.id BEGIN " TILLWISE_NOTE_PUSHED_OUT("new.id") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_day_totals_insert AFTER INSERT ON transactions "
    "WHEN " TILLWISE_SETTLED("new") " OR " TILLWISE_ANY_PENDING " BEGIN " TILLWISE_RECOUNT_DAY(
        "new") TILLWISE_RECOUNT_PENDING "END",
    "CREATE TRIGGER IF NOT EXISTS settled_day_totals_update "
    "AFTER UPDATE OF id, currency, direction, status, paid_date, due_date, amount ON transactions "
    "WHEN " TILLWISE_SETTLED("old") " OR " TILLWISE_SETTLED("new") " OR " TILLWISE_ANY_PENDING
    " BEGIN " TILLWISE_RECOUNT_DAY("old") TILLWISE_RECOUNT_DAY("new") TILLWISE_RECOUNT_PENDING "END",
    "CREATE TRIGGER IF NOT EXISTS settled_day_totals_delete AFTER DELETE ON transactions "
    "WHEN " TILLWISE_SETTLED("old") " OR " TILLWISE_ANY_PENDING " BEGIN " TILLWISE_RECOUNT_DAY(
        "old") TILLWISE_RECOUNT_PENDING "END",
    "CREATE TRIGGER IF NOT EXISTS settled_month_totals_insert AFTER INSERT ON settled_day_totals "
    "BEGIN " TILLWISE_RECOUNT_MONTH("new") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_month_totals_update AFTER UPDATE ON settled_day_totals "
    "BEGIN " TILLWISE_RECOUNT_MONTH("old") TILLWISE_RECOUNT_MONTH("new") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_month_totals_delete AFTER DELETE ON settled_day_totals "
    "BEGIN " TILLWISE_RECOUNT_MONTH("old") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_year_totals_insert AFTER INSERT ON settled_month_totals "
    "BEGIN " TILLWISE_RECOUNT_YEAR("new") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_year_totals_update AFTER UPDATE ON settled_month_totals "
    "BEGIN " TILLWISE_RECOUNT_YEAR("old") TILLWISE_RECOUNT_YEAR("new") "END",
    "CREATE TRIGGER IF NOT EXISTS settled_year_totals_delete AFTER DELETE ON settled_month_totals "
    "BEGIN " TILLWISE_RECOUNT_YEAR("old") "END",
};

// The whole table from scratch: for a file that had none, or whose triggers
// were missing while someone wrote to it.
inline constexpr const char* kRebuildSettledTotals[] = {
    "DELETE FROM settled_days_pending",
    "DELETE FROM settled_day_totals",
    "INSERT INTO settled_day_totals (currency, settled_on, inflows, outflows) "
    "SELECT currency, " TILLWISE_SETTLED_ON ", "
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) "
    "FROM transactions WHERE currency IS NOT NULL AND " TILLWISE_SETTLED_ROW " GROUP BY 1, 2",
    "DELETE FROM settled_month_totals",
    "INSERT INTO settled_month_totals (currency, month, inflows, outflows, days) "
    "SELECT currency, substr(settled_on, 1, 7), SUM(inflows), SUM(outflows), COUNT(*) FROM settled_day_totals "
    "GROUP BY 1, 2",
    "DELETE FROM settled_year_totals",
    "INSERT INTO settled_year_totals (currency, year, inflows, outflows, days) "
    "SELECT currency, substr(month, 1, 4), SUM(inflows), SUM(outflows), SUM(days) FROM settled_month_totals "
    "GROUP BY 1, 2",
};

// Inflows and outflows of every row per currency and due day, whatever its
// status: the days of the balance chart. Kept by triggers the same way as the
// settled totals, so a chart over a stretch of daily payments reads a row a
// day, not a row a payment. A change of status alone (the sweep, a payment
// settled) leaves them as they are. due_date has no declared type, for the
// reason given for settled_on.
inline constexpr const char* kDueTotalsTable = "due_day_totals";
inline constexpr const char* kCreateDueTotals = R"(CREATE TABLE IF NOT EXISTS due_day_totals (
    currency TEXT NOT NULL,
    due_date NOT NULL,
    inflows REAL NOT NULL,
    outflows REAL NOT NULL,
    PRIMARY KEY (currency, due_date)
) WITHOUT ROWID)";

// Due days to count again: see settled_days_pending.
inline constexpr const char* kDuePendingTable = "due_days_pending";
inline constexpr const char* kCreateDuePending = R"(CREATE TABLE IF NOT EXISTS due_days_pending (
    currency TEXT NOT NULL,
    due_date NOT NULL,
    PRIMARY KEY (currency, due_date)
) WITHOUT ROWID)";

inline constexpr TableDefinition kDueTotalsTables[] = {
    {kDueTotalsTable, kCreateDueTotals},
    {kDuePendingTable, kCreateDuePending},
};

// A day's inflows and outflows as the chart has always counted them: every
// direction but 'IN' goes out. Only transactions has these two columns, so
// the names need no table.
#define TILLWISE_DUE_SUMS                                                                                              \
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "                                                 \
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN NULL ELSE amount END), 0.0) "

#define TILLWISE_RECOUNT_DUE_DAY(ROW)                                                                                  \
    "DELETE FROM due_day_totals WHERE currency = " ROW ".currency AND due_date = " ROW ".due_date; "                   \
    "INSERT INTO due_day_totals (currency, due_date, inflows, outflows) "                                              \
    "SELECT currency, due_date, " TILLWISE_DUE_SUMS "FROM transactions "                                               \
    "WHERE due_date = " ROW ".due_date AND currency = " ROW ".currency GROUP BY currency, due_date; "

#define TILLWISE_RECOUNT_DUE_PENDING                                                                                   \
    "DELETE FROM due_day_totals WHERE (currency, due_date) IN (SELECT currency, due_date FROM due_days_pending); "     \
    "INSERT INTO due_day_totals (currency, due_date, inflows, outflows) "                                              \
    "SELECT t.currency, p.due_date, " TILLWISE_DUE_SUMS                                                                \
    "FROM due_days_pending p CROSS JOIN transactions t ON t.due_date = p.due_date AND t.currency = p.currency "        \
    "GROUP BY p.currency, p.due_date; "                                                                                \
    "DELETE FROM due_days_pending; "

#define TILLWISE_NOTE_DUE_PUSHED_OUT(ID)                                                                               \
    "INSERT OR IGNORE INTO due_days_pending (currency, due_date) "                                                     \
    "SELECT currency, due_date FROM transactions WHERE id = " ID " AND currency IS NOT NULL; "

inline constexpr const char* kDueTotalsTriggerNames[] = {
    "due_day_totals_before_insert",  "due_day_totals_before_update", "due_day_totals_insert",
    "due_day_totals_update",         "due_day_totals_delete",        "due_day_totals_insert_pending",
    "due_day_totals_delete_pending",
};
// An edit that keeps the day, currency, direction and amount fails the WHEN
// test; the sweep and status changes do not name those columns at all. The
// noted days are counted by triggers of their own, which an ordinary write
// (nothing noted) passes with one look at an empty table.
#define TILLWISE_ANY_DUE_PENDING "EXISTS (SELECT 1 FROM due_days_pending)"
inline constexpr const char* kCreateDueTotalsTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_before_insert BEFORE INSERT ON transactions "
    "BEGIN " TILLWISE_NOTE_DUE_PUSHED_OUT("new.id") "END",
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_before_update BEFORE UPDATE OF id ON transactions "
    "WHEN new.id IS NOT old.id BEGIN " TILLWISE_NOTE_DUE_PUSHED_OUT("new.id") "END",
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_insert AFTER INSERT ON transactions "
    "BEGIN " TILLWISE_RECOUNT_DUE_DAY("new") "END",
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_update "
    "AFTER UPDATE OF id, currency, direction, due_date, amount ON transactions "
    "WHEN new.id IS NOT old.id OR new.currency IS NOT old.currency OR new.direction IS NOT old.direction "
    "OR new.due_date IS NOT old.due_date OR new.amount IS NOT old.amount OR " TILLWISE_ANY_DUE_PENDING
    " BEGIN " TILLWISE_RECOUNT_DUE_DAY("old") TILLWISE_RECOUNT_DUE_DAY("new") TILLWISE_RECOUNT_DUE_PENDING "END",
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_delete AFTER DELETE ON transactions "
    "BEGIN " TILLWISE_RECOUNT_DUE_DAY("old") "END",
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_insert_pending AFTER INSERT ON transactions "
    "WHEN " TILLWISE_ANY_DUE_PENDING " BEGIN " TILLWISE_RECOUNT_DUE_PENDING "END",
    "CREATE TRIGGER IF NOT EXISTS due_day_totals_delete_pending AFTER DELETE ON transactions "
    "WHEN " TILLWISE_ANY_DUE_PENDING " BEGIN " TILLWISE_RECOUNT_DUE_PENDING "END",
};

inline constexpr const char* kRebuildDueTotals[] = {
    "DELETE FROM due_days_pending",
    "DELETE FROM due_day_totals",
    "INSERT INTO due_day_totals (currency, due_date, inflows, outflows) SELECT currency, due_date, " TILLWISE_DUE_SUMS
    "FROM transactions WHERE currency IS NOT NULL AND due_date IS NOT NULL GROUP BY currency, due_date",
};

// An ignored INSERT still draws an AUTOINCREMENT id, so a plain INSERT OR
// IGNORE would push the category ids up by eight at every start; only a
// missing name is inserted.
inline constexpr const char* kSeedCategory = "INSERT OR IGNORE INTO categories (name, type_scope) SELECT ?1, ?2 "
                                             "WHERE NOT EXISTS (SELECT 1 FROM categories WHERE name = ?1)";
inline constexpr const char* kSeedSetting = "INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)";
inline constexpr const char* kReplaceSetting = "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)";
inline constexpr const char* kSelectSetting = "SELECT value FROM settings WHERE key = ?";

// The overdue sweep renews every open row due before today: rows already
// OVERDUE get a fresh update stamp, every other open row becomes OVERDUE. Two
// statements, because a statement that sets status rewrites every index entry
// that depends on it, and the renewal of rows already OVERDUE leaves status as
// it is. Each finds its rows through the open rows' index and then updates
// them in id order, the order they lie in the file, rather than jumping
// between pages in due-date order. ?1 today, ?2 the stamp, read once so that
// both statements write the same one.
inline constexpr const char* kSelectNowStamp = "SELECT CURRENT_TIMESTAMP";
inline constexpr const char* kOverdueRenew =
    "UPDATE transactions SET updated_at = ?2 WHERE id IN (SELECT id FROM transactions "
    "WHERE due_date < ?1 AND status NOT IN ('PAID', 'RECEIVED') AND status = 'OVERDUE')";
inline constexpr const char* kOverdueMark =
    "UPDATE transactions SET status = 'OVERDUE', updated_at = ?2 WHERE id IN (SELECT id FROM transactions "
    "WHERE due_date < ?1 AND status NOT IN ('PAID', 'RECEIVED') AND status != 'OVERDUE')";

// The listing: every column of the row plus the two joined names. The filter
// clauses are appended after "WHERE 1 = 1" and the order after them.
inline constexpr const char* kSelectTransactions =
    "SELECT t.*, p.name AS partner_name, c.name AS category_name FROM transactions t "
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE 1 = 1";
// Without a filter that an index narrows, SQLite would walk the due-date index
// for the order, jumping to a random page for every row; reading the table in
// order and sorting what is left is several times faster.
inline constexpr const char* kSelectTransactionsInOrder =
    "SELECT t.*, p.name AS partner_name, c.name AS category_name FROM transactions t NOT INDEXED "
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE 1 = 1";
// id breaks ties inside one created_at second, so the later-stored row still comes first.
inline constexpr const char* kTransactionsOrder = " ORDER BY t.due_date ASC, t.created_at DESC, t.id DESC";
inline constexpr const char* kFilterDirection = " AND t.direction = ?";
inline constexpr const char* kFilterStatus = " AND t.status = ?";
inline constexpr const char* kFilterStatusNot = " AND t.status != ?";
inline constexpr const char* kFilterDateFrom = " AND t.due_date >= ?";
inline constexpr const char* kFilterDateTo = " AND t.due_date <= ?";
inline constexpr const char* kFilterPartner = " AND t.partner_id = ?";
inline constexpr const char* kFilterCategory = " AND t.category_id = ?";
// The same pattern is bound to both placeholders.
inline constexpr const char* kFilterSearch = " AND (t.description LIKE ? OR p.name LIKE ?)";

// Which clauses of the listing take part, in the order they are appended and bound.
struct ListingClauses {
    bool direction = false;
    bool status = false;
    bool status_not = false;
    bool date_from = false;
    bool date_to = false;
    bool partner_id = false;
    bool category_id = false;
    bool search = false;
};

// The listing's rows with a TransactionLine's columns, in this order.
inline constexpr const char* kSelectTransactionLines =
    "SELECT t.id, t.due_date, t.direction, t.amount, t.currency, t.status, t.description, p.name FROM "
    "transactions t LEFT JOIN partners p ON t.partner_id = p.id WHERE 1 = 1";
// How many rows that listing holds, for every filter but the search (which
// reads the partner's name): from the same index, without the partners.
inline constexpr const char* kCountTransactionLines = "SELECT count(*) FROM transactions t WHERE 1 = 1";

// `head`: the select up to "WHERE 1 = 1"; by default the whole rows.
inline std::string transactions_query(const ListingClauses& clauses, const char* head = nullptr)
{
    const bool indexed = clauses.direction || clauses.status || clauses.date_from || clauses.date_to ||
                         clauses.partner_id || clauses.category_id;
    std::string sql = head != nullptr ? head : indexed ? kSelectTransactions : kSelectTransactionsInOrder;
    const std::pair<bool, const char*> parts[] = {
        {clauses.direction, kFilterDirection},  {clauses.status, kFilterStatus},
        {clauses.status_not, kFilterStatusNot}, {clauses.date_from, kFilterDateFrom},
        {clauses.date_to, kFilterDateTo},       {clauses.partner_id, kFilterPartner},
        {clauses.category_id, kFilterCategory}, {clauses.search, kFilterSearch},
    };
    for (const auto& [present, clause] : parts) {
        if (present) {
            sql += clause;
        }
    }
    sql += kTransactionsOrder;
    return sql;
}

// The urgent list: every OVERDUE row first, then the other open rows due from
// today to the soon date, each part by due date. Two statements, each read
// in due-date order from an index up to the limit, instead of sorting every
// open row. Within one due date the rows come in id order, as the single
// statement that sorted every open row gave them.
// ?1 limit
inline constexpr const char* kSelectUrgentOverdue =
    "SELECT t.*, p.name AS partner_name, c.name AS category_name FROM transactions t "
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE t.status = 'OVERDUE' ORDER BY t.due_date ASC, t.id ASC LIMIT ?1";
// ?1 today, ?2 the soon date, ?3 limit
inline constexpr const char* kSelectUrgentComing =
    "SELECT t.*, p.name AS partner_name, c.name AS category_name FROM transactions t "
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE t.status NOT IN ('PAID', 'RECEIVED') AND t.status != 'OVERDUE' "
    "AND t.due_date >= ?1 AND t.due_date <= ?2 ORDER BY t.due_date ASC, t.id ASC LIMIT ?3";

// The open rows a bank statement can settle: due from ?1 to ?2, read through
// the open rows' index, so the cost follows the statement's dates, not the
// history's length. Named outright: left to itself, SQLite takes the plain
// due-date index and walks every settled row of the stretch too. Every open
// of the file creates the index.
inline constexpr const char* kSelectOpenDue =
    "SELECT t.*, p.name AS partner_name, c.name AS category_name FROM transactions t "
    "INDEXED BY open_transactions_by_due "
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE t.due_date >= ?1 AND t.due_date <= ?2 AND t.status NOT IN ('PAID', 'RECEIVED') "
    "ORDER BY t.due_date, t.id";

// Each money question sums inflows and outflows in one pass; both columns
// are 0 over no rows. Most rows share the default currency, so the currency
// index would pick nearly the whole table one jump at a time: "+currency"
// keeps the planner off it, leaving the due-date index for the ranges. The
// open-ended realized balance reads the settled totals instead.

// ?1 currency, ?2 as-of date: the settled totals of every day up to it.
// Whole years before the as-of date's year, that year's whole months before
// the date's month, then that month's days up to it: a day text is at most
// the date exactly when its month text is before the date's, or the same and
// the day is at most the date (and a month's text before the date's month
// exactly when its year is before the date's, or the same and the month is
// before).
inline constexpr const char* kSumRealized =
    "SELECT COALESCE(SUM(inflows), 0.0), COALESCE(SUM(outflows), 0.0) FROM ("
    "SELECT inflows, outflows FROM settled_year_totals WHERE currency = ?1 AND year < substr(?2, 1, 4) "
    "UNION ALL SELECT inflows, outflows FROM settled_month_totals "
    "WHERE currency = ?1 AND month >= substr(?2, 1, 4) AND month < substr(?2, 1, 7) "
    "UNION ALL SELECT inflows, outflows FROM settled_day_totals "
    "WHERE currency = ?1 AND settled_on >= substr(?2, 1, 7) AND settled_on <= ?2)";
// The totals are trusted only while every trigger that keeps them is in
// place; a file someone took them from is answered from its rows, as here.
inline constexpr const char* kCountSettledTotalsTriggers =
    "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND ("
    "(tbl_name = 'transactions' AND name IN ("
    "'settled_day_totals_before_insert', 'settled_day_totals_before_update', 'settled_day_totals_insert', "
    "'settled_day_totals_update', 'settled_day_totals_delete')) OR "
    "(tbl_name = 'settled_day_totals' AND name IN ("
    "'settled_month_totals_insert', 'settled_month_totals_update', 'settled_month_totals_delete')) OR "
    "(tbl_name = 'settled_month_totals' AND name IN ("
    "'settled_year_totals_insert', 'settled_year_totals_update', 'settled_year_totals_delete')))";
inline constexpr const char* kCountDueTotalsTriggers =
    "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'transactions' AND name IN ("
    "'due_day_totals_before_insert', 'due_day_totals_before_update', 'due_day_totals_insert', "
    "'due_day_totals_update', 'due_day_totals_delete', 'due_day_totals_insert_pending', "
    "'due_day_totals_delete_pending')";

// Totals the file keeps for itself with triggers: their tables, their
// triggers by name and how to create them, how to count them from scratch,
// and how many of their triggers are in place.
struct KeptTotals {
    std::span<const TableDefinition> tables;
    std::span<const char* const> trigger_names;
    std::span<const char* const> create_triggers;
    std::span<const char* const> rebuild;
    const char* count_triggers;
};
inline constexpr KeptTotals kSettledTotals{kSettledTotalsTables, kSettledTotalsTriggerNames,
                                           kCreateSettledTotalsTriggers, kRebuildSettledTotals,
                                           kCountSettledTotalsTriggers};
inline constexpr KeptTotals kDueTotals{kDueTotalsTables, kDueTotalsTriggerNames, kCreateDueTotalsTriggers,
                                       kRebuildDueTotals, kCountDueTotalsTriggers};
inline constexpr const KeptTotals* kAllKeptTotals[] = {&kSettledTotals, &kDueTotals};

// ?1 currency, ?2 as-of date. A settlement date is paid_date, or due_date
// where paid_date is empty (NULL or empty text).
inline constexpr const char* kSumRealizedFromRows =
    "SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) "
    "FROM transactions NOT INDEXED WHERE currency = ?1 "
    "AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID')) "
    "AND COALESCE(NULLIF(paid_date, ''), due_date) <= ?2";

// ?1 currency, ?2 from, ?3 to
inline constexpr const char* kSumNetRealized =
    "SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) "
    "FROM transactions WHERE +currency = ?1 AND due_date >= ?2 AND due_date <= ?3 "
    "AND ((+direction = 'IN' AND +status = 'RECEIVED') OR (+direction = 'OUT' AND +status = 'PAID'))";

// ?1 currency, ?2 from, ?3 to
inline constexpr const char* kSumDueRange =
    "SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) "
    "FROM transactions WHERE +currency = ?1 AND due_date >= ?2 AND due_date <= ?3";

// ?1 from, ?2 to, ?3 currency: one row per day with payments, from the
// covering index alone (the GROUP BY follows its order, so nothing is sorted):
// while the due-day totals' triggers are missing.
inline constexpr const char* kDailyFlows =
    "SELECT due_date, " TILLWISE_DUE_SUMS "FROM transactions "
    "WHERE due_date >= ?1 AND due_date <= ?2 AND +currency = ?3 GROUP BY due_date ORDER BY due_date";
// The same days from the kept totals (see kCountDueTotalsTriggers).
inline constexpr const char* kDailyFlowsFromTotals =
    "SELECT due_date, inflows, outflows FROM due_day_totals "
    "WHERE currency = ?3 AND due_date >= ?1 AND due_date <= ?2 ORDER BY due_date";

// ?1 currency, ?2 from, ?3 to
inline constexpr const char* kSumOpen =
    "SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) "
    "FROM transactions WHERE +currency = ?1 AND due_date >= ?2 AND due_date <= ?3 "
    "AND ((+direction = 'IN' AND +status != 'RECEIVED') OR (+direction = 'OUT' AND +status != 'PAID'))";

// The other currencies' own figures, for the lines beside the default
// currency's; ?1 the default currency. Settled rows up to a day (?2), read
// as the realized balance reads them: from the settled totals the file
// keeps, one row per currency and day. Columns: currency, sum, days with
// settled rows.
inline constexpr const char* kOtherCurrenciesRealized =
    "WITH others AS (SELECT DISTINCT currency FROM settled_year_totals WHERE currency != ?1) "
    "SELECT currency, COALESCE(SUM(inflows), 0.0) - COALESCE(SUM(outflows), 0.0), SUM(days) FROM ("
    "SELECT currency, inflows, outflows, days FROM settled_year_totals "
    "WHERE currency != ?1 AND year < substr(?2, 1, 4) "
    "UNION ALL SELECT currency, inflows, outflows, days FROM settled_month_totals "
    "WHERE currency IN (SELECT currency FROM others) AND month >= substr(?2, 1, 4) AND month < substr(?2, 1, 7) "
    "UNION ALL SELECT currency, inflows, outflows, 1 FROM settled_day_totals "
    "WHERE currency IN (SELECT currency FROM others) AND settled_on >= substr(?2, 1, 7) AND settled_on <= ?2) "
    "GROUP BY currency";
// The same from the rows, for a file whose totals are not kept (see
// kCountSettledTotalsTriggers): one pass over the file.
inline constexpr const char* kOtherCurrenciesRealizedFromRows =
    "SELECT currency, "
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount ELSE -amount END), 0.0), "
    "COUNT(DISTINCT COALESCE(NULLIF(paid_date, ''), due_date)) "
    "FROM transactions NOT INDEXED WHERE currency != ?1 "
    "AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID')) "
    "AND COALESCE(NULLIF(paid_date, ''), due_date) <= ?2 "
    "GROUP BY currency";

// The rows due from ?2 to ?3 in the other currencies, through the due-date
// index. Columns: currency, settled sum and rows, every row's sum and rows,
// open rows.
inline constexpr const char* kOtherCurrenciesInRange =
    "SELECT currency, "
    "COALESCE(SUM(CASE WHEN (direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID') "
    "THEN (CASE WHEN direction = 'IN' THEN amount ELSE -amount END) END), 0.0), "
    "COUNT(CASE WHEN (direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID') "
    "THEN 1 END), "
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount ELSE -amount END), 0.0), COUNT(*), "
    "COUNT(CASE WHEN status NOT IN ('PAID', 'RECEIVED') THEN 1 END) "
    "FROM transactions WHERE due_date >= ?2 AND due_date <= ?3 AND +currency != ?1 "
    "GROUP BY currency";

} // namespace tillwise::store_sql

#undef TILLWISE_RECOUNT_DAY
#undef TILLWISE_RECOUNT_PERIOD
#undef TILLWISE_RECOUNT_MONTH
#undef TILLWISE_RECOUNT_YEAR
#undef TILLWISE_RECOUNT_PENDING
#undef TILLWISE_NOTE_PUSHED_OUT
#undef TILLWISE_ANY_PENDING
#undef TILLWISE_SETTLED
#undef TILLWISE_SETTLED_ROW
#undef TILLWISE_SETTLED_ON
