// Matching a 10,000-line bank statement against the open payments, over the
// same business with 100,000 and with 1,000,000 rows of history. What is
// measured is all the review does before it shows a line: the lines' keys,
// which of them came in before, the candidates of the statement's dates and
// the proposals. The longer history adds settled rows only, so the two runs
// should stay within about 1.3 times of each other.
#include "bank/statement_line.h"
#include "bank/statement_matching.h"
#include "common/bench_support.h"
#include "common/data_generator.h"
#include "store/database.h"
#include "util/clock.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>

namespace {

using namespace tillwise;

const QDate kToday(2025, 6, 15);
constexpr int kLines = 10000;
constexpr int kBaseRows = 100000;

double rows_in(const QString& path)
{
    sqlite3* file = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(file, "SELECT count(*) FROM transactions", -1, &count, nullptr);
    const double rows = sqlite3_step(count) == SQLITE_ROW ? static_cast<double>(sqlite3_column_int64(count, 0)) : -1;
    sqlite3_finalize(count);
    sqlite3_close_v2(file);
    return rows;
}

QString history_file(int transactions)
{
    static std::map<int, QString> files;
    if (auto found = files.find(transactions); found != files.end()) {
        return found->second;
    }
    // The larger file is the smaller one with older, settled years before it,
    // so the statement, its candidates and its proposals are the same in both.
    const QString path = bench::scratch_dir().filePath(QStringLiteral("history-%1.db").arg(transactions));
    bench::generate_data_file(path, bench::history_options(kBaseRows, kToday));
    if (transactions > kBaseRows) {
        bench::add_older_history(path, transactions / kBaseRows - 1);
    }
    files.emplace(transactions, path);
    return path;
}

// Three months of a bank's lines up to today: a third pays an open payment
// of the file exactly (a few days either side of its due date), the rest are
// card payments and fees no payment plans. The same seed gives the same
// lines over both files, whose recent business is the same row for row.
bank::ReadStatement statement_for(Database& db)
{
    const QString from = kToday.addDays(-90).toString(Qt::ISODate);
    const QString to = kToday.toString(Qt::ISODate);
    std::vector<TransactionRecord> open = db.get_open_transactions_due(from, to);
    const QString currency = db.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    QRandomGenerator random(1234);
    bank::ReadStatement statement;
    statement.file_name = QStringLiteral("izvod.csv");
    std::size_t next_open = 0;
    for (int i = 0; i < kLines; ++i) {
        bank::StatementLine line;
        line.source_line = i + 2;
        if (i % 3 == 0 && next_open < open.size()) {
            const TransactionRecord& payment = open[next_open++];
            line.booking_date = QDate::fromString(payment.due_date, Qt::ISODate)
                                    .addDays(random.bounded(-3, 20))
                                    .toString(Qt::ISODate);
            line.direction = payment.direction;
            line.amount = payment.amount;
            line.currency = payment.currency == currency ? QString() : payment.currency;
            line.counterparty = payment.partner_name.value_or(QStringLiteral("Nepoznat"));
            line.description = payment.description.value_or(QString());
        } else {
            line.booking_date = kToday.addDays(-random.bounded(0, 90)).toString(Qt::ISODate);
            line.direction = random.bounded(4) == 0 ? Direction::incoming : Direction::outgoing;
            line.amount = Money::from_cents(100 + random.bounded(500000));
            line.counterparty = QStringLiteral("POS %1").arg(random.bounded(2000));
            line.description = QStringLiteral("Kartično plaćanje %1").arg(i);
        }
        statement.lines.push_back(std::move(line));
    }
    return statement;
}

void BM_Growth_StatementMatch(benchmark::State& state)
{
    const clock::FixedClock fixed(kToday);
    Database db(history_file(static_cast<int>(state.range(0))));
    const bank::ReadStatement statement = statement_for(db);
    bank::MatchOptions options;
    options.main_currency = db.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    std::size_t candidates = 0;
    std::size_t proposed = 0;
    for (auto _ : state) {
        const std::vector<QString> keys = bank::line_keys(statement.lines);
        const auto imported = db.find_imported_line_keys(keys);
        std::vector<bool> skip(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            skip[i] = imported.count(keys[i]) > 0;
        }
        const auto window = bank::candidate_due_window(statement.lines, options);
        const std::vector<TransactionRecord> open = db.get_open_transactions_due(window->first, window->second);
        const auto proposals = bank::match_statement(statement.lines, open, options, &skip);
        candidates = open.size();
        proposed = 0;
        for (const auto& proposal : proposals) {
            proposed += proposal ? 1 : 0;
        }
        benchmark::DoNotOptimize(proposals.data());
    }
    state.counters["history_rows"] = rows_in(db.db_path());
    state.counters["lines"] = static_cast<double>(statement.lines.size());
    state.counters["candidates"] = static_cast<double>(candidates);
    state.counters["proposed"] = static_cast<double>(proposed);
}
// Repeated, and interleaved by scripts/bench.sh, so that a slower spell of the
// machine does not fall on one size alone.
BENCHMARK(BM_Growth_StatementMatch)->Arg(100000)->Arg(1000000)->Repetitions(10)->Unit(benchmark::kMillisecond);

// The two halves of the above, to tell where a difference between the sizes
// comes from: the file's answers (lines seen before, candidates of the
// window) and the matching itself over candidates read once.
void BM_Growth_StatementReads(benchmark::State& state)
{
    const clock::FixedClock fixed(kToday);
    Database db(history_file(static_cast<int>(state.range(0))));
    const bank::ReadStatement statement = statement_for(db);
    const std::vector<QString> keys = bank::line_keys(statement.lines);
    const auto window = bank::candidate_due_window(statement.lines, bank::MatchOptions{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.find_imported_line_keys(keys).size());
        benchmark::DoNotOptimize(db.get_open_transactions_due(window->first, window->second).size());
    }
}
BENCHMARK(BM_Growth_StatementReads)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Growth_StatementProposals(benchmark::State& state)
{
    const clock::FixedClock fixed(kToday);
    Database db(history_file(static_cast<int>(state.range(0))));
    const bank::ReadStatement statement = statement_for(db);
    bank::MatchOptions options;
    options.main_currency = db.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    const auto window = bank::candidate_due_window(statement.lines, options);
    const std::vector<TransactionRecord> open = db.get_open_transactions_due(window->first, window->second);
    for (auto _ : state) {
        const std::vector<QString> keys = bank::line_keys(statement.lines);
        const auto proposals = bank::match_statement(statement.lines, open, options);
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(proposals.data());
    }
}
BENCHMARK(BM_Growth_StatementProposals)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return tillwise::bench::run_benchmarks(argc, argv);
}
