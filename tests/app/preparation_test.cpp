// The first start on an older program's file: its kept totals are counted
// from its rows before the screens can show, so a window says what is being
// prepared while that runs, and the dashboard shows the file's figures once
// it is done.
#include "app/data_file_preparation.h"
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/store_sql.h"
#include "support/raw_sqlite.h"
#include "support/real_screens.h"
#include "support/temp_dir.h"
#include "ui/dashboard/dashboard_screen.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tillwise {
namespace {

using testing::RawFile;

const QDate kToday(2026, 3, 15);

// Drops what an older program's file never had: the kept totals.
void lose_kept_totals(const QString& path)
{
    std::string drop;
    for (const auto& trigger : store_sql::kDayTotalsTriggers) {
        drop += std::string("DROP TRIGGER ") + trigger.name + "; ";
    }
    for (const auto& table : store_sql::kDayTotalsTables) {
        drop += std::string("DROP TABLE ") + table.name + "; ";
    }
    drop += std::string("DROP TABLE ") + store_sql::kSettledYearsTable + "; ";
    RawFile(path).exec(drop);
}

// Catches the first paint of the preparing window, and keeps what it showed
// and whether the file's totals existed yet at that moment. Then lets go of
// the lock that kept the preparation from finishing before it painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(RawFile& holder) : holder_(holder) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String(kPreparingWindowName)) {
            painted = true;
            auto* window = static_cast<QWidget*>(watched);
            const auto* text = window->findChild<QLabel*>(QLatin1String(kPreparingTextName));
            shown_text = text != nullptr && text->isVisible() ? text->text() : QString();
            title = window->windowTitle();
            const auto* bar = window->findChild<QProgressBar*>();
            bar_runs = bar != nullptr && bar->isVisible() && bar->maximum() == 0;
            totals_during = holder_.number("SELECT count(*) FROM sqlite_master WHERE name = 'day_totals'");
            holder_.exec("COMMIT");
        }
        return QObject::eventFilter(watched, event);
    }

    bool painted = false;
    QString shown_text;
    QString title;
    bool bar_runs = false;
    long long totals_during = -1;

private:
    RawFile& holder_;
};

class PreparingAnOlderFile : public testing::TempDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PreparingAnOlderFile, SaysWhatItPreparesWhileItRunsAndShowsTheFiguresAfter)
{
    const clock::FixedClock today(kToday);
    const QString language = QString::fromLatin1(GetParam());
    const QString file = path(QStringLiteral("books.db"));
    {
        Database db(file);
        db.set_setting(QStringLiteral("language"), language);
        db.set_setting(QStringLiteral("current_balance"), QStringLiteral("100"));
        const auto in = db.add_transaction(dates::to_text(kToday.addDays(-3)), Direction::incoming, Money::from_real(1500.25));
        db.update_transaction_status(in, Status::received);
        const auto out = db.add_transaction(dates::to_text(kToday.addDays(-2)), Direction::outgoing, Money::from_real(300.0));
        db.update_transaction_status(out, Status::paid);
        db.add_transaction(dates::to_text(kToday.addDays(4)), Direction::outgoing, Money::from_real(999.0));
    }
    lose_kept_totals(file);
    ASSERT_TRUE(Database::needs_preparation(file));

    // A write lock held elsewhere keeps the preparation waiting until the
    // window has painted (the watch lets go then).
    RawFile holder(file);
    holder.exec("BEGIN IMMEDIATE");
    PaintWatch watch(holder);
    MainWindow root;
    const auto app = std::make_unique<TillwiseApp>(&root, testing::real_screens(), file);

    ASSERT_TRUE(watch.painted) << "the preparing window never painted";
    const Localization words(language);
    EXPECT_EQ(watch.shown_text,
              words.t(QStringLiteral("preparing_text")).replace(QStringLiteral("{0}"), QStringLiteral("books.db")));
    EXPECT_TRUE(watch.shown_text.contains(QStringLiteral("books.db")));
    EXPECT_NE(words.t(QStringLiteral("preparing_text")), QStringLiteral("preparing_text")) << "no text in this language";
    EXPECT_EQ(watch.title, words.t(QStringLiteral("app_title")));
    EXPECT_TRUE(watch.bar_runs);
    EXPECT_EQ(watch.totals_during, 0) << "the totals were there before the window painted";

    // Done: the window is gone, the file keeps its totals, and the dashboard
    // shows the start balance plus what was settled.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->objectName() == QLatin1String(kPreparingWindowName) && widget->isVisible());
    }
    EXPECT_FALSE(Database::needs_preparation(file));
    EXPECT_EQ(RawFile(file).number("SELECT count(*) FROM day_totals WHERE settled_rows > 0"), 2);
    const auto* dashboard = dynamic_cast<DashboardScreen*>(app->current_screen());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->kpi_balance().value_label->text(), QStringLiteral("1,300.25 din"));
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, PreparingAnOlderFile, ::testing::Values("sr", "en", "de", "es", "zh"));

TEST(PreparingAFile, OnlyAnOlderFileWithRowsNeedsIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("books.db"));
    EXPECT_FALSE(Database::needs_preparation(file)) << "a missing file";
    { Database created(file); }
    EXPECT_FALSE(Database::needs_preparation(file)) << "the program's own file";
    lose_kept_totals(file);
    EXPECT_FALSE(Database::needs_preparation(file)) << "an older file without rows";
    RawFile(file).exec("INSERT INTO transactions (due_date, direction, amount) VALUES ('2026-03-01', 'OUT', 5)");
    EXPECT_TRUE(Database::needs_preparation(file)) << "an older file with rows";
    { Database opened(file); }
    EXPECT_FALSE(Database::needs_preparation(file)) << "once opened";
    RawFile(file).exec("DROP INDEX transactions_lines_by_due");
    EXPECT_TRUE(Database::needs_preparation(file)) << "an index the screens read through is missing";
}

} // namespace
} // namespace tillwise
