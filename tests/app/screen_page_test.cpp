#include "app/main_window.h"
#include "app_test_support.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace tillwise {
namespace {

using testing::ProbeScreen;

// One page in a window, without a shell.
class ScreenPageTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        db = std::make_unique<Database>(path("tillwise.db"));
    }
    std::unique_ptr<ProbeScreen> build()
    {
        return std::make_unique<ProbeScreen>(*db, localization, &window, ScreenKey::payments, log);
    }

    MainWindow window;
    Localization localization{QStringLiteral("sr")};
    std::unique_ptr<Database> db;
    testing::ScreenLog log;
};

TEST_F(ScreenPageTest, ThePageHoldsItsTopBarAboveItsBodyAndTakesThemAlong)
{
    auto screen = build();
    screen->resize(800, 600);
    screen->show();
    QApplication::processEvents();
    EXPECT_EQ(screen->top_bar_area()->objectName(), "top_bar_frame");
    EXPECT_EQ(screen->parent_area()->objectName(), "screen_frame");
    // The bar above, 10 between, the body taking the rest.
    EXPECT_EQ(screen->parent_area()->y() - screen->top_bar_area()->geometry().bottom() - 1, 10);
    EXPECT_GT(screen->parent_area()->height(), screen->top_bar_area()->height());

    QPointer<QLabel> body = screen->body();
    screen.reset();
    EXPECT_TRUE(body.isNull());
    EXPECT_TRUE(window.findChildren<QLabel*>().isEmpty());
}

TEST_F(ScreenPageTest, EachAnnouncedChangeRefreshesOnceAndABatchAnnouncesOnce)
{
    auto screen = build();
    db->data_file().announce_change();
    EXPECT_EQ(screen->refreshes(), 1);
    {
        DataFile::Batch one_action(db->data_file());
        db->set_setting("soon_days", "5");
        db->data_file().announce_change();
        db->set_setting("soon_days", "6");
        db->data_file().announce_change();
        EXPECT_EQ(screen->refreshes(), 1) << "nothing is announced while the batch is open";
    }
    EXPECT_EQ(screen->refreshes(), 2);
    EXPECT_EQ(screen->change_refreshes(), 2);
    EXPECT_EQ(db->data_file().changes_announced(), 2);

    // A batch in which nothing was announced announces nothing.
    { DataFile::Batch idle(db->data_file()); }
    EXPECT_EQ(screen->refreshes(), 2);
}

TEST_F(ScreenPageTest, ARetiredPageNoLongerFollowsTheDataFile)
{
    auto screen = build();
    screen->retire();
    db->data_file().announce_change();
    EXPECT_EQ(screen->refreshes(), 0);
}

TEST_F(ScreenPageTest, ARefreshThatFailsAfterAChangeIsReportedAndStaysInThePage)
{
    auto screen = build();
    log.on_refresh = [](ScreenKey, int) { throw std::runtime_error("database is locked"); };
    testing::StderrCapture capture;
    EXPECT_NO_THROW(db->data_file().announce_change());
    EXPECT_EQ(testing::lines_of(capture.text()), std::vector<std::string>{"tillwise: error: database is locked"});
}

} // namespace
} // namespace tillwise
