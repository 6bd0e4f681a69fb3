// The shared database: the dashboard's refresh and one status action on a
// PostgreSQL server beside the same on the data file (the same 100,000
// realistic transactions, moved to the server by the program's own import),
// and ten programs at once making status changes and edits on one server.
//
// The server is a scratch one of the benchmark's own (scripts/
// scratch-postgres.sh), on this machine, reached through its unix socket.

#include "app/main_window.h"
#include "app/tillwise_application.h"
#include "common/bench_support.h"
#include "common/dashboard_harness.h"
#include "common/data_generator.h"
#include "i18n/localization.h"
#include "store/data_file_maintenance.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/sql.h"
#include "ui/dashboard/dashboard_screen.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QApplication>
#include <QFile>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tillwise;

using bench::DashboardHarness;
const QDate kToday = bench::kRealisticToday;

QString data_file()
{
    return bench::realistic_file();
}

void run_script(const char* command, const QString& folder)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(TILLWISE_SCRATCH_POSTGRES_SCRIPT),
                                          QString::fromLatin1(command), folder});
    if (!script.waitForFinished(300000) || script.exitCode() != 0) {
        throw std::runtime_error("scratch-postgres.sh " + std::string(command) + " failed: " +
                                 script.readAllStandardError().toStdString());
    }
}

// A scratch server holding the same data as data_file(), stopped at exit.
class Server {
public:
    Server() : folder_(QStringLiteral("/tmp/tillwise-bench-pg"))
    {
        run_script("start", folder_);
        QFile conninfo(folder_ + QStringLiteral("/conninfo"));
        if (!conninfo.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("the scratch server wrote no connection string");
        }
        const std::string server = conninfo.readAll().trimmed().toStdString();
        sql::Connection::connect_postgresql(server)->exec("CREATE DATABASE firm");
        target_ = QString::fromStdString(server + " dbname=firm");
        Database db(target_);
        DataFileMaintenance maintenance(db);
        maintenance.import_from(data_file());
        // The import's safety copies of the empty server.
        QFile::remove(maintenance.safety_copy_path());
        for (const QString& copy : maintenance.dated_copies()) {
            QFile::remove(copy);
        }
    }
    ~Server()
    {
        try {
            run_script("stop", folder_);
        } catch (const std::exception&) {
        }
    }
    const QString& target() const { return target_; }

private:
    QString folder_;
    QString target_;
};

const Server& server()
{
    static const Server instance;
    return instance;
}

QString target_of(bool on_server)
{
    return on_server ? server().target() : data_file();
}

void refresh(benchmark::State& state, bool on_server)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(bench::this_month, target_of(on_server));
    for (auto _ : state) {
        harness.screen().refresh();
    }
}

void BM_File_DashboardRefresh(benchmark::State& state)
{
    refresh(state, false);
}
void BM_Server_DashboardRefresh(benchmark::State& state)
{
    refresh(state, true);
}

// A payment due this month marked paid, with the dashboard refreshing as it
// hears of it, then planned again (the next iteration's action): one status
// action each.
void status_action(benchmark::State& state, bool on_server)
{
    clock::FixedClock fixed(kToday);
    DashboardHarness harness(bench::this_month, target_of(on_server));
    TransactionFilter open;
    open.status = Status::planned;
    open.direction = Direction::outgoing;
    open.date_from = dates::to_text(kToday);
    open.date_to = dates::to_text(dates::last_of_month(kToday));
    const auto rows = harness.db().get_transaction_lines(open);
    if (rows.empty()) {
        state.SkipWithError("no open payment this month");
        return;
    }
    const std::int64_t id = rows.front().id;
    bool paid = false;
    for (auto _ : state) {
        harness.db().update_transaction_status(id, paid ? Status::planned : Status::paid,
                                               paid ? std::nullopt : std::optional(dates::to_text(kToday)));
        paid = !paid;
    }
    if (paid) {
        harness.db().update_transaction_status(id, Status::planned);
    }
}

void BM_File_StatusAction(benchmark::State& state)
{
    status_action(state, false);
}
void BM_Server_StatusAction(benchmark::State& state)
{
    status_action(state, true);
}

// Ten programs, each on its own thread and connection, each making 1,000
// actions on the same 200 open payments: status changes (paid, planned
// again) and edits of the description, each carrying the row as its screen
// last showed it (read just before; not timed). Every action is timed; a
// refusal because someone else changed the row meanwhile is counted apart,
// any other failure as an error.
void BM_Server_TenClients(benchmark::State& state)
{
    constexpr int kClients = 10;
    constexpr int kActions = 1000;
    clock::FixedClock fixed(kToday);
    std::vector<std::unique_ptr<Database>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Database>(server().target()));
    }
    TransactionFilter open;
    open.status = Status::planned;
    open.date_from = dates::to_text(kToday);
    std::vector<std::int64_t> ids;
    for (const auto& row : clients.front()->get_transaction_lines(open)) {
        ids.push_back(row.id);
        if (ids.size() == 200) {
            break;
        }
    }
    if (ids.empty()) {
        state.SkipWithError("no open payment");
        return;
    }
    std::vector<double> times;
    std::atomic<long long> errors = 0;
    std::atomic<long long> refused = 0;
    std::mutex times_lock;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
                std::vector<double> mine;
                mine.reserve(kActions);
                Database& db = *clients[static_cast<std::size_t>(c)];
                for (int a = 0; a < kActions; ++a) {
                    const std::int64_t id = ids[random() % ids.size()];
                    const std::optional<TransactionRecord> row = db.get_transaction_by_id(id);
                    if (!row) {
                        ++errors;
                        continue;
                    }
                    const auto start = std::chrono::steady_clock::now();
                    try {
                        if (a % 2 == 0) {
                            const bool pay = random() % 2 == 0;
                            db.update_transaction_status(id, pay ? Status::paid : Status::planned,
                                                         pay ? std::optional(dates::to_text(kToday)) : std::nullopt,
                                                         &*row);
                        } else {
                            db.update_transaction(id, row->due_date, row->direction, row->amount, row->partner_id,
                                                  row->category_id, QStringLiteral("edited by %1, %2").arg(c).arg(a),
                                                  row->note, &*row);
                        }
                    } catch (const ChangedMeanwhileError&) {
                        ++refused;
                    } catch (const std::exception&) {
                        ++errors;
                    }
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                }
                const std::lock_guard<std::mutex> hold(times_lock);
                times.insert(times.end(), mine.begin(), mine.end());
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["actions"] = static_cast<double>(times.size());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["errors"] = static_cast<double>(errors.load());
    state.counters["refused_changed"] = static_cast<double>(refused.load());
}

BENCHMARK(BM_File_DashboardRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Server_DashboardRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_File_StatusAction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Server_StatusAction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Server_TenClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TillwiseApplication application(argc, argv);
    return tillwise::bench::run_benchmarks(argc, argv);
}
