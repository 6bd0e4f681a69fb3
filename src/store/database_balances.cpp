/*
 * Answers money questions about the stored transactions: start balance, realized balance, net and
 * projected totals over a date range, daily flows, urgent transactions, and figures per other
 * currency. Each public method takes a connection and runs inside translating, and most also run
 * inside read_unit so that their several statements read together. The SQL comes from the
 * Questions for the connection's dialect, or from store_sql constants when totals_kept reports
 * that totals are kept. Projected and realized figures add the start balance from settings to the
 * sums, while net figures do not.
 */
#include "store/database.h"

#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <iterator>
#include <map>

namespace tillwise {

using store_detail::bind_text;
using store_detail::read_setting;
using store_detail::translating;

namespace {

// A stored start balance that is not a number is an error to report, never
// a reason to fall back to zero.
// The start balance belongs to no currency: it counts in whichever is asked.
Money start_balance(sql::Connection& connection)
{
    // A missing row reads as "0", so an unset start balance counts as zero; only text that is
    // present but unparsable throws.
    const QString text = read_setting(connection, QStringLiteral("current_balance"), QStringLiteral("0"));
    const auto value = Money::parse(text);
    if (!value) {
        throw ConversionError("current_balance is not a number: '" + text.toStdString() + "'");
    }
    return *value;
}

// An explicit currency wins; otherwise the default_currency setting is used, and "RSD" when that
// row is missing.
QString question_currency(sql::Connection& connection, const std::optional<QString>& currency)
{
    if (currency) {
        return *currency;
    }
    return read_setting(connection, QStringLiteral("default_currency"), QStringLiteral("RSD"));
}

// The money questions as the file's SQLite or a server asks them of the rows.
struct Questions {
    // Each text is built by store_sql for the given form; server_questions then replaces two of
    // them.
    explicit Questions(store_sql::rules::Form form)
        : realized(store_sql::sum_realized_from_rows(form)), net_realized(store_sql::sum_net_realized(form)),
          due_range(store_sql::sum_in_out(form)), open(store_sql::sum_open(form)),
          daily_flows(store_sql::daily_flows_from_rows(form)),
          other_realized(store_sql::other_currencies_realized_from_rows(form)),
          other_in_range(store_sql::other_currencies_in_range(form))
    {
    }
    // Each text binds its parameters by position: currency first, then the date or dates, except
    // daily_flows, which takes the dates first.
    std::string realized, net_realized, due_range, open, daily_flows, other_realized, other_in_range;
};

// A server reads its realized balances from the totals it keeps (see
// kServerSettledDays).
Questions server_questions()
{
    Questions questions(store_sql::rules::Form::server);
    // ?1 is the currency and ?2 the last day counted; COALESCE makes a currency with no settled
    // days sum to 0 rather than NULL.
    questions.realized = "SELECT COALESCE(SUM(settled_cents), 0) FROM settled_days WHERE currency = ?1 AND day <= ?2";
    // HAVING leaves out currencies whose settled days hold no rows, so a currency with only empty
    // totals is not reported.
    questions.other_realized = "SELECT currency, SUM(settled_cents), SUM(settled_rows) FROM settled_days "
                               "WHERE currency != ?1 AND day <= ?2 GROUP BY currency HAVING SUM(settled_rows) > 0";
    return questions;
}

const Questions& questions(const sql::Connection& connection)
{
    // Both sets are built once, on the first call from any connection, and are then shared
    // read-only.
    static const Questions file(store_sql::rules::Form::file);
    static const Questions server = server_questions();
    // Any dialect other than SQLite gets the server form.
    return connection.dialect() == sql::Dialect::sqlite ? file : server;
}

// A negative limit is no limit: SQLite reads it so, a server needs NULL.
void bind_limit(sql::Statement& statement, int index, int limit)
{
    // Only PostgreSQL gets NULL; any other dialect gets the negative number as it is.
    if (limit < 0 && statement.dialect() == sql::Dialect::postgresql) {
        statement.bind_null(index);
    } else {
        statement.bind(index, limit);
    }
}

struct Sums {
    Money inflows;
    Money outflows;
};

// Binds currency at 1, first at 2 and, when given, second at 3, then reads one row: column 0 as
// inflows and column 1 as outflows, both in cents of that currency. The step result is not
// checked, so sql must be an aggregate that always yields a row.
Sums run_sums(sql::Connection& connection, const std::string& sql, const QString& currency, const QString& first,
              const std::optional<QString>& second = std::nullopt)
{
    sql::Statement query(connection, sql);
    bind_text(query, 1, currency);
    bind_text(query, 2, first);
    if (second) {
        bind_text(query, 3, *second);
    }
    query.step();
    return {store_detail::cents_of(query.column(0), currency), store_detail::cents_of(query.column(1), currency)};
}

} // namespace

Money Database::get_current_balance() const
{
    // A single read, so it needs no read_unit.
    auto connection = get_connection();
    return translating([&] { return start_balance(*connection); });
}

Money Database::get_realized_balance(const std::optional<QString>& as_of_date,
                                     const std::optional<QString>& currency) const
{
    // Computed before the connection is taken; with no date, everything up to today counts.
    const QString as_of = as_of_date ? *as_of_date : clock::today_text();
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            const QString code = question_currency(*connection, currency);
            const Money start = start_balance(*connection);
            // Kept totals use the shared kSumRealized text whatever the dialect; otherwise the
            // dialect's realized question is used.
            sql::Statement realized(*connection, store_detail::totals_kept(*connection)
                                                     ? store_sql::kSumRealized
                                                     : questions(*connection).realized);
            bind_text(realized, 1, code);
            bind_text(realized, 2, as_of);
            realized.step();
            // For example, a start of 1000.00 and a realized sum of 250.50 give 1250.50.
            return start + store_detail::cents_of(realized.column(0), code);
        });
    });
}

Money Database::get_net_realized_for_due_range(const QString& date_from, const QString& date_to,
                                               const std::optional<QString>& currency) const
{
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            const QString code = question_currency(*connection, currency);
            const Sums sums = run_sums(*connection, questions(*connection).net_realized, code, date_from, date_to);
            // Inflows minus outflows only, without the start balance: 300.00 in and 120.00 out
            // give 180.00.
            return sums.inflows - sums.outflows;
        });
    });
}

ProjectionTotals Database::get_projection_for_due_range(const QString& date_from, const QString& date_to,
                                                        const std::optional<QString>& currency) const
{
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            const QString code = question_currency(*connection, currency);
            const Money start = start_balance(*connection);
            const Sums sums = run_sums(*connection, questions(*connection).due_range, code, date_from, date_to);
            // The third figure adds the start balance: 300.00 in, 120.00 out and a start of
            // 1000.00 give 1180.00.
            return ProjectionTotals{sums.inflows, sums.outflows, sums.inflows - sums.outflows + start};
        });
    });
}

std::vector<DayFlow> Database::get_daily_flows(const QString& date_from, const QString& date_to,
                                              const QString& currency) const
{
    auto connection = get_connection();
    return translating([&] {
        // The currency is required here rather than defaulted, and it is bound third, after the
        // two dates.
        sql::Statement query(*connection, store_detail::totals_kept(*connection) ? store_sql::kDailyFlows
                                                                                 : questions(*connection).daily_flows);
        bind_text(query, 1, date_from);
        bind_text(query, 2, date_to);
        bind_text(query, 3, currency);
        std::vector<DayFlow> flows;
        // One DayFlow per returned row: column 0 is the day's text, and columns 1 and 2 are its
        // two amounts in cents.
        while (query.step()) {
            flows.push_back({QString::fromUtf8(query.column(0).text()),
                             store_detail::cents_of(query.column(1), currency),
                             store_detail::cents_of(query.column(2), currency)});
        }
        return flows;
    });
}

ProjectionTotals Database::get_projection(int days, const std::optional<QString>& date_from,
                                          const std::optional<QString>& date_to,
                                          const std::optional<QString>& currency) const
{
    const QString from = date_from ? *date_from : clock::today_text();
    // days only matters when date_to is absent; an explicit end date overrides it.
    const QString to = date_to ? *date_to : dates::today_plus(days);
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            const QString code = question_currency(*connection, currency);
            // Uses the open question, not due_range, so the projection covers a different set of
            // rows than get_projection_for_due_range.
            const Sums sums = run_sums(*connection, questions(*connection).open, code, from, to);
            const Money start = start_balance(*connection);
            return ProjectionTotals{sums.inflows, sums.outflows, sums.inflows - sums.outflows + start};
        });
    });
}

ProjectionTotals Database::get_projection_7_days() const
{
    // Today through seven days ahead, in the default currency.
    return get_projection(7);
}

std::vector<TransactionRecord> Database::get_urgent_transactions(int limit) const
{
    const QDate today = clock::today();
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            // Read inside the same unit as the queries; a missing row means three days.
            const QString text = read_setting(*connection, QStringLiteral("soon_days"), QStringLiteral("3"));
            const auto soon_days = numbers::parse_whole_number(text);
            if (!soon_days) {
                throw ConversionError("soon_days is not a whole number: '" + text.toStdString() + "'");
            }
            // With soon_days 3, soon is three days after today; a negative count puts soon before
            // today.
            const QDate soon = today.addDays(*soon_days);
            // Beyond four-digit years the date text would no longer sort with the stored ones.
            if (!soon.isValid() || soon.year() < 1 || soon.year() > 9999) {
                throw ConversionError("soon_days is out of range: '" + text.toStdString() + "'");
            }
            std::vector<TransactionRecord> records;
            // Reserves only for a positive limit below 1000, so a zero, negative or huge limit
            // reserves nothing up front.
            records.reserve(limit > 0 && limit < 1000 ? limit : 0);
            // A negative limit is no limit, as SQLite reads it.
            const auto left = [&] { return limit < 0 ? -1 : limit - static_cast<int>(records.size()); };
            {
                // Overdue rows are read first, so they come ahead of coming rows and use up the
                // limit first.
                sql::Statement overdue(*connection, store_sql::kSelectUrgentOverdue);
                bind_limit(overdue, 1, limit);
                store_detail::TransactionReader reader(overdue);
                while (overdue.step()) {
                    records.push_back(reader.read());
                }
            }
            // With limit 5 and three overdue rows, left() is 2, so at most two coming rows follow;
            // with limit 0 the second query is skipped; with a negative limit it stays -1, meaning
            // no limit.
            if (left() != 0) {
                sql::Statement coming(*connection, store_sql::kSelectUrgentComing);
                bind_text(coming, 1, dates::to_text(today));
                bind_text(coming, 2, dates::to_text(soon));
                bind_limit(coming, 3, left());
                store_detail::TransactionReader reader(coming);
                while (coming.step()) {
                    records.push_back(reader.read());
                }
            }
            return records;
        });
    });
}

std::vector<CurrencyFigures> Database::get_other_currency_figures(const QString& except_currency,
                                                                  const QString& today, const QString& date_from,
                                                                  const QString& date_to) const
{
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            // Keyed by code, so the result is ordered by currency code, and a currency found by
            // only one query keeps default values in the other query's fields.
            std::map<QString, CurrencyFigures> by_code;
            sql::Statement realized(*connection, store_detail::totals_kept(*connection)
                                                     ? store_sql::kOtherCurrenciesRealized
                                                     : questions(*connection).other_realized);
            bind_text(realized, 1, except_currency);
            bind_text(realized, 2, today);
            while (realized.step()) {
                const QString code = QString::fromUtf8(realized.column(0).text());
                CurrencyFigures& row = by_code[code];
                row.realized = store_detail::cents_of(realized.column(1), code);
                row.realized_rows = realized.column(2).int64();
            }
            // Always the dialect's question, even when totals are kept, unlike the realized query
            // above.
            sql::Statement in_range(*connection, questions(*connection).other_in_range);
            bind_text(in_range, 1, except_currency);
            bind_text(in_range, 2, date_from);
            bind_text(in_range, 3, date_to);
            while (in_range.step()) {
                const QString code = QString::fromUtf8(in_range.column(0).text());
                CurrencyFigures& row = by_code[code];
                row.net = store_detail::cents_of(in_range.column(1), code);
                row.net_rows = in_range.column(2).int64();
                row.projected = store_detail::cents_of(in_range.column(3), code);
                row.projected_rows = in_range.column(4).int64();
                row.open_rows = in_range.column(5).int64();
            }
            std::vector<CurrencyFigures> figures;
            figures.reserve(by_code.size());
            // The currency field is filled from the map key, and each row is moved out.
            for (auto& [code, row] : by_code) {
                row.currency = code;
                figures.push_back(std::move(row));
            }
            return figures;
        });
    });
}

} // namespace tillwise
