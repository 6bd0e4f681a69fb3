#pragma once

// Helpers shared by the store's source files; not part of the store's public
// interface (callers see only database.h).

#include "store/database.h"
#include "store/errors.h"
#include "store/records.h"
#include "store/server_errors.h"
#include "store/sql.h"
#include "store/store_sql.h"

#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tillwise::store_detail {

// Turns SQLite's exception into the store's own kinds, keeping SQLite's message.
[[noreturn]] void throw_database_error(const SQLite::Exception& error);

// Runs `work`, passing SQLite's and a server's failures on as DatabaseError
// and its kinds.
template <typename Work> decltype(auto) translating(Work&& work)
{
    try {
        return std::forward<Work>(work)();
    } catch (const SQLite::Exception& error) {
        throw_database_error(error);
    } catch (const sql::ServerError& error) {
        throw_server_error(error);
    }
}

// Rolls back whatever the connection has open; a failure of the rollback
// itself is of no interest, the original error is what the caller gets.
void roll_back_quietly(sql::Connection& connection) noexcept;

// Which form of the store's SQL the connection speaks.
inline store_sql::rules::Form form_of(const sql::Connection& connection)
{
    return connection.dialect() == sql::Dialect::sqlite ? store_sql::rules::Form::file
                                                        : store_sql::rules::Form::server;
}
// The file's statement, or the server's form of it.
inline const char* pick(const sql::Connection& connection, const char* file, const char* server)
{
    return connection.dialect() == sql::Dialect::sqlite ? file : server;
}

// The work every start does (the series' occurrences, the overdue sweep)
// runs once however many programs start at once: on a server each unit of it
// first takes one advisory lock, held to its commit, so a second program
// waits for the first and then finds nothing left to do. Inside the unit; a
// file's BEGIN IMMEDIATE serialises the units already.
void take_start_up_lock(sql::Connection& connection);

// Runs an INSERT ... RETURNING id to its end and gives the new row's id;
// NotFoundError when it inserted nothing (the row it copies from is gone).
std::int64_t inserted_id(sql::Statement& insert);

// A text column as stored (UTF-8); the optional form is empty for NULL.
QString text_of(const sql::Column& column);
std::optional<QString> optional_text_of(const sql::Column& column);

// Whether every trigger that keeps the day totals is in place (see
// store_sql::kCountDayTotalsTriggers): day_totals_kept by name, as any
// version of the program writes them; totals_kept as this version writes
// them, keeping the settled years too.
bool totals_kept(sql::Connection& connection);
bool day_totals_kept(sql::Connection& connection);

// Puts in place, or takes away, the triggers that keep the day totals and
// their years (store_sql::kDayTotalsTriggers); inside a unit of work, so
// that no other program ever sees the file without them.
void create_day_totals_triggers(sql::Connection& connection);
void drop_day_totals_triggers(sql::Connection& connection);

// For a unit of work that changes many rows of transactions: rather than
// each row's triggers changing the day totals one row at a time, the totals
// lose what the rows about to change counted for, the triggers are off
// while they change, and the totals gain what those rows and the new ones
// count for, each in one statement. The triggers are back by finish(),
// which the unit must reach before it commits (a failure rolls all of it
// back). Only for rows the unit changes by id, never by REPLACE. A file
// that does not keep its totals (see totals_kept) is left without them.
class TotalsBySet {
public:
    // `changing`: the ids of the existing rows the unit will change.
    TotalsBySet(sql::Connection& connection, const std::vector<std::int64_t>& changing);
    TotalsBySet(const TotalsBySet&) = delete;
    TotalsBySet& operator=(const TotalsBySet&) = delete;
    // A row the unit added (or changed without having named it before).
    void add(std::int64_t id);
    void finish();

private:
    sql::Connection& connection_;
    sql::Statement note_;
    // Whether the file keeps its totals: one whose triggers went missing is
    // left as it is.
    bool kept_;
};

// A write on a shared read's connection would wait for that very reader's
// lock; it is a mistake of the caller, refused at once (std::logic_error).
void refuse_write_in_shared_read(sql::Connection& connection);

// One unit of work: BEGIN IMMEDIATE, `work`, COMMIT. The write lock is taken
// before the first read, so a read-then-write never has to upgrade a read
// lock (which SQLite refuses at once instead of waiting). A server locks
// rows, not the database: there it is a plain BEGIN. On any failure the
// unit is rolled back explicitly and the error passed on.
template <typename Work> decltype(auto) write_unit(sql::Connection& connection, Work&& work)
{
    refuse_write_in_shared_read(connection);
    connection.exec(connection.dialect() == sql::Dialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            std::forward<Work>(work)();
            connection.exec("COMMIT");
        } else {
            auto result = std::forward<Work>(work)();
            connection.exec("COMMIT");
            return result;
        }
    } catch (...) {
        roll_back_quietly(connection);
        throw;
    }
}

// begin_read() starts a read transaction unless the connection is in one
// already (a shared read's, see Database::SharedRead) and says whether it did.
bool begin_read(sql::Connection& connection);

// Runs `work`, reads that must see one state of the file, inside a read
// transaction: its own, ended after the work (rolled back on failure), or the
// shared read's that the connection is in already, left as it is.
template <typename Work> decltype(auto) read_unit(sql::Connection& connection, Work&& work)
{
    const bool began = begin_read(connection);
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            std::forward<Work>(work)();
            if (began) {
                connection.exec("COMMIT");
            }
        } else {
            auto result = std::forward<Work>(work)();
            if (began) {
                connection.exec("COMMIT");
            }
            return result;
        }
    } catch (...) {
        if (began) {
            roll_back_quietly(connection);
        }
        throw;
    }
}

void bind_text(sql::Statement& statement, int index, const QString& value);
void bind_text(sql::Statement& statement, int index, const std::optional<QString>& value);
void bind_id(sql::Statement& statement, int index, const std::optional<std::int64_t>& value);

// Amounts cross the REAL columns (a server's exact decimals) here and only here.
// The decimal text of an amount ("-12.05"), and the cents of such a text
// (more than two decimals rounded half away from zero; nullopt for no number).
std::string decimal_text(const Money& amount);
std::optional<std::int64_t> cents_of_decimal(const char* text, int bytes);
void bind_money(sql::Statement& statement, int index, const Money& amount);
Money money_of(const sql::Column& column, const QString& currency = {});
// A sum of whole cents (an integer, or TOTAL's exact float of one).
Money cents_of(const sql::Column& column, const QString& currency = {});

// The value of a setting on an open connection, or nullopt without a row.
// A NULL value reads as a null QString.
std::optional<QString> read_setting(sql::Connection& connection, const QString& key);
// The setting value, or `fallback` without a row.
QString read_setting(sql::Connection& connection, const QString& key, const QString& fallback);

// A few distinct texts that repeat down a long result (status, direction,
// currency, category names): one shared QString per distinct value spares an
// allocation and a UTF-8 decode per cell.
class RepeatedTexts {
public:
    QString get(const char* bytes, int size);

private:
    static constexpr std::size_t kCapacity = 64;
    struct Entry {
        std::string bytes;
        QString value;
    };
    std::vector<Entry> entries_;
};

// Texts with many but bounded distinct values (due and paid dates: a few
// thousand days over years of rows), looked up by their bytes.
class SharedTexts {
public:
    QString get(const char* bytes, int size);

private:
    static constexpr std::size_t kLimit = 20000;
    std::unordered_map<std::string, QString> texts_;
};

// Reads transaction rows from a statement whose result has the columns of
// `transactions` plus partner_name and category_name, found by name.
class TransactionReader {
public:
    explicit TransactionReader(sql::Statement& statement);
    TransactionRecord read();

private:
    QString text(int column) const;
    std::optional<QString> optional_text(int column) const;
    QString repeated(int column, RepeatedTexts& texts) const;
    std::optional<QString> optional_repeated(int column, RepeatedTexts& texts) const;
    QString shared(int column, SharedTexts& texts) const;
    std::optional<QString> optional_shared(int column, SharedTexts& texts) const;

    sql::Statement& statement_;
    int id_, due_date_, direction_, amount_, currency_, partner_id_, category_id_, description_, status_, paid_date_,
        note_, created_at_, updated_at_, partner_name_, category_name_, version_;
    RepeatedTexts currencies_, category_names_;
    SharedTexts dates_;
    // Partner names repeat by partner id; there can be many partners.
    std::unordered_map<std::int64_t, QString> partner_names_;
};

} // namespace tillwise::store_detail

namespace tillwise {

template <typename Work> decltype(auto) Database::write_unit(sql::Connection& connection, Work&& work) const
{
    refuse_if_read_only();
    const long long before = total_changes(connection);
    if constexpr (std::is_void_v<decltype(work())>) {
        store_detail::write_unit(connection, [&] {
            work();
            tell_others_if_changed(connection, before);
        });
        announce_if_changed(connection, before);
    } else {
        auto result = store_detail::write_unit(connection, [&] {
            auto done = work();
            tell_others_if_changed(connection, before);
            return done;
        });
        announce_if_changed(connection, before);
        return result;
    }
}

} // namespace tillwise
