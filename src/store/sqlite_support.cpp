/*
 * Reads and writes the store's rows over either database dialect: it turns SQLite exceptions into
 * the store's error classes, opens, checks and rolls back transactions, and moves amounts as exact
 * decimal text to a server but as doubles to an SQLite file. On SQLite it also watches the
 * day-totals triggers: TotalsBySet takes a set of rows out of the totals and drops the triggers,
 * the caller changes the rows, and finish() adds them back and restores the triggers.
 * TransactionReader looks up its statement's columns by name once, then builds one
 * TransactionRecord per stepped row, reusing repeated dates, currencies and names through small
 * caches.
 */
#include "store/sqlite_support.h"

#include "store/store_sql.h"

#include <SQLiteCpp/Column.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace tillwise::store_detail {

// Always throws. The low eight bits hold SQLite's primary result code, so an extended code still
// lands in its family: 2067 & 0xff = 19, the constraint code, gives a ConstraintError. Codes for
// locked, unreadable, read-only or full files become OperationalError; everything else becomes
// DatabaseError.
void throw_database_error(const SQLite::Exception& error)
{
    // SQLiteCpp reports its own misuse with -1; those are no SQLite codes.
    const int code = error.getErrorCode() > 0 ? error.getErrorCode() : 0;
    const int extended = error.getExtendedErrorCode() > 0 ? error.getExtendedErrorCode() : 0;
    const std::string message = error.what();
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        throw ConstraintError(message, code, extended);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL:
        throw OperationalError(message, code, extended);
    case SQLITE_ERROR:
        // A file that lacks one of our tables: the caller treats it like a
        // file it cannot use, not like a programming error.
        if (message.rfind("no such table", 0) == 0) {
            throw OperationalError(message, code, extended);
        }
        break;
    default:
        break;
    }
    throw DatabaseError(message, code, extended);
}

// Does nothing when no transaction is open, so it may follow a commit or an early failure. Being
// noexcept, it can run while another exception is already unwinding.
void roll_back_quietly(sql::Connection& connection) noexcept
{
    try {
        if (connection.in_transaction()) {
            connection.exec("ROLLBACK");
        }
    } catch (...) {
        // The connection is gone or broken: nothing of the unit was committed.
    }
}

// A no-op on SQLite. pg_advisory_xact_lock waits until no other session holds the key and keeps it
// until the surrounding transaction ends, so the caller must be inside a transaction for the lock
// to outlast this statement.
void take_start_up_lock(sql::Connection& connection)
{
    if (connection.dialect() != sql::Dialect::postgresql) {
        return;
    }
    // "TWSTART" in ASCII: apart from the key that guards setting up the tables.
    constexpr long long kStartUpLockKey = 0x5457535441525400;
    sql::Statement lock(connection, "SELECT pg_advisory_xact_lock(?)");
    lock.bind(1, kStartUpLockKey);
    // The single row the lock function returns carries nothing of use.
    lock.step();
}

// Expects an INSERT whose first returned column is the new id. An insert that copies from a row
// finds nothing to copy when that row is gone, which gives NotFoundError.
std::int64_t inserted_id(sql::Statement& insert)
{
    if (!insert.step()) {
        throw NotFoundError("the row to copy no longer exists");
    }
    const std::int64_t id = insert.column(0).int64();
    // Run to its end, so that no unfinished write holds the commit back.
    while (insert.step()) {
    }
    return id;
}

// toStdString yields UTF-8, the encoding both databases are read back with.
void bind_text(sql::Statement& statement, int index, const QString& value)
{
    statement.bind(index, value.toStdString());
}

void bind_text(sql::Statement& statement, int index, const std::optional<QString>& value)
{
    if (value) {
        bind_text(statement, index, *value);
    } else {
        statement.bind_null(index);
    }
}

// Always two decimal places: -12345 cents gives "-123.45" and 5 cents gives "0.05". Negating in
// unsigned arithmetic also works for the lowest int64 value, whose negation does not fit in int64.
std::string decimal_text(const Money& amount)
{
    const std::int64_t cents = amount.cents();
    // The magnitude as unsigned, so that the lowest count of cents has one too.
    const std::uint64_t magnitude =
        cents < 0 ? ~static_cast<std::uint64_t>(cents) + 1 : static_cast<std::uint64_t>(cents);
    const std::uint64_t fraction = magnitude % 100;
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

// Accepts an optional "-", digits and an optional fraction, and rounds at the third decimal:
// "12.345" gives 1235, "-12.345" gives -1235, "7" gives 700 and ".5" gives 50. An empty text, a
// lone "-", "1e3" or anything after the digits gives nullopt.
std::optional<std::int64_t> cents_of_decimal(const char* text, int bytes)
{
    const char* p = text;
    const char* end = text + bytes;
    const bool negative = p != end && *p == '-';
    if (negative) {
        ++p;
    }
    if (p == end) {
        return std::nullopt;
    }
    std::int64_t whole = 0;
    int digits = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (whole > (std::numeric_limits<std::int64_t>::max() - 9) / 1000) {
            return std::nullopt;
        }
        whole = whole * 10 + (*p - '0');
    }
    int fraction = 0;
    int places = 0;
    bool round_up = false;
    if (p != end && *p == '.') {
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
            if (places < 2) {
                fraction = fraction * 10 + (*p - '0');
                ++places;
            } else if (places == 2) {
                // Half away from zero, as from_real rounds.
                round_up = *p >= '5';
                ++places;
            }
            // Fraction digits count too, so ".5" is a number while a lone "." is not.
            ++digits;
        }
    }
    if (p != end || digits == 0) {
        return std::nullopt;
    }
    // Scales the fraction to exactly two places: "3.5" leaves fraction 5, which becomes 50.
    for (; places < 2; ++places) {
        fraction *= 10;
    }
    const std::int64_t cents = whole * 100 + fraction + (round_up ? 1 : 0);
    return negative ? -cents : cents;
}

namespace {

// A server's exact amount (NUMERIC, or a sum of them) in cents.
std::int64_t server_cents(const sql::Column& column)
{
    // Throws rather than return a wrong amount when the server's text is no plain decimal.
    const auto cents = cents_of_decimal(column.text(), column.bytes());
    if (!cents) {
        throw DatabaseError("the server gave \"" + column.string() + "\" for an amount");
    }
    return *cents;
}

} // namespace

// On the server the text is bound without a type, so the server converts it to the column's
// numeric type and no binary rounding creeps in.
void bind_money(sql::Statement& statement, int index, const Money& amount)
{
    if (statement.dialect() == sql::Dialect::postgresql) {
        // Exact: the server keeps amounts as decimals, not doubles.
        statement.bind(index, decimal_text(amount));
    } else {
        statement.bind(index, amount.to_real());
    }
}

Money money_of(const sql::Column& column, const QString& currency)
{
    if (column.dialect() == sql::Dialect::postgresql) {
        // A NULL amount on the server reads as zero cents.
        return Money::from_cents(column.is_null() ? 0 : server_cents(column), currency);
    }
    return Money::from_real(column.real(), currency);
}

// For columns that hold whole cents rather than decimal amounts.
Money cents_of(const sql::Column& column, const QString& currency)
{
    return Money::from_cents(column.int64(), currency);
}

void bind_id(sql::Statement& statement, int index, const std::optional<std::int64_t>& value)
{
    if (value) {
        statement.bind(index, static_cast<int64_t>(*value));
    } else {
        statement.bind_null(index);
    }
}

QString text_of(const sql::Column& column)
{
    const char* bytes = column.text();
    return QString::fromUtf8(bytes, column.bytes());
}

std::optional<QString> optional_text_of(const sql::Column& column)
{
    if (column.is_null()) {
        return std::nullopt;
    }
    return text_of(column);
}

namespace {

// How many of the day totals' triggers are in place, and how many of those
// keep the years.
std::pair<int, int> triggers_in_place(sql::Connection& connection)
{
    // Counts only matter for an SQLite file. One query returns both counts in one row.
    if (connection.dialect() != sql::Dialect::sqlite) {
        // A server keeps no totals: its money questions ask the rows.
        return {0, 0};
    }
    sql::Statement count(connection, store_sql::kCountDayTotalsTriggers);
    count.step();
    return {count.column(0).int32(), count.column(1).int32()};
}

int triggers_keeping_years()
{
    // A trigger keeps the years when its CREATE text contains the kKeepsYears marker.
    return static_cast<int>(std::count_if(std::begin(store_sql::kDayTotalsTriggers),
                                          std::end(store_sql::kDayTotalsTriggers), [](const auto& trigger) {
                                              return trigger.create.find(store_sql::kKeepsYears) != std::string::npos;
                                          }));
}

template <typename Triggers> void create_all(sql::Connection& connection, const Triggers& triggers)
{
    for (const auto& trigger : triggers) {
        connection.exec(trigger.create);
    }
}

template <typename Triggers> void drop_all(sql::Connection& connection, const Triggers& triggers)
{
    for (const auto& trigger : triggers) {
        connection.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger.name);
    }
}

} // namespace

bool day_totals_kept(sql::Connection& connection)
{
    return triggers_in_place(connection).first == static_cast<int>(std::size(store_sql::kDayTotalsTriggers));
}

bool totals_kept(sql::Connection& connection)
{
    // Computed once per process from the built-in definitions. A file whose triggers are all
    // present but not all of the years-keeping kind counts as not kept, while day_totals_kept
    // still accepts it.
    static const int keeping_years = triggers_keeping_years();
    const auto [in_place, with_years] = triggers_in_place(connection);
    return in_place == static_cast<int>(std::size(store_sql::kDayTotalsTriggers)) && with_years == keeping_years;
}

void create_day_totals_triggers(sql::Connection& connection)
{
    create_all(connection, store_sql::kDayTotalsTriggers);
}

void drop_day_totals_triggers(sql::Connection& connection)
{
    drop_all(connection, store_sql::kDayTotalsTriggers);
}

namespace {

// Temporary: it lives as long as the connection, outside the file.
constexpr const char* kChangedRows = "temp.totals_changed_rows";

sql::Connection& with_changed_rows_table(sql::Connection& connection)
{
    // The temp table must exist before the constructor prepares its INSERT against it, which is
    // why this runs inside the member initializers. Emptying it drops ids left behind by an
    // earlier set on this connection that never finished.
    connection.exec("CREATE TEMP TABLE IF NOT EXISTS totals_changed_rows (id INTEGER PRIMARY KEY)");
    connection.exec(std::string("DELETE FROM ") + kChangedRows);
    return connection;
}

} // namespace

// Order matters: construct before changing the rows, call add() for any further ids, then
// finish(). The "-1" pass takes the noted rows out of the totals. With the triggers dropped, the
// changes themselves leave the totals alone until finish().
TotalsBySet::TotalsBySet(sql::Connection& connection, const std::vector<std::int64_t>& changing)
    : connection_(with_changed_rows_table(connection)),
      note_(connection_, std::string("INSERT OR IGNORE INTO ") + kChangedRows + " (id) VALUES (?)"),
      kept_(totals_kept(connection_))
{
    if (!kept_) {
        // Totals not kept are not trusted (the reads count from the rows)
        // and are counted afresh at the next open: nothing to keep here.
        return;
    }
    for (const std::int64_t id : changing) {
        add(id);
    }
    connection_.exec(store_sql::day_totals::add_rows(kChangedRows, "-1"));
    drop_day_totals_triggers(connection_);
}

// The primary key plus INSERT OR IGNORE keeps each id once. An id first noted here was not
// subtracted by the constructor, so finish() only adds it. reset() readies the statement for the
// next id.
void TotalsBySet::add(std::int64_t id)
{
    if (!kept_) {
        return;
    }
    note_.bind(1, static_cast<int64_t>(id));
    note_.exec();
    note_.reset();
}

void TotalsBySet::finish()
{
    if (!kept_) {
        return;
    }
    // Adds the noted rows as they now stand, brings the triggers back and empties the table.
    connection_.exec(store_sql::day_totals::add_rows(kChangedRows, "1"));
    create_day_totals_triggers(connection_);
    connection_.exec(std::string("DELETE FROM ") + kChangedRows);
}

// Throws whenever any transaction is open, not only a read one, so it must run before the caller's
// own BEGIN.
void refuse_write_in_shared_read(sql::Connection& connection)
{
    if (connection.in_transaction()) {
        throw std::logic_error("a write on a connection inside a read transaction (a shared read)");
    }
}

// Returns true only when this call opened the transaction, so only that caller should end it. A
// nested read joins the outer one.
bool begin_read(sql::Connection& connection)
{
    if (connection.in_transaction()) {
        return false;
    }
    connection.exec("BEGIN");
    return true;
}

std::optional<QString> read_setting(sql::Connection& connection, const QString& key)
{
    sql::Statement query(connection, "SELECT value FROM settings WHERE key = ?");
    bind_text(query, 1, key);
    // A missing key gives nullopt, while a NULL value gives an empty QString.
    if (!query.step()) {
        return std::nullopt;
    }
    const sql::Column value = query.column(0);
    if (value.is_null()) {
        return QString();
    }
    const char* bytes = value.text();
    return QString::fromUtf8(bytes, value.bytes());
}

QString read_setting(sql::Connection& connection, const QString& key, const QString& fallback)
{
    auto value = read_setting(connection, key);
    // The fallback applies only to a missing key. A stored NULL still reads as empty.
    return value ? *value : fallback;
}

// A linear scan over at most kCapacity entries; once full, new texts are converted each time but
// not stored.
QString RepeatedTexts::get(const char* bytes, int size)
{
    for (const Entry& entry : entries_) {
        if (entry.bytes.size() == static_cast<std::size_t>(size) && std::memcmp(entry.bytes.data(), bytes, size) == 0) {
            return entry.value;
        }
    }
    QString value = QString::fromUtf8(bytes, size);
    if (entries_.size() < kCapacity) {
        entries_.push_back({std::string(bytes, size), value});
    }
    return value;
}

QString SharedTexts::get(const char* bytes, int size)
{
    // Keyed by the raw bytes, so equal texts share one QString. Past kLimit, texts are still
    // converted but no longer stored.
    std::string key(bytes, size);
    const auto found = texts_.find(key);
    if (found != texts_.end()) {
        return found->second;
    }
    QString value = QString::fromUtf8(bytes, size);
    if (texts_.size() < kLimit) {
        texts_.emplace(std::move(key), value);
    }
    return value;
}

// Every column is looked up by name once; column_index throws std::out_of_range when the query
// lacks one. On a server, before any step, the names come from the server's description of the
// statement.
TransactionReader::TransactionReader(sql::Statement& statement)
    : statement_(statement), id_(statement.column_index("id")), due_date_(statement.column_index("due_date")),
      direction_(statement.column_index("direction")), amount_(statement.column_index("amount")),
      currency_(statement.column_index("currency")), partner_id_(statement.column_index("partner_id")),
      category_id_(statement.column_index("category_id")), description_(statement.column_index("description")),
      status_(statement.column_index("status")), paid_date_(statement.column_index("paid_date")),
      note_(statement.column_index("note")), created_at_(statement.column_index("created_at")),
      updated_at_(statement.column_index("updated_at")), partner_name_(statement.column_index("partner_name")),
      category_name_(statement.column_index("category_name")), version_(statement.column_index("version"))
{
}

QString TransactionReader::text(int column) const
{
    const sql::Column value = statement_.column(column);
    const char* bytes = value.text();
    return QString::fromUtf8(bytes, value.bytes());
}

std::optional<QString> TransactionReader::optional_text(int column) const
{
    return optional_text_of(statement_.column(column));
}

QString TransactionReader::repeated(int column, RepeatedTexts& texts) const
{
    const sql::Column value = statement_.column(column);
    const char* bytes = value.text();
    return texts.get(bytes, value.bytes());
}

std::optional<QString> TransactionReader::optional_repeated(int column, RepeatedTexts& texts) const
{
    const sql::Column value = statement_.column(column);
    if (value.is_null()) {
        return std::nullopt;
    }
    const char* bytes = value.text();
    return texts.get(bytes, value.bytes());
}

QString TransactionReader::shared(int column, SharedTexts& texts) const
{
    const sql::Column value = statement_.column(column);
    const char* bytes = value.text();
    return texts.get(bytes, value.bytes());
}

std::optional<QString> TransactionReader::optional_shared(int column, SharedTexts& texts) const
{
    const sql::Column value = statement_.column(column);
    if (value.is_null()) {
        return std::nullopt;
    }
    const char* bytes = value.text();
    return texts.get(bytes, value.bytes());
}

// Call only after step() returned true. The caches live as long as the reader, so later rows reuse
// earlier rows' texts.
TransactionRecord TransactionReader::read()
{
    TransactionRecord record;
    record.id = statement_.column(id_).int64();
    record.due_date = shared(due_date_, dates_);
    // The table's checks admit only our codes.
    record.direction = statement_.column(direction_).string() == direction_code(Direction::incoming)
                           ? Direction::incoming
                           : Direction::outgoing;
    record.currency = repeated(currency_, currencies_);
    record.amount = money_of(statement_.column(amount_), record.currency);
    const sql::Column partner_id = statement_.column(partner_id_);
    if (!partner_id.is_null()) {
        record.partner_id = partner_id.int64();
    }
    const sql::Column category_id = statement_.column(category_id_);
    if (!category_id.is_null()) {
        record.category_id = category_id.int64();
    }
    record.description = optional_text(description_);
    // text() is "" for NULL, and an unknown or empty code reads as planned.
    record.status = status_from_code(std::string_view(statement_.column(status_).text())).value_or(Status::planned);
    record.paid_date = optional_shared(paid_date_, dates_);
    record.note = optional_text(note_);
    record.created_at = text(created_at_);
    record.updated_at = text(updated_at_);
    const sql::Column partner_name = statement_.column(partner_name_);
    // The name cache is keyed by partner id. Without an id the name is read from the row each
    // time.
    if (!partner_name.is_null()) {
        // Within one result a partner id always joins to the same name.
        if (record.partner_id) {
            auto found = partner_names_.find(*record.partner_id);
            if (found == partner_names_.end()) {
                const char* bytes = partner_name.text();
                found =
                    partner_names_.emplace(*record.partner_id, QString::fromUtf8(bytes, partner_name.bytes())).first;
            }
            record.partner_name = found->second;
        } else {
            record.partner_name = text(partner_name_);
        }
    }
    record.category_name = optional_repeated(category_name_, category_names_);
    record.version = statement_.column(version_).int64();
    return record;
}

} // namespace tillwise::store_detail
