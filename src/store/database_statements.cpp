// Bank statements: the open payments a statement can settle, the confirmation
// that settles them in one unit of work, its undo, and payments settled in
// parts.
#include "store/database.h"

#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QStringList>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace tillwise {

using store_detail::bind_id;
using store_detail::bind_money;
using store_detail::bind_text;
using store_detail::translating;

namespace {

// Everything about a row a person can change, with the two open statuses as
// one: the overdue sweep moves a row from planned to overdue and renews its
// stamp without anyone touching it, and that must not stop an undo.
constexpr const char* kRowState =
    "SELECT quote(due_date) || '|' || quote(direction) || '|' || quote(amount) || '|' || quote(currency) || '|' || "
    "quote(partner_id) || '|' || quote(category_id) || '|' || quote(description) || '|' || quote(note) || '|' || "
    "quote(paid_date) || '|' || (CASE WHEN status IN ('PAID', 'RECEIVED') THEN status ELSE 'OPEN' END) "
    "FROM transactions WHERE id = ?";
// The same on a server, whose quote_nullable() words its types its own way:
// a row's state is only ever compared with one the same database wrote.
constexpr const char* kServerRowState =
    "SELECT quote_nullable(due_date) || '|' || quote_nullable(direction) || '|' || quote_nullable(amount) || '|' || "
    "quote_nullable(currency) || '|' || quote_nullable(partner_id) || '|' || quote_nullable(category_id) || '|' || "
    "quote_nullable(description) || '|' || quote_nullable(note) || '|' || quote_nullable(paid_date) || '|' || "
    "(CASE WHEN status IN ('PAID', 'RECEIVED') THEN status ELSE 'OPEN' END) FROM transactions WHERE id = ?";

// Incoming rows settle as received; every other direction code settles as paid.
const char* settled_code(const std::string& direction)
{
    return direction == direction_code(Direction::incoming) ? status_code(Status::received)
                                                            : status_code(Status::paid);
}

// The text stored in statement_lines.outcome. Any value outside the four cases is also stored as
// "SKIPPED", which the look-ups of imported lines ignore.
const char* outcome_code(LineOutcome outcome)
{
    switch (outcome) {
    case LineOutcome::matched:
        return "MATCHED";
    case LineOutcome::partial:
        return "PARTIAL";
    case LineOutcome::created:
        return "CREATED";
    case LineOutcome::skipped:
        break;
    }
    return "SKIPPED";
}

// An open row as the write needs it.
struct OpenRow {
    std::int64_t id = 0;
    std::string direction;
    Money amount;
    // The REAL as stored, which an undo writes back as it was.
    double stored_amount = 0.0;
    std::string status;
    std::optional<QString> paid_date;
    std::optional<QString> updated_at;
    // The fields the caller's label is made from.
    TouchedPayment named;
};

std::optional<QString> optional_text(const sql::Column& column)
{
    if (column.is_null()) {
        return std::nullopt;
    }
    // Takes the byte count, so text is not cut at an embedded zero byte.
    return QString::fromUtf8(column.text(), column.bytes());
}

// The row, or NotFoundError when it is gone or settled already.
OpenRow read_open_row(sql::Connection& connection, std::int64_t id)
{
    sql::Statement read(connection, "SELECT t.direction, t.amount, t.status, t.paid_date, t.updated_at, t.due_date, "
                                       "p.name, t.description, t.currency FROM transactions t "
                                       "LEFT JOIN partners p ON t.partner_id = p.id WHERE t.id = ?");
    read.bind(1, static_cast<int64_t>(id));
    // A missing row throws here, before anything is written for the line.
    if (!read.step()) {
        throw NotFoundError("transaction " + std::to_string(id) + " no longer exists");
    }
    OpenRow row;
    row.id = id;
    row.direction = read.column(0).string();
    row.stored_amount = read.column(1).real();
    row.status = read.column(2).string();
    row.paid_date = optional_text(read.column(3));
    row.updated_at = optional_text(read.column(4));
    // The currency is read first, as money_of needs it for the amount.
    const QString currency = QString::fromUtf8(read.column(8).text());
    row.amount = store_detail::money_of(read.column(1), currency);
    // Planned and overdue rows pass. A settled row is refused with the same error as a missing
    // one.
    if (row.status == status_code(Status::paid) || row.status == status_code(Status::received)) {
        throw NotFoundError("transaction " + std::to_string(id) + " is settled already");
    }
    // The label fields are due date, partner name, description, amount and currency.
    row.named = {QString::fromUtf8(read.column(5).text()), optional_text(read.column(6)),
                 optional_text(read.column(7)), row.amount, currency};
    return row;
}

std::optional<std::string> row_state(sql::Connection& connection, std::int64_t id)
{
    // pick() chooses the text for the connection's kind of database, since states are only
    // compared with states that database wrote.
    sql::Statement state(connection, store_detail::pick(connection, kRowState, kServerRowState));
    state.bind(1, static_cast<int64_t>(id));
    // nullopt means the row is gone; read_touched takes that to mean deleted.
    if (!state.step()) {
        return std::nullopt;
    }
    return state.column(0).string();
}

// How often the row has been changed (see transaction_versions).
std::int64_t row_version(sql::Connection& connection, std::int64_t id)
{
    sql::Statement read(connection, "SELECT version FROM transaction_versions WHERE transaction_id = ?");
    read.bind(1, static_cast<int64_t>(id));
    // A row with no versions entry counts as version 0.
    return read.step() ? read.column(0).int64() : 0;
}

std::optional<int> edited_mark(sql::Connection& connection, std::int64_t id)
{
    sql::Statement read(connection, "SELECT edited FROM recurring_occurrences WHERE transaction_id = ?");
    read.bind(1, static_cast<int64_t>(id));
    // nullopt when the row is not an occurrence of any series.
    if (!read.step()) {
        return std::nullopt;
    }
    return read.column(0).int32();
}

// Splits `amount` off the open row as a settled part paid on `paid_date`.
// Returns the part's id.
std::int64_t split_off(sql::Connection& connection, const OpenRow& row, const Money& amount, const QString& paid_date)
{
    // Worked example: from an open 100.00, a part of 30.00 becomes a settled row and the open row
    // keeps 70.00. A part of 0 or of 100.00 throws.
    if (amount <= Money{} || amount >= row.amount) {
        throw std::invalid_argument("a part must be more than nothing and less than the open amount");
    }
    // A part keeps the payment's due date, so the due range that held the
    // whole payment still adds up to it.
    sql::Statement insert(connection,
                             "INSERT INTO transactions (due_date, direction, amount, currency, partner_id, category_id, "
                             "description, status, paid_date) SELECT due_date, direction, ?1, currency, partner_id, "
                             "category_id, description, ?2, ?3 FROM transactions WHERE id = ?4 RETURNING id");
    bind_money(insert, 1, amount);
    // The part takes the settled status that matches the row's direction. The open row keeps its
    // own status.
    insert.bind(2, settled_code(row.direction));
    bind_text(insert, 3, paid_date);
    insert.bind(4, static_cast<int64_t>(row.id));
    const std::int64_t part = store_detail::inserted_id(insert);

    // The whole as first recorded, copied as stored.
    double original = row.stored_amount;
    {
        sql::Statement earlier(connection, "SELECT MAX(original_amount) FROM payment_parts WHERE open_id = ?");
        earlier.bind(1, static_cast<int64_t>(row.id));
        if (earlier.step() && !earlier.column(0).is_null()) {
            original = earlier.column(0).real();
        }
    }
    sql::Statement link(connection, "INSERT INTO payment_parts (part_id, open_id, original_amount) VALUES (?, ?, ?)");
    link.bind(1, static_cast<int64_t>(part));
    link.bind(2, static_cast<int64_t>(row.id));
    link.bind(3, original);
    link.exec();

    sql::Statement rest(connection,
                           "UPDATE transactions SET amount = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?");
    // The open row keeps only what is left, and its stamp is renewed.
    bind_money(rest, 1, row.amount - amount);
    rest.bind(2, static_cast<int64_t>(row.id));
    rest.exec();
    return part;
}

// Records a touched row for the undo; the row must already be as the
// confirmation leaves it.
class TouchLog {
public:
    // One prepared insert per import, reused for every row it records.
    TouchLog(sql::Connection& connection, std::int64_t import_id)
        : connection_(connection), import_id_(import_id),
          insert_(connection, "INSERT INTO statement_touched (import_id, transaction_id, action, old_status, "
                              "old_paid_date, old_amount, old_updated_at, old_edited, after_state, label, "
                              "after_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }

    // `before` is null for rows the import created (CREATED, PART), whose old columns are then
    // stored as NULL.
    void record(const char* action, std::int64_t id, const OpenRow* before, std::optional<int> edited,
                const QString& label)
    {
        insert_.bind(1, static_cast<int64_t>(import_id_));
        insert_.bind(2, static_cast<int64_t>(id));
        insert_.bind(3, action);
        if (before) {
            insert_.bind(4, before->status);
            bind_text(insert_, 5, before->paid_date);
            insert_.bind(6, before->stored_amount);
            bind_text(insert_, 7, before->updated_at);
        } else {
            for (int column = 4; column <= 7; ++column) {
                insert_.bind_null(column);
            }
        }
        if (edited) {
            insert_.bind(8, *edited);
        } else {
            insert_.bind_null(8);
        }
        // Dereferenced without a check: the row must exist when it is recorded.
        insert_.bind(9, *row_state(connection_, id));
        bind_text(insert_, 10, label);
        // The version now is what the undo compares against. Any later change to the row raises
        // it.
        insert_.bind(11, static_cast<int64_t>(row_version(connection_, id)));
        insert_.exec();
        insert_.reset();
    }

private:
    sql::Connection& connection_;
    std::int64_t import_id_;
    sql::Statement insert_;
};

// A row an import touched, as its undo finds it.
struct Touched {
    std::int64_t id = 0;
    std::string action;
    std::optional<QString> old_status, old_paid_date, old_updated_at;
    double old_amount = 0.0;
    std::optional<int> old_edited;
    std::string after_state;
    std::optional<std::int64_t> after_version; // none: recorded by an older program
    QString label;
    // Set by read_touched, then narrowed by keep_splits_whole.
    bool unchanged = false;
    bool deleted = false;
};

std::map<std::int64_t, Touched> read_touched(sql::Connection& connection, std::int64_t import_id)
{
    std::map<std::int64_t, Touched> touched;
    sql::Statement read(connection, "SELECT transaction_id, action, old_status, old_paid_date, old_amount, "
                                       "old_updated_at, old_edited, after_state, label, after_version "
                                       "FROM statement_touched "
                                       "WHERE import_id = ?");
    read.bind(1, static_cast<int64_t>(import_id));
    while (read.step()) {
        Touched row;
        row.id = read.column(0).int64();
        row.action = read.column(1).string();
        row.old_status = optional_text(read.column(2));
        row.old_paid_date = optional_text(read.column(3));
        row.old_amount = read.column(4).real();
        row.old_updated_at = optional_text(read.column(5));
        if (!read.column(6).is_null()) {
            row.old_edited = read.column(6).int32();
        }
        row.after_state = read.column(7).string();
        row.label = QString::fromUtf8(read.column(8).text());
        if (!read.column(9).is_null()) {
            row.after_version = read.column(9).int64();
        }
        // A row whose state cannot be read is gone: it is reported as deleted and never counted as
        // unchanged.
        const std::optional<std::string> now = row_state(connection, row.id);
        row.deleted = !now;
        // The state alone cannot tell a row settled again on the same day
        // from one left alone; the count of changes can.
        row.unchanged = now && (row.after_version ? row_version(connection, row.id) == *row.after_version
                                                  : *now == row.after_state);
        touched.emplace(row.id, std::move(row));
    }
    return touched;
}

// A split goes back only as a whole: its open row together with its part.
void keep_splits_whole(sql::Connection& connection, std::map<std::int64_t, Touched>& touched)
{
    sql::Statement link(connection, "SELECT open_id FROM payment_parts WHERE part_id = ?");
    for (auto& [id, part] : touched) {
        if (part.action != "PART") {
            continue;
        }
        link.bind(1, static_cast<int64_t>(id));
        const bool linked = link.step();
        // A part with no link row cannot be joined to its payment and counts as changed.
        const std::int64_t open = linked ? link.column(0).int64() : 0;
        link.reset();
        const auto open_row = touched.find(open);
        // Worked example: a part left alone whose payment was edited afterwards gives whole =
        // false, and then neither the part nor the payment goes back.
        const bool whole = linked && part.unchanged && open_row != touched.end() && open_row->second.unchanged;
        part.unchanged = whole;
        if (open_row != touched.end()) {
            open_row->second.unchanged = whole;
        }
    }
}

// Puts every unchanged row back and adds the others to `left`.
void put_back(sql::Connection& connection, const std::map<std::int64_t, Touched>& touched, const QString& today,
              std::vector<UntouchedPayment>& left)
{
    sql::Statement restore(connection, "UPDATE transactions SET status = ?, paid_date = ?, amount = ?, "
                                          "updated_at = ? WHERE id = ?");
    sql::Statement remove(connection, "DELETE FROM transactions WHERE id = ?");
    sql::Statement unlink(connection, "DELETE FROM payment_parts WHERE part_id = ?");
    sql::Statement mark(connection, "UPDATE recurring_occurrences SET edited = ? WHERE transaction_id = ?");
    sql::Statement due(connection, "SELECT due_date FROM transactions WHERE id = ?");
    const auto run = [](sql::Statement& statement) {
        statement.exec();
        statement.reset();
    };
    for (const auto& [id, row] : touched) {
        // A changed or deleted row stays as it is and is reported to the caller.
        if (!row.unchanged) {
            // The part of a split is named through its payment.
            if (row.action != "PART") {
                // Reporting the payment alone is enough, because its SPLIT entry carries the same
                // label as its PART.
                left.push_back({id, row.label, row.deleted});
            }
            continue;
        }
        // Rows the import created are deleted, together with their part link.
        if (row.action == "CREATED" || row.action == "PART") {
            remove.bind(1, static_cast<int64_t>(id));
            run(remove);
            unlink.bind(1, static_cast<int64_t>(id));
            run(unlink);
            continue;
        }
        // Rows without an old status are restored as planned.
        QString status = row.old_status.value_or(QString::fromLatin1(status_code(Status::planned)));
        due.bind(1, static_cast<int64_t>(id));
        // Worked example: a payment that was planned and fell due before today comes back overdue,
        // not planned.
        if (due.step() && status == QLatin1String(status_code(Status::planned)) &&
            QString::fromUtf8(due.column(0).text()) < today) {
            // What the overdue sweep would have made of it meanwhile.
            status = QString::fromLatin1(status_code(Status::overdue));
        }
        due.reset();
        bind_text(restore, 1, status);
        bind_text(restore, 2, row.old_paid_date);
        // For a split, this restores the amount from before the part, so the payment is whole
        // again while its part is deleted.
        restore.bind(3, row.old_amount);
        bind_text(restore, 4, row.old_updated_at);
        restore.bind(5, static_cast<int64_t>(id));
        run(restore);
        // The edited mark is restored only for rows that are occurrences of a series.
        if (row.old_edited) {
            mark.bind(1, *row.old_edited);
            mark.bind(2, static_cast<int64_t>(id));
            run(mark);
        }
    }
}

} // namespace

std::vector<TransactionRecord> Database::get_open_transactions_due(const QString& due_from, const QString& due_to) const
{
    auto connection = get_connection();
    return translating([&] {
        std::vector<TransactionRecord> records;
        sql::Statement query(*connection,
                             store_detail::pick(*connection, store_sql::kSelectOpenDue, store_sql::kServerSelectOpenDue));
        bind_text(query, 1, due_from);
        bind_text(query, 2, due_to);
        store_detail::TransactionReader reader(query);
        while (query.step()) {
            records.push_back(reader.read());
        }
        return records;
    });
}

std::unordered_map<QString, std::int64_t> Database::find_imported_line_keys(const std::vector<QString>& keys) const
{
    auto connection = get_connection();
    return translating([&] {
        std::unordered_map<QString, std::int64_t> found;
        store_detail::read_unit(*connection, [&] {
            // Skipped lines do not count as imported. For each key, the import of the first row
            // found is returned.
            sql::Statement query(*connection, "SELECT import_id FROM statement_lines WHERE line_key = ? "
                                                 "AND outcome <> 'SKIPPED'");
            for (const QString& key : keys) {
                bind_text(query, 1, key);
                if (query.step()) {
                    found.emplace(key, query.column(0).int64());
                }
                query.reset();
            }
        });
        return found;
    });
}

std::unordered_map<std::size_t, std::int64_t>
Database::find_legacy_imported_lines(const std::vector<LegacyLineKey>& lines) const
{
    auto connection = get_connection();
    return translating([&] {
        std::unordered_map<std::size_t, std::int64_t> found;
        std::set<QString> claimed;
        store_detail::read_unit(*connection, [&] {
            // The amount is compared in whole cents, so a stored 12.34 matches 1234.
            sql::Statement query(*connection,
                                    "SELECT import_id FROM statement_lines WHERE line_key = ? AND booking_date = ? "
                                    "AND direction = ? AND round(amount * 100) = ? "
                                    "AND outcome <> 'SKIPPED'");
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const LegacyLineKey& line = lines[i];
                // Empty keys are never matched. Once a key is matched, later lines with the same
                // key are not, so of several equal lines only the first is reported.
                if (line.key.isEmpty() || claimed.count(line.key) > 0) {
                    continue;
                }
                bind_text(query, 1, line.key);
                bind_text(query, 2, line.booking_date);
                query.bind(3, direction_code(line.direction));
                query.bind(4, static_cast<int64_t>(line.amount.cents()));
                if (query.step()) {
                    found.emplace(i, query.column(0).int64());
                    claimed.insert(line.key);
                }
                query.reset();
            }
        });
        return found;
    });
}

StatementConfirmation Database::confirm_statement(const QString& file_name,
                                                  const std::vector<StatementLineEntry>& lines,
                                                  const QString& main_currency, const TouchedPaymentLabel& label)
{
    // Every line is checked before anything is written. For example, two lines that both settle
    // payment 7 throw invalid_argument.
    std::set<std::int64_t> named;
    for (const StatementLineEntry& line : lines) {
        const bool settles = line.outcome == LineOutcome::matched || line.outcome == LineOutcome::partial;
        if (settles && !line.transaction_id) {
            throw std::invalid_argument("a line that settles a payment must name it");
        }
        if (settles && !named.insert(*line.transaction_id).second) {
            throw std::invalid_argument("payment " + std::to_string(*line.transaction_id) + " is named twice");
        }
    }

    // Counted from the lines up front. The import row stores matched plus partial as its matched
    // count.
    StatementConfirmation result;
    for (const StatementLineEntry& line : lines) {
        switch (line.outcome) {
        case LineOutcome::matched:
            ++result.matched;
            break;
        case LineOutcome::partial:
            ++result.partial;
            break;
        case LineOutcome::created:
            ++result.created;
            break;
        case LineOutcome::skipped:
            ++result.skipped;
            break;
        }
    }

    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            {
                sql::Statement batch(*connection,
                                        "INSERT INTO statement_imports (file_name, line_count, matched_count, "
                                        "created_count) VALUES (?, ?, ?, ?) RETURNING id");
                bind_text(batch, 1, file_name);
                batch.bind(2, static_cast<int>(lines.size()));
                batch.bind(3, result.matched + result.partial);
                batch.bind(4, result.created);
                result.import_id = store_detail::inserted_id(batch);
            }
            TouchLog log(*connection, result.import_id);
            // A statement settles and adds rows by the hundred: the day
            // totals change once for all of them.
            std::vector<std::int64_t> settling;
            for (const StatementLineEntry& line : lines) {
                if (line.transaction_id &&
                    (line.outcome == LineOutcome::matched || line.outcome == LineOutcome::partial)) {
                    settling.push_back(*line.transaction_id);
                }
            }
            // Built from the ids of the payments to settle before any of them changes. Added rows
            // join through add(), and finish() runs once after every line.
            store_detail::TotalsBySet totals(*connection, settling);
            sql::Statement settle(*connection, "UPDATE transactions SET status = ?, paid_date = ?, "
                                                  "updated_at = CURRENT_TIMESTAMP WHERE id = ?");
            sql::Statement create(*connection,
                                     "INSERT INTO transactions (due_date, direction, amount, currency, description, "
                                     "status, paid_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?1) RETURNING id");
            sql::Statement record_line(
                *connection, "INSERT INTO statement_lines (import_id, line_key, source_line, booking_date, direction, "
                             "amount, currency, description, counterparty, reference, outcome, transaction_id) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // A line skipped in an earlier statement was never imported; this
            // one takes its key.
            sql::Statement forget_skipped(*connection,
                                             "DELETE FROM statement_lines WHERE line_key = ? AND outcome = 'SKIPPED'");

            for (const StatementLineEntry& line : lines) {
                std::optional<std::int64_t> row_id;
                if (line.outcome == LineOutcome::matched || line.outcome == LineOutcome::partial) {
                    // Throws for a payment that is gone or already settled, and the whole
                    // confirmation fails with it.
                    const OpenRow row = read_open_row(*connection, *line.transaction_id);
                    if (row.direction != direction_code(line.direction)) {
                        throw std::invalid_argument("a line settles only a payment of its own direction");
                    }
                    // Read before the row changes, so the undo can restore the mark.
                    const std::optional<int> edited = edited_mark(*connection, row.id);
                    if (line.outcome == LineOutcome::matched) {
                        settle.bind(1, settled_code(row.direction));
                        bind_text(settle, 2, line.booking_date);
                        settle.bind(3, static_cast<int64_t>(row.id));
                        settle.exec();
                        settle.reset();
                        // Logged after the settle, as TouchLog needs the row as the confirmation
                        // leaves it.
                        log.record("SETTLED", row.id, &row, edited, label(row.named));
                        row_id = row.id;
                    } else {
                        // The payment stays open with the rest of its amount. It is logged as
                        // SPLIT with its old state, and the new part as PART with none.
                        const std::int64_t part = split_off(*connection, row, line.amount, line.booking_date);
                        const QString words = label(row.named);
                        log.record("SPLIT", row.id, &row, edited, words);
                        log.record("PART", part, nullptr, std::nullopt, words);
                        totals.add(part);
                        // The statement line links to the part, not to the payment it came from.
                        row_id = part;
                    }
                } else if (line.outcome == LineOutcome::created) {
                    // A line without a currency takes the main currency for the new row.
                    const QString currency = line.currency.isEmpty() ? main_currency : line.currency;
                    QStringList texts;
                    // Counterparty and description are trimmed, and empty ones dropped. The rest
                    // are joined with " · ", and when both are empty the description is NULL.
                    for (const QString& text : {line.counterparty.simplified(), line.description.simplified()}) {
                        if (!text.isEmpty()) {
                            texts << text;
                        }
                    }
                    const char* direction = direction_code(line.direction);
                    bind_text(create, 1, line.booking_date);
                    create.bind(2, direction);
                    bind_money(create, 3, line.amount);
                    bind_text(create, 4, currency);
                    const std::optional<QString> description =
                        texts.isEmpty() ? std::nullopt : std::optional(texts.join(QStringLiteral(" · ")));
                    bind_text(create, 5, description);
                    // ?1 is used as both due date and paid date, so a created row is due and paid
                    // on its booking date.
                    create.bind(6, settled_code(direction));
                    row_id = store_detail::inserted_id(create);
                    create.reset();
                    totals.add(*row_id);
                    log.record("CREATED", *row_id, nullptr, std::nullopt,
                               label({line.booking_date, std::nullopt, description, line.amount, currency}));
                }

                // Runs for every line, skipped ones too, so a line skipped again replaces its old
                // skipped row.
                bind_text(forget_skipped, 1, line.line_key);
                forget_skipped.exec();
                forget_skipped.reset();
                record_line.bind(1, static_cast<int64_t>(result.import_id));
                bind_text(record_line, 2, line.line_key);
                record_line.bind(3, line.source_line);
                bind_text(record_line, 4, line.booking_date);
                record_line.bind(5, direction_code(line.direction));
                bind_money(record_line, 6, line.amount);
                // The line's own currency is stored as given, even when empty, not the fallback
                // used for the row.
                bind_text(record_line, 7, line.currency);
                bind_text(record_line, 8, line.description);
                bind_text(record_line, 9, line.counterparty);
                bind_text(record_line, 10, line.reference);
                record_line.bind(11, outcome_code(line.outcome));
                // NULL for a skipped line, which touches no row.
                bind_id(record_line, 12, row_id);
                record_line.exec();
                record_line.reset();
            }
            totals.finish();
        });
    });
    return result;
}

std::vector<StatementImportRecord> Database::get_statement_imports() const
{
    auto connection = get_connection();
    return translating([&] {
        std::vector<StatementImportRecord> records;
        // Newest import first. undone_at stays NULL until the import is undone.
        sql::Statement query(*connection,
                                "SELECT id, file_name, imported_at, line_count, matched_count, created_count, "
                                "undone_at FROM statement_imports ORDER BY id DESC");
        while (query.step()) {
            StatementImportRecord record;
            record.id = query.column(0).int64();
            record.file_name = QString::fromUtf8(query.column(1).text());
            record.imported_at = QString::fromUtf8(query.column(2).text());
            record.line_count = query.column(3).int32();
            record.matched_count = query.column(4).int32();
            record.created_count = query.column(5).int32();
            record.undone_at = optional_text(query.column(6));
            records.push_back(std::move(record));
        }
        return records;
    });
}

std::vector<UntouchedPayment> Database::undo_statement_import(std::int64_t import_id)
{
    // Taken once, so every restored row is judged against the same day.
    const QString today = dates::to_text(clock::today());
    auto connection = get_connection();
    return translating([&] {
        return write_unit(*connection, [&] {
            {
                sql::Statement batch(*connection, "SELECT undone_at IS NULL FROM statement_imports WHERE id = ?");
                batch.bind(1, static_cast<int64_t>(import_id));
                // A missing import and one already undone are both refused. Marking it undone
                // below is what makes a second undo fail.
                if (!batch.step() || batch.column(0).int32() == 0) {
                    throw NotFoundError("import " + std::to_string(import_id) + " does not exist or is undone");
                }
            }
            // The order matters: the states are read first, splits are judged as wholes second,
            // and the rows are written back last.
            std::map<std::int64_t, Touched> touched = read_touched(*connection, import_id);
            keep_splits_whole(*connection, touched);
            std::vector<UntouchedPayment> left;
            put_back(*connection, touched, today, left);

            // Removing the import's lines lets the same statement lines be imported again later.
            sql::Statement forget(*connection, "DELETE FROM statement_lines WHERE import_id = ?");
            forget.bind(1, static_cast<int64_t>(import_id));
            forget.exec();
            sql::Statement undone(*connection,
                                     "UPDATE statement_imports SET undone_at = CURRENT_TIMESTAMP WHERE id = ?");
            undone.bind(1, static_cast<int64_t>(import_id));
            undone.exec();
            // The payments left as they are, for the caller to name.
            return left;
        });
    });
}

std::int64_t Database::add_partial_payment(std::int64_t transaction_id, const Money& amount, const QString& paid_date)
{
    auto connection = get_connection();
    return translating([&] {
        return write_unit(*connection, [&] {
            // The payment must exist and be open; the split and its link are written in the same
            // unit.
            const OpenRow row = read_open_row(*connection, transaction_id);
            return split_off(*connection, row, amount, paid_date);
        });
    });
}

std::optional<PaymentParts> Database::get_payment_parts(std::int64_t transaction_id) const
{
    auto connection = get_connection();
    return translating([&]() -> std::optional<PaymentParts> {
        // Either a part's id or the payment's own id leads to the payment.
        std::int64_t open_id = transaction_id;
        {
            sql::Statement owner(*connection, "SELECT open_id FROM payment_parts WHERE part_id = ?");
            owner.bind(1, static_cast<int64_t>(transaction_id));
            if (owner.step()) {
                open_id = owner.column(0).int64();
            }
        }
        // Once the rest is settled too, the whole is paid.
        sql::Statement sum(*connection,
                              "SELECT COUNT(t.id), COALESCE(SUM(" +
                                  store_sql::rules::cents("t", store_detail::form_of(*connection)) +
                                  "), 0) + COALESCE((SELECT " +
                                  store_sql::rules::cents({}, store_detail::form_of(*connection)) +
                                  " FROM transactions WHERE id = ?1 AND status IN ('PAID', 'RECEIVED')), 0), "
                                  "MAX(pp.original_amount), MAX(t.currency) FROM payment_parts pp JOIN transactions t "
                                  "ON t.id = pp.part_id WHERE pp.open_id = ?1");
        sum.bind(1, static_cast<int64_t>(open_id));
        // A payment without parts gives nullopt.
        if (!sum.step() || sum.column(0).int32() == 0) {
            return std::nullopt;
        }
        PaymentParts parts;
        parts.open_id = open_id;
        parts.currency = QString::fromUtf8(sum.column(3).text());
        parts.paid = store_detail::cents_of(sum.column(1), parts.currency);
        parts.original_amount = store_detail::money_of(sum.column(2), parts.currency);
        return parts;
    });
}

} // namespace tillwise
