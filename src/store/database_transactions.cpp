/*
 * Adds, lists, edits and deletes transaction rows for Database, each public method taking a
 * connection from get_connection() and running its SQL inside translating(). Writes run in
 * write_unit; edits and deletes of an existing row first go through row_to_write, which rereads
 * the row under a lock and compares its version with the copy the caller showed, so a stale edit
 * fails with ChangedMeanwhileError naming the fields that differ. Listings build their SQL from
 * which filter fields take part (clauses_of) and then bind values in that same order
 * (bind_filter), so the two must agree on what counts as taking part. An open row's status is
 * planned or overdue, set from its due date against today.
 */
#include "store/database.h"

#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>
#include <string>

namespace tillwise {

using store_detail::bind_id;
using store_detail::bind_money;
using store_detail::bind_text;
using store_detail::translating;

namespace {

// Dates compare as stored text, the way SQLite compares them: by UTF-8 bytes.
bool before(const QString& date, const QString& other)
{
    return date.toUtf8() < other.toUtf8();
}

Status open_status_for(const QString& due_date)
{
    // A date equal to today is not before it, so a row due today is planned; only strictly earlier
    // due dates give overdue.
    return before(due_date, clock::today_text()) ? Status::overdue : Status::planned;
}

// An edit of a row another window or program deleted meanwhile would
// otherwise update nothing and look like a success.
[[noreturn]] void throw_not_found(std::int64_t transaction_id)
{
    throw NotFoundError("transaction " + std::to_string(transaction_id) + " no longer exists");
}

bool takes_part(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

// Enum filters such as direction and status take part whenever they are set; for texts and ids the
// non-template overloads are the better match and win over this template.
template <typename Code> bool takes_part(const std::optional<Code>& value)
{
    return value.has_value();
}

void bind_code(sql::Statement& statement, int index, const char* code)
{
    statement.bind(index, code);
}

// An id of 0 counts as no filter, the same as an absent id.
bool takes_part(const std::optional<std::int64_t>& value)
{
    return value && *value != 0;
}

// What a person would see differ between two readings of a row: the fields
// the lists and the dialog show, partner and category by the names shown.
std::vector<TransactionField> differences(const TransactionRecord& before, const TransactionRecord& now)
{
    // Each pair holds whether the field differs; the result keeps this array's order. Amount
    // counts as changed when either the cents or the currency differ. For optional texts, absent
    // and empty compare equal, so a note going from absent to empty is not reported.
    const std::pair<bool, TransactionField> fields[] = {
        {before.status != now.status, TransactionField::status},
        {before.amount.cents() != now.amount.cents() || before.currency != now.currency, TransactionField::amount},
        {before.due_date != now.due_date, TransactionField::due_date},
        {before.direction != now.direction, TransactionField::direction},
        {before.partner_name != now.partner_name, TransactionField::partner},
        {before.category_name != now.category_name, TransactionField::category},
        {before.description.value_or(QString()) != now.description.value_or(QString()),
         TransactionField::description},
        {before.note.value_or(QString()) != now.note.value_or(QString()), TransactionField::note},
        {before.paid_date.value_or(QString()) != now.paid_date.value_or(QString()), TransactionField::paid_date},
    };
    std::vector<TransactionField> changed;
    for (const auto& [differs, field] : fields) {
        if (differs) {
            changed.push_back(field);
        }
    }
    return changed;
}

// Inside a write unit: the row as it is now, locked against other writers
// until the unit ends; NotFoundError when it is gone, ChangedMeanwhileError
// when `shown` was read at another version.
TransactionRecord row_to_write(sql::Connection& connection, std::int64_t transaction_id,
                               const TransactionRecord* shown)
{
    // Only PostgreSQL runs a separate lock statement before the read; if it returns no row, the id
    // is reported gone at once.
    if (connection.dialect() == sql::Dialect::postgresql) {
        sql::Statement lock(connection, store_sql::kServerLockTransaction);
        lock.bind(1, static_cast<int64_t>(transaction_id));
        if (!lock.step()) {
            throw_not_found(transaction_id);
        }
    }
    // Appending " AND t.id = ?" relies on the listing query text ending in a condition that AND
    // can extend.
    sql::Statement read(connection, std::string(store_sql::kSelectTransactions) + " AND t.id = ?");
    read.bind(1, static_cast<int64_t>(transaction_id));
    store_detail::TransactionReader reader(read);
    if (!read.step()) {
        throw_not_found(transaction_id);
    }
    TransactionRecord now = reader.read();
    // With shown null the version check is skipped and only existence is enforced. The differences
    // are computed between the caller's copy and the current row, not between the current row and
    // the edit.
    if (shown != nullptr && shown->version != now.version) {
        throw ChangedMeanwhileError("transaction " + std::to_string(transaction_id) + " was changed meanwhile",
                                    differences(*shown, now));
    }
    return now;
}

} // namespace

std::int64_t Database::add_transaction(const QString& due_date, Direction direction, const Money& amount,
                                       const QString& currency, std::optional<std::int64_t> partner_id,
                                       std::optional<std::int64_t> category_id,
                                       const std::optional<QString>& description, const std::optional<QString>& note)
{
    // An amount without a currency fits a row of any currency; one in another currency is refused
    // before a connection is taken, e.g. an amount in EUR for a USD row throws invalid_argument.
    if (!amount.currency().isEmpty() && amount.currency() != currency) {
        throw std::invalid_argument("an amount in " + amount.currency().toStdString() + " for a row in " +
                                    currency.toStdString());
    }
    // The status is fixed from today's clock before the write unit starts.
    const Status status = open_status_for(due_date);
    auto connection = get_connection();
    return translating([&] {
        return write_unit(*connection, [&] {
            sql::Statement insert(*connection,
                                     "INSERT INTO transactions (due_date, direction, amount, currency, partner_id, "
                                     "category_id, description, status, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                     "RETURNING id");
            bind_text(insert, 1, due_date);
            bind_code(insert, 2, direction_code(direction));
            bind_money(insert, 3, amount);
            bind_text(insert, 4, currency);
            bind_id(insert, 5, partner_id);
            bind_id(insert, 6, category_id);
            bind_text(insert, 7, description);
            bind_code(insert, 8, status_code(status));
            bind_text(insert, 9, note);
            // The id comes from the statement's RETURNING clause.
            return store_detail::inserted_id(insert);
        });
    });
}

std::vector<TransactionRecord> Database::get_transactions(const TransactionFilter& filters) const
{
    std::vector<TransactionRecord> records;
    // The record can be moved from because for_each_transaction reads a fresh record for each row
    // and does not touch it after visit returns.
    for_each_transaction(filters, [&](TransactionRecord& record) { records.push_back(std::move(record)); });
    return records;
}

namespace {

store_sql::ListingClauses clauses_of(const TransactionFilter& filters)
{
    store_sql::ListingClauses clauses;
    // Each flag must use the same test as bind_filter: an empty search or date text, or an id of
    // 0, adds no clause and binds no value.
    clauses.direction = takes_part(filters.direction);
    clauses.status = takes_part(filters.status);
    clauses.status_not = takes_part(filters.status_not);
    clauses.date_from = takes_part(filters.date_from);
    clauses.date_to = takes_part(filters.date_to);
    clauses.partner_id = takes_part(filters.partner_id);
    clauses.category_id = takes_part(filters.category_id);
    clauses.search = takes_part(filters.search);
    return clauses;
}

// Binds the filter's values in the order transactions_query() appends their
// clauses: only fixed clauses go into the text.
void bind_filter(sql::Statement& query, const TransactionFilter& filters)
{
    // Indexes start at 1 through the pre-increment. With a direction and a search set, the
    // direction code goes to 1 and the pattern to 2 and 3.
    int index = 0;
    if (filters.direction) {
        bind_code(query, ++index, direction_code(*filters.direction));
    }
    for (const auto* status : {&filters.status, &filters.status_not}) {
        if (takes_part(*status)) {
            bind_code(query, ++index, status_code(**status));
        }
    }
    for (const auto* text : {&filters.date_from, &filters.date_to}) {
        if (takes_part(*text)) {
            bind_text(query, ++index, **text);
        }
    }
    for (const auto* id : {&filters.partner_id, &filters.category_id}) {
        if (takes_part(*id)) {
            bind_id(query, ++index, *id);
        }
    }
    // The search clause has two placeholders, so the same pattern is bound twice.
    if (takes_part(filters.search)) {
        // The text goes in as typed: "%" and "_" in it act as wildcards.
        const QString pattern = QLatin1Char('%') + *filters.search + QLatin1Char('%');
        bind_text(query, ++index, pattern);
        bind_text(query, ++index, pattern);
    }
}

} // namespace

void Database::for_each_transaction(const TransactionFilter& filters,
                                    const std::function<void(TransactionRecord&)>& visit) const
{
    auto connection = get_connection();
    const std::string sql =
        store_sql::transactions_query(clauses_of(filters), nullptr, store_detail::form_of(*connection));
    translating([&] {
        // The cache size is changed only when connection.owned() is true; a negative cache_size is
        // in KiB, so -256 means 256 KiB.
        if (connection.owned()) {
            // A listing passes over its pages once: SQLite's default cache
            // (2 MB) would fill with pages never read again and add that much
            // to the memory a long list costs, for no speed.
            connection->exec("PRAGMA cache_size = -256");
        }
        sql::Statement query(*connection, sql);
        bind_filter(query, filters);
        store_detail::TransactionReader reader(query);
        // visit runs while the statement is still open, once per row; it gets a mutable reference
        // and may move from the record.
        while (query.step()) {
            TransactionRecord record = reader.read();
            visit(record);
        }
    });
}

std::vector<TransactionLine> Database::get_transaction_lines(const TransactionFilter& filters) const
{
    const store_sql::ListingClauses clauses = clauses_of(filters);
    auto connection = get_connection();
    const store_sql::rules::Form form = store_detail::form_of(*connection);
    const std::string sql = store_sql::transactions_query(clauses, store_sql::kSelectTransactionLines, form);
    return translating([&] {
        std::vector<TransactionLine> lines;
        // With a search set, no count is run and the vector grows as rows arrive.
        if (!takes_part(filters.search)) {
            // Sized once: a month of daily repeats lists thousands of rows.
            // Counted first from the index the listing then reads, they are
            // written once instead of being copied into ever larger vectors.
            sql::Statement count(*connection,
                                    store_sql::transactions_query(clauses, store_sql::kCountTransactionLines, form));
            // The count query takes the same clauses, so it takes the same bindings in the same
            // order.
            bind_filter(count, filters);
            count.step();
            lines.reserve(static_cast<std::size_t>(count.column(0).int64()));
        }
        sql::Statement query(*connection, sql);
        bind_filter(query, filters);
        store_detail::SharedTexts dates;
        store_detail::RepeatedTexts currencies;
        while (query.step()) {
            TransactionLine line;
            line.id = query.column(0).int64();
            const sql::Column due = query.column(1);
            line.due_date = dates.get(due.text(), due.bytes());
            // The table's checks admit only our codes.
            line.direction = query.column(2).string() == direction_code(Direction::incoming)
                                 ? Direction::incoming
                                 : Direction::outgoing;
            const sql::Column currency = query.column(4);
            line.currency = currencies.get(currency.text(), currency.bytes());
            // The currency is read before the amount because money_of needs it to build the Money.
            line.amount = store_detail::money_of(query.column(3), line.currency);
            // A status code that status_from_code does not recognise falls back to planned.
            line.status = status_from_code(std::string_view(query.column(5).text())).value_or(Status::planned);
            line.description = store_detail::optional_text_of(query.column(6));
            line.partner_name = store_detail::optional_text_of(query.column(7));
            line.version = query.column(8).int64();
            lines.push_back(std::move(line));
        }
        return lines;
    });
}

std::optional<TransactionRecord> Database::get_transaction_by_id(std::int64_t transaction_id) const
{
    auto connection = get_connection();
    return translating([&]() -> std::optional<TransactionRecord> {
        sql::Statement query(*connection, std::string(store_sql::kSelectTransactions) + " AND t.id = ?");
        query.bind(1, static_cast<int64_t>(transaction_id));
        store_detail::TransactionReader reader(query);
        // A missing row yields nullopt here, while the write methods throw NotFoundError.
        if (!query.step()) {
            return std::nullopt;
        }
        return reader.read();
    });
}

void Database::update_transaction(std::int64_t transaction_id, const QString& due_date, Direction direction,
                                  const Money& amount, std::optional<std::int64_t> partner_id,
                                  std::optional<std::int64_t> category_id, const std::optional<QString>& description,
                                  const std::optional<QString>& note, const TransactionRecord* shown)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // row_to_write both checks that the row still exists and is unchanged and supplies its
            // current status.
            const Status current = row_to_write(*connection, transaction_id, shown).status;
            // A settled transaction stays settled whatever the edit changes.
            const Status status = is_settled(current) ? current : open_status_for(due_date);

            // Numbered placeholders let ?10 be bound out of order. If the stored amount's cents
            // equal ?10, the amount column keeps its stored value; otherwise ?3 is written. For
            // example, a stored 1250 cents edited to 1250 is left as stored. The currency column
            // is not changed by this statement.
            sql::Statement update(*connection,
                                     "UPDATE transactions SET due_date = ?1, direction = ?2, amount = CASE WHEN " +
                                         store_sql::rules::cents({}, store_detail::form_of(*connection)) +
                                         " = ?10 THEN amount ELSE ?3 END, partner_id = ?4, category_id = ?5, "
                                         "description = ?6, note = ?7, status = ?8, updated_at = CURRENT_TIMESTAMP "
                                         "WHERE id = ?9");
            bind_text(update, 1, due_date);
            bind_code(update, 2, direction_code(direction));
            bind_money(update, 3, amount);
            update.bind(10, static_cast<int64_t>(amount.cents()));
            bind_id(update, 4, partner_id);
            bind_id(update, 5, category_id);
            bind_text(update, 6, description);
            bind_text(update, 7, note);
            bind_code(update, 8, status_code(status));
            update.bind(9, static_cast<int64_t>(transaction_id));
            // Nothing checks the number of rows changed: row_to_write has already raised
            // NotFoundError, inside the same unit, if the row was gone.
            update.exec();
        });
    });
}

void Database::update_transaction_status(std::int64_t transaction_id, Status status,
                                         const std::optional<QString>& paid_date, const TransactionRecord* shown)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // Only paid and received are remapped by direction: paid on an incoming row is stored
            // as received, received on an outgoing row as paid. Other statuses are stored as
            // given.
            Status stored = status;
            // A settlement is RECEIVED for money in and PAID for money out.
            const Direction direction = row_to_write(*connection, transaction_id, shown).direction;
            if (status == Status::paid && direction == Direction::incoming) {
                stored = Status::received;
            } else if (status == Status::received && direction == Direction::outgoing) {
                stored = Status::paid;
            }
            sql::Statement update(*connection, "UPDATE transactions SET status = ?, paid_date = ?, "
                                                  "updated_at = CURRENT_TIMESTAMP WHERE id = ?");
            bind_code(update, 1, status_code(stored));
            bind_text(update, 2, paid_date);
            update.bind(3, static_cast<int64_t>(transaction_id));
            update.exec();
        });
    });
}

void Database::delete_transaction(std::int64_t transaction_id, const TransactionRecord* shown)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // With shown null there is neither a version check nor an existence check; deleting an
            // id that is already gone changes nothing and raises no error.
            if (shown != nullptr) {
                row_to_write(*connection, transaction_id, shown);
            }
            sql::Statement remove(*connection, "DELETE FROM transactions WHERE id = ?");
            remove.bind(1, static_cast<int64_t>(transaction_id));
            remove.exec();
        });
    });
}

} // namespace tillwise
