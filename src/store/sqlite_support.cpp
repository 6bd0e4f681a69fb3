#include "store/sqlite_support.h"

#include "store/store_sql.h"

#include <SQLiteCpp/Column.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace tillwise::store_detail {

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

void roll_back_quietly(SQLite::Database& connection) noexcept
{
    sqlite3* handle = connection.getHandle();
    if (handle != nullptr && sqlite3_get_autocommit(handle) == 0) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void bind_text(SQLite::Statement& statement, int index, const QString& value)
{
    statement.bind(index, value.toStdString());
}

void bind_text(SQLite::Statement& statement, int index, const std::optional<QString>& value)
{
    if (value) {
        bind_text(statement, index, *value);
    } else {
        statement.bind(index);
    }
}

void bind_money(SQLite::Statement& statement, int index, const Money& amount)
{
    statement.bind(index, amount.to_real());
}

Money money_of(const SQLite::Column& column, const QString& currency)
{
    return Money::from_real(column.getDouble(), currency);
}

Money cents_of(const SQLite::Column& column, const QString& currency)
{
    return Money::from_cents(column.getInt64(), currency);
}

void bind_id(SQLite::Statement& statement, int index, const std::optional<std::int64_t>& value)
{
    if (value) {
        statement.bind(index, static_cast<int64_t>(*value));
    } else {
        statement.bind(index);
    }
}

QString text_of(const SQLite::Column& column)
{
    const char* bytes = column.getText();
    return QString::fromUtf8(bytes, column.getBytes());
}

std::optional<QString> optional_text_of(const SQLite::Column& column)
{
    if (column.isNull()) {
        return std::nullopt;
    }
    return text_of(column);
}

namespace {

// How many of the day totals' triggers are in place, and how many of those
// keep the years.
std::pair<int, int> triggers_in_place(SQLite::Database& connection)
{
    SQLite::Statement count(connection, store_sql::kCountDayTotalsTriggers);
    count.executeStep();
    return {count.getColumn(0).getInt(), count.getColumn(1).getInt()};
}

int triggers_keeping_years()
{
    return static_cast<int>(std::count_if(std::begin(store_sql::kDayTotalsTriggers),
                                          std::end(store_sql::kDayTotalsTriggers), [](const auto& trigger) {
                                              return trigger.create.find(store_sql::kKeepsYears) != std::string::npos;
                                          }));
}

template <typename Triggers> void create_all(SQLite::Database& connection, const Triggers& triggers)
{
    for (const auto& trigger : triggers) {
        connection.exec(trigger.create);
    }
}

template <typename Triggers> void drop_all(SQLite::Database& connection, const Triggers& triggers)
{
    for (const auto& trigger : triggers) {
        connection.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger.name);
    }
}

} // namespace

bool day_totals_kept(SQLite::Database& connection)
{
    return triggers_in_place(connection).first == static_cast<int>(std::size(store_sql::kDayTotalsTriggers));
}

bool totals_kept(SQLite::Database& connection)
{
    static const int keeping_years = triggers_keeping_years();
    const auto [in_place, with_years] = triggers_in_place(connection);
    return in_place == static_cast<int>(std::size(store_sql::kDayTotalsTriggers)) && with_years == keeping_years;
}

void create_day_totals_triggers(SQLite::Database& connection)
{
    create_all(connection, store_sql::kDayTotalsTriggers);
}

void drop_day_totals_triggers(SQLite::Database& connection)
{
    drop_all(connection, store_sql::kDayTotalsTriggers);
}

namespace {

// Temporary: it lives as long as the connection, outside the file.
constexpr const char* kChangedRows = "temp.totals_changed_rows";

SQLite::Database& with_changed_rows_table(SQLite::Database& connection)
{
    connection.exec("CREATE TEMP TABLE IF NOT EXISTS totals_changed_rows (id INTEGER PRIMARY KEY)");
    connection.exec(std::string("DELETE FROM ") + kChangedRows);
    return connection;
}

} // namespace

TotalsBySet::TotalsBySet(SQLite::Database& connection, const std::vector<std::int64_t>& changing)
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
    connection_.exec(store_sql::day_totals::add_rows(kChangedRows, "1"));
    create_day_totals_triggers(connection_);
    connection_.exec(std::string("DELETE FROM ") + kChangedRows);
}

void refuse_write_in_shared_read(SQLite::Database& connection)
{
    if (sqlite3_get_autocommit(connection.getHandle()) == 0) {
        throw std::logic_error("a write on a connection inside a read transaction (a shared read)");
    }
}

bool begin_read(SQLite::Database& connection)
{
    if (sqlite3_get_autocommit(connection.getHandle()) == 0) {
        return false;
    }
    connection.exec("BEGIN");
    return true;
}

std::optional<QString> read_setting(SQLite::Database& connection, const QString& key)
{
    SQLite::Statement query(connection, "SELECT value FROM settings WHERE key = ?");
    bind_text(query, 1, key);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    const SQLite::Column value = query.getColumn(0);
    if (value.isNull()) {
        return QString();
    }
    const char* bytes = value.getText();
    return QString::fromUtf8(bytes, value.getBytes());
}

QString read_setting(SQLite::Database& connection, const QString& key, const QString& fallback)
{
    auto value = read_setting(connection, key);
    return value ? *value : fallback;
}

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

TransactionReader::TransactionReader(SQLite::Statement& statement)
    : statement_(statement), id_(statement.getColumnIndex("id")), due_date_(statement.getColumnIndex("due_date")),
      direction_(statement.getColumnIndex("direction")), amount_(statement.getColumnIndex("amount")),
      currency_(statement.getColumnIndex("currency")), partner_id_(statement.getColumnIndex("partner_id")),
      category_id_(statement.getColumnIndex("category_id")), description_(statement.getColumnIndex("description")),
      status_(statement.getColumnIndex("status")), paid_date_(statement.getColumnIndex("paid_date")),
      note_(statement.getColumnIndex("note")), created_at_(statement.getColumnIndex("created_at")),
      updated_at_(statement.getColumnIndex("updated_at")), partner_name_(statement.getColumnIndex("partner_name")),
      category_name_(statement.getColumnIndex("category_name"))
{
}

QString TransactionReader::text(int column) const
{
    const SQLite::Column value = statement_.getColumn(column);
    const char* bytes = value.getText();
    return QString::fromUtf8(bytes, value.getBytes());
}

std::optional<QString> TransactionReader::optional_text(int column) const
{
    return optional_text_of(statement_.getColumn(column));
}

QString TransactionReader::repeated(int column, RepeatedTexts& texts) const
{
    const SQLite::Column value = statement_.getColumn(column);
    const char* bytes = value.getText();
    return texts.get(bytes, value.getBytes());
}

std::optional<QString> TransactionReader::optional_repeated(int column, RepeatedTexts& texts) const
{
    const SQLite::Column value = statement_.getColumn(column);
    if (value.isNull()) {
        return std::nullopt;
    }
    const char* bytes = value.getText();
    return texts.get(bytes, value.getBytes());
}

QString TransactionReader::shared(int column, SharedTexts& texts) const
{
    const SQLite::Column value = statement_.getColumn(column);
    const char* bytes = value.getText();
    return texts.get(bytes, value.getBytes());
}

std::optional<QString> TransactionReader::optional_shared(int column, SharedTexts& texts) const
{
    const SQLite::Column value = statement_.getColumn(column);
    if (value.isNull()) {
        return std::nullopt;
    }
    const char* bytes = value.getText();
    return texts.get(bytes, value.getBytes());
}

TransactionRecord TransactionReader::read()
{
    TransactionRecord record;
    record.id = statement_.getColumn(id_).getInt64();
    record.due_date = shared(due_date_, dates_);
    // The table's checks admit only our codes.
    record.direction = statement_.getColumn(direction_).getString() == direction_code(Direction::incoming)
                           ? Direction::incoming
                           : Direction::outgoing;
    record.currency = repeated(currency_, currencies_);
    record.amount = money_of(statement_.getColumn(amount_), record.currency);
    const SQLite::Column partner_id = statement_.getColumn(partner_id_);
    if (!partner_id.isNull()) {
        record.partner_id = partner_id.getInt64();
    }
    const SQLite::Column category_id = statement_.getColumn(category_id_);
    if (!category_id.isNull()) {
        record.category_id = category_id.getInt64();
    }
    record.description = optional_text(description_);
    record.status = status_from_code(std::string_view(statement_.getColumn(status_).getText())).value_or(Status::planned);
    record.paid_date = optional_shared(paid_date_, dates_);
    record.note = optional_text(note_);
    record.created_at = text(created_at_);
    record.updated_at = text(updated_at_);
    const SQLite::Column partner_name = statement_.getColumn(partner_name_);
    if (!partner_name.isNull()) {
        // Within one result a partner id always joins to the same name.
        if (record.partner_id) {
            auto found = partner_names_.find(*record.partner_id);
            if (found == partner_names_.end()) {
                const char* bytes = partner_name.getText();
                found =
                    partner_names_.emplace(*record.partner_id, QString::fromUtf8(bytes, partner_name.getBytes())).first;
            }
            record.partner_name = found->second;
        } else {
            record.partner_name = text(partner_name_);
        }
    }
    record.category_name = optional_repeated(category_name_, category_names_);
    return record;
}

} // namespace tillwise::store_detail
