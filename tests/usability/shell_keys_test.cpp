// Window-wide keys of the shell, sent to the real main window.

#include "app/app_test_support.h"
#include "support/keys.h"
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "support/temp_dir.h"

#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tillwise::testing {
namespace {

// ---- shell ---------------------------------------------------------------------------

class ShellKeys : public TempDirTest {
protected:
    // Each test gets its own temporary directory from the base first, then an app built on the
    // real main window whose screens come from probe factories that record what they do in log_.
    void SetUp() override
    {
        TempDirTest::SetUp();
        app_ = std::make_unique<TillwiseApp>(&root_, probe_factories(log_));
        activate(&root_);
    }
    void TearDown() override
    {
        // The app is destroyed before the base tear-down runs, so it is gone while the temporary
        // directory still exists.
        app_.reset();
        TempDirTest::TearDown();
    }

    ScreenKey current_key() const { return app_->current_key(); }

    MainWindow root_;
    ScreenLog log_;
    std::unique_ptr<TillwiseApp> app_;
};

TEST_F(ShellKeys, CtrlOneToFiveOpenTheScreensInSidebarOrderAndTheTooltipsSaySo)
{
    const struct {
        Qt::Key key;
        ScreenKey screen;
    } cases[] = {{Qt::Key_2, ScreenKey::payments},
                 {Qt::Key_4, ScreenKey::settings},
                 {Qt::Key_5, ScreenKey::recurring},
                 {Qt::Key_3, ScreenKey::categories},
                 {Qt::Key_1, ScreenKey::dashboard}};
    for (const auto& c : cases) {
        SCOPED_TRACE(key_name(c.screen));
        QTest::keyClick(&root_, c.key, Qt::ControlModifier);
        EXPECT_EQ(current_key(), c.screen);
        const QString tooltip = app_->nav_button(c.screen)->toolTip();
        // Each sidebar button's tooltip must end with its shortcut, in the platform's own
        // spelling, inside parentheses.
        EXPECT_TRUE(tooltip.endsWith(QStringLiteral("(") + native(QKeySequence(Qt::CTRL | c.key)) + QStringLiteral(")")))
            << tooltip.toStdString();
    }
    // A fresh screen object each time, as a click on the sidebar would build.
    EXPECT_EQ(log_.events.front(), "build dashboard#1");
    // No screen is reused. Start-up builds dashboard#1, and the four presses before Ctrl+1 build
    // #2 to #5, so the last press builds dashboard #6.
    EXPECT_EQ(log_.events.back(), "build dashboard#6");
}

TEST_F(ShellKeys, F5RefreshesOnlyTheCurrentScreen)
{
    QTest::keyClick(&root_, Qt::Key_2, Qt::ControlModifier); // payments#2, the dashboard stays remembered
    // Clearing the log leaves only what F5 does to be checked.
    log_.events.clear();

    QTest::keyClick(&root_, Qt::Key_F5);
    EXPECT_EQ(log_.events, std::vector<std::string>{"refresh payments#2"});

    // A failing refresh is reported and the window carries on.
    log_.on_refresh = [](ScreenKey, int) { throw std::runtime_error("store gone"); };
    StderrCapture captured;
    QTest::keyClick(&root_, Qt::Key_F5);
    EXPECT_NE(captured.text().find("store gone"), std::string::npos);
}

} // namespace
} // namespace tillwise::testing
