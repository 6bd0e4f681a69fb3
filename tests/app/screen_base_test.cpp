/*
 * Tests the screen base that is built into a given top-bar area and screen area. A screen goes
 * stale once either area is cleared the way the shell's switch clears it, and it takes its
 * remaining widgets along when it is destroyed. It finds the application, and borrows its
 * catalogue, only when its areas are the frames of a shell's window. Each test builds a
 * ProbeScreen over a Database in the temp directory, with a ScreenLog that counts its calls.
 */
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "app_test_support.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/temp_dir.h"

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tillwise {
namespace {

using testing::ProbeScreen;

// A window with the two areas a screen is built into, without a shell.
class ScreenBaseTest : public testing::TempDirTest {
protected:
    // The base SetUp runs first because the database file lives in its temp directory. The two
    // frames are created without a parent; adding them to the layout makes the window their owner.
    void SetUp() override
    {
        TempDirTest::SetUp();
        db = std::make_unique<Database>(path("tillwise.db"));
        auto* layout = new QVBoxLayout(&window);
        top_bar = new QFrame;
        area = new QFrame;
        layout->addWidget(top_bar);
        layout->addWidget(area);
    }
    // With no localization given, the screen falls back to its own catalogue, as the third test
    // checks.
    std::unique_ptr<ProbeScreen> build(Localization* localization = nullptr)
    {
        return std::make_unique<ProbeScreen>(area, top_bar, *db, localization, ScreenKey::payments, log);
    }

    MainWindow window;
    QFrame* top_bar = nullptr;
    QFrame* area = nullptr;
    std::unique_ptr<Database> db;
    testing::ScreenLog log;
};

TEST_F(ScreenBaseTest, RefreshFailsCleanlyOnceEitherAreaWasCleared)
{
    // Both passes run in one fixture, so each pass must leave both areas empty and without a
    // layout before the next build.
    for (const bool clear_top_bar : {false, true}) {
        SCOPED_TRACE(clear_top_bar ? "top bar cleared" : "screen area cleared");
        auto screen = build();
        EXPECT_TRUE(screen->alive());
        screen->refresh();
        EXPECT_EQ(screen->refreshes(), 1);

        // What the shell's switch does to the areas.
        QWidget* cleared = clear_top_bar ? top_bar : area;
        // Only direct children are deleted, as the switch does; their own children go with them.
        qDeleteAll(cleared->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));

        EXPECT_FALSE(screen->alive());
        EXPECT_THROW(screen->refresh(), StaleScreenError);
        EXPECT_EQ(screen->refreshes(), 1) << "a stale refresh stops before it does anything";
        // Destroying the screen after its widgets were deleted under it must not delete them a
        // second time.
        screen.reset(); // must not touch what is already gone
        // The rest of the widgets and any layout the screen left on the areas are removed, so the
        // next pass builds on bare frames.
        qDeleteAll(area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        qDeleteAll(top_bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        delete area->layout();
        delete top_bar->layout();
    }
}

TEST_F(ScreenBaseTest, ADestroyedScreenTakesItsRemainingWidgetsAlong)
{
    auto screen = build();
    QPointer<QLabel> body = screen->body();
    ASSERT_FALSE(body.isNull());
    screen.reset();
    EXPECT_TRUE(body.isNull());
    // The search is recursive, so no widget at any depth may be left in either area.
    EXPECT_TRUE(area->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(top_bar->findChildren<QWidget*>().isEmpty());
}

TEST_F(ScreenBaseTest, WithoutAShellTheScreenHasNoAppAndItsOwnSerbianCatalogue)
{
    auto screen = build();
    EXPECT_EQ(screen->app(), nullptr);
    EXPECT_EQ(screen->localization().get_language(), "sr");

    Localization english(QStringLiteral("en"));
    auto given = build(&english);
    EXPECT_EQ(&given->localization(), &english);
}

TEST_F(ScreenBaseTest, OnAShellsWindowTheScreenFindsTheAppAndBorrowsItsCatalogue)
{
    MainWindow root;
    testing::ScreenLog shell_log;
    TillwiseApp app(&root, testing::probe_factories(shell_log), QStringLiteral("tillwise.db"));
    // No localization is passed, so a catalogue can only come from the app that owns the two
    // frames.
    ProbeScreen screen(app.screen_frame(), app.top_bar_frame(), app.db(), nullptr, ScreenKey::settings, log);
    EXPECT_EQ(screen.app(), &app);
    EXPECT_EQ(&screen.localization(), &app.localization());
}

} // namespace
} // namespace tillwise
