// What the totals the file keeps cost the writes. Each case runs the same
// writes on two fresh copies of a 100,000-row file the program has opened:
// one as the program leaves it, and a bare one whose totals triggers and
// tables were dropped, so its writes pay for the rows and indexes alone. The
// two run in turns (which goes first alternates), and the counters give both
// means and their ratio. The writes in plain SQL run on two more copies: one
// that keeps only the six indexes every file of the format has
// (format_table_ms, ratio_to_format_table), and one that has lost every
// index (bare_table_ms, ratio_to_bare_table): what the rows alone cost.
// Copies and opens are outside the timing.
#include "bank/statement_line.h"
#include "common/bench_support.h"
#include "common/data_generator.h"
#include "common/raw_file.h"
#include "store/database.h"
#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tillwise;
using bench::RawFile;

const QDate kToday(2026, 3, 15);
constexpr int kRows = 100000;
constexpr int kRounds = 5;

// Every trigger but the one that marks edited occurrences (which is about
// the series, not the totals), and every table that holds kept totals.
void drop_kept_totals(const QString& path)
{
    RawFile file(path);
    for (const std::string& name :
         file.names("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name != 'recurring_occurrence_edited'")) {
        file.exec("DROP TRIGGER \"" + name + "\"");
    }
    for (const std::string& name : file.names("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                              "(name LIKE '%totals%' OR name LIKE '%pending%' OR name = 'settled_years')")) {
        file.exec("DROP TABLE \"" + name + "\"");
    }
}

QString normal_file()
{
    static const QString path = [] {
        clock::set_fixed(QDateTime(kToday, QTime(10, 0)));
        const QString made = bench::scratch_dir().filePath(QStringLiteral("normal.db"));
        bench::GeneratorOptions options;
        options.transactions = kRows;
        options.today = kToday;
        bench::generate_data_file(made, options);
        Database opened(made);
        return made;
    }();
    return path;
}

// A copy of the normal file with one daily series and "soon" at a year, so
// that an edit of the series rewrites a year of open occurrences.
QString series_file()
{
    static const QString path = [] {
        const QString made = bench::scratch_dir().filePath(QStringLiteral("series.db"));
        QFile::copy(normal_file(), made);
        Database db(made);
        bench::add_daily_series(db, kToday);
        return made;
    }();
    return path;
}

QString fresh_copy(const QString& source, const char* name)
{
    const QString path = bench::scratch_dir().filePath(QString::fromLatin1(name));
    QFile::remove(path);
    if (!QFile::copy(source, path)) {
        throw std::runtime_error("copy");
    }
    return path;
}

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `prepare` readies a fresh copy (kept or bare) and returns the timed write.
using Prepared = std::function<void()>;
using Prepare = std::function<Prepared(const QString& path, bool bare)>;

// Every index of ours (those SQLite makes for a table's own keys stay), or,
// with `keep_the_formats`, every one but the six indexes on transactions
// that every file of this format has had from the first version.
void drop_our_indexes(const QString& path, bool keep_the_formats = false)
{
    RawFile file(path);
    std::string query = "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL";
    if (keep_the_formats) {
        query += " AND name NOT IN ('idx_transactions_due_date', 'idx_transactions_status', "
                 "'idx_transactions_direction', 'idx_transactions_currency', 'idx_transactions_partner', "
                 "'idx_transactions_category')";
    }
    for (const std::string& name : file.names(query.c_str())) {
        file.exec("DROP INDEX \"" + name + "\"");
    }
}

// The kept write, its bare twin and, with `without_indexes`, two more twins:
// one that keeps only the format's own six indexes (what any file of this
// format pays), and one that has lost every index (the same SQL on the bare
// table). Each runs on a fresh copy, in an order that turns round from round
// to round.
void in_turns(benchmark::State& state, const QString& source, const Prepare& prepare, bool without_indexes = false)
{
    enum Side { kept, bare, format_table, bare_table };
    const int sides = without_indexes ? 4 : 2;
    double totals[4] = {0.0, 0.0, 0.0, 0.0};
    int rounds = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < sides; ++turn) {
            const auto side = static_cast<Side>((turn + rounds) % sides);
            const QString path = fresh_copy(source, side == kept ? "kept.db" : "bare.db");
            if (side != kept) {
                drop_kept_totals(path);
            }
            if (side == bare_table || side == format_table) {
                drop_our_indexes(path, side == format_table);
            }
            const Prepared write = prepare(path, side != kept);
            const auto start = Clock::now();
            write();
            const double elapsed = milliseconds_since(start);
            totals[side] += elapsed;
            if (side == kept) {
                state.SetIterationTime(elapsed / 1000.0);
            }
        }
        ++rounds;
    }
    state.counters["kept_ms"] = totals[kept] / rounds;
    state.counters["bare_ms"] = totals[bare] / rounds;
    state.counters["ratio"] = totals[kept] / totals[bare];
    if (without_indexes) {
        state.counters["format_table_ms"] = totals[format_table] / rounds;
        state.counters["ratio_to_format_table"] = totals[kept] / totals[format_table];
        state.counters["bare_table_ms"] = totals[bare_table] / rounds;
        state.counters["ratio_to_bare_table"] = totals[kept] / totals[bare_table];
    }
}

// One statement in one unit of work on a raw connection, as the sqlite3 shell
// would run it.
Prepare raw_sql(std::string sql)
{
    return [sql](const QString& path, bool) -> Prepared {
        auto file = std::make_shared<RawFile>(path);
        return [file, sql] { file->exec("BEGIN IMMEDIATE; " + sql + "; COMMIT"); };
    };
}

std::string today_text()
{
    return kToday.toString(Qt::ISODate).toStdString();
}

// The first `count` open payments by id, settled on one of `spread` days up to today.
std::string settle_open(int count, int spread)
{
    return "UPDATE transactions SET status = CASE direction WHEN 'IN' THEN 'RECEIVED' ELSE 'PAID' END, "
           "paid_date = date('" +
           today_text() + "', '-' || (id % " + std::to_string(spread) +
           ") || ' days'), updated_at = CURRENT_TIMESTAMP "
           "WHERE id IN (SELECT id FROM transactions WHERE status IN ('PLANNED', 'OVERDUE') ORDER BY id LIMIT " +
           std::to_string(count) + ")";
}

void settle_200_over_days(benchmark::State& state)
{
    in_turns(state, normal_file(), raw_sql(settle_open(200, 200)), true);
}

void settle_1000_over_a_month(benchmark::State& state)
{
    in_turns(state, normal_file(), raw_sql(settle_open(1000, 30)), true);
}

void settle_5000_today(benchmark::State& state)
{
    in_turns(state, normal_file(), raw_sql(settle_open(5000, 1)), true);
}

// One statement, as the sqlite3 shell would run a bulk insert.
void insert_5000_settled_today(benchmark::State& state)
{
    in_turns(state, normal_file(),
             raw_sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                     "INSERT INTO transactions (due_date, direction, amount, currency, description, status, "
                     "paid_date) SELECT '" +
                     today_text() + "', CASE WHEN i % 3 = 0 THEN 'IN' ELSE 'OUT' END, 1 + (i % 1000) * 0.37, 'RSD', "
                                    "'till', CASE WHEN i % 3 = 0 THEN 'RECEIVED' ELSE 'PAID' END, '" +
                     today_text() + "' FROM n"),
             true);
}

// The same rows, one prepared statement run 5,000 times, as a program would
// add them. With any insert trigger in the file, SQLite keeps a statement
// journal for each of them (a copy of every page the statement changes).
void insert_5000_settled_today_row_by_row(benchmark::State& state)
{
    const std::string today = today_text();
    in_turns(state, normal_file(), [today](const QString& path, bool) -> Prepared {
        auto file = std::make_shared<RawFile>(path);
        return [file, today] {
            file->exec("BEGIN IMMEDIATE");
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(file->handle(),
                               "INSERT INTO transactions (due_date, direction, amount, currency, description, "
                               "status, paid_date) VALUES (?1, ?2, ?3, 'RSD', 'till', ?4, ?1)",
                               -1, &insert, nullptr);
            for (int i = 0; i < 5000; ++i) {
                const bool in = i % 3 == 0;
                sqlite3_bind_text(insert, 1, today.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, in ? "IN" : "OUT", -1, SQLITE_STATIC);
                sqlite3_bind_double(insert, 3, 1.0 + (i % 1000) * 0.37);
                sqlite3_bind_text(insert, 4, in ? "RECEIVED" : "PAID", -1, SQLITE_STATIC);
                if (sqlite3_step(insert) != SQLITE_DONE) {
                    throw std::runtime_error(sqlite3_errmsg(file->handle()));
                }
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            file->exec("COMMIT");
        };
    }, true);
}

// The store opens the file (setting the totals up on the bare copy again),
// then the bare copy loses them once more before the timed write, which runs
// through the same store object: the same statements either way.
std::shared_ptr<Database> store_on(const QString& path, bool bare)
{
    auto db = std::make_shared<Database>(path);
    db->get_setting(QStringLiteral("language"));
    if (bare) {
        drop_kept_totals(path);
    }
    return db;
}

// 5,000 lines: every open payment due in the last 90 days settled by a line
// booked a few days after it, the rest new settled rows over the same days.
std::vector<StatementLineEntry> statement_lines(Database& db)
{
    const std::vector<TransactionRecord> open =
        db.get_open_transactions_due(dates::to_text(kToday.addDays(-90)), dates::to_text(kToday));
    std::vector<StatementLineEntry> lines;
    for (int i = 0; i < 5000; ++i) {
        StatementLineEntry line;
        line.line_key = QStringLiteral("bench-%1").arg(i);
        line.source_line = i + 2;
        if (static_cast<std::size_t>(i) < open.size() && i % 2 == 0) {
            const TransactionRecord& payment = open[static_cast<std::size_t>(i)];
            line.outcome = LineOutcome::matched;
            line.transaction_id = payment.id;
            line.direction = payment.direction;
            line.amount = payment.amount;
            line.booking_date = dates::to_text(QDate::fromString(payment.due_date, Qt::ISODate).addDays(i % 5));
        } else {
            line.outcome = LineOutcome::created;
            line.direction = i % 4 == 0 ? Direction::incoming : Direction::outgoing;
            line.amount = Money::from_real(1.0 + (i % 5000) * 0.13);
            line.booking_date = dates::to_text(kToday.addDays(-(i % 90)));
            line.description = QStringLiteral("POS %1").arg(i);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void statement_confirm_5000(benchmark::State& state)
{
    double matched = 0;
    in_turns(state, normal_file(), [&matched](const QString& path, bool bare) -> Prepared {
        auto db = store_on(path, bare);
        auto lines = std::make_shared<std::vector<StatementLineEntry>>(statement_lines(*db));
        return [db, lines, &matched] {
            matched = db->confirm_statement(QStringLiteral("izvod.csv"), *lines, QStringLiteral("RSD"),
                                            bank::touched_payment_label)
                          .matched;
        };
    });
    state.counters["matched"] = matched;
}

void series_edit_year(benchmark::State& state)
{
    in_turns(state, series_file(), [](const QString& path, bool bare) -> Prepared {
        auto db = store_on(path, bare);
        SeriesRecord series = db->get_series_by_id(1).value();
        series.amount = Money::from_real(11.0);
        return [db, series] { db->update_series(series); };
    });
}

// An older program's file of 1,000,000 rows: the realistic business over a
// long settled history, as the program leaves it but without the kept totals
// (their triggers and tables), which an older program never made.
QString older_million_file()
{
    static const QString path = [] {
        const QString made = bench::scratch_dir().filePath(QStringLiteral("older-million.db"));
        bench::generate_data_file(made, bench::history_options(kRows, kToday));
        bench::add_older_history(made, 9);
        { Database opened(made); }
        RawFile file(made);
        for (const auto& trigger : store_sql::kDayTotalsTriggers) {
            file.exec(std::string("DROP TRIGGER ") + trigger.name);
        }
        for (const auto& table : store_sql::kDayTotalsTables) {
            file.exec(std::string("DROP TABLE ") + table.name);
        }
        file.exec(std::string("DROP TABLE ") + store_sql::kSettledYearsTable);
        return made;
    }();
    return path;
}

// The first open of that file (everything the preparing window waits for)
// beside one bare statement that builds the same totals, per currency and
// day, into a plain table of a copy without our triggers or indexes.
void first_open_of_an_older_million(benchmark::State& state)
{
    const std::string totals_select = store_sql::day_totals::totals_of_rows();
    in_turns(state, older_million_file(), [totals_select](const QString& path, bool bare) -> Prepared {
        if (!bare) {
            return [path] { const Database opened(path); };
        }
        drop_our_indexes(path);
        auto file = std::make_shared<RawFile>(path);
        return [file, totals_select] { file->exec("CREATE TABLE built_totals AS " + totals_select); };
    });
}

} // namespace

BENCHMARK(first_open_of_an_older_million)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(settle_200_over_days)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(settle_1000_over_a_month)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(settle_5000_today)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(insert_5000_settled_today)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(insert_5000_settled_today_row_by_row)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(statement_confirm_5000)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(series_edit_year)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return tillwise::bench::run_benchmarks(argc, argv);
}
