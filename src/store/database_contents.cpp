// Reading a whole data file the way the program reads it, to find the values it
// could never have written before they reach a screen: an import is checked
// with this before it takes the data file's place.
#include "store/database.h"

#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/settings_values.h"
#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTime>

#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tillwise {

using store_detail::read_setting;
using store_detail::translating;

namespace {

// The first problems, and whether there were more; scanning stops once there are.
class Findings {
public:
    void add(const std::string& where, const std::string& what)
    {
        if (problems_.size() < DataFileContentError::kListedProblems) {
            problems_.push_back(where + ": " + what);
        } else {
            more_ = true;
        }
    }
    bool enough() const { return more_; }
    bool none() const { return problems_.empty(); }
    std::vector<std::string> take() { return std::move(problems_); }
    bool more() const { return more_; }

private:
    std::vector<std::string> problems_;
    bool more_ = false;
};

// A stored text as it may appear in a message: quoted and cut short.
std::string quoted(std::string text)
{
    if (text.size() > 40) {
        text = text.substr(0, 40) + "...";
    }
    return "'" + text + "'";
}

// A stored value as it may appear in a message; named by its kind when it is
// no text or number.
std::string shown(const sql::Column& column)
{
    switch (column.type()) {
    case sql::Type::null:
        return "nothing";
    case sql::Type::blob:
        return "binary data";
    default:
        break;
    }
    return quoted(column.string());
}

Money largest_amount()
{
    return Money::from_real(numbers::kMaxAmount);
}

std::string largest_amount_text()
{
    return largest_amount().format_grouped().toStdString();
}

// Whether a stored REAL reads as an amount the program holds: whole cents
// (as every read rounds it), more than none and at most the largest amount.
bool reads_as_amount(double stored)
{
    try {
        const Money amount = Money::from_real(stored);
        return amount.cents() > 0 && amount <= largest_amount();
    } catch (const std::out_of_range&) {
        return false; // not finite, or beyond any count of cents
    }
}

bool is_date(const sql::Column& column)
{
    if (column.type() != sql::Type::text) {
        return false;
    }
    const char* bytes = column.text();
    return dates::is_valid_date_text(QString::fromUtf8(bytes, column.bytes()));
}

// What CURRENT_TIMESTAMP writes ("YYYY-MM-DD HH:MM:SS"), or a date alone.
bool is_timestamp(const sql::Column& column)
{
    if (column.type() != sql::Type::text) {
        return false;
    }
    const char* bytes = column.text();
    const QString text = QString::fromUtf8(bytes, column.bytes());
    if (text.size() == 10) {
        return dates::is_valid_date_text(text);
    }
    return text.size() == 19 && text[10] == u' ' && dates::is_valid_date_text(text.left(10)) &&
           QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")).isValid();
}

bool is_one_of(const sql::Column& column, std::initializer_list<const char*> words)
{
    if (column.type() != sql::Type::text) {
        return false;
    }
    const std::string text = column.string();
    for (const char* word : words) {
        if (text == word) {
            return true;
        }
    }
    return false;
}

void check_transactions(sql::Connection& connection, Findings& findings)
{
    sql::Statement rows(connection, "SELECT id, direction, status, amount, due_date, paid_date, created_at, "
                                       "updated_at FROM transactions ORDER BY id");
    while (!findings.enough() && rows.step()) {
        const std::string where = "transactions " + rows.column(0).string();
        const sql::Column direction = rows.column(1);
        if (!is_one_of(direction, {"IN", "OUT"})) {
            findings.add(where, "direction is " + shown(direction) + ", not IN or OUT");
        }
        const sql::Column status = rows.column(2);
        if (!is_one_of(status, {"PLANNED", "PAID", "RECEIVED", "OVERDUE"})) {
            findings.add(where, "status is " + shown(status) + ", not one of PLANNED, PAID, RECEIVED, OVERDUE");
        }
        const sql::Column amount = rows.column(3);
        if (amount.type() != sql::Type::integer && amount.type() != sql::Type::real) {
            findings.add(where, "amount is " + shown(amount) + ", not a number");
        } else {
            // Named as stored: the message says what the file holds.
            const double stored = amount.real();
            if (!reads_as_amount(stored)) {
                findings.add(where, "amount " + numbers::shortest_text(stored).toStdString() +
                                        " is not above 0 and at most " + largest_amount_text());
            }
        }
        const sql::Column due = rows.column(4);
        if (!is_date(due)) {
            findings.add(where, "due_date " + shown(due) + " is no date (YYYY-MM-DD)");
        }
        // The program leaves an unsettled row's paid date empty; the sums read
        // empty text as no date too.
        const sql::Column paid = rows.column(5);
        const bool paid_empty = paid.is_null() || (paid.type() == sql::Type::text && paid.bytes() == 0);
        if (!paid_empty && !is_date(paid)) {
            findings.add(where, "paid_date " + shown(paid) + " is no date (YYYY-MM-DD)");
        }
        for (int column : {6, 7}) {
            const sql::Column stamp = rows.column(column);
            if (!stamp.is_null() && !is_timestamp(stamp)) {
                findings.add(where, std::string(rows.column_name(column)) + " " + shown(stamp) + " is no date");
            }
        }
    }
}

void check_creation_dates(sql::Connection& connection, const char* table, Findings& findings)
{
    sql::Statement rows(connection, std::string("SELECT id, created_at FROM ") + table + " ORDER BY id");
    while (!findings.enough() && rows.step()) {
        const sql::Column stamp = rows.column(1);
        if (!stamp.is_null() && !is_timestamp(stamp)) {
            findings.add(std::string(table) + " " + rows.column(0).string(),
                         "created_at " + shown(stamp) + " is no date");
        }
    }
}

// Rows whose partner or category id leads to no row. The program switches
// foreign keys on for every write, so it never leaves one behind.
void check_references(sql::Connection& connection, Findings& findings)
{
    for (const auto& table : store_sql::kTables) {
        std::map<int, std::string> columns; // foreign key id -> the column holding it
        sql::Statement keys(connection, std::string("PRAGMA foreign_key_list(\"") + table.name + "\")");
        while (keys.step()) {
            columns[keys.column(keys.column_index("id")).int32()] = keys.column(keys.column_index("from")).string();
        }
        sql::Statement dangling(connection, std::string("PRAGMA foreign_key_check(\"") + table.name + "\")");
        while (!findings.enough() && dangling.step()) {
            const std::string parent = dangling.column(2).string();
            findings.add(std::string(table.name) + " " + dangling.column(1).string(),
                         columns[dangling.column(3).int32()] + " leads to no row of " + parent);
        }
    }
}

void check_settings(sql::Connection& connection, Findings& findings)
{
    struct Rule {
        const char* key;
        bool (*readable)(const QString&);
        std::string expected;
    };
    const Rule rules[] = {
        {"current_balance", [](const QString& v) { return Money::parse_within_limit(v).has_value(); },
         "an amount of at most " + largest_amount_text() + " either way"},
        {"soon_days", [](const QString& v) { return settings_values::parse_soon_days(v).has_value(); },
         "a whole number from " + std::to_string(settings_values::kMinSoonDays) + " to " +
             std::to_string(settings_values::kMaxSoonDays)},
        {"language", [](const QString& v) { return is_known_language(v); }, "one of the program's languages"},
        {"default_currency", [](const QString& v) { return CurrencyManager::is_valid_currency(v); },
         "one of the program's currencies"},
        {"ui_theme", [](const QString& v) { return settings_values::is_known_theme(v); }, "light or dark"},
        {"minimum_balance", [](const QString& v) { return settings_values::parse_minimum_balance(v).has_value(); },
         "empty or an amount of at most " + largest_amount_text() + " either way"},
    };
    for (const Rule& rule : rules) {
        // A missing row is not an error: the program reads its default then.
        const std::optional<QString> value = read_setting(connection, QString::fromLatin1(rule.key));
        if (value && !rule.readable(*value)) {
            findings.add(std::string("settings ") + rule.key, quoted(value->toStdString()) + " is not " + rule.expected);
        }
    }
}

} // namespace

int Database::get_soon_days() const
{
    const QString text = get_setting(QStringLiteral("soon_days"), QStringLiteral("3"));
    const auto days = settings_values::parse_soon_days(text);
    if (!days) {
        throw ConversionError("soon_days is not a whole number from " + std::to_string(settings_values::kMinSoonDays) +
                              " to " + std::to_string(settings_values::kMaxSoonDays) + ": '" + text.toStdString() +
                              "'");
    }
    return *days;
}

void Database::check_contents() const
{
    auto connection = get_connection();
    Findings findings;
    translating([&] {
        store_detail::read_unit(*connection, [&] {
            check_settings(*connection, findings);
            check_references(*connection, findings);
            check_transactions(*connection, findings);
            check_creation_dates(*connection, "partners", findings);
            check_creation_dates(*connection, "categories", findings);
        });
    });
    if (!findings.none()) {
        const bool more = findings.more();
        throw DataFileContentError("the file holds values Tillwise would never have written", findings.take(), more);
    }
}

} // namespace tillwise
