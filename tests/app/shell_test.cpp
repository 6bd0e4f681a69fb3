/*
 * Tests TillwiseApp, the shell. It opens the data file for a window, builds one screen at a time
 * into its content area next to a sidebar of navigation buttons, and runs an hourly update on a
 * single-shot timer that re-arms itself. Most tests use the fixture's start(), which builds the
 * shell over probe screens. Their ScreenLog records "build" and "refresh" events by screen name
 * and build number, and can be told to throw. FixedClock objects set the date and time that the
 * sweep, the recurring series and the tests read. The groups cover first start and layout, stored
 * settings, the start-up sweep, start-up failures, switching and change broadcast, language
 * refresh and the hourly run and its failures.
 */
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "app_test_support.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "support/raw_sqlite.h"
#include "support/real_screens.h"
#include "support/scripted_interactor.h"
#include "support/temp_dir.h"
#include "support/timer_runs.h"
#include "theme/theme.h"
#include "util/clock.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tillwise {
namespace {

using testing::ProbeScreen;
using testing::RawFile;
using testing::ScreenLog;
using testing::StderrCapture;

using Strings = std::vector<std::string>;

// Each navigation button's text starts with one of these prefixes, which all end in a space.
const QString kDashboardIcon = QStringLiteral("\U0001F4CA ");
const QString kPaymentsIcon = QStringLiteral("\U0001F4B0 ");
const QString kCategoriesIcon = QStringLiteral("\U0001F4C1 ");
const QString kSettingsIcon = QStringLiteral("\u2699\uFE0F ");
const QString kRecurringIcon = QStringLiteral("\U0001F501 ");

// A failed open fails the calling test, but the ASSERT only returns from this helper, so callers
// carry on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An empty array stands for a file that cannot be opened, so comparing it with written content
// fails.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The members are public so that the HourlyFailure lambdas, which get only a Shell&, can reach log
// and the temp files.
class Shell : public testing::TempDirTest {
public:
    QString file(const QString& name) const { return path(name); }

    // The data file name is relative, and the tests find it at path("tillwise.db"). start(0) lets
    // the hourly timer fire as soon as events run, which the hourly tests wait for.
    void start(int interval_ms = TillwiseApp::kHourlyIntervalMs)
    {
        app = std::make_unique<TillwiseApp>(&root, testing::probe_factories(log), QStringLiteral("tillwise.db"),
                                            interval_ms);
    }
    // The shell is destroyed before the temp directory goes, because it holds the open data file
    // and widgets inside root.
    void TearDown() override
    {
        app.reset();
        TempDirTest::TearDown();
    }

protected:
    // Yields null when the current screen is not a ProbeScreen.
    ProbeScreen* current() const { return dynamic_cast<ProbeScreen*>(app->current_screen()); }
    QPushButton* button(ScreenKey key) const { return app->nav_button(key); }
    void click(ScreenKey key) const { QTest::mouseClick(button(key), Qt::LeftButton); }

    // Lists the style role of each navigation button in kScreenKeys order; the highlighted one
    // reads "NavActive" in these tests.
    Strings roles() const
    {
        Strings out;
        for (const ScreenKey key : kScreenKeys) {
            out.push_back(style_role(button(key)).toStdString());
        }
        return out;
    }
    // Pages let go are deleted once their handlers have returned.
    void delete_left_pages() const
    {
        // Passes only once exactly one Screen is left under root; pages that were let go still
        // count until they are deleted.
        EXPECT_TRUE(QTest::qWaitFor([this] { return root.findChildren<Screen*>().size() == 1; }));
    }
    // A daily series of 1.00 from the clock's today, written before the start.
    void add_daily_series_from_today() const
    {
        // The Database closes when this helper returns, before any shell opens the same file.
        Database db(path("tillwise.db"));
        SeriesRecord daily;
        daily.amount = Money::from_real(1.0);
        daily.description = QStringLiteral("daily");
        daily.rule.unit = recurrence::Unit::day;
        // The start date is whatever the active clock says today is.
        daily.rule.start = clock::today();
        db.add_series(daily);
    }
    // Every page that exists, by name.
    Strings pages() const
    {
        Strings out;
        // findChildren searches recursively, so pages that were let go but not yet deleted are
        // listed too.
        for (const ProbeScreen* page : root.findChildren<ProbeScreen*>()) {
            out.push_back(page->name());
        }
        return out;
    }
    QStringList button_texts() const
    {
        QStringList out;
        for (const ScreenKey key : kScreenKeys) {
            out << QString(button(key)->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        return out;
    }

public:
    MainWindow root;
    ScreenLog log;
    std::unique_ptr<TillwiseApp> app;
};

TEST_F(Shell, FirstStartInAnEmptyDirectory)
{
    start();
    EXPECT_TRUE(QFile::exists(path("tillwise.db")));
    EXPECT_EQ(root.services().localization(), &app->localization());
    ASSERT_TRUE(root.services().theme_colors().has_value());
    EXPECT_EQ(root.services().theme_colors()->theme_name, "light");
    EXPECT_TRUE(static_cast<bool>(root.services().text_theme_hook()));
    EXPECT_EQ(app->localization().get_language(), "sr");
    EXPECT_EQ(root.windowTitle(), "Norvale Tillwise & Payments Tracker");

    // Exactly one screen, the dashboard, built once with the application's catalogue.
    EXPECT_EQ(log.events, Strings{"build dashboard#1"});
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(pages(), Strings{"dashboard#1"});
    EXPECT_EQ(&current()->localization(), &app->localization());
    EXPECT_EQ(&current()->db(), &app->db());

    EXPECT_EQ(button_texts(), (QStringList{kDashboardIcon + "Dashboard", kPaymentsIcon + "Plaćanja",
                                           kCategoriesIcon + "Kategorije & Partneri", kSettingsIcon + "Podešavanja",
                                           kRecurringIcon + "Ponavljanja"}));
    // Only the dashboard, the page on show, is highlighted.
    EXPECT_EQ(roles(), (Strings{"NavActive", "Nav", "Nav", "Nav", "Nav"}));
    // The ampersand is shown, not taken for a keyboard mnemonic.
    EXPECT_EQ(button(ScreenKey::categories)->text(), kCategoriesIcon + "Kategorije && Partneri");
    EXPECT_EQ(button(ScreenKey::categories)->accessibleName(), kCategoriesIcon + "Kategorije & Partneri");

    // The hourly run is armed, once, an hour ahead.
    ASSERT_NE(app->hourly_timer(), nullptr);
    EXPECT_TRUE(app->hourly_timer()->isActive());
    EXPECT_TRUE(app->hourly_timer()->isSingleShot());
    // 3600000 ms is one hour.
    EXPECT_EQ(app->hourly_timer()->interval(), 3600000);
}

// The next start puts the window where the last one left it, maximised or not.
TEST_F(Shell, TheWindowKeepsItsSizePlaceAndMaximisedStateAcrossStarts)
{
    start();
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    root.setGeometry(QRect(40, 50, 1100, 650));
    QApplication::processEvents();
    // The geometry is read back after events run, because the window system may adjust the
    // requested geometry; the later starts are compared with what was actually placed.
    const QRect placed = root.geometry();
    app.reset();

    MainWindow second;
    // No data file name is passed. The geometry must still be restored from what the first shell
    // left when it was destroyed.
    app = std::make_unique<TillwiseApp>(&second, testing::probe_factories(log));
    EXPECT_EQ(second.geometry(), placed);
    EXPECT_FALSE(second.windowState().testFlag(Qt::WindowMaximized));
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    second.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(second.isMaximized());
    app.reset();

    MainWindow third;
    app = std::make_unique<TillwiseApp>(&third, testing::probe_factories(log));
    // The maximised flag is already on the window before it is shown.
    EXPECT_TRUE(third.windowState().testFlag(Qt::WindowMaximized));
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    EXPECT_TRUE(third.isMaximized());
    third.showNormal();
    QApplication::processEvents();
    // Leaving the maximised state gives back the saved normal geometry.
    EXPECT_EQ(third.geometry(), placed);
    app.reset();
}

TEST_F(Shell, WindowAndSidebarLayout)
{
    start();
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_EQ(root.size(), QSize(1200, 700));
    EXPECT_EQ(root.minimumSize(), QSize(1000, 600));
    // The 1000 by 600 minimum clamps a smaller resize.
    root.resize(700, 400);
    EXPECT_EQ(root.size(), QSize(1000, 600));
    root.resize(1200, 700);
    QApplication::processEvents();

    QWidget* sidebar = app->sidebar();
    EXPECT_EQ(style_role(sidebar), "Card");
    EXPECT_EQ(sidebar->width(), 220);
    // A 10 inset on the top and left, plus 10 at the bottom, gives a height of the window's height
    // minus 20.
    EXPECT_EQ(sidebar->mapTo(&root, QPoint(0, 0)), QPoint(10, 10));
    EXPECT_EQ(sidebar->height(), root.height() - 20);

    QLabel* title = app->title_label();
    EXPECT_EQ(title->text(), "Norvale Tillwise");
    EXPECT_EQ(style_role(title), "CardTitle");
    EXPECT_EQ(title->font().pointSize(), 14);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->geometry().top(), 15);

    // Buttons below the title, top to bottom in key order, as wide as the sidebar.
    int previous_bottom = title->geometry().bottom() + 1 + 20;
    // Each button starts 5 below the previous line's bottom plus 5. The first starts 20 below the
    // title plus 5, so with the title's bottom at 40 it starts at 41 + 20 + 5 = 66.
    for (const ScreenKey key : kScreenKeys) {
        const QRect geometry = button(key)->geometry();
        EXPECT_EQ(geometry.top(), previous_bottom + 5) << testing::key_name(key);
        EXPECT_EQ(geometry.width(), 220);
        previous_bottom = geometry.bottom() + 1 + 5;
    }

    // The content area: 5 from the sidebar's 5 on its right, the top bar above the screen area.
    EXPECT_EQ(app->content_frame()->mapTo(&root, QPoint(0, 0)), QPoint(10 + 220 + 5 + 5, 5));
    // The content frame starts at x 240 (10 + 220 + 5 + 5), so its width is 1200 - 240 - 5 = 955,
    // which leaves 5 on the right.
    EXPECT_EQ(app->content_frame()->width(), 1200 - 240 - 5);
    // A gap of 10 separates the top bar's last row from the screen area.
    EXPECT_EQ(app->screen_frame()->geometry().top(), app->top_bar_frame()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(current()->body()->parentWidget(), app->screen_frame());
}

TEST_F(Shell, StoredThemeAndLanguageApplyAtStart)
{
    {
        // The settings are written in their own scope, so that connection is closed before start()
        // opens the file.
        Database db(path("tillwise.db"));
        db.set_setting("ui_theme", "dark");
        db.set_setting("language", "zh");
    }
    start();
    EXPECT_EQ(root.services().theme_colors()->theme_name, "dark");
    EXPECT_EQ(app->localization().get_language(), "zh");
    const Localization zh(QStringLiteral("zh"));
    EXPECT_EQ(root.windowTitle(), zh.t("app_title"));
    EXPECT_TRUE(root.windowTitle().startsWith("Norvale "));
    EXPECT_EQ(button(ScreenKey::payments)->text(), kPaymentsIcon + zh.t("payments"));
    // Guards the check above: the zh text must really differ from the Serbian default.
    EXPECT_NE(zh.t("payments"), "Plaćanja");
}

TEST_F(Shell, TextsComeFromTheCatalogueWithTheSerbianDefaults)
{
    // A translation file replaces the Serbian table; keys it lacks fall back
    // to the built-in Serbian texts.
    write_file(path("translations_sr.json"), R"({"dashboard": "Pregled", "app_title": "Moj naslov"})");
    // The translation file has to exist before start() loads the catalogue.
    start();
    EXPECT_EQ(root.windowTitle(), "Moj naslov");
    EXPECT_EQ(button_texts(), (QStringList{kDashboardIcon + "Pregled", kPaymentsIcon + "Plaćanja",
                                           kCategoriesIcon + "Kategorije & Partneri", kSettingsIcon + "Podešavanja",
                                           kRecurringIcon + "Ponavljanja"}));
}

TEST_F(Shell, SidebarStays220WideWhateverTheTexts)
{
    write_file(path("translations_sr.json"),
               R"({"categories_partners": "Kategorije i poslovni partneri sa veoma dugim imenom koje ne staje"})");
    start();
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // The long text asks for more than 220, so the fixed width below is really put to the test.
    ASSERT_GT(button(ScreenKey::categories)->sizeHint().width(), 220);
    EXPECT_EQ(app->sidebar()->width(), 220);
    EXPECT_LE(button(ScreenKey::categories)->width(), 220);
    // The content frame stays at x 240 as well.
    EXPECT_EQ(app->content_frame()->mapTo(&root, QPoint(0, 0)).x(), 240);
}

TEST_F(Shell, OverdueSweepRunsBeforeTheFirstScreenIsBuilt)
{
    const QDate day(2024, 2, 28);
    std::int64_t id = 0;
    {
        // Created on its own due date, the row starts out planned.
        clock::FixedClock clock(day);
        Database db(path("tillwise.db"));
        id = db.add_transaction("2024-02-28", Direction::outgoing, Money::from_real(100.0));
        ASSERT_EQ(db.get_transaction_by_id(id)->status, Status::planned);
    }
    // A day later, the start-up sweep has to find it past due.
    clock::FixedClock clock(day.addDays(1));
    std::optional<Status> status_seen_by_dashboard;
    // log.store is the store the probe screen was given. The callback runs while the dashboard is
    // being built, so it sees the status as it is at that moment.
    log.on_build = [&](ScreenKey, int) { status_seen_by_dashboard = log.store->get_transaction_by_id(id)->status; };
    start();
    EXPECT_EQ(status_seen_by_dashboard, Status::overdue);
}

// The first screen sees every status swept; the fresh stamp on rows that were
// overdue already waits until the window has been painted once.
TEST_F(Shell, RowsOverdueAlreadyAreStampedAfterTheFirstPaint)
{
    const QDate day(2024, 2, 28);
    std::int64_t planned = 0;
    std::int64_t overdue = 0;
    {
        clock::FixedClock clock(day);
        Database db(path("tillwise.db"));
        planned = db.add_transaction("2024-02-28", Direction::outgoing, Money::from_real(100.0));
        overdue = db.add_transaction("2024-02-01", Direction::incoming, Money::from_real(50.0));
        // Old stamps make any later rewrite of updated_at visible.
        RawFile(path("tillwise.db")).exec("UPDATE transactions SET updated_at = '2000-01-01 00:00:00'");
    }
    clock::FixedClock clock(day.addDays(1));
    const auto stamp_of = [&](std::int64_t id) {
        return RawFile(path("tillwise.db"))
            .value("SELECT status || ' ' || updated_at FROM transactions WHERE id = " + std::to_string(id));
    };
    // Read as the screen reads, through the store it is given.
    const auto seen_by_screen = [&](std::int64_t id) {
        const auto row = log.store->get_transaction_by_id(id);
        return std::string(status_code(row->status)) + " " + row->updated_at.toStdString();
    };
    std::string planned_seen;
    std::string overdue_seen;
    log.on_build = [&](ScreenKey, int) {
        planned_seen = seen_by_screen(planned);
        overdue_seen = seen_by_screen(overdue);
    };
    start();
    // The swept row got both a new status and a new stamp before the build.
    EXPECT_EQ(planned_seen.substr(0, 7), "OVERDUE");
    EXPECT_NE(planned_seen, "OVERDUE 2000-01-01 00:00:00");
    // The row that was overdue already keeps its old stamp, both as the screen reads it and in the
    // file.
    EXPECT_EQ(overdue_seen, "OVERDUE 2000-01-01 00:00:00");
    EXPECT_EQ(stamp_of(overdue), "OVERDUE 2000-01-01 00:00:00"); // no paint yet

    root.show();
    // Showing the window lets it paint; the stored stamp then changes while the status stays
    // OVERDUE.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stamp_of(overdue) != "OVERDUE 2000-01-01 00:00:00"; }));
    EXPECT_EQ(stamp_of(overdue).substr(0, 7), "OVERDUE");
}

// ---- start-up failures -------------------------------------------------------

TEST_F(Shell, AFileThatIsNotADatabaseStopsTheStartAndStaysUntouched)
{
    // The file is compared byte for byte after the failed start, so any write made by the open
    // attempt would show.
    const QByteArray garbage = QByteArray("This is not an SQLite file.\n").repeated(200);
    write_file(path("tillwise.db"), garbage);
    EXPECT_THROW(start(), DatabaseError);
    EXPECT_EQ(read_file(path("tillwise.db")), garbage);
    // No services were set, no widget is left in root and no screen was built.
    EXPECT_EQ(root.services().localization(), nullptr);
    EXPECT_TRUE(root.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(log.events, Strings{});
}

TEST_F(Shell, ADataFileThatCannotBeOpenedStopsTheStart)
{
    // A directory in place of the data file makes the open fail.
    ASSERT_TRUE(QDir(dir_path()).mkdir("tillwise.db"));
    EXPECT_THROW(start(), DatabaseError);
    EXPECT_EQ(root.services().localization(), nullptr);
}

TEST_F(Shell, ALaterStartUpFailureLeavesNoApplicationBehind)
{
    // The build fails after the data file is open and the sidebar exists; none of its widgets may
    // remain.
    log.on_build = [](ScreenKey, int) { throw std::runtime_error("dashboard cannot be built"); };
    EXPECT_THROW(start(), std::runtime_error);
    EXPECT_EQ(root.services().localization(), nullptr);
    EXPECT_TRUE(root.findChildren<QPushButton*>().isEmpty());
    EXPECT_TRUE(root.findChildren<QLabel*>().isEmpty());
}

TEST_F(Shell, ACatchUpThatFailsStopsTheStart)
{
    const QDate day(2024, 2, 28);
    {
        clock::FixedClock clock(day);
        Database db(path("tillwise.db"));
        db.add_transaction("2024-02-28", Direction::outgoing, Money::from_real(100.0));
        // The one write the catch-up has to make fails.
        RawFile(path("tillwise.db"))
            .exec("CREATE TRIGGER refuse BEFORE UPDATE OF status ON transactions BEGIN "
                  "SELECT RAISE(ABORT, 'refused'); END");
    }
    // The next day's start has to write OVERDUE, which the trigger refuses.
    clock::FixedClock clock(day.addDays(1));
    EXPECT_THROW(start(), DatabaseError);
    EXPECT_EQ(root.services().localization(), nullptr);
    EXPECT_TRUE(root.findChildren<QPushButton*>().isEmpty());
}

// ---- switching, broadcast, language -------------------------------------------

TEST_F(Shell, EverySwitchBuildsANewPageAndLetsTheOldOneGo)
{
    start();
    // A QPointer turns null once its label is deleted.
    QPointer<QLabel> first_body = current()->body();

    click(ScreenKey::payments);
    // The old body still exists here but is no longer visible in the window.
    EXPECT_FALSE(first_body->isVisibleTo(&root)) << "the dashboard's page leaves the window at once";
    delete_left_pages();
    EXPECT_TRUE(first_body.isNull()) << "and goes, widgets and all, once its handlers have returned";
    click(ScreenKey::settings);
    click(ScreenKey::payments);
    // Build numbers count across all screens: dashboard 1, payments 2, settings 3, payments 4.
    EXPECT_EQ(current()->name(), "payments#4");
    EXPECT_EQ(roles(), (Strings{"Nav", "NavActive", "Nav", "Nav", "Nav"}));

    // The screen already shown: a new object and new widgets, same highlight.
    QPointer<QLabel> shown_body = current()->body();
    click(ScreenKey::payments);
    // Clicking the button of the screen on show builds it again, as number 5.
    EXPECT_EQ(current()->name(), "payments#5");
    delete_left_pages();
    EXPECT_TRUE(shown_body.isNull());
    EXPECT_EQ(roles(), (Strings{"Nav", "NavActive", "Nav", "Nav", "Nav"}));

    click(ScreenKey::categories);
    click(ScreenKey::dashboard);
    delete_left_pages();
    // Categories was 6, so the dashboard is 7, and it is the only page left.
    EXPECT_EQ(pages(), Strings{"dashboard#7"});
    EXPECT_EQ(roles(), (Strings{"NavActive", "Nav", "Nav", "Nav", "Nav"}));
    EXPECT_EQ(app->content_frame()->findChildren<Screen*>().size(), 1);
    // Seven events, all builds: no page was refreshed along the way.
    EXPECT_EQ(log.events.size(), 7u);
}

TEST_F(Shell, AnAnnouncedChangeRefreshesOnlyThePageOnShowOnce)
{
    start();
    click(ScreenKey::settings);
    click(ScreenKey::payments);
    click(ScreenKey::categories);
    // The log is cleared so that only events after the write are compared.
    log.events.clear();

    // The old pages are let go but not yet deleted: they must stay silent.
    app->db().add_partner(QStringLiteral("Nova firma"));
    // Categories, built fourth after dashboard, settings and payments, is the only page refreshed;
    // the pages let go stay silent.
    EXPECT_EQ(log.events, Strings{"refresh categories#4"});
    EXPECT_EQ(current()->refreshes(), 1);
}

// Whichever screen it was, a page that was left never refreshes again and is
// gone once events run; the page on show refreshes once for the change.
TEST_F(Shell, ALeftPageNeverRefreshesAgainAndIsGoneOnceEventsRun)
{
    // This test uses its own window, real screens and a scripted interactor, separate from the
    // fixture's root and app.
    MainWindow window;
    testing::ScriptedInteractor ui;
    window.services().set_interactor(&ui);
    TillwiseApp shell(&window, testing::real_screens(), path(QStringLiteral("real.db")));
    for (const ScreenKey key : kScreenKeys) {
        SCOPED_TRACE(screen_key_text(key).toStdString());
        shell.show_screen(key);
        QPointer<Screen> left = shell.current_screen();
        ASSERT_FALSE(left.isNull());
        // The switch goes to a screen other than key, so the page that is left is always a
        // different object.
        shell.show_screen(key == ScreenKey::dashboard ? ScreenKey::payments : ScreenKey::dashboard);
        Screen* shown = shell.current_screen();
        // Right after the switch, the left page must still exist.
        ASSERT_FALSE(left.isNull()) << "never deleted under a handler that may still be running";
        EXPECT_FALSE(left->isVisibleTo(&window));
        // Counts are taken before the write, so each side must change by exactly the amount the
        // checks below expect.
        const int left_refreshes = left->change_refreshes();
        const int shown_refreshes = shown->change_refreshes();

        shell.db().add_partner(QStringLiteral("Partner ") + screen_key_text(key));
        EXPECT_EQ(left->change_refreshes(), left_refreshes);
        EXPECT_EQ(shown->change_refreshes(), shown_refreshes + 1);
        // Once events run, the left page is deleted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return left.isNull(); }));
    }
    EXPECT_EQ(shell.content_frame()->findChildren<Screen*>().size(), 1);
    // No real screen asked the interactor anything during any of the builds or refreshes.
    EXPECT_TRUE(ui.calls().empty());
}

TEST_F(Shell, ARefreshThatFailsAfterAChangeIsReportedAndTheProgramGoesOn)
{
    start();
    click(ScreenKey::payments);
    log.on_refresh = [](ScreenKey, int) { throw std::runtime_error("database is locked"); };
    StderrCapture err;
    EXPECT_NO_THROW(app->db().add_partner(QStringLiteral("Nova firma")));
    // The error prefix plus the thrown message, on a single line.
    EXPECT_EQ(testing::lines_of(err.text()), Strings{"tillwise: error: database is locked"});
    log.on_refresh = nullptr;
    click(ScreenKey::settings);
    // Settings is build 3 after dashboard 1 and payments 2; the failed refresh built nothing.
    EXPECT_EQ(current()->name(), "settings#3");
}

TEST_F(Shell, RefreshLocalizationRebuildsTheButtonsAndRefreshesTheCurrentScreen)
{
    start();
    click(ScreenKey::settings);
    QPointer<QPushButton> old_button = button(ScreenKey::dashboard);
    // The language changes first; the buttons keep their old texts until refresh_localization
    // runs.
    app->localization().set_language("en");
    log.events.clear();

    app->refresh_localization();
    // The buttons are replaced with new objects, not given new texts.
    EXPECT_TRUE(old_button.isNull());
    EXPECT_EQ(button(ScreenKey::payments)->text(), kPaymentsIcon + Localization("en").t("payments"));
    // After the rebuild no button is highlighted, although settings is still on show.
    EXPECT_EQ(roles(), (Strings{"Nav", "Nav", "Nav", "Nav", "Nav"}));
    // The current screen is refreshed, not rebuilt.
    EXPECT_EQ(log.events, Strings{"refresh settings#2"});

    // The new buttons work and sit where the old ones were.
    EXPECT_EQ(app->sidebar()->findChildren<QPushButton*>().size(), 5);
    click(ScreenKey::dashboard);
    // Dashboard is build 3, after dashboard 1 and settings 2.
    EXPECT_EQ(current()->name(), "dashboard#3");
    EXPECT_EQ(roles(), (Strings{"NavActive", "Nav", "Nav", "Nav", "Nav"}));
}

TEST_F(Shell, AScreenThatFailsToBuildIsReportedAndTheProgramGoesOn)
{
    start();
    log.on_build = [](ScreenKey key, int) {
        if (key == ScreenKey::settings) {
            throw std::runtime_error("settings screen broke");
        }
    };
    StderrCapture err;
    // The build failure is printed to stderr, and the click itself does not throw.
    click(ScreenKey::settings);
    EXPECT_EQ(testing::lines_of(err.text()), Strings{"tillwise: error: settings screen broke"});
    // The switch stopped where it failed; the application is still usable.
    click(ScreenKey::payments);
    // Payments is build 3, so the failed settings build still used number 2.
    EXPECT_EQ(current()->name(), "payments#3");
    EXPECT_EQ(roles(), (Strings{"Nav", "NavActive", "Nav", "Nav", "Nav"}));
}

// ---- the hourly run ---------------------------------------------------------------

TEST_F(Shell, HourlyRunSweepsRefreshesOnlyTheCurrentScreenAndRearms)
{
    const QDate day(2024, 12, 31);
    // At 23:00 on the last day of the year, the row dated that day is not yet overdue.
    auto fixed = std::make_unique<clock::FixedClock>(day, QTime(23, 0));
    std::int64_t id = 0;
    {
        Database db(path("tillwise.db"));
        id = db.add_transaction("2024-12-31", Direction::incoming, Money::from_real(50.0));
    }
    // Interval 0, so the hourly run fires as soon as events run.
    start(0);
    app->show_payments();
    Strings attempts;
    log.on_refresh = [&](ScreenKey key, int) { attempts.push_back(testing::key_name(key)); };

    // The old clock goes first, because a clock restores the one before it when it is destroyed.
    // Assigning the new one over the old would create the new clock first, and then the old one's
    // destruction would undo it.
    fixed.reset();
    fixed = std::make_unique<clock::FixedClock>(day.addDays(1), QTime(0, 0));
    // At least three refreshes of payments means several hourly runs have passed since the date
    // moved on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return current()->refreshes() >= 3; }, 5000));
    // After midnight, the row dated the 31st has been swept to overdue.
    EXPECT_EQ(app->db().get_transaction_by_id(id)->status, Status::overdue);
    EXPECT_TRUE(std::all_of(attempts.begin(), attempts.end(), [](const auto& k) { return k == "payments"; }))
        << "the remembered dashboard is left alone";
    EXPECT_TRUE(app->hourly_timer()->isActive());
}

// Occurrences of a recurring series are created before the sweep at start-up,
// so those that fell due while the program was closed are overdue on the
// first screen; the hourly run creates the ones its new day brings in reach.
TEST_F(Shell, StartUpAndTheHourlyRunCreateOccurrencesBeforeTheySweep)
{
    auto fixed = std::make_unique<clock::FixedClock>(QDate(2025, 1, 10));
    add_daily_series_from_today();  // 10 January to the horizon, 10 April
    fixed.reset();  // a clock restores the one before it when it goes
    // 20 April at 23:00 lies well past the first horizon, so the start has to create the missing
    // days.
    fixed = std::make_unique<clock::FixedClock>(QDate(2025, 4, 20), QTime(23, 0));
    start(0);
    // Gives the status of the single row on a date, or nullopt when there is no row or more than
    // one.
    const auto on = [&](const char* date) {
        TransactionFilter filter;
        filter.date_from = filter.date_to = QString::fromLatin1(date);
        const auto rows = app->db().get_transactions(filter);
        return rows.size() == 1 ? std::optional<Status>(rows.front().status) : std::nullopt;
    };
    EXPECT_EQ(on("2025-04-10"), Status::overdue) << "created planned in January, swept at start";
    EXPECT_EQ(on("2025-04-15"), Status::overdue) << "fell due while the program was closed";
    EXPECT_EQ(on("2025-04-20"), Status::planned);
    // 19 July is the 90th day after 20 April, the last day in reach of this start.
    EXPECT_EQ(on("2025-07-19"), Status::planned) << "the horizon of the start";
    EXPECT_EQ(on("2025-07-20"), std::nullopt);

    fixed.reset();
    fixed = std::make_unique<clock::FixedClock>(QDate(2025, 4, 21), QTime(0, 0));
    // The new day moves the horizon forward by one day, to 20 July.
    ASSERT_TRUE(QTest::qWaitFor([&] { return on("2025-07-20").has_value(); }, 5000));
    EXPECT_EQ(on("2025-04-20"), Status::overdue);
}

// One hourly run that both creates occurrences and sweeps writes twice and
// refreshes the page on show once.
TEST_F(Shell, AnHourlyRunThatWritesTwiceRefreshesThePageOnce)
{
    auto fixed = std::make_unique<clock::FixedClock>(QDate(2025, 1, 10));
    // The daily series starts on 10 January.
    add_daily_series_from_today();
    start();
    app->show_payments();
    const int refreshed = current()->change_refreshes();
    const int announced = app->db().data_file().changes_announced();
    const std::size_t rows = app->db().get_transactions().size();
    fixed.reset();
    // Two days later, the 12th.
    fixed = std::make_unique<clock::FixedClock>(QDate(2025, 1, 12));

    // The run is called directly, without waiting for the timer.
    app->periodic_update();
    // The horizon moves two days, so two more rows.
    EXPECT_EQ(app->db().get_transactions().size(), rows + 2) << "two more days in reach";
    TransactionFilter overdue;
    overdue.status = Status::overdue;
    // On the 12th, the rows of the 10th and the 11th are past due.
    EXPECT_EQ(app->db().get_transactions(overdue).size(), 2u) << "the 10th and the 11th";
    EXPECT_EQ(current()->change_refreshes(), refreshed + 1);
    // The run's two writes are announced once, matching the single refresh.
    EXPECT_EQ(app->db().data_file().changes_announced(), announced + 1);
}

// A named way to make the next hourly run fail, paired with the step that undoes it.
struct HourlyFailure {
    const char* name;
    std::function<void(Shell&)> breakage; // makes the next run fail
    std::function<void(Shell&)> repair;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const HourlyFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class ShellHourlyFailure : public Shell, public ::testing::WithParamInterface<HourlyFailure> {};

TEST_P(ShellHourlyFailure, AFailedRunIsReportedAndTheCycleGoesOn)
{
    start(0);
    app->show_payments();
    StderrCapture err;
    GetParam().breakage(*this);
    // The refresh count before any failed run; a failed run must leave it unchanged.
    const int before = current()->refreshes();
    // Two failed runs pass: each must be reported and re-armed, or the
    // second never comes.
    const testing::TimerRuns runs(app->hourly_timer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.count() >= 2; }, 5000)) << "the cycle stopped after a failed run";
    EXPECT_EQ(current()->refreshes(), before);
    EXPECT_TRUE(app->hourly_timer()->isActive());

    GetParam().repair(*this);
    // After the repair, the next run succeeds and refreshes the page on show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return current()->refreshes() > before; }, 5000));
    const Strings lines = testing::lines_of(err.text());
    ASSERT_GE(lines.size(), 2u) << "one line per failed run";
    for (const auto& line : lines) {
        // rfind from position 0 checks that the line starts with the prefix.
        EXPECT_EQ(line.rfind("tillwise: error: ", 0), 0u) << line;
    }
}

// The last argument names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(Failures, ShellHourlyFailure,
                         ::testing::Values(HourlyFailure{"refresh_fails",
                                                         [](Shell& shell) {
                                                             // refresh_fails: every refresh throws.
                                                             shell.log.on_refresh = [](ScreenKey, int) {
                                                                 throw std::runtime_error("database is locked");
                                                             };
                                                         },
                                                         [](Shell& shell) { shell.log.on_refresh = nullptr; }},
                                           HourlyFailure{"sweep_fails",
                                                         [](Shell& shell) {
                                                             // sweep_fails: the real file is kept aside and text
                                                             // is put in its place, so the next run cannot read
                                                             // its data file.
                                                             ASSERT_TRUE(QFile::rename(shell.file("tillwise.db"),
                                                                                       shell.file("kept.db")));
                                                             write_file(shell.file("tillwise.db"),
                                                                        QByteArray("not a database\n").repeated(100));
                                                         },
                                                         [](Shell& shell) {
                                                             // The text file is removed and the kept file returns
                                                             // under its own name.
                                                             ASSERT_TRUE(QFile::remove(shell.file("tillwise.db")));
                                                             ASSERT_TRUE(QFile::rename(shell.file("kept.db"),
                                                                                       shell.file("tillwise.db")));
                                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tillwise
