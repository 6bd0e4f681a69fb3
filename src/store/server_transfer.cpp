#include "store/server_transfer.h"

#include "store/database.h"
#include "store/safe_file_copy.h"
#include "store/sqlite_support.h"
#include "store/store_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tillwise {

namespace {

// How a column's values cross between the two sides.
enum class Kind {
    money, // REAL in the file, NUMERIC on the server
    date,  // a server DATE or stamp, which holds no empty text
    plain, // texts and whole numbers, as they are
};

struct ColumnInfo {
    std::string name;
    std::string type; // as declared, in lower case
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::vector<ColumnInfo> columns_of(sql::Connection& connection, const char* table)
{
    const char* query = connection.dialect() == sql::Dialect::sqlite
                            ? "SELECT name, type FROM pragma_table_info(?) ORDER BY cid"
                            : "SELECT column_name, data_type FROM information_schema.columns "
                              "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position";
    sql::Statement read(connection, query);
    read.bind(1, table);
    std::vector<ColumnInfo> columns;
    while (read.step()) {
        columns.push_back({read.column(0).string(), lower(read.column(1).string())});
    }
    return columns;
}

Kind kind_of(const std::string& type)
{
    if (type == "real" || type == "numeric") {
        return Kind::money;
    }
    if (type == "date" || type.rfind("timestamp", 0) == 0) {
        return Kind::date;
    }
    return Kind::plain;
}

struct SharedColumn {
    std::string name;
    Kind kind;
};

// The columns both sides have, in the source's order; a column is money or a
// date when either side declares it so.
std::vector<SharedColumn> shared_columns(sql::Connection& from, sql::Connection& to, const char* table)
{
    const std::vector<ColumnInfo> target = columns_of(to, table);
    std::vector<SharedColumn> shared;
    for (const ColumnInfo& column : columns_of(from, table)) {
        const auto there = std::find_if(target.begin(), target.end(),
                                        [&](const ColumnInfo& other) { return other.name == column.name; });
        if (there == target.end()) {
            continue;
        }
        Kind kind = kind_of(column.type);
        if (kind == Kind::plain) {
            kind = kind_of(there->type);
        }
        shared.push_back({column.name, kind});
    }
    return shared;
}

// One value on its way, held until its row's batch is written.
struct Value {
    enum class Type { null, integer, real, text } type = Type::null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

Value converted(const sql::Column& column, Kind kind, sql::Dialect target, const char* table)
{
    Value value;
    const sql::Type type = column.type();
    if (type == sql::Type::null) {
        return value;
    }
    if (kind == Kind::money && (type == sql::Type::integer || type == sql::Type::real)) {
        Money amount;
        try {
            amount = store_detail::money_of(column);
        } catch (const std::out_of_range&) {
            throw DatabaseError(std::string(table) + ": amount " + column.string() + " is beyond any amount");
        }
        if (target == sql::Dialect::postgresql) {
            value.type = Value::Type::text;
            value.text = store_detail::decimal_text(amount);
        } else {
            value.type = Value::Type::real;
            value.real = amount.to_real();
        }
        return value;
    }
    if (kind == Kind::money && column.dialect() == sql::Dialect::postgresql) {
        // money_of reads the server's decimals whatever their look.
        value.type = Value::Type::real;
        value.real = store_detail::money_of(column).to_real();
        return value;
    }
    if (type == sql::Type::integer) {
        value.type = Value::Type::integer;
        value.integer = column.int64();
        return value;
    }
    if (type == sql::Type::real) {
        value.type = Value::Type::real;
        value.real = column.real();
        return value;
    }
    value.text = column.string();
    // The file leaves a date it does not know empty; a server's DATE is
    // either a date or none.
    value.type = kind == Kind::date && value.text.empty() && target == sql::Dialect::postgresql ? Value::Type::null
                                                                                                : Value::Type::text;
    return value;
}

void bind(sql::Statement& statement, int index, const Value& value)
{
    switch (value.type) {
    case Value::Type::null:
        statement.bind_null(index);
        break;
    case Value::Type::integer:
        statement.bind(index, static_cast<long long>(value.integer));
        break;
    case Value::Type::real:
        statement.bind(index, value.real);
        break;
    case Value::Type::text:
        statement.bind(index, value.text);
        break;
    }
}

// Rows go to a server many at a time: one round trip, and one firing of the
// statement triggers, for each batch rather than each row.
constexpr std::size_t kRowsPerBatch = 200;

std::string insert_statement(const char* table, const std::vector<SharedColumn>& columns, std::size_t rows)
{
    std::string names;
    std::string row = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i == 0 ? "" : ", ") + columns[i].name;
        row += i == 0 ? "?" : ", ?";
    }
    row += ")";
    std::string sql = std::string("INSERT INTO ") + table + " (" + names + ") VALUES ";
    for (std::size_t i = 0; i < rows; ++i) {
        sql += (i == 0 ? "" : ", ") + row;
    }
    return sql;
}

// Writes the rows held in `values`: with `full`, prepared once, when they
// make a whole batch, else with a statement of their own count.
void write_rows(sql::Connection& to, const char* table, const std::vector<SharedColumn>& columns,
                const std::vector<Value>& values, std::size_t batch, std::unique_ptr<sql::Statement>& full)
{
    const std::size_t rows = values.size() / columns.size();
    if (rows == 0) {
        return;
    }
    std::unique_ptr<sql::Statement> partial;
    if (rows == batch && full == nullptr) {
        full = std::make_unique<sql::Statement>(to, insert_statement(table, columns, rows));
    } else if (rows != batch) {
        partial = std::make_unique<sql::Statement>(to, insert_statement(table, columns, rows));
    }
    sql::Statement& insert = rows == batch ? *full : *partial;
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind(insert, static_cast<int>(i + 1), values[i]);
    }
    insert.exec();
    insert.reset();
}

void copy_table(sql::Connection& from, sql::Connection& to, const char* table)
{
    const std::vector<SharedColumn> columns = shared_columns(from, to, table);
    if (columns.empty()) {
        return;
    }
    std::string names;
    for (const SharedColumn& column : columns) {
        names += (names.empty() ? "" : ", ") + column.name;
    }
    // A file takes its rows one statement each at no cost; a server is a
    // round trip away.
    const std::size_t batch = to.dialect() == sql::Dialect::postgresql ? kRowsPerBatch : 1;
    sql::Statement read(from, "SELECT " + names + " FROM " + table + " ORDER BY 1");
    std::unique_ptr<sql::Statement> full;
    std::vector<Value> values;
    values.reserve(columns.size() * batch);
    while (read.step()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            values.push_back(converted(read.column(static_cast<int>(i)), columns[i].kind, to.dialect(), table));
        }
        if (values.size() == columns.size() * batch) {
            write_rows(to, table, columns, values, batch, full);
            values.clear();
        }
    }
    write_rows(to, table, columns, values, batch, full);
}

// The highest id each table has handed out, so that the file never hands out
// again an id whose row the server deleted (statement lines still name it).
// A role that may not see a sequence gets no figure and the file starts
// after its highest row.
void carry_id_counters(sql::Connection& server, sql::Connection& file)
{
    sql::Statement last(server, "SELECT last_value FROM pg_sequences WHERE schemaname = current_schema() "
                                "AND sequencename = ?");
    sql::Statement forget(file, "DELETE FROM sqlite_sequence WHERE name = ?");
    for (const auto& table : store_sql::kTables) {
        sql::Statement has_id(file, "SELECT 1 FROM pragma_table_info(?) WHERE name = 'id'");
        has_id.bind(1, table.name);
        if (!has_id.step()) {
            continue;
        }
        last.reset();
        last.bind(1, std::string(table.name) + "_id_seq");
        std::int64_t highest = 0;
        if (last.step() && !last.column(0).is_null()) {
            highest = last.column(0).int64();
        }
        sql::Statement rows(file, std::string("SELECT COALESCE(MAX(id), 0) FROM ") + table.name);
        rows.step();
        highest = std::max(highest, rows.column(0).int64());
        forget.reset();
        forget.bind(1, table.name);
        forget.exec();
        if (highest > 0) {
            sql::Statement keep(file, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
            keep.bind(1, table.name);
            keep.bind(2, static_cast<long long>(highest));
            keep.exec();
        }
    }
}

std::unique_ptr<sql::Connection> open_file(const QString& path, int busy_timeout_ms)
{
    return std::make_unique<sql::Connection>(std::make_unique<SQLite::Database>(
        QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE, busy_timeout_ms));
}

// The name in "CREATE INDEX IF NOT EXISTS <name> ON ...".
std::string index_name(const char* create)
{
    const std::string statement(create);
    const std::string head = "IF NOT EXISTS ";
    const std::size_t start = statement.find(head) + head.size();
    return statement.substr(start, statement.find(' ', start) - start);
}

// The indexes of our own, which the next open of the file builds again, each
// in one pass over the rows rather than one entry at a time.
void drop_indexes(sql::Connection& file)
{
    for (const char* create : store_sql::kCreateIndexes) {
        file.exec("DROP INDEX IF EXISTS " + index_name(create));
    }
    for (const char* create : store_sql::kCreateReadIndexes) {
        file.exec("DROP INDEX IF EXISTS " + index_name(create));
    }
}

// A new empty file beside `target` under a hidden temporary name; removed,
// with whatever SQLite made beside it, unless it was put in place.
class NewFile {
public:
    explicit NewFile(const QString& target)
    {
        const QFileInfo info(target);
        QTemporaryFile file(info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp-XXXXXX")));
        file.setAutoRemove(false);
        if (!file.open()) {
            throw FileOperationError(file.errorString().toStdString() + ": " + target.toStdString());
        }
        path_ = file.fileName();
    }
    ~NewFile()
    {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            safe_file::discard(path_ + QLatin1String(suffix));
        }
        if (!placed_) {
            safe_file::discard(path_);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    const QString& path() const { return path_; }
    void placed() { placed_ = true; }

private:
    QString path_;
    bool placed_ = false;
};

} // namespace

void copy_store_tables(sql::Connection& from, sql::Connection& to)
{
    store_detail::translating([&] {
        for (const auto& table : store_sql::kTables) {
            copy_table(from, to, table.name);
        }
    });
}

void write_data_file_from(sql::Connection& server, const QString& target, int busy_timeout_ms)
{
    // Beside the file a link at `target` leads to, so that the rename stays
    // within one folder.
    const QString final_path = safe_file::resolve_final_path(target);
    NewFile file(final_path);
    {
        // The tables, indexes and triggers of a new file.
        const Database created(file.path(), busy_timeout_ms);
    }
    store_detail::translating([&] {
        auto connection = open_file(file.path(), busy_timeout_ms);
        store_detail::write_unit(*connection, [&] {
            // Without the totals' triggers the rows go in at the speed of bare
            // inserts; the next open counts the totals from them once.
            store_detail::drop_day_totals_triggers(*connection);
            drop_indexes(*connection);
            for (auto table = std::rbegin(store_sql::kTables); table != std::rend(store_sql::kTables); ++table) {
                // What the new file was seeded with.
                connection->exec(std::string("DELETE FROM ") + table->name);
            }
            copy_store_tables(server, *connection);
            carry_id_counters(server, *connection);
        });
    });
    {
        // Counts the kept totals and sets up whatever else a file needs.
        const Database counted(file.path(), busy_timeout_ms);
    }
    safe_file::rename_into_place(file.path(), final_path);
    file.placed();
}

} // namespace tillwise
