#pragma once

#include "util/money.h"
#include "util/recurrence.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tillwise {

// Which way the money goes. Stored as "IN" / "OUT".
enum class Direction { incoming, outgoing };
// Where a payment stands. Stored as "PLANNED", "PAID", "RECEIVED", "OVERDUE".
enum class Status { planned, paid, received, overdue };

// The texts the data file stores; they exist only at the store's boundary.
const char* direction_code(Direction direction);
const char* status_code(Status status);
std::optional<Direction> direction_from_code(std::string_view code);
std::optional<Status> status_from_code(std::string_view code);
std::optional<Status> status_from_code(const QString& code);

// Settled: paid or received.
inline bool is_settled(Status status)
{
    return status == Status::paid || status == Status::received;
}

// One row of `transactions`, with the partner's and category's names from the
// listing's left joins.
struct TransactionRecord {
    std::int64_t id = 0;
    QString due_date;
    Direction direction = Direction::outgoing;
    Money amount;
    QString currency;
    std::optional<std::int64_t> partner_id;
    std::optional<std::int64_t> category_id;
    std::optional<QString> description;
    Status status = Status::planned;
    std::optional<QString> paid_date;
    std::optional<QString> note;
    QString created_at;
    QString updated_at;
    std::optional<QString> partner_name;
    std::optional<QString> category_name;
    // How often a person has changed the row when it was read (0: never; see
    // transaction_versions). A write that carries the record back is refused
    // when the row has changed since.
    std::int64_t version = 0;
};

// What a short list of payments shows of a row (the dashboard's due list):
// the listing's row with fewer columns.
struct TransactionLine {
    std::int64_t id = 0;
    QString due_date;
    Direction direction = Direction::outgoing;
    Money amount;
    QString currency;
    Status status = Status::planned;
    std::optional<QString> description;
    std::optional<QString> partner_name;
    std::int64_t version = 0; // as in TransactionRecord
};

// Optional narrowing of the listing. A key takes part only when it is present
// and neither empty text nor zero; the clauses are combined with AND in the
// order of the fields.
struct TransactionFilter {
    std::optional<Direction> direction;
    std::optional<Status> status;
    std::optional<Status> status_not;
    std::optional<QString> date_from;
    std::optional<QString> date_to;
    std::optional<std::int64_t> partner_id;
    std::optional<std::int64_t> category_id;
    std::optional<QString> search;  // LIKE '%' || search || '%' on description or partner name
};

struct PartnerRecord {
    std::int64_t id = 0;
    QString name;
    QString type;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> note;
    QString created_at;
};

struct CategoryRecord {
    std::int64_t id = 0;
    QString name;
    QString type_scope;
    QString created_at;
};

// A repeating payment: the fields every occurrence copies, and its rule
// (whose start is the first due date).
struct SeriesRecord {
    std::int64_t id = 0;
    Direction direction = Direction::outgoing;
    Money amount;
    QString currency = QStringLiteral("RSD");
    std::optional<std::int64_t> partner_id;
    std::optional<std::int64_t> category_id;
    std::optional<QString> description;
    std::optional<QString> note;
    recurrence::Rule rule;
    // Read back only: the day the series was made or last edited.
    QString active_from;
    std::optional<QString> partner_name;
};

// A series as its list shows it. The next occurrence is the first from today
// on that is neither skipped, deleted nor settled; its due date is that of its
// transaction when one exists (the user may have moved it).
struct SeriesOverview {
    SeriesRecord series;
    std::optional<recurrence::Occurrence> next;
    std::optional<QString> next_due_date;
    // Occurrences left from the next one on, when the series ends after a count.
    std::optional<int> remaining;
};

// Which series a transaction belongs to, and the date the rule gave it.
struct SeriesLink {
    std::int64_t series_id = 0;
    QString nominal_date;
    bool edited = false;
};

// The money due on one day in one currency, every status counted.
struct DayFlow {
    QString date;
    Money incoming;
    Money outgoing;
};

// Sums in one currency; the projection includes the start balance.
struct ProjectionTotals {
    Money inflows;
    Money outflows;
    Money projection;
};

// One currency's money figures, unconverted and without the start balance
// (which belongs to no currency), each with the number of rows it counts.
struct CurrencyFigures {
    QString currency;
    Money realized;         // settled up to a day
    long long realized_rows = 0; // settled rows up to that day
    Money net;              // settled, due in a range
    long long net_rows = 0;
    Money projected;        // every row due in a range
    long long projected_rows = 0;
    long long open_rows = 0; // neither paid nor received, due in the range
};


// --- bank statements -------------------------------------------------------

// What a confirmation does with one line of a statement.
enum class LineOutcome {
    skipped,  // recorded for the history only: a later statement may still bring it
    matched,  // settles the open payment transaction_id in full
    partial,  // settles part of the open payment transaction_id; the rest stays open
    created,  // becomes a new settled transaction
};

// One line handed to the store for a confirmation. The texts are the bank's.
struct StatementLineEntry {
    QString line_key;  // what recognises the line in a later statement
    int source_line = 0;
    QString booking_date;  // yyyy-MM-dd; the paid date of what it settles
    Direction direction = Direction::outgoing;
    Money amount;
    QString currency;  // empty: the user's main currency
    QString description;
    QString counterparty;
    QString reference;
    LineOutcome outcome = LineOutcome::skipped;
    std::optional<std::int64_t> transaction_id;  // matched and partial only
};

// A payment a confirmation touched, as its undo will name it should the
// payment change meanwhile: the caller words it, the store keeps the words
// with the import.
struct TouchedPayment {
    QString date;  // the due date; for a row the statement added, its booking date
    std::optional<QString> partner_name;
    std::optional<QString> description;
    Money amount;
    QString currency;
};
using TouchedPaymentLabel = std::function<QString(const TouchedPayment&)>;

// A line as older files keyed it, by the bank's reference alone, with what
// must still agree for an earlier line under that key to be this line.
struct LegacyLineKey {
    QString key;
    QString booking_date;
    Direction direction = Direction::outgoing;
    Money amount;
};

struct StatementConfirmation {
    std::int64_t import_id = 0;
    int matched = 0;
    int partial = 0;
    int created = 0;
    int skipped = 0;
};

// One confirmed statement, as the import history lists it.
struct StatementImportRecord {
    std::int64_t id = 0;
    QString file_name;
    QString imported_at;
    int line_count = 0;
    int matched_count = 0;  // full and partial settlements
    int created_count = 0;
    std::optional<QString> undone_at;
};

// A row an undo left as it was because it changed after the import (or is gone).
struct UntouchedPayment {
    std::int64_t transaction_id = 0;
    QString label;  // due date, partner or description, amount and currency, as at the import
    bool deleted = false;
};

// A payment settled in parts, seen from any of its rows.
struct PaymentParts {
    std::int64_t open_id = 0;     // the row that keeps the rest
    Money paid;                   // the parts settled so far
    Money original_amount;        // the whole payment before its first part
    QString currency;
};

}  // namespace tillwise
