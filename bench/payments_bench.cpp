// Payments screen: the cost of a refresh against the store calls it makes,
// and the cost of scrolling a long list.
//
// Each screen benchmark has a "store only" twin that makes the same store
// calls the refresh makes (the listing and the default-currency read), so the
// difference is what the screen adds: filters, row texts, the model reset and
// the totals.

#include "app/main_window.h"
#include "app/tillwise_application.h"
#include "bank/csv_writer.h"
#include "common/bench_support.h"
#include "common/data_generator.h"
#include "common/raw_file.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "ui/common/screen_common.h"
#include "ui/payments/list_export.h"
#include "ui/payments/payments_screen.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace tillwise;

const QDate kToday(2025, 6, 15);

QTemporaryDir& data_dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Generated once per process and kept for every benchmark that needs it.
QString data_file(bool stress)
{
    static std::map<bool, QString> files;
    auto found = files.find(stress);
    if (found != files.end()) {
        return found->second;
    }
    const QString path = data_dir().filePath(stress ? QStringLiteral("stress.db") : QStringLiteral("realistic.db"));
    bench::GeneratorOptions options;
    options.transactions = 100000;
    options.stress = stress;
    options.today = kToday;
    bench::generate_data_file(path, options);
    files.emplace(stress, path);
    return path;
}

// The realistic file as it stands once every row has been changed by hand
// at least once: each has its count in transaction_versions, which the
// listing reads beside the row.
QString changed_file()
{
    static const QString path = [] {
        const QString copy = data_dir().filePath(QStringLiteral("changed.db"));
        QFile::copy(data_file(false), copy);
        bench::RawFile raw(copy);
        raw.exec("INSERT OR REPLACE INTO transaction_versions (transaction_id, version) "
                 "SELECT id, 1 + id % 3 FROM transactions");
        return copy;
    }();
    return path;
}

// The same business over a longer history (see history_options), per size.
QString history_file(int transactions)
{
    static std::map<int, QString> files;
    auto found = files.find(transactions);
    if (found != files.end()) {
        return found->second;
    }
    const QString path = data_dir().filePath(QStringLiteral("history-%1.db").arg(transactions));
    bench::generate_data_file(path, bench::history_options(transactions, kToday));
    files.emplace(transactions, path);
    return path;
}

// "VmRSS" (now) or "VmHWM" (the peak so far) of this process.
double status_megabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0.0;
}

double resident_megabytes()
{
    return status_megabytes("VmRSS");
}

// A payments screen in a shown main window over one of the generated files.
class ScreenHarness {
public:
    explicit ScreenHarness(bool stress) : ScreenHarness(data_file(stress)) {}
    explicit ScreenHarness(const QString& file) : db_(file), localization_(QStringLiteral("sr"))
    {
        window_.resize(1200, 700);
        auto* layout = new QVBoxLayout(&window_);
        screen_ = std::make_unique<PaymentsScreen>(db_, localization_, window_.services(), &window_);
        layout->addWidget(screen_.get(), 1);
        window_.show();
        QApplication::processEvents();
    }
    ~ScreenHarness() { screen_.reset(); }

    PaymentsScreen& screen() { return *screen_; }
    Database& db() { return db_; }
    int rows() const { return screen_->transactions_model()->rowCount(); }

private:
    Database db_;
    Localization localization_;
    MainWindow window_;
    std::unique_ptr<PaymentsScreen> screen_;
};

TransactionFilter this_month()
{
    TransactionFilter filter;
    filter.date_from = dates::to_text(dates::first_of_month(kToday));
    filter.date_to = dates::to_text(dates::last_of_month(kToday));
    return filter;
}

// The refresh reads the listing row by row and keeps what it shows; its
// store-only twin reads the same rows and keeps nothing.
void store_calls(benchmark::State& state, Database& db, const TransactionFilter& filter)
{
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = 0;
        db.for_each_transaction(filter, [&](TransactionRecord& record) {
            benchmark::DoNotOptimize(record.id);
            ++listed;
        });
        const QString currency = db.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
        benchmark::DoNotOptimize(currency);
    }
    state.counters["rows"] = static_cast<double>(listed);
}

// ---- one month of the realistic file ------------------------------------------------------

void BM_Refresh_OneMonth(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(false);
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["rows"] = harness.rows();
}

void BM_StoreOnly_OneMonth(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(data_file(false));
    store_calls(state, db, this_month());
}

// ---- every overdue transaction of the stress file -------------------------------------------

void BM_Refresh_DueOverdue_Stress(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(true);
    QComboBox* due = harness.screen().due_filter_combo();
    due->setCurrentIndex(due->findText(QStringLiteral("Kasni")));
    const double before = resident_megabytes();
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["rows"] = harness.rows();
    state.counters["rss_MB"] = resident_megabytes();
    state.counters["rss_growth_MB"] = resident_megabytes() - before;
    state.counters["peak_MB"] = status_megabytes("VmHWM");
}

void BM_StoreOnly_DueOverdue_Stress(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(data_file(true));
    TransactionFilter filter;
    filter.status = Status::overdue;
    store_calls(state, db, filter);
}

// ---- every transaction of the realistic file, no period chosen -------------------------------

void BM_Refresh_Unfiltered(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(false);
    harness.screen().period_combo()->setCurrentIndex(-1);
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["rows"] = harness.rows();
}

void BM_StoreOnly_Unfiltered(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(data_file(false));
    store_calls(state, db, TransactionFilter{});
}

void BM_Refresh_Unfiltered_EveryRowChanged(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(changed_file());
    harness.screen().period_combo()->setCurrentIndex(-1);
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["rows"] = harness.rows();
}

void BM_StoreOnly_Unfiltered_EveryRowChanged(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(changed_file());
    store_calls(state, db, TransactionFilter{});
}

// ---- growth: one month of the same business over 10,000 to 1,000,000 rows of history -------

void BM_Growth_OneMonth(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(history_file(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        harness.screen().refresh();
    }
    state.counters["rows"] = harness.rows();
}

// ---- one key release in the search entry --------------------------------------------------------

// A key stroke as the entry receives it from the window system.
void type_key(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Alternates typing one letter and removing it again, so every iteration is
// one key release and the search text stays "a" or empty.
void BM_SearchKeyRelease(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(false);
    QLineEdit* search = harness.screen().search_entry();
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            type_key(search, Qt::Key_Backspace, QString());
        } else {
            type_key(search, Qt::Key_A, QStringLiteral("a"));
        }
        typed = !typed;
    }
    if (search->text().size() > 1) {
        state.SkipWithError("the search entry did not take the keys");
    }
    state.counters["rows"] = harness.rows();
}

void BM_StoreOnly_SearchKeyRelease(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    Database db(data_file(false));
    TransactionFilter plain = this_month();
    TransactionFilter searched = plain;
    searched.search = QStringLiteral("a");
    bool typed = false;
    for (auto _ : state) {
        const auto rows = db.get_transactions(typed ? plain : searched);
        const QString currency = db.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(currency);
        typed = !typed;
    }
}

// ---- scrolling 50,000 rows --------------------------------------------------------------------------

// One page down (wrapping at the end) and a full repaint of the list's
// viewport: what the user waits for on each scroll step.
void BM_ScrollPage_Stress(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(true);
    QComboBox* due = harness.screen().due_filter_combo();
    due->setCurrentIndex(due->findText(QStringLiteral("Kasni")));
    harness.screen().refresh();
    QTreeView* tree = harness.screen().transactions_tree();
    QScrollBar* bar = tree->verticalScrollBar();
    QImage canvas(tree->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        tree->viewport()->render(&canvas);
    }
    state.counters["rows"] = harness.rows();
}

// ---- the whole list copied out as CSV -------------------------------------------------------------

// Every row of the realistic file, sorted by amount (so each row goes through
// the sorted view), written to a file in the plain (0) or the spreadsheet (1)
// form: what the person waits for after choosing the file name.
void BM_ExportList_Unfiltered(benchmark::State& state)
{
    clock::FixedClock fixed(kToday);
    ScreenHarness harness(false);
    harness.screen().period_combo()->setCurrentIndex(-1);
    harness.screen().refresh();
    harness.screen().transactions_tree()->header()->setSortIndicator(PaymentsScreen::amount_column,
                                                                     Qt::DescendingOrder);
    const bank::CsvForm form = state.range(0) == 1 ? bank::CsvForm::spreadsheet : bank::CsvForm::plain;
    const QString target = data_dir().filePath(QStringLiteral("export.csv"));
    for (auto _ : state) {
        const auto failure = bank::write_csv_file(target, form, [&](bank::CsvWriter& out) {
            write_shown_list(*harness.screen().transactions_tree(), out);
        });
        if (failure) {
            state.SkipWithError(failure->toStdString().c_str());
            break;
        }
    }
    state.counters["rows"] = harness.rows();
    state.counters["file_MB"] = static_cast<double>(QFileInfo(target).size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_Refresh_OneMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_OneMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh_DueOverdue_Stress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_DueOverdue_Stress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh_Unfiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_Unfiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh_Unfiltered_EveryRowChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_Unfiltered_EveryRowChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeyRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOnly_SearchKeyRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage_Stress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportList_Unfiltered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_OneMonth)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TillwiseApplication application(argc, argv);
    return tillwise::bench::run_benchmarks(argc, argv);
}
