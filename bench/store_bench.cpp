// The store's questions on a file of 100,000 transactions, each beside its
// bare twin: the same SQL through the SQLite C API on a fresh connection
// (open, the two PRAGMAs, the statements, close). The twin is the floor; the
// store should stay within about 1.5 times of it.
#include "common/data_generator.h"
#include "store/database.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tillwise;

namespace {

constexpr int kRows = 100000;
const QDate kToday(2026, 3, 15);

struct Files {
    QTemporaryDir dir;
    QString normal;
    QString stress;
};

// Generated once per run; the clock stays at the generator's today so that
// "overdue" and "this month" mean the same for every case.
Files& files()
{
    static Files* made = [] {
        clock::set_fixed(QDateTime(kToday, QTime(10, 0)));
        auto* f = new Files;
        f->normal = f->dir.filePath(QStringLiteral("normal.db"));
        f->stress = f->dir.filePath(QStringLiteral("stress.db"));
        bench::GeneratorOptions options;
        options.transactions = kRows;
        options.today = kToday;
        bench::generate_data_file(f->normal, options);
        options.stress = true;
        bench::generate_data_file(f->stress, options);
        return f;
    }();
    return *made;
}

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
        int index = 0;
        for (const auto& text : texts) {
            sqlite3_bind_text(statement, ++index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (limit != -2) {
            sqlite3_bind_int(statement, ++index, limit);
        }
        double checksum = 0;
        int rc;
        const int columns = sqlite3_column_count(statement);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    checksum += static_cast<double>(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    checksum += sqlite3_column_double(statement, i);
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
                    checksum += sqlite3_column_bytes(statement, i);
                    break;
                default:
                    break;
                }
            }
        }
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        sqlite3_finalize(statement);
        return checksum;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// ---- money questions ------------------------------------------------------------

void store_realized_balance(benchmark::State& state)
{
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
        double value = bare.run(store_sql::kSelectSetting, {"current_balance"});
        value += bare.run(store_sql::kCountSettledTotalsTriggers, {});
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
        value += bare.run(store_sql::kSumOpen, {"RSD", utf8(clock::today_text()), utf8(dates::today_plus(30))});
        benchmark::DoNotOptimize(value);
    }
}

// ---- urgency and the sweep --------------------------------------------------

QString file_for(const benchmark::State& state)
{
    return state.range(0) == 1 ? files().stress : files().normal;
}

void store_urgent(benchmark::State& state)
{
    Database db(file_for(state));
    for (auto _ : state) {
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
        value += bare.run(store_sql::kSelectUrgentComing, {utf8(clock::today_text()), utf8(dates::today_plus(3))}, 5);
        benchmark::DoNotOptimize(value);
    }
}

void store_overdue_sweep(benchmark::State& state)
{
    Database db(file_for(state));
    for (auto _ : state) {
        db.update_overdue_status();
    }
}
void bare_overdue_sweep(benchmark::State& state)
{
    const auto path = file_for(state);
    for (auto _ : state) {
        Bare bare(path);
        bare.exec("BEGIN IMMEDIATE");
        const std::string stamp = "2026-03-15 09:00:00";
        double value = bare.run(store_sql::kOverdueRenew, {utf8(clock::today_text()), stamp});
        value += bare.run(store_sql::kOverdueMark, {utf8(clock::today_text()), stamp});
        bare.exec("COMMIT");
        benchmark::DoNotOptimize(value);
    }
}

// ---- the listing ---------------------------------------------------------------

enum Listing { kNoFilter = 0, kOneMonth = 1, kSearch = 2 };
const char* const kSearchText = "faktura";

void store_transactions(benchmark::State& state)
{
    Database db(files().normal);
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
    state.counters["rows"] = static_cast<double>(rows);
}
void bare_transactions(benchmark::State& state)
{
    const auto path = files().normal;
    store_sql::ListingClauses clauses;
    std::vector<std::string> texts;
    if (state.range(0) == kOneMonth) {
        clauses.date_from = clauses.date_to = true;
        texts = {utf8(month_first()), utf8(month_last())};
    } else if (state.range(0) == kSearch) {
        clauses.search = true;
        const std::string pattern = std::string("%") + kSearchText + "%";
        texts = {pattern, pattern};
    }
    const std::string sql = store_sql::transactions_query(clauses);
    for (auto _ : state) {
        Bare bare(path);
        benchmark::DoNotOptimize(bare.run(sql, texts));
    }
}

} // namespace

BENCHMARK(store_realized_balance)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_realized_balance)->Unit(benchmark::kMillisecond);
BENCHMARK(store_net_realized)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_net_realized)->Unit(benchmark::kMillisecond);
BENCHMARK(store_projection_for_due_range)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_projection_for_due_range)->Unit(benchmark::kMillisecond);
BENCHMARK(store_projection)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_projection)->Unit(benchmark::kMillisecond);
// Argument 0: the ordinary file; 1: the stress file, half of it overdue.
BENCHMARK(store_urgent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_urgent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(store_overdue_sweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_overdue_sweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument 0: no filter; 1: one month; 2: a search text.
BENCHMARK(store_transactions)->Arg(kNoFilter)->Arg(kOneMonth)->Arg(kSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_transactions)->Arg(kNoFilter)->Arg(kOneMonth)->Arg(kSearch)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
