// Dashboard: the cost of a full refresh against the store calls it makes, and
// of one key release in the search entry up to repainted lists.
//
// Each screen benchmark has a "store only" twin that makes exactly the store
// calls of the refresh, with no widgets, so the difference is what the screen
// adds: row texts, the two model resets, the key-figure texts and the chart.

#include "app/main_window.h"
#include "app/tillwise_application.h"
#include "common/bench_support.h"
#include "common/dashboard_harness.h"
#include "common/raw_file.h"
#include "common/data_generator.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "ui/common/screen_common.h"
#include "ui/dashboard/balance_chart.h"
#include "ui/dashboard/balance_plot.h"
#include "ui/dashboard/dashboard_screen.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tillwise;
using bench::RawFile;

using bench::DashboardHarness;
using bench::days_90;
using bench::this_month;
const QDate kToday = bench::kRealisticToday;

QString data_file()
{
    return bench::realistic_file();
}

// The same business over a longer history (see history_options), per size.
QString history_file(int transactions)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto found = files.find(transactions);
    if (found != files.end()) {
        return found->second;
    }
    const QString path = dir.filePath(QStringLiteral("history-%1.db").arg(transactions));
    bench::generate_data_file(path, bench::history_options(transactions, kToday));
    files.emplace(transactions, path);
    return path;
}

// The store calls of one refresh, in its order, as the screen makes them: on
// one shared connection, the due list's short lines, the chart's day totals.
void dashboard_store_calls(Database& db, int period, const QString& search, std::size_t& due_rows)
{
    const Database::SharedRead reading(db);
    const QDate from = period == this_month ? dates::first_of_month(kToday) : kToday;
    const QDate to = period == this_month ? dates::last_of_month(kToday) : kToday.addDays(90);
    const QString date_from = dates::to_text(from);
    const QString date_to = dates::to_text(to);
    const QString currency = db.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    benchmark::DoNotOptimize(db.get_realized_balance(dates::to_text(kToday), currency));
    benchmark::DoNotOptimize(db.get_net_realized_for_due_range(date_from, date_to, currency));
    benchmark::DoNotOptimize(db.get_projection_for_due_range(date_from, date_to, currency));
    benchmark::DoNotOptimize(db.get_other_currency_figures(currency, dates::to_text(kToday), date_from, date_to).size());
    benchmark::DoNotOptimize(db.get_urgent_transactions(5).size());

    TransactionFilter in_period;
    in_period.date_from = date_from;
    in_period.date_to = date_to;
    TransactionFilter overdue;
    overdue.status = Status::overdue;
    overdue.date_from = dates::to_text(kToday.addDays(-90));
    if (!search.isEmpty()) {
        in_period.search = search;
        overdue.search = search;
    }
    due_rows = db.get_transaction_lines(in_period).size() + db.get_transaction_lines(overdue).size();

    // The chart reads on to the end of the shortfall look-ahead.
    benchmark::DoNotOptimize(
        db.get_daily_flows(date_from, dates::to_text(std::max(to, kToday.addDays(90))), currency).size());
    benchmark::DoNotOptimize(db.get_current_balance());
    benchmark::DoNotOptimize(db.get_setting(QStringLiteral("minimum_balance")));
}

void BM_Refresh(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["due_rows"] = harness.due_rows();
}

void BM_StoreOnly_Refresh(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(data_file());
    std::size_t rows = 0;
    for (auto _ : state) {
        dashboard_store_calls(db, static_cast<int>(state.range(0)), QString(), rows);
    }
    state.counters["candidate_rows"] = static_cast<double>(rows);
}

// One key release with "a" in the entry, then both lists and the chart
// painted: what the user waits for after a key stroke.
void BM_SearchKeyRelease(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(this_month);
    QLineEdit* search = harness.screen().search_entry();
    search->setText(QStringLiteral("a"));
    QTreeView* due = harness.screen().transactions_tree();
    QTreeView* urgent = harness.screen().urgent_tree();
    QImage due_canvas(due->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage urgent_canvas(urgent->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(search, &release);
        due->viewport()->render(&due_canvas);
        urgent->viewport()->render(&urgent_canvas);
    }
    state.counters["due_rows"] = harness.due_rows();
}

void BM_StoreOnly_SearchKeyRelease(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(data_file());
    std::size_t rows = 0;
    for (auto _ : state) {
        dashboard_store_calls(db, this_month, QStringLiteral("a"), rows);
    }
    state.counters["candidate_rows"] = static_cast<double>(rows);
}

// "Mark as paid" on the first row of the due list, as the user clicks it: the
// write, the change the store announces and the one refresh it causes.
// The row is put back between iterations, outside the timing.
void mark_first_as_paid(benchmark::State& state, const QString& file)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(this_month, file);
    QTreeView* due = harness.screen().transactions_tree();
    for (auto _ : state) {
        state.PauseTiming();
        due->selectionModel()->select(due->model()->index(0, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const std::int64_t id = due->model()->index(0, 0).data(TransactionTableModel::IdRole).toLongLong();
        const Status before = harness.db().get_transaction_by_id(id)->status;
        state.ResumeTiming();

        harness.screen().paid_button()->click();

        state.PauseTiming();
        harness.db().update_transaction_status(id, before, std::nullopt);
        harness.screen().refresh();
        state.ResumeTiming();
    }
    state.counters["due_rows"] = harness.due_rows();
}

void BM_Action_MarkAsPaid(benchmark::State& state)
{
    mark_first_as_paid(state, data_file());
}

// A copy of the realistic file without our own triggers and indexes: what the
// same statements cost on a plain table.
QString bare_file()
{
    static const QString path = [] {
        const QString made = bench::scratch_dir().filePath(QStringLiteral("bare.db"));
        QFile::remove(made);
        if (!QFile::copy(data_file(), made)) {
            throw std::runtime_error("cannot copy the data file");
        }
        RawFile file(made);
        for (const std::string& name : file.names("SELECT name FROM sqlite_master WHERE type = 'trigger'")) {
            file.exec("DROP TRIGGER \"" + name + "\"");
        }
        for (const std::string& name :
             file.names("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
            file.exec("DROP INDEX \"" + name + "\"");
        }
        return made;
    }();
    return path;
}

// The statements "mark as paid" writes with (the row's direction read, then
// the update, in one unit of work on a connection of its own), run bare.
void bare_settle(const QString& file, std::int64_t id)
{
    RawFile connection(file);
    connection.exec("BEGIN IMMEDIATE");
    connection.run_with_id("SELECT direction FROM transactions WHERE id = ?", id);
    connection.run_with_id("UPDATE transactions SET status = 'PAID', paid_date = date('now'), "
                           "updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                           id);
    connection.exec("COMMIT");
}

// The twin of BM_Action_MarkAsPaid: one refresh of the same dashboard and the
// same write run bare, so that the ratio is what the action adds to them.
void BM_RefreshAndBareWrite_MarkAsPaid(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(this_month);
    const QString bare = bare_file();
    QTreeView* due = harness.screen().transactions_tree();
    const std::int64_t id = due->model()->index(0, 0).data(TransactionTableModel::IdRole).toLongLong();
    for (auto _ : state) {
        bare_settle(bare, id);
        harness.screen().refresh();

        state.PauseTiming();
        RawFile(bare).run_with_id("UPDATE transactions SET status = 'PLANNED', paid_date = NULL WHERE id = ?",
                                        id);
        state.ResumeTiming();
    }
    state.counters["due_rows"] = harness.due_rows();
}

// One refresh of the same dashboard.
void BM_OneRefresh_MarkAsPaid(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(this_month);
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["due_rows"] = harness.due_rows();
}

// The drawn chart over `days` days from today: its series built from the
// period's transactions (read once, outside the timing, as the refresh reads
// them anyway) and painted at the chart card's size.
void BM_Chart(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    const auto days = static_cast<int>(state.range(0));
    Database db(data_file());
    Localization localization(QStringLiteral("sr"));
    TransactionFilter filter;
    filter.date_from = dates::to_text(kToday);
    filter.date_to = dates::to_text(kToday.addDays(days));
    const std::vector<TransactionRecord> transactions = db.get_transactions(filter);
    const Money start = db.get_current_balance();
    BalancePlot plot({"danas", "Stanje: {0}", "Najniže {0}, {1}", "Ispod nule: {0}", "Ne pada ispod nule"});
    plot.resize(560, 330);
    QImage canvas(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        BalancePlot::Series series;
        series.rows = chart_rows(transactions, kToday, kToday.addDays(days), start, "RSD");
        series.currency = QStringLiteral("RSD");
        series.today = dates::to_text(kToday);
        // As on the screen: a day's payments are read only when that day is picked.
        series.payments_on = [&](const QString& date) {
            std::vector<TransactionRecord> day;
            for (const TransactionRecord& transaction : transactions) {
                if (transaction.due_date == date) {
                    day.push_back(transaction);
                }
            }
            return payment_lines(day, QStringLiteral("RSD"), localization);
        };
        plot.set_series(std::move(series));
        plot.render(&canvas);
    }
    state.counters["transactions"] = static_cast<double>(transactions.size());
}

// Its twin: a whole dashboard refresh over the same days (the 90-day period,
// or a custom period of 1,000 days).
void BM_ChartRefresh(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    const auto days = static_cast<int>(state.range(0));
    QString soon_days;
    {
        Database db(data_file());
        soon_days = db.get_setting(QStringLiteral("soon_days"), QStringLiteral("3"));
        db.set_setting(QStringLiteral("soon_days"), QString::number(days));
    }
    {
        DashboardHarness harness(days == 90 ? days_90 : 3);
        for (auto _ : state) {
            harness.screen().refresh();
        }
        state.counters["due_rows"] = harness.due_rows();
    }
    Database(data_file()).set_setting(QStringLiteral("soon_days"), soon_days);
}

BENCHMARK(BM_Chart)->Arg(90)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRefresh)->Arg(90)->Arg(1000)->Unit(benchmark::kMillisecond);

// Growth: the same business over 10,000 to 1,000,000 rows of history.
void BM_Growth_Refresh(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(this_month, history_file(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["due_rows"] = harness.due_rows();
}

void BM_Growth_MarkAsPaid(benchmark::State& state)
{
    mark_first_as_paid(state, history_file(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_Refresh)->Arg(this_month)->Arg(days_90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Action_MarkAsPaid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAndBareWrite_MarkAsPaid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRefresh_MarkAsPaid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_Refresh)->Arg(this_month)->Arg(days_90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeyRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_SearchKeyRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_Refresh)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_MarkAsPaid)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TillwiseApplication application(argc, argv);
    return tillwise::bench::run_benchmarks(argc, argv);
}
