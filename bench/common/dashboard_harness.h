#pragma once

// The dashboard on a window of the first size, over a store of one's choice,
// and the realistic file most dashboard benchmarks read.

#include "app/main_window.h"
#include "common/data_generator.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "ui/dashboard/dashboard_screen.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDate>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

namespace tillwise::bench {

inline const QDate kRealisticToday(2025, 6, 15);

// 100,000 realistic transactions around kRealisticToday, generated once per process.
inline QString realistic_file()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("realistic.db"));
        GeneratorOptions options;
        options.transactions = 100000;
        options.today = kRealisticToday;
        generate_data_file(file, options);
        return file;
    }();
    return path;
}

enum Period { this_month = 0, days_90 = 2 };

class DashboardHarness {
public:
    // `target`: a data file or a server target (see Database).
    explicit DashboardHarness(int period, const QString& target = realistic_file())
        : db_(target), localization_(QStringLiteral("sr"))
    {
        window_.resize(1200, 700);
        auto* layout = new QVBoxLayout(&window_);
        screen_ = std::make_unique<DashboardScreen>(db_, localization_, window_.services(), &window_);
        layout->addWidget(screen_.get(), 1);
        window_.show();
        QApplication::processEvents();
        screen_->period_combo()->setCurrentIndex(period);
        screen_->refresh();
    }
    ~DashboardHarness() { screen_.reset(); }

    DashboardScreen& screen() { return *screen_; }
    Database& db() { return db_; }
    int due_rows() const { return screen_->transactions_tree()->model()->rowCount(); }

private:
    Database db_;
    Localization localization_;
    MainWindow window_;
    std::unique_ptr<DashboardScreen> screen_;
};

} // namespace tillwise::bench
