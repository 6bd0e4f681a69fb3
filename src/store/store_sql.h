#pragma once

// The statements of the data file in one place, so that the file format is
// written down once and the benchmarks can run exactly what the store runs.
// Every value is a bound parameter.

#include <initializer_list>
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

// What a row counts for, each rule written once. `row` names a trigger's row
// ("new" or "old") or another table's alias; left empty, the rules read the
// transactions table's own columns.
namespace rules {

// How a rule is written: for the file, with SQLite's own functions and hints
// to its planner, or for a server, in standard SQL over its exact decimals
// and dates.
enum class Form { file, server };

inline std::string column(const std::string& row, const char* name)
{
    return row.empty() ? std::string(name) : row + "." + name;
}

// Settled: money in RECEIVED, money out PAID. The unary plus keeps the
// planner off the status and direction indexes, which would pick most of
// the table one jump at a time.
inline std::string settled(const std::string& row = {}, Form form = Form::file)
{
    const std::string hint = form == Form::file ? "+" : "";
    const std::string direction = hint + column(row, "direction");
    const std::string status = hint + column(row, "status");
    return "((" + direction + " = 'IN' AND " + status + " = 'RECEIVED') OR (" + direction + " = 'OUT' AND " + status +
           " = 'PAID'))";
}

// The day a settled row counts on: paid_date, or due_date where paid_date
// is empty (NULL or empty text; a server's date is never empty).
inline std::string settled_day(const std::string& row = {}, Form form = Form::file)
{
    if (form == Form::server) {
        return "COALESCE(" + column(row, "paid_date") + ", " + column(row, "due_date") + ")";
    }
    return "COALESCE(NULLIF(" + column(row, "paid_date") + ", ''), " + column(row, "due_date") + ")";
}

// The amount in whole cents, as the kept totals add it (a server's decimal
// amount times 100 is whole already).
inline std::string cents(const std::string& row = {}, Form form = Form::file)
{
    return "CAST(round(" + column(row, "amount") + " * 100) AS " + (form == Form::file ? "INTEGER)" : "BIGINT)");
}

// A sum that is 0 over no rows.
inline std::string total(const std::string& value, Form form = Form::file)
{
    return form == Form::file ? "TOTAL(" + value + ")" : "COALESCE(SUM(" + value + "), 0)";
}

// Keeps SQLite from reading a whole-file sum through an index.
inline std::string not_indexed(Form form)
{
    return form == Form::file ? " NOT INDEXED" : "";
}

// Money in is 'IN'; every other direction goes out, as the chart has always
// counted it.
inline std::string cents_in(const std::string& row = {})
{
    return "CASE WHEN " + column(row, "direction") + " = 'IN' THEN " + cents(row) + " ELSE 0 END";
}
inline std::string cents_out(const std::string& row = {})
{
    return "CASE WHEN " + column(row, "direction") + " = 'IN' THEN 0 ELSE " + cents(row) + " END";
}

// A row without a currency or a due day has no day to count on.
inline std::string has_day(const std::string& row = {})
{
    return column(row, "currency") + " IS NOT NULL AND " + column(row, "due_date") + " IS NOT NULL";
}

} // namespace rules

inline const std::string kSettled = rules::settled();
inline const std::string kSettledDay = rules::settled_day();
inline const std::string kCents = rules::cents();

// Indexes that keep the screens' questions to the rows they show:
// open rows by due date (the sweep, the urgent list's coming rows), rows of
// one status by due date (the overdue lists), and, by due date, a due list's
// columns in the listing's order, which hold every column the money
// questions of a due-date range read as well: a month's rows lie on as many
// pages as there are rows, its entries here on a few. Every index is one
// more entry that each write of a row moves, so there is no second one for
// the money questions alone.
inline constexpr const char* kCreateReadIndexes[] = {
    "CREATE INDEX IF NOT EXISTS open_transactions_by_due ON transactions(due_date, status) "
    "WHERE status NOT IN ('PAID', 'RECEIVED')",
    "CREATE INDEX IF NOT EXISTS transactions_by_status_due ON transactions(status, due_date)",
    "CREATE INDEX IF NOT EXISTS transactions_lines_by_due ON transactions(due_date, created_at DESC, id DESC, "
    "direction, amount, currency, status, partner_id, description)",
};

// Totals the file keeps for itself, per currency and day, in whole cents: the
// settled rows by the day they were settled (the realized balance adds days
// instead of rows) and every row by its due day, whatever its status (the
// chart reads a row a day, however many payments fall on it). The triggers
// below keep them in the file itself, so every program that writes the file
// (an older Tillwise, the sqlite3 shell) keeps them right. Each write changes
// them by its own rows' amounts only, so a write costs the same however many
// rows its days hold already; whole cents add up without rounding drift. The
// row counts tell the days with rows from days whose rows are all gone, which
// stay behind at zero. day has no declared type: it holds the day exactly as
// the row holds it and compares with a date the way the row's value would.
inline constexpr const char* kDayTotalsTable = "day_totals";
inline constexpr const char* kCreateDayTotals = R"(CREATE TABLE IF NOT EXISTS day_totals (
    currency TEXT NOT NULL,
    day NOT NULL,
    settled_in INTEGER NOT NULL,
    settled_out INTEGER NOT NULL,
    settled_rows INTEGER NOT NULL,
    due_in INTEGER NOT NULL,
    due_out INTEGER NOT NULL,
    due_rows INTEGER NOT NULL,
    PRIMARY KEY (currency, day)
) WITHOUT ROWID)";

// A row that INSERT OR REPLACE (or UPDATE OR REPLACE) pushes out goes without
// a delete trigger (unless recursive_triggers is on), so the trigger before
// the write notes it here, under the id it leaves, and the trigger after the
// write takes it off the totals. A write that is then ignored leaves its note
// behind, but only while its id still holds a row: a row deleted or moved
// takes its note with it. So a write that fills an id finds a note only when
// it pushed that id's row out, and the trigger before it noted that row
// afresh.
inline constexpr const char* kReplacedRowsTable = "day_totals_replaced";
inline constexpr const char* kCreateReplacedRows = R"(CREATE TABLE IF NOT EXISTS day_totals_replaced (
    id INTEGER PRIMARY KEY,
    currency,
    direction,
    status,
    paid_date,
    due_date,
    amount
))";

inline constexpr TableDefinition kDayTotalsTables[] = {
    {kDayTotalsTable, kCreateDayTotals},
    {kReplacedRowsTable, kCreateReplacedRows},
};

// The settled part of the day totals again, per currency and year: the
// realized balance adds the years before its own and the days of its own
// year, a few hundred rows however long the history. The same triggers
// that keep the days keep the years, each with an upsert of the row's own
// amounts beside the day's (a trigger on the days instead would make SQLite
// stage every insert into them in a temporary table first, which doubled
// what a bulk write cost). A unit's totals by set keep both the same way.
// The year of a day held as text is its first four characters (see
// year_of); a day of any other kind is its own year.
inline constexpr const char* kSettledYearsTable = "settled_years";
inline constexpr const char* kCreateSettledYears = R"(CREATE TABLE IF NOT EXISTS settled_years (
    currency TEXT NOT NULL,
    year NOT NULL,
    settled_in INTEGER NOT NULL,
    settled_out INTEGER NOT NULL,
    settled_rows INTEGER NOT NULL,
    PRIMARY KEY (currency, year)
) WITHOUT ROWID)";

namespace day_totals {

using namespace rules;

inline constexpr const char* kColumns =
    "(currency, day, settled_in, settled_out, settled_rows, due_in, due_out, due_rows)";

// Where the row comes from when it is not the trigger's own: `from` and a
// condition on it.
struct Source {
    std::string from;
    std::string where;
};

// The upsert that adds `values` (the SELECT's columns) to the rows of
// `table` keyed by (currency, `key`), adding up `columns` on a conflict.
inline std::string upsert(const char* table, const char* key, const std::string& into, const std::string& values,
                          const Source& source, const std::string& counts, std::initializer_list<const char*> columns)
{
    std::string sums;
    for (const char* column : columns) {
        sums += std::string(sums.empty() ? "" : ", ") + column + " = " + column + " + excluded." + column;
    }
    const std::string where = source.where.empty() ? counts : source.where + " AND " + counts;
    return std::string("INSERT INTO ") + table + " " + into + " SELECT " + values + " " + source.from + " WHERE " +
           where + " ON CONFLICT (currency, " + key + ") DO UPDATE SET " + sums + "; ";
}

inline std::string add_up(const std::string& values, const Source& source, const std::string& counts,
                          std::initializer_list<const char*> columns)
{
    return upsert(kDayTotalsTable, "day", kColumns, values, source, counts, columns);
}

// The year a day counts in. For a day held as text it orders against the
// first four characters of a date (the date's year) exactly as the day
// orders against the date: below them, the day comes before the date's
// year; equal, the day is in it or after it; above, after the date. A day
// of another kind keeps its own value, which orders against text as the
// day itself does.
inline std::string year_of(const std::string& day)
{
    return "CASE WHEN typeof(" + day + ") = 'text' THEN substr(" + day + ", 1, 4) ELSE " + day + " END";
}

inline constexpr const char* kYearColumns = "(currency, year, settled_in, settled_out, settled_rows)";

// Adds `sign` times what a settled `row` counts for to the year of its
// settled day.
inline std::string add_settled_year(const std::string& row, const std::string& sign, const Source& source)
{
    return upsert(kSettledYearsTable, "year", kYearColumns,
                  column(row, "currency") + ", " + year_of(settled_day(row)) + ", " + sign + " * " + cents_in(row) +
                      ", " + sign + " * " + cents_out(row) + ", " + sign,
                  source, has_day(row) + " AND " + settled(row), {"settled_in", "settled_out", "settled_rows"});
}

// Adds `sign` (1, or -1 to take it away) times what `row` counts for, when
// it is settled, to its settled day, and, with `year`, to that day's year.
inline std::string add_settled(const std::string& row, const std::string& sign, const Source& source = {},
                               bool year = true)
{
    return add_up(column(row, "currency") + ", " + settled_day(row) + ", " + sign + " * " + cents_in(row) + ", " +
                      sign + " * " + cents_out(row) + ", " + sign + ", 0, 0, 0",
                  source, has_day(row) + " AND " + settled(row), {"settled_in", "settled_out", "settled_rows"}) +
           (year ? add_settled_year(row, sign, source) : std::string());
}
inline std::string add_due(const std::string& row, const std::string& sign, const Source& source = {})
{
    return add_up(column(row, "currency") + ", " + column(row, "due_date") + ", 0, 0, 0, " + sign + " * " +
                      cents_in(row) + ", " + sign + " * " + cents_out(row) + ", " + sign,
                  source, has_day(row), {"due_in", "due_out", "due_rows"});
}
// Both at once. A row settled on its due day (most are) counts on one row
// of the table for both, which one upsert changes.
inline std::string add_both(const std::string& row, const std::string& sign, const Source& source = {})
{
    const std::string same_day = "(" + settled(row) + " AND " + settled_day(row) + " = " + column(row, "due_date") + ")";
    const std::string if_same_day = sign + " * " + same_day + " * ";
    const std::string due_day = add_up(column(row, "currency") + ", " + column(row, "due_date") + ", " + if_same_day +
                                           cents_in(row) + ", " + if_same_day + cents_out(row) + ", " + sign + " * " +
                                           same_day + ", " + sign + " * " + cents_in(row) + ", " + sign + " * " +
                                           cents_out(row) + ", " + sign,
                                       source, has_day(row),
                                       {"settled_in", "settled_out", "settled_rows", "due_in", "due_out", "due_rows"});
    const Source elsewhere{source.from,
                           (source.where.empty() ? "" : source.where + " AND ") + "NOT " + same_day};
    return due_day + add_settled(row, sign, elsewhere, false) + add_settled_year(row, sign, source);
}

// The row noted for the id a write has just filled.
inline const Source kNoted{"FROM day_totals_replaced noted", "noted.id = new.id"};
inline constexpr const char* kAnyNoted = "EXISTS (SELECT 1 FROM day_totals_replaced WHERE id = new.id)";
inline constexpr const char* kForgetNoted = "DELETE FROM day_totals_replaced WHERE id = new.id; ";

// Before a write onto new.id that may push a row out: that row.
inline constexpr const char* kMayReplace = "EXISTS (SELECT 1 FROM transactions WHERE id = new.id)";
inline constexpr const char* kNoteReplaced =
    "INSERT OR REPLACE INTO day_totals_replaced (id, currency, direction, status, paid_date, due_date, amount) "
    "SELECT id, currency, direction, status, paid_date, due_date, amount FROM transactions WHERE id = new.id; ";

} // namespace day_totals

struct TriggerDefinition {
    const char* name;
    std::string create;
};

inline TriggerDefinition day_totals_trigger(const char* name, const std::string& rest)
{
    return {name, std::string("CREATE TRIGGER IF NOT EXISTS ") + name + " " + rest};
}

// An update that changes no amount, day, currency, direction or settled
// status (the overdue sweep, a note edited) fails every WHEN test below and
// costs nothing more; a status change touches the settled days only.
inline const TriggerDefinition kDayTotalsTriggers[] = {
    day_totals_trigger("day_totals_note_replaced", std::string("BEFORE INSERT ON transactions WHEN ") +
                                                       day_totals::kMayReplace + " BEGIN " + day_totals::kNoteReplaced +
                                                       "END"),
    day_totals_trigger("day_totals_note_moved_onto",
                       std::string("BEFORE UPDATE OF id ON transactions WHEN new.id IS NOT old.id AND ") +
                           day_totals::kMayReplace + " BEGIN " + day_totals::kNoteReplaced + "END"),
    day_totals_trigger("day_totals_insert",
                       "AFTER INSERT ON transactions BEGIN " + day_totals::add_both("new", "1") + "END"),
    day_totals_trigger("day_totals_insert_replacing",
                       std::string("AFTER INSERT ON transactions WHEN ") + day_totals::kAnyNoted + " BEGIN " +
                           day_totals::add_both("noted", "-1", day_totals::kNoted) + day_totals::kForgetNoted + "END"),
    // With recursive_triggers on, a row pushed out by REPLACE comes here too:
    // its note goes, so that it is not taken off twice.
    day_totals_trigger("day_totals_delete", "AFTER DELETE ON transactions BEGIN " + day_totals::add_both("old", "-1") +
                                                "DELETE FROM day_totals_replaced WHERE id = old.id; END"),
    day_totals_trigger("day_totals_update_settled",
                       "AFTER UPDATE OF currency, direction, status, paid_date, due_date, amount ON transactions "
                       "WHEN old.status IN ('PAID', 'RECEIVED') OR new.status IN ('PAID', 'RECEIVED') BEGIN " +
                           day_totals::add_settled("old", "-1") + day_totals::add_settled("new", "1") + "END"),
    day_totals_trigger("day_totals_update_due",
                       "AFTER UPDATE OF currency, direction, due_date, amount ON transactions "
                       "WHEN old.currency IS NOT new.currency OR old.direction IS NOT new.direction "
                       "OR old.due_date IS NOT new.due_date OR old.amount IS NOT new.amount BEGIN " +
                           day_totals::add_due("old", "-1") + day_totals::add_due("new", "1") + "END"),
    day_totals_trigger("day_totals_moved",
                       "AFTER UPDATE OF id ON transactions WHEN new.id IS NOT old.id AND "
                       "EXISTS (SELECT 1 FROM day_totals_replaced WHERE id IN (old.id, new.id)) BEGIN " +
                           day_totals::add_both("noted", "-1", day_totals::kNoted) +
                           "DELETE FROM day_totals_replaced WHERE id IN (old.id, new.id); END"),
};

// The mark of a trigger that keeps the years as well as the days: an
// earlier version's triggers of the same names keep the days only.
inline constexpr const char* kKeepsYears = "INSERT INTO settled_years";

// How many of the triggers above are in place, and how many of those keep
// the years: the totals are trusted only while all of them are there as
// this version writes them, and a file someone took one from is answered
// from its rows.
template <std::size_t N>
std::string count_triggers(const TriggerDefinition (&triggers)[N], const char* table)
{
    std::string names;
    for (const TriggerDefinition& trigger : triggers) {
        names += std::string(names.empty() ? "'" : ", '") + trigger.name + "'";
    }
    return std::string("SELECT count(*), TOTAL(instr(sql, '") + kKeepsYears +
           "') > 0) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = '" + table + "' AND name IN (" + names +
           ")";
}
inline const std::string kCountDayTotalsTriggers = count_triggers(kDayTotalsTriggers, "transactions");

namespace settled_years {

// Every year from the day totals, in one statement: for a file that kept
// its days before it kept these years, and after the days were counted
// afresh.
inline const std::string kFromDays =
    std::string("INSERT INTO settled_years ") + day_totals::kYearColumns + " SELECT currency, " +
    day_totals::year_of("day") +
    ", SUM(settled_in), SUM(settled_out), SUM(settled_rows) FROM day_totals WHERE settled_in != 0 OR "
    "settled_out != 0 OR settled_rows != 0 GROUP BY 1, 2";

} // namespace settled_years

namespace day_totals {

// What the rows that `where` picks (every row when it is empty) count for,
// per currency and day, times `sign`: one pass over the settled ones by
// their settled day and one over all of them by their due day.
inline std::string totals_of_rows(const std::string& where = {}, const char* sign = "1")
{
    const std::string also = where.empty() ? "" : " AND " + where;
    const std::string times = std::string(sign) + " * ";
    return "SELECT currency, day, " + times + "SUM(settled_in), " + times + "SUM(settled_out), " + times +
           "SUM(settled_rows), " + times + "SUM(due_in), " + times + "SUM(due_out), " + times +
           "SUM(due_rows) FROM (SELECT currency, " + settled_day() + " AS day, " + cents_in() + " AS settled_in, " +
           cents_out() + " AS settled_out, 1 AS settled_rows, 0 AS due_in, 0 AS due_out, 0 AS due_rows "
           "FROM transactions WHERE " + has_day() + " AND " + settled() + also +
           " UNION ALL SELECT currency, due_date, 0, 0, 0, " + cents_in() + ", " + cents_out() +
           ", 1 FROM transactions WHERE " + has_day() + also + ") WHERE true GROUP BY currency, day";
}

// Adds (sign 1) or takes away (-1) what the rows whose ids the temporary
// table `ids` holds count for, to their days and their years, in two
// statements: for a unit of work that changes many rows with the triggers
// off (see store_detail::TotalsBySet).
inline std::string add_rows(const std::string& ids, const char* sign)
{
    const std::string picked = "id IN (SELECT id FROM " + ids + ")";
    const std::string times = std::string(sign) + " * ";
    return std::string("INSERT INTO day_totals ") + kColumns + " " + totals_of_rows(picked, sign) +
           " ON CONFLICT (currency, day) DO UPDATE SET settled_in = settled_in + excluded.settled_in, "
           "settled_out = settled_out + excluded.settled_out, settled_rows = settled_rows + excluded.settled_rows, "
           "due_in = due_in + excluded.due_in, due_out = due_out + excluded.due_out, "
           "due_rows = due_rows + excluded.due_rows; "
           "INSERT INTO settled_years " + kYearColumns + " SELECT currency, " + year_of(settled_day()) + ", " + times +
           "SUM(" + cents_in() + "), " + times + "SUM(" + cents_out() + "), " + times +
           "COUNT(*) FROM transactions WHERE " + has_day() + " AND " + settled() + " AND " + picked +
           " GROUP BY 1, 2 ON CONFLICT (currency, year) DO UPDATE SET settled_in = settled_in + excluded.settled_in, "
           "settled_out = settled_out + excluded.settled_out, settled_rows = settled_rows + excluded.settled_rows";
}

} // namespace day_totals

// The totals from scratch, the days in one statement and their years from
// them: for a file that had none, or whose triggers were missing while
// someone wrote to it.
inline const std::string kRebuildDayTotals[] = {
    "DELETE FROM day_totals_replaced",
    "DELETE FROM day_totals",
    std::string("INSERT INTO day_totals ") + day_totals::kColumns + " " + day_totals::totals_of_rows(),
    "DELETE FROM settled_years",
    settled_years::kFromDays,
};

// What earlier versions kept for the same purpose, recounting a whole day
// (and its month and year) at every write: dropped whenever a file opens
// (each costs nothing when absent), so that the writes no longer pay for them. An older Tillwise that opens the
// file again counts its own afresh.
inline constexpr const char* kRetiredTotals[] = {
    "DROP TRIGGER IF EXISTS settled_day_totals_before_insert",
    "DROP TRIGGER IF EXISTS settled_day_totals_before_update",
    "DROP TRIGGER IF EXISTS settled_day_totals_insert",
    "DROP TRIGGER IF EXISTS settled_day_totals_update",
    "DROP TRIGGER IF EXISTS settled_day_totals_delete",
    "DROP TRIGGER IF EXISTS settled_month_totals_insert",
    "DROP TRIGGER IF EXISTS settled_month_totals_update",
    "DROP TRIGGER IF EXISTS settled_month_totals_delete",
    "DROP TRIGGER IF EXISTS settled_year_totals_insert",
    "DROP TRIGGER IF EXISTS settled_year_totals_update",
    "DROP TRIGGER IF EXISTS settled_year_totals_delete",
    "DROP TRIGGER IF EXISTS due_day_totals_before_insert",
    "DROP TRIGGER IF EXISTS due_day_totals_before_update",
    "DROP TRIGGER IF EXISTS due_day_totals_insert",
    "DROP TRIGGER IF EXISTS due_day_totals_update",
    "DROP TRIGGER IF EXISTS due_day_totals_delete",
    "DROP TRIGGER IF EXISTS due_day_totals_insert_pending",
    "DROP TRIGGER IF EXISTS due_day_totals_delete_pending",
    "DROP TABLE IF EXISTS settled_day_totals",
    "DROP TABLE IF EXISTS settled_days_pending",
    "DROP TABLE IF EXISTS settled_month_totals",
    "DROP TABLE IF EXISTS settled_year_totals",
    "DROP TABLE IF EXISTS due_day_totals",
    "DROP TABLE IF EXISTS due_days_pending",
    "DROP INDEX IF EXISTS settled_transactions_by_day",
    // The money questions read the due lists' index, which holds their columns.
    "DROP INDEX IF EXISTS transactions_money_by_due",
    // Years kept by triggers on the days, which made every insert into the
    // days go through a temporary table.
    "DROP TRIGGER IF EXISTS year_totals_insert",
    "DROP TRIGGER IF EXISTS year_totals_update",
    "DROP TRIGGER IF EXISTS year_totals_delete",
    "DROP TABLE IF EXISTS year_totals",
};
// An ignored INSERT still draws an AUTOINCREMENT id, so a plain INSERT OR
// IGNORE would push the category ids up by eight at every start; only a
// missing name is inserted.
inline constexpr const char* kSeedCategory = "INSERT INTO categories (name, type_scope) SELECT ?1, ?2 "
                                             "WHERE NOT EXISTS (SELECT 1 FROM categories WHERE name = ?1) "
                                             "ON CONFLICT DO NOTHING";
inline constexpr const char* kSeedSetting = "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT DO NOTHING";
inline constexpr const char* kReplaceSetting =
    "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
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
// A server's CURRENT_TIMESTAMP carries fractions and a zone; the stamp reads as the file's.
inline constexpr const char* kServerSelectNowStamp =
    "SELECT to_char(CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')";
inline constexpr const char* kOverdueRenew =
    "UPDATE transactions SET updated_at = ?2 WHERE id IN (SELECT id FROM transactions "
    "WHERE due_date < ?1 AND status NOT IN ('PAID', 'RECEIVED') AND status = 'OVERDUE')";
inline constexpr const char* kOverdueMark =
    "UPDATE transactions SET status = 'OVERDUE', updated_at = ?2 WHERE id IN (SELECT id FROM transactions "
    "WHERE due_date < ?1 AND status NOT IN ('PAID', 'RECEIVED') AND status != 'OVERDUE')";

// Every read that fills whole records: the row's columns, the two joined
// names and the version the row is read at (0 for a row never changed), which
// a write that must not undo another user's change carries back.
#define TILLWISE_RECORD_SELECT                                                                                          \
    "SELECT t.*, p.name AS partner_name, c.name AS category_name, COALESCE(v.version, 0) AS version "                \
    "FROM transactions t "
#define TILLWISE_RECORD_JOINS "LEFT JOIN transaction_versions v ON v.transaction_id = t.id "

// The listing: every column of the row, the two joined names and the version. The filter
// clauses are appended after "WHERE 1 = 1" and the order after them.
inline constexpr const char* kSelectTransactions =
    TILLWISE_RECORD_SELECT TILLWISE_RECORD_JOINS
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE 1 = 1";
// Without a filter that an index narrows, SQLite would walk the due-date index
// for the order, jumping to a random page for every row; reading the table in
// order and sorting what is left is several times faster.
inline constexpr const char* kSelectTransactionsInOrder =
    TILLWISE_RECORD_SELECT "NOT INDEXED " TILLWISE_RECORD_JOINS
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE 1 = 1";
// A write that carries the version a screen showed reads the row after
// taking its lock, so that no other write comes between the check and its
// own. The file's write unit (BEGIN IMMEDIATE) holds the whole file already;
// on a server the row's lock is taken first, and the read that follows, a
// statement of its own, sees whatever the lock waited for.
inline constexpr const char* kServerLockTransaction = "SELECT id FROM transactions WHERE id = ? FOR UPDATE";
// id breaks ties inside one created_at second, so the later-stored row still comes first.
inline constexpr const char* kTransactionsOrder = " ORDER BY t.due_date ASC, t.created_at DESC, t.id DESC";
inline constexpr const char* kFilterDirection = " AND t.direction = ?";
inline constexpr const char* kFilterStatus = " AND t.status = ?";
inline constexpr const char* kFilterStatusNot = " AND t.status != ?";
inline constexpr const char* kFilterDateFrom = " AND t.due_date >= ?";
inline constexpr const char* kFilterDateTo = " AND t.due_date <= ?";
inline constexpr const char* kFilterPartner = " AND t.partner_id = ?";
inline constexpr const char* kFilterCategory = " AND t.category_id = ?";
// The same pattern is bound to both placeholders. SQLite's LIKE ignores the
// case of ASCII letters and knows no escape character; on a server ILIKE
// ignores case (of every letter) and ESCAPE '' takes a backslash as typed.
inline constexpr const char* kFilterSearch = " AND (t.description LIKE ? OR p.name LIKE ?)";
inline constexpr const char* kServerFilterSearch =
    " AND (t.description ILIKE ? ESCAPE '' OR p.name ILIKE ? ESCAPE '')";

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
    "SELECT t.id, t.due_date, t.direction, t.amount, t.currency, t.status, t.description, p.name, "
    "COALESCE(v.version, 0) FROM transactions t LEFT JOIN transaction_versions v ON v.transaction_id = t.id "
    "LEFT JOIN partners p ON t.partner_id = p.id WHERE 1 = 1";
// How many rows that listing holds, for every filter but the search (which
// reads the partner's name): from the same index, without the partners.
inline constexpr const char* kCountTransactionLines = "SELECT count(*) FROM transactions t WHERE 1 = 1";

// `head`: the select up to "WHERE 1 = 1"; by default the whole rows. A
// server's planner chooses its own way through them.
inline std::string transactions_query(const ListingClauses& clauses, const char* head = nullptr,
                                      rules::Form form = rules::Form::file)
{
    const bool indexed = clauses.direction || clauses.status || clauses.date_from || clauses.date_to ||
                         clauses.partner_id || clauses.category_id || form == rules::Form::server;
    std::string sql = head != nullptr ? head : indexed ? kSelectTransactions : kSelectTransactionsInOrder;
    const char* search = form == rules::Form::file ? kFilterSearch : kServerFilterSearch;
    const std::pair<bool, const char*> parts[] = {
        {clauses.direction, kFilterDirection},  {clauses.status, kFilterStatus},
        {clauses.status_not, kFilterStatusNot}, {clauses.date_from, kFilterDateFrom},
        {clauses.date_to, kFilterDateTo},       {clauses.partner_id, kFilterPartner},
        {clauses.category_id, kFilterCategory}, {clauses.search, search},
    };
    for (const auto& [present, clause] : parts) {
        if (present) {
            sql += clause;
        }
    }
    // The count has no order to follow on a server, which refuses one; SQLite
    // reads it from the listing's index in the listing's order.
    if (form == rules::Form::file || head != kCountTransactionLines) {
        sql += kTransactionsOrder;
    }
    return sql;
}

// The urgent list: every OVERDUE row first, then the other open rows due from
// today to the soon date, each part by due date. Two statements, each read
// in due-date order from an index up to the limit, instead of sorting every
// open row. Within one due date the rows come in id order, as the single
// statement that sorted every open row gave them.
// ?1 limit
inline constexpr const char* kSelectUrgentOverdue =
    TILLWISE_RECORD_SELECT TILLWISE_RECORD_JOINS
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE t.status = 'OVERDUE' ORDER BY t.due_date ASC, t.id ASC LIMIT ?1";
// ?1 today, ?2 the soon date, ?3 limit
inline constexpr const char* kSelectUrgentComing =
    TILLWISE_RECORD_SELECT TILLWISE_RECORD_JOINS
    "LEFT JOIN partners p ON t.partner_id = p.id "
    "LEFT JOIN categories c ON t.category_id = c.id "
    "WHERE t.status NOT IN ('PAID', 'RECEIVED') AND t.status != 'OVERDUE' "
    "AND t.due_date >= ?1 AND t.due_date <= ?2 ORDER BY t.due_date ASC, t.id ASC LIMIT ?3";

// The open rows a bank statement can settle: due from ?1 to ?2, read through
// the open rows' index, so the cost follows the statement's dates, not the
// history's length. Named outright: left to itself, SQLite takes the plain
// due-date index and walks every settled row of the stretch too. Every open
// of the file creates the index.
#define TILLWISE_OPEN_DUE_AFTER_TABLE                                                                                   \
    TILLWISE_RECORD_JOINS                                                                                              \
    "LEFT JOIN partners p ON t.partner_id = p.id "                                                                     \
    "LEFT JOIN categories c ON t.category_id = c.id "                                                                  \
    "WHERE t.due_date >= ?1 AND t.due_date <= ?2 AND t.status NOT IN ('PAID', 'RECEIVED') "                           \
    "ORDER BY t.due_date, t.id"
inline constexpr const char* kSelectOpenDue =
    TILLWISE_RECORD_SELECT "INDEXED BY open_transactions_by_due " TILLWISE_OPEN_DUE_AFTER_TABLE;
// A server finds the partial index by itself.
inline constexpr const char* kServerSelectOpenDue =
    TILLWISE_RECORD_SELECT TILLWISE_OPEN_DUE_AFTER_TABLE;
#undef TILLWISE_OPEN_DUE_AFTER_TABLE
#undef TILLWISE_RECORD_SELECT
#undef TILLWISE_RECORD_JOINS

// Each money question sums inflows and outflows in one pass, in whole cents
// (each row rounded as the kept totals round it), so that no sum drifts;
// both columns are 0 over no rows. Most rows share the default currency, so the currency
// index would pick nearly the whole table one jump at a time: "+currency"
// keeps the planner off it, leaving the due-date index for the ranges. The
// open-ended realized balance reads the kept day totals instead.

// ?1 currency, ?2 as-of date: the settled rows up to that day, less what
// went out, in whole cents.
// The years before the as-of date's year, then that year's days up to it
// (see day_totals::year_of).
inline std::string realized_sum(const std::string& sum, const std::string& currency)
{
    return "(SELECT " + sum + " FROM settled_years WHERE currency = " + currency +
           " AND year < substr(?2, 1, 4)) + (SELECT " + sum + " FROM day_totals WHERE currency = " + currency +
           " AND day >= substr(?2, 1, 4) AND day <= ?2)";
}
inline std::string realized_cents(const std::string& currency)
{
    return realized_sum("TOTAL(settled_in) - TOTAL(settled_out)", currency);
}
inline std::string realized_rows(const std::string& currency)
{
    return realized_sum("TOTAL(settled_rows)", currency);
}
inline const std::string kSumRealized = "SELECT " + realized_cents("?1");
// The same from the rows, for a file whose totals are not kept (see
// kCountDayTotalsTriggers), counted the same way.
// A server keeps no totals: it always asks the rows, in its own form of the rules.
inline std::string sum_realized_from_rows(rules::Form form)
{
    const std::string cents = rules::cents({}, form);
    return "SELECT " + rules::total("CASE WHEN direction = 'IN' THEN " + cents + " ELSE -" + cents + " END", form) +
           " FROM transactions" + rules::not_indexed(form) + " WHERE currency = ?1 AND " + rules::settled({}, form) +
           " AND " + rules::settled_day({}, form) + " <= ?2";
}
inline const std::string kSumRealizedFromRows = sum_realized_from_rows(rules::Form::file);

// ?1 currency, ?2 from, ?3 to: money in and money out of the rows due in the
// range that `condition` keeps.
inline std::string sum_in_out(rules::Form form, const std::string& condition = {})
{
    const std::string cents = rules::cents({}, form);
    return "SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN " + cents +
           " END), 0), COALESCE(SUM(CASE WHEN direction = 'OUT' THEN " + cents + " END), 0) FROM transactions WHERE " +
           (form == rules::Form::file ? "+" : "") + "currency = ?1 AND due_date >= ?2 AND due_date <= ?3" +
           condition;
}
inline std::string sum_net_realized(rules::Form form)
{
    return sum_in_out(form, " AND " + rules::settled({}, form));
}
inline const std::string kSumNetRealized = sum_net_realized(rules::Form::file);

// ?1 currency, ?2 from, ?3 to
inline const std::string kSumDueRange = sum_in_out(rules::Form::file);

// ?1 from, ?2 to, ?3 currency: one row per day with payments, every status
// counted, every direction but 'IN' going out, from the kept totals.
inline constexpr const char* kDailyFlows =
    "SELECT day, due_in, due_out FROM day_totals "
    "WHERE currency = ?3 AND day >= ?1 AND day <= ?2 AND due_rows > 0 ORDER BY day";
// The same from the covering index alone (the GROUP BY follows its order, so
// nothing is sorted), while the totals' triggers are missing.
inline std::string daily_flows_from_rows(rules::Form form)
{
    const std::string cents = rules::cents({}, form);
    return "SELECT due_date, " + rules::total("CASE WHEN direction = 'IN' THEN " + cents + " END", form) + ", " +
           rules::total("CASE WHEN direction = 'IN' THEN NULL ELSE " + cents + " END", form) +
           " FROM transactions WHERE due_date >= ?1 AND due_date <= ?2 AND " +
           (form == rules::Form::file ? "+" : "") + "currency = ?3 GROUP BY due_date ORDER BY due_date";
}
inline const std::string kDailyFlowsFromRows = daily_flows_from_rows(rules::Form::file);

// ?1 currency, ?2 from, ?3 to
inline std::string sum_open(rules::Form form)
{
    return sum_in_out(form, " AND NOT " + rules::settled({}, form));
}
inline const std::string kSumOpen = sum_open(rules::Form::file);

// The other currencies' own figures, for the lines beside the default
// currency's; ?1 the default currency. Settled rows up to a day (?2), read
// as the realized balance reads them, one currency at a time. Columns:
// currency, sum, settled rows (only currencies that have some).
inline const std::string kOtherCurrenciesRealized =
    "SELECT currency, realized, settled_rows FROM (SELECT currency, " + realized_cents("kept.currency") +
    " AS realized, " + realized_rows("kept.currency") +
    " AS settled_rows FROM (SELECT DISTINCT currency FROM settled_years WHERE currency != ?1) kept) "
    "WHERE settled_rows > 0";
// The same from the rows (see kSumRealizedFromRows): one pass over the file.
inline std::string other_currencies_realized_from_rows(rules::Form form)
{
    const std::string cents = rules::cents({}, form);
    return "SELECT currency, " +
           rules::total("CASE WHEN direction = 'IN' THEN " + cents + " ELSE -" + cents + " END", form) +
           ", COUNT(*) FROM transactions" + rules::not_indexed(form) + " WHERE currency != ?1 AND " +
           rules::settled({}, form) + " AND " + rules::settled_day({}, form) + " <= ?2 GROUP BY currency";
}
inline const std::string kOtherCurrenciesRealizedFromRows = other_currencies_realized_from_rows(rules::Form::file);

// The rows due from ?2 to ?3 in the other currencies, through the due-date
// index. Columns: currency, settled sum and rows, every row's sum and rows,
// open rows.
inline std::string other_currencies_in_range(rules::Form form)
{
    const std::string cents = rules::cents({}, form);
    const std::string settled = rules::settled({}, form);
    return "SELECT currency, COALESCE(SUM(CASE WHEN " + settled + " THEN (CASE WHEN direction = 'IN' THEN " + cents +
           " ELSE -" + cents + " END) END), 0), COUNT(CASE WHEN " + settled +
           " THEN 1 END), COALESCE(SUM(CASE WHEN direction = 'IN' THEN " + cents + " ELSE -" + cents +
           " END), 0), COUNT(*), COUNT(CASE WHEN status NOT IN ('PAID', 'RECEIVED') THEN 1 END) "
           "FROM transactions WHERE due_date >= ?2 AND due_date <= ?3 AND " +
           (form == rules::Form::file ? "+" : "") + "currency != ?1 GROUP BY currency";
}
inline const std::string kOtherCurrenciesInRange = other_currencies_in_range(rules::Form::file);

} // namespace tillwise::store_sql
