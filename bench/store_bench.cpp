// The store's questions on a file of 100,000 transactions, each beside its
// bare twin: the same SQL through the SQLite C API on a fresh connection
// (open, the two PRAGMAs, the statements, close). The twin is the floor; the
// store should stay within about 1.5 times of it.
#include "common/bench_support.h"
#include "common/data_generator.h"
#include "store/database.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tillwise;

namespace {

// Transaction count handed to the generator for both the normal and the stress file.
constexpr int kRows = 100000;
// Fixed day used both as the generator's today and for the fixed clock, so the month bounds below
// always cover this day's calendar month.
const QDate kToday(2026, 3, 15);

// Holds the scratch directory and the two generated paths. The single instance is allocated once
// and never freed, so the directory and its files stay valid for every case in the run.
struct Files {
    QTemporaryDir dir;
    QString normal;
    QString stress;
};

// Generated once per run; the clock stays at the generator's today so that
// "overdue" and "this month" mean the same for every case.
Files& files()
{
    // The static initializer runs once, on the first call to files(). Every case makes that call
    // before its timed loop, so generating the files is never part of a measurement.
    static Files* made = [] {
        // The clock is fixed before generating, so the generator and every later
        // clock::today_text() call agree on today.
        clock::set_fixed(QDateTime(kToday, QTime(10, 0)));
        auto* f = new Files;
        f->normal = f->dir.filePath(QStringLiteral("normal.db"));
        f->stress = f->dir.filePath(QStringLiteral("stress.db"));
        bench::GeneratorOptions options;
        options.transactions = kRows;
        options.today = kToday;
        bench::generate_data_file(f->normal, options);
        // The stress file comes from the same options, with only the stress flag changed.
        options.stress = true;
        bench::generate_data_file(f->stress, options);
        return f;
    }();
    return *made;
}

// The bounds are formatted again on each call. Both the store cases and the twins call these
// inside their loops, so both sides pay the same cost.
QString month_first()
{
    return dates::to_text(dates::first_of_month(kToday));
}
QString month_last()
{
    return dates::to_text(dates::last_of_month(kToday));
}

// ---- the bare twin ----------------------------------------------------------

class Bare {
public:
    explicit Bare(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error("open");
        }
        exec("PRAGMA busy_timeout = 10000");
        exec("PRAGMA foreign_keys = ON");
    }
    ~Bare() { sqlite3_close_v2(db_); }

    // Any result other than SQLITE_OK throws with the connection's error message.
    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }

    // Prepares, binds the texts in order, steps every row and reads every
    // column the way a caller must to use it; returns a checksum.
    double run(const std::string& sql, const std::vector<std::string>& texts, int limit = -2)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        // Placeholders are numbered from 1, and each bind pre-increments the index. For example,
        // two texts plus a limit of 5 bind ?1 and ?2 to the texts and ?3 to 5.
        int index = 0;
        for (const auto& text : texts) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time.
            sqlite3_bind_text(statement, ++index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        // -2 is the "no limit" sentinel, so any other value, including -1, is bound as the next
        // parameter.
        if (limit != -2) {
            sqlite3_bind_int(statement, ++index, limit);
        }
        double checksum = 0;
        int rc;
        // The column count is read once, before stepping, and is used for every row.
        const int columns = sqlite3_column_count(statement);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                // Integers and floats add their value, and text adds its byte length after it has
                // been materialized; NULL and blobs add nothing. For example, a row (3, 2.5,
                // 'abc') adds 3 + 2.5 + 3 = 8.5.
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    checksum += static_cast<double>(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    checksum += sqlite3_column_double(statement, i);
                    break;
                case SQLITE_TEXT:
                    // Keeps the text conversion from being optimized away, since only the length
                    // goes into the checksum.
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
                    checksum += sqlite3_column_bytes(statement, i);
                    break;
                default:
                    break;
                }
            }
        }
        // A step that ends on anything other than SQLITE_DONE is an error, not an empty result,
        // and throws.
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        sqlite3_finalize(statement);
        return checksum;
    }

private:
    sqlite3* db_ = nullptr;
};

// Converts to UTF-8 std::string so the text can be bound with an explicit byte length.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// ---- money questions ------------------------------------------------------------

void store_realized_balance(benchmark::State& state)
{
    // The store opens its Database once before the loop, so only the call is timed; the twin pays
    // for a fresh connection in every iteration.
    Database db(files().normal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.get_realized_balance(std::nullopt, QStringLiteral("RSD")));
    }
}
void bare_realized_balance(benchmark::State& state)
{
    const auto path = files().normal;
    for (auto _ : state) {
        Bare bare(path);
        // The twin's three statements are summed into one value only so that each result is
        // consumed.
        double value = bare.run(store_sql::kSelectSetting, {"current_balance"});
        value += bare.run(store_sql::kCountDayTotalsTriggers, {});
        // The currency and today's text are bound in that order to kSumRealized's placeholders.
        value += bare.run(store_sql::kSumRealized, {"RSD", utf8(clock::today_text())});
        benchmark::DoNotOptimize(value);
    }
}

void store_net_realized(benchmark::State& state)
{
    Database db(files().normal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.get_net_realized_for_due_range(month_first(), month_last(), QStringLiteral("RSD")));
    }
}
void bare_net_realized(benchmark::State& state)
{
    const auto path = files().normal;
    for (auto _ : state) {
        Bare bare(path);
        // One statement, with the currency and then the month's first and last day as its three
        // texts.
        benchmark::DoNotOptimize(
            bare.run(store_sql::kSumNetRealized, {"RSD", utf8(month_first()), utf8(month_last())}));
    }
}

void store_projection_for_due_range(benchmark::State& state)
{
    Database db(files().normal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.get_projection_for_due_range(month_first(), month_last(), QStringLiteral("RSD")));
    }
}
void bare_projection_for_due_range(benchmark::State& state)
{
    const auto path = files().normal;
    for (auto _ : state) {
        Bare bare(path);
        double value = bare.run(store_sql::kSelectSetting, {"current_balance"});
        // The current_balance setting is read first, then the sum over the month's due range.
        value += bare.run(store_sql::kSumDueRange, {"RSD", utf8(month_first()), utf8(month_last())});
        benchmark::DoNotOptimize(value);
    }
}

void store_projection(benchmark::State& state)
{
    Database db(files().normal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.get_projection(30, std::nullopt, std::nullopt, QStringLiteral("RSD")));
    }
}
void bare_projection(benchmark::State& state)
{
    const auto path = files().normal;
    for (auto _ : state) {
        Bare bare(path);
        double value = bare.run(store_sql::kSelectSetting, {"current_balance"});
        // The window ends 30 days after today, matching the 30 passed to get_projection.
        value += bare.run(store_sql::kSumOpen, {"RSD", utf8(clock::today_text()), utf8(dates::today_plus(30))});
        benchmark::DoNotOptimize(value);
    }
}

// ---- urgency and the sweep --------------------------------------------------

QString file_for(const benchmark::State& state)
{
    // Argument 1 selects the stress file; any other value selects the normal file.
    return state.range(0) == 1 ? files().stress : files().normal;
}

void store_urgent(benchmark::State& state)
{
    Database db(file_for(state));
    for (auto _ : state) {
        // 5 here matches the limit the twin binds as the last parameter of both urgency queries.
        benchmark::DoNotOptimize(db.get_urgent_transactions(5));
    }
}
void bare_urgent(benchmark::State& state)
{
    const auto path = file_for(state);
    for (auto _ : state) {
        Bare bare(path);
        double value = bare.run(store_sql::kSelectSetting, {"soon_days"});
        value += bare.run(store_sql::kSelectUrgentOverdue, {}, 5);
        // Coming transactions are taken from today to three days ahead, each query capped at 5
        // rows.
        value += bare.run(store_sql::kSelectUrgentComing, {utf8(clock::today_text()), utf8(dates::today_plus(3))}, 5);
        benchmark::DoNotOptimize(value);
    }
}

void store_overdue_sweep(benchmark::State& state)
{
    Database db(file_for(state));
    for (auto _ : state) {
        // The sweep writes to the file itself, so later iterations run on the state the earlier
        // ones left behind.
        db.update_overdue_status();
    }
}
void bare_overdue_sweep(benchmark::State& state)
{
    const auto path = file_for(state);
    for (auto _ : state) {
        Bare bare(path);
        // BEGIN IMMEDIATE takes the write lock up front, so both statements land in one
        // transaction and are committed together.
        bare.exec("BEGIN IMMEDIATE");
        // A constant timestamp text, bound as the second parameter of both statements.
        const std::string stamp = "2026-03-15 09:00:00";
        double value = bare.run(store_sql::kOverdueRenew, {utf8(clock::today_text()), stamp});
        value += bare.run(store_sql::kOverdueMark, {utf8(clock::today_text()), stamp});
        bare.exec("COMMIT");
        benchmark::DoNotOptimize(value);
    }
}

// ---- the listing ---------------------------------------------------------------

enum Listing { kNoFilter = 0, kOneMonth = 1, kSearch = 2 };
// The store receives the text as is; the twin wraps it in % on both sides for its LIKE pattern.
const char* const kSearchText = "faktura";

void store_transactions(benchmark::State& state)
{
    Database db(files().normal);
    // A default-built filter is the no-filter case.
    TransactionFilter filter;
    if (state.range(0) == kOneMonth) {
        filter.date_from = month_first();
        filter.date_to = month_last();
    } else if (state.range(0) == kSearch) {
        filter.search = QString::fromUtf8(kSearchText);
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto records = db.get_transactions(filter);
        rows = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    // Reports the row count of the last iteration, so the store's and the twin's result sizes can
    // be compared.
    state.counters["rows"] = static_cast<double>(rows);
}
void bare_transactions(benchmark::State& state)
{
    const auto path = files().normal;
    store_sql::ListingClauses clauses;
    std::vector<std::string> texts;
    if (state.range(0) == kOneMonth) {
        // The two texts must follow the order in which transactions_query emits the placeholders:
        // from, then to.
        clauses.date_from = clauses.date_to = true;
        texts = {utf8(month_first()), utf8(month_last())};
    } else if (state.range(0) == kSearch) {
        clauses.search = true;
        const std::string pattern = std::string("%") + kSearchText + "%";
        // The search clause takes two texts, and both get the same pattern, "%faktura%".
        texts = {pattern, pattern};
    }
    // The SQL is built once, outside the timed loop.
    const std::string sql = store_sql::transactions_query(clauses);
    for (auto _ : state) {
        Bare bare(path);
        benchmark::DoNotOptimize(bare.run(sql, texts));
    }
}

} // namespace

// ---- a recurring series edit ------------------------------------------------------

// A copy of the normal file with one daily series and "soon" at a year, so
// that an edit of the series rewrites a year of open occurrences. The store
// and its twin each get their own copy, in the same state.
QString series_file(const char* name)
{
    // The old file is removed first because QFile::copy does not overwrite an existing file, so
    // each call starts again from the normal file.
    const QString path = files().dir.filePath(QString::fromLatin1(name));
    QFile::remove(path);
    QFile::copy(files().normal, path);
    Database db(path);
    bench::add_daily_series(db, kToday);
    return path;
}

SeriesRecord edited_series(Database& db, int round)
{
    // value() throws if series 1 is missing. The twin also writes directly to series id 1.
    SeriesRecord series = db.get_series_by_id(1).value();
    // Alternates the amount so every update is a real change: round 1 gives 12.0, round 2 gives
    // 11.0.
    series.amount = Money::from_real(round % 2 == 0 ? 11.0 : 12.0);
    return series;
}

void store_series_edit(benchmark::State& state)
{
    Database db(series_file("series_store.db"));
    int round = 0;
    for (auto _ : state) {
        // Reading and building the record are paused, so only update_series is timed.
        state.PauseTiming();
        const SeriesRecord series = edited_series(db, ++round);
        state.ResumeTiming();
        db.update_series(series);
    }
    // After the loop, the counter records how many rows the listing returns for a filter whose
    // eighth field is "daily".
    state.counters["rows"] = static_cast<double>(db.get_transactions(TransactionFilter{{}, {}, {}, {}, {}, {}, {},
                                                                                        QStringLiteral("daily")})
                                                     .size());
}

// The same writes in bare SQL: the open occurrences go, the series row is
// updated, a year of days is inserted as transactions with their rows.
void bare_series_edit(benchmark::State& state)
{
    const QString path = series_file("series_bare.db");
    const std::string today = utf8(clock::today_text());
    std::vector<std::string> days;
    // The day list includes both ends, so it holds one entry for each day from today through the
    // horizon. It is built once and reused by every round.
    const QDate horizon = Database::occurrence_horizon(kToday, 365);
    for (QDate day = kToday; day <= horizon; day = day.addDays(1)) {
        days.push_back(utf8(dates::to_text(day)));
    }
    int round = 0;
    for (auto _ : state) {
        // Same parity as the store case: round 1 writes 12.0.
        const double amount = ++round % 2 == 0 ? 11.0 : 12.0;
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const auto exec = [&](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
        const auto prepare = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
                throw std::runtime_error(sqlite3_errmsg(db));
            }
            return statement;
        };
        // SQLITE_STATIC requires the bound string to outlive each step; today and days both live
        // for the whole function.
        const auto text = [](sqlite3_stmt* st, int i, const std::string& value) {
            sqlite3_bind_text(st, i, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        };
        exec("PRAGMA busy_timeout = 10000");
        exec("PRAGMA foreign_keys = ON");
        // All the deletes, updates and inserts that follow form a single transaction.
        exec("BEGIN IMMEDIATE");
        // Picks the series' open, unedited occurrences due today or later.
        sqlite3_stmt* pick = prepare(
            "SELECT o.transaction_id FROM recurring_occurrences o JOIN transactions t ON t.id = o.transaction_id "
            "WHERE o.series_id = 1 AND t.status IN ('PLANNED', 'OVERDUE') AND t.due_date >= ?1 AND o.edited = 0");
        text(pick, 1, today);
        std::vector<sqlite3_int64> ids;
        // Every id is collected and the select is finalized before any row is deleted, so no
        // delete runs while the select is still stepping.
        while (sqlite3_step(pick) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(pick, 0));
        }
        sqlite3_finalize(pick);
        sqlite3_stmt* drop_row = prepare("DELETE FROM recurring_occurrences WHERE transaction_id = ?");
        sqlite3_stmt* drop = prepare("DELETE FROM transactions WHERE id = ?");
        for (const sqlite3_int64 id : ids) {
            // For each id, the occurrence link is deleted and then the transaction. Each statement
            // is reset so it can be bound again.
            for (sqlite3_stmt* st : {drop_row, drop}) {
                sqlite3_bind_int64(st, 1, id);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(drop_row);
        sqlite3_finalize(drop);
        // created_through is cleared here and advanced again once the new days are inserted.
        sqlite3_stmt* update = prepare("UPDATE recurring_series SET amount = ?1, active_from = ?2, "
                                       "created_through = NULL, updated_at = CURRENT_TIMESTAMP WHERE id = 1");
        sqlite3_bind_double(update, 1, amount);
        text(update, 2, today);
        sqlite3_step(update);
        sqlite3_finalize(update);
        sqlite3_stmt* insert = prepare("INSERT INTO transactions (due_date, direction, amount, currency, "
                                       "description, status) VALUES (?1, 'OUT', ?2, 'RSD', 'daily', 'PLANNED')");
        sqlite3_stmt* link = prepare("INSERT INTO recurring_occurrences (series_id, nominal_date, transaction_id) "
                                     "VALUES (1, ?1, ?2)");
        for (const std::string& day : days) {
            text(insert, 1, day);
            sqlite3_bind_double(insert, 2, amount);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            text(link, 1, day);
            // The id of the transaction just inserted is read before the link statement steps, so
            // the link points at that transaction.
            sqlite3_bind_int64(link, 2, sqlite3_last_insert_rowid(db));
            sqlite3_step(link);
            sqlite3_reset(link);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(link);
        // Advances created_through to the last day inserted.
        sqlite3_stmt* advance = prepare("UPDATE recurring_series SET created_through = ?1 WHERE id = 1");
        text(advance, 1, days.back());
        sqlite3_step(advance);
        sqlite3_finalize(advance);
        exec("COMMIT");
        sqlite3_close_v2(db);
    }
    // Rows written per edit, which equals the number of days in the list.
    state.counters["rows"] = static_cast<double>(days.size());
}

// The start-up's creation run on the normal file with 500 series made the day
// before: what each start of a new day adds before the first screen.
void store_daily_occurrences(benchmark::State& state)
{
    const QString made = files().dir.filePath(QStringLiteral("series_500.db"));
    // The 500-series source is built only when it is missing, so the setup runs once per scratch
    // directory and later repetitions reuse it.
    if (!QFile::exists(made)) {
        QFile::copy(files().normal, made);
        // The series are added while the clock stands one day earlier, so each iteration's run has
        // exactly one new day to create.
        clock::FixedClock yesterday(kToday.addDays(-1));
        Database db(made);
        for (int i = 0; i < 500; ++i) {
            SeriesRecord series;
            series.amount = Money::from_real(10.0 + i);
            series.description = QStringLiteral("series %1").arg(i);
            // The starts spread over the last 40 days: i = 0 starts yesterday, i = 39 starts 40
            // days back, and i = 40 is back to yesterday.
            series.rule.start = kToday.addDays(-1 - i % 40);
            // Splits the 500 series as 100 daily, 100 weekly, 200 monthly and 100 yearly.
            series.rule.unit = i < 100 ? recurrence::Unit::day
                               : i < 200 ? recurrence::Unit::week
                               : i < 400 ? recurrence::Unit::month
                                         : recurrence::Unit::year;
            db.add_series(series);
        }
    }
    const QString path = files().dir.filePath(QStringLiteral("series_500_run.db"));
    for (auto _ : state) {
        // The fresh copy and the open are untimed, so each iteration measures one creation run
        // starting from the same state.
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(made, path);
        Database db(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.create_due_occurrences());
    }
}

BENCHMARK(store_daily_occurrences)->Unit(benchmark::kMillisecond);

BENCHMARK(store_realized_balance)->Unit(benchmark::kMillisecond);
// Each store case is registered next to its twin, so the pair are reported side by side.
BENCHMARK(bare_realized_balance)->Unit(benchmark::kMillisecond);
BENCHMARK(store_net_realized)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_net_realized)->Unit(benchmark::kMillisecond);
BENCHMARK(store_projection_for_due_range)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_projection_for_due_range)->Unit(benchmark::kMillisecond);
BENCHMARK(store_projection)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_projection)->Unit(benchmark::kMillisecond);
// Argument 0: the ordinary file; 1: the stress file, half of it overdue.
BENCHMARK(store_urgent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The argument reaches file_for through state.range(0).
BENCHMARK(bare_urgent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(store_overdue_sweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_overdue_sweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(store_series_edit)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_series_edit)->Unit(benchmark::kMillisecond);
// Argument 0: no filter; 1: one month; 2: a search text.
BENCHMARK(store_transactions)->Arg(kNoFilter)->Arg(kOneMonth)->Arg(kSearch)->Unit(benchmark::kMillisecond);
// The argument selects the filter through state.range(0), in both the store case and the twin.
BENCHMARK(bare_transactions)->Arg(kNoFilter)->Arg(kOneMonth)->Arg(kSearch)->Unit(benchmark::kMillisecond);

// Provides main, which runs every registered case.
BENCHMARK_MAIN();
