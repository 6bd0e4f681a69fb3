// Start-up of the program up to the first dashboard on screen, beside a bare
// Qt Widgets window (a window with one label) started the same way.
//
// Every iteration starts a fresh process (this benchmark again, in child mode)
// on a fresh copy of its data file, flushed to disk first, so that start-up
// costs are not shared between runs and the peak resident memory belongs to
// one start alone. The child measures from the entry of
// main() to the first complete paint of the exposed window and reports that
// time and its peak memory; the iteration time is the child's figure.
//
// Cases: bare window; the program on an empty working directory (it creates
// its data file); the program on a copy of the realistic 100,000-transaction
// data file; the same followed by the payments screen listing the 50,000
// overdue rows of the stress file (for its peak memory). Beside them: the
// stress file (half of it overdue) against a bare window started after the
// overdue sweep run bare on the same file, and the growth series (the same
// business over 10,000 to 1,000,000 rows of history); and the realistic file
// with 500 recurring series beside it (daily ones included), last opened
// yesterday, so that the start-up creates a day's occurrences before the
// first screen; the same two files again, started in turns.

#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "app/tillwise_application.h"
#include "common/bench_support.h"
#include "common/data_generator.h"
#include "store/database.h"
#include "ui/categories_partners/categories_partners_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/payments/payments_screen.h"
#include "ui/recurring/recurring_screen.h"
#include "ui/settings/settings_screen.h"
#include "store/store_sql.h"
#include "util/clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point g_process_entry;
std::string g_self;

template <typename ScreenClass> tillwise::ScreenFactory factory()
{
    return [](tillwise::Database& db, tillwise::Localization& localization, tillwise::Services& services,
              QWidget* parent) -> tillwise::Screen* { return new ScreenClass(db, localization, services, parent); };
}

// Shows `window` and returns once it is exposed and completely painted, before
// the events queued behind the paint (the program's work after its first
// paint among them) are handled.
void show_and_paint(QWidget& window)
{
    window.show();
    QWindow* handle = window.windowHandle();
    while (handle == nullptr || !handle->isExposed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        handle = window.windowHandle();
    }
    window.repaint();
}

// The overdue sweep as the store runs it, through the bare SQLite API.
void bare_sweep(const char* path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        throw std::runtime_error("bare sweep: cannot open the file");
    }
    const std::string today = tillwise::clock::today_text().toStdString();
    sqlite3_exec(db, "PRAGMA busy_timeout = 10000", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::string stamp;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, tillwise::store_sql::kSelectNowStamp, -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        stamp = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    for (const char* sql : {tillwise::store_sql::kOverdueRenew, tillwise::store_sql::kOverdueMark}) {
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, today.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, stamp.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error("bare sweep failed");
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The moment the first screen is on show, and the peak memory by then; what
// the child does after it (tear-down included) is not start-up. Beside it the
// moment the program's start-up work is all done (the work it leaves until
// after the first paint included): the whole sweep, for the half-overdue file.
double g_shown_ms = 0;
long g_shown_kib = 0;
double g_settled_ms = 0;

double ms_since_entry()
{
    return std::chrono::duration<double, std::milli>(Clock::now() - g_process_entry).count();
}

void mark_shown()
{
    g_shown_ms = ms_since_entry();
    g_shown_kib = peak_rss_kib();
}

int run_child(const std::string& kind, int argc, char** argv)
{
    int status = 0;
    if (kind == "bare" || kind == "bare-sweep") {
        if (kind == "bare-sweep") {
            bare_sweep("tillwise.db");
        }
        QApplication application(argc, argv);
        QMainWindow window;
        window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
        window.resize(1200, 700);
        show_and_paint(window);
        mark_shown();
        QApplication::processEvents();
        g_settled_ms = ms_since_entry();
    } else {
        tillwise::TillwiseApplication application(argc, argv);
        tillwise::MainWindow root;
        try {
            tillwise::TillwiseApp app(
                &root, tillwise::ScreenFactories{
                           {tillwise::ScreenKey::dashboard, factory<tillwise::DashboardScreen>()},
                           {tillwise::ScreenKey::payments, factory<tillwise::PaymentsScreen>()},
                           {tillwise::ScreenKey::categories, factory<tillwise::CategoriesPartnersScreen>()},
                           {tillwise::ScreenKey::settings, factory<tillwise::SettingsScreen>()},
                           {tillwise::ScreenKey::recurring, factory<tillwise::RecurringScreen>()},
                       });
            show_and_paint(root);
            mark_shown();
            while (!app.start_up_settled()) {
                QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            }
            g_settled_ms = ms_since_entry();
            if (kind == "app-overdue") {
                app.show_payments();
                // The user picks the filter later, through the event loop,
                // by which time the dashboard left behind has been deleted.
                QApplication::processEvents();
                auto* payments = qobject_cast<tillwise::PaymentsScreen*>(app.current_screen());
                QComboBox* due = payments->due_filter_combo();
                due->setCurrentIndex(due->findText(QStringLiteral("Kasni")));
                payments->refresh();
                show_and_paint(root);
                mark_shown();
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "startup_bench: %s\n", error.what());
            status = 1;
        }
    }
    std::printf("%.3f %ld %.3f\n", g_shown_ms, g_shown_kib, g_settled_ms);
    std::fflush(stdout);
    std::_Exit(status);
}

// Data files, generated once per benchmark process.
QTemporaryDir& data_dir()
{
    static QTemporaryDir dir;
    return dir;
}

enum Case { bare = 0, empty_file = 1, realistic = 2, overdue_listed = 3, bare_swept = 4, stress = 5,
            with_series = 6, series_rows_only = 7 };

QString file_for(Case which);

// The realistic file with 500 series: 100 daily, 100 every week or two, 200
// monthly (the 31st and the last day among them), 100 yearly, made yesterday.
const QString& series_file()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("series.db"));
        QFile::copy(file_for(realistic), file);
        tillwise::bench::add_bench_series(file);
        return file;
    }();
    return path;
}

// The series file with the series themselves removed: the same transactions
// (their payments stay as ordinary rows), so that beside it the start-up with
// series shows what the series cost apart from the rows they add.
const QString& series_rows_file()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("rows.db"));
        QFile::copy(series_file(), file);
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db, "DELETE FROM recurring_occurrences; DELETE FROM recurring_series;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}


QString file_for(Case which)
{
    static std::map<Case, QString> files;
    if (which == bare || which == empty_file) {
        return {};
    }
    if (which == with_series) {
        return series_file();
    }
    if (which == series_rows_only) {
        return series_rows_file();
    }
    if (auto found = files.find(which); found != files.end()) {
        return found->second;
    }
    tillwise::bench::GeneratorOptions options;
    options.transactions = 100000;
    options.stress = which != realistic;
    const QString file = data_dir().filePath(options.stress ? QStringLiteral("stress.db") : QStringLiteral("realistic.db"));
    if (!QFile::exists(file)) {
        tillwise::bench::generate_data_file(file, options);
    }
    files.emplace(which, file);
    return file;
}

QString history_file(int transactions)
{
    static std::map<int, QString> files;
    if (auto found = files.find(transactions); found != files.end()) {
        return found->second;
    }
    const QString file = data_dir().filePath(QStringLiteral("history-%1.db").arg(transactions));
    tillwise::bench::generate_data_file(file, tillwise::bench::history_options(transactions));
    files.emplace(transactions, file);
    return file;
}

void flush_to_disk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!flushed) {
        throw std::runtime_error("cannot flush " + path.toStdString());
    }
}

// What one start of a child reported: the first screen on show, the peak
// memory by then, all start-up work done; and the whole process's time.
struct ChildStart {
    double shown_ms = 0;
    long peak_kib = 0;
    double settled_ms = 0;
    double process_ms = 0;
};

// Starts the child `kind` in a fresh folder holding a copy of `file` (none
// when empty); nullopt when it did not start up. Only the start itself runs
// with the state's timing resumed.
std::optional<ChildStart> start_child(benchmark::State& state, const QString& file, const char* kind)
{
    state.PauseTiming();
    QTemporaryDir work;
    if (!file.isEmpty()) {
        const QString copy = work.filePath(QStringLiteral("tillwise.db"));
        QFile::copy(file, copy);
        // On disk before the start, as a user's file is: otherwise the
        // first commit of the run would wait for the whole fresh copy to
        // be written out, a cost only the runs that write before their
        // first paint would pay.
        flush_to_disk(copy);
        flush_to_disk(work.path());
    }
    const std::string command =
        "cd '" + work.path().toStdString() + "' && '" + g_self + "' --child " + kind + " 2>/dev/null";
    state.ResumeTiming();

    const auto started = Clock::now();
    FILE* child = popen(command.c_str(), "r");
    ChildStart result;
    const int fields = child != nullptr
                           ? std::fscanf(child, "%lf %ld %lf", &result.shown_ms, &result.peak_kib, &result.settled_ms)
                           : 0;
    const int status = child != nullptr ? pclose(child) : -1;
    result.process_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (fields != 3 || status != 0) {
        return std::nullopt;
    }
    return result;
}

// Starts the child `kind` on a copy of `file` once per iteration; the
// iteration time is the child's figure.
void run_starts(benchmark::State& state, const QString& file, const char* kind)
{
    double peak_kib_total = 0;
    double process_ms_total = 0;
    double settled_ms_total = 0;
    for (auto _ : state) {
        const std::optional<ChildStart> start = start_child(state, file, kind);
        if (!start) {
            state.SkipWithError("the child process did not start up");
            break;
        }
        state.SetIterationTime(start->shown_ms / 1000.0);
        peak_kib_total += static_cast<double>(start->peak_kib);
        process_ms_total += start->process_ms;
        settled_ms_total += start->settled_ms;
    }
    if (state.iterations() > 0) {
        state.counters["peak_MiB"] = peak_kib_total / 1024.0 / static_cast<double>(state.iterations());
        state.counters["process_ms"] = process_ms_total / static_cast<double>(state.iterations());
        state.counters["settled_ms"] = settled_ms_total / static_cast<double>(state.iterations());
    }
}

void BM_StartupToFirstScreen(benchmark::State& state)
{
    const Case which = static_cast<Case>(state.range(0));
    const char* labels[] = {"bare Qt window",
                            "empty data file",
                            "100,000 transactions",
                            "then 50,000 overdue rows listed in payments",
                            "",
                            "",
                            "100,000 transactions, 500 series",
                            "100,000 transactions, the series' payments as plain rows"};
    run_starts(state, file_for(which), which == bare ? "bare" : which == overdue_listed ? "app-overdue" : "app");
    state.SetLabel(labels[which]);
}

// The half-overdue file: the program beside a bare window started after the
// bare sweep of the same file, since every start must renew each overdue row.
void BM_StartupStress(benchmark::State& state)
{
    const Case which = static_cast<Case>(state.range(0));
    run_starts(state, file_for(which), which == bare_swept ? "bare-sweep" : "app");
    state.SetLabel(which == bare_swept ? "bare Qt window after the bare sweep (half overdue)"
                                       : "100,000 transactions, half overdue");
}

void BM_Growth_Startup(benchmark::State& state)
{
    run_starts(state, history_file(static_cast<int>(state.range(0))), "app");
}

// The series file beside the realistic file it was made from, started in
// turns within one case (which of the two goes first alternates). Run as two
// cases, each start of one file lies minutes from the other's, and this
// machine's speed drifts by more than the 10% the two are compared within.
// The iteration time is the series file's start; the counters give the mean
// of each file, the ratio of the means and the median of the pairs' ratios.
void BM_StartupSeriesInTurns(benchmark::State& state)
{
    const QString files[] = {file_for(realistic), file_for(with_series)};
    std::vector<double> shown[2];
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool series_first = shown[0].size() % 2 == 1;
        double pair[2] = {0, 0};
        bool started = true;
        for (const int which : {series_first ? 1 : 0, series_first ? 0 : 1}) {
            const std::optional<ChildStart> start = start_child(state, files[which], "app");
            if (!start) {
                started = false;
                break;
            }
            pair[which] = start->shown_ms;
        }
        if (!started) {
            state.SkipWithError("the child process did not start up");
            break;
        }
        // The iteration stands for the series start; the other start of the
        // pair is timed too but its time is set aside here.
        state.SetIterationTime(pair[1] / 1000.0);
        shown[0].push_back(pair[0]);
        shown[1].push_back(pair[1]);
        ratios.push_back(pair[1] / pair[0]);
    }
    if (!ratios.empty()) {
        const auto mean = [](const std::vector<double>& values) {
            double total = 0;
            for (const double value : values) {
                total += value;
            }
            return total / static_cast<double>(values.size());
        };
        std::sort(ratios.begin(), ratios.end());
        state.counters["realistic_ms"] = mean(shown[0]);
        state.counters["series_ms"] = mean(shown[1]);
        state.counters["ratio_of_means"] = mean(shown[1]) / mean(shown[0]);
        state.counters["median_pair_ratio"] = ratios.size() % 2 == 1
                                                  ? ratios[ratios.size() / 2]
                                                  : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    }
    state.SetLabel("100,000 transactions, then with 500 series, in turns");
}

BENCHMARK(BM_StartupToFirstScreen)
    ->Arg(bare)
    ->Arg(empty_file)
    ->Arg(realistic)
    ->Arg(overdue_listed)
    ->Arg(with_series)
    ->Arg(series_rows_only)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_StartupSeriesInTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupStress)->Arg(bare_swept)->Arg(stress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Growth_Startup)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    g_process_entry = Clock::now();
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        return run_child(argv[2], argc, argv);
    }
    char resolved[4096];
    const ssize_t length = readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
    g_self = length > 0 ? std::string(resolved, static_cast<std::size_t>(length)) : std::string(argv[0]);

    // The data file generator uses the store, which needs no event loop.
    return tillwise::bench::run_benchmarks(argc, argv);
}
