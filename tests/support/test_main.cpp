// Every test program runs with a QApplication on the offscreen platform, so
// widget tests and core tests share one main.
#include "app/tillwise_application.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A theme sets process-wide Qt state (style sheet, palette, font, tool tip
// palette, style) and a test may change the working directory. Whatever one
// test leaves behind is put back before the next one starts, so that no test
// passes or fails because of the tests that happened to run before it.
class GlobalStateRestorer : public ::testing::EmptyTestEventListener {
public:
    GlobalStateRestorer()
        : style_sheet_(qApp->styleSheet()),
          palette_(QApplication::palette()),
          font_(QApplication::font()),
          tool_tip_palette_(QToolTip::palette()),
          style_class_(QApplication::style()->metaObject()->className()),
          style_name_(QApplication::style()->name()),
          working_directory_(QDir::currentPath())
    {
    }

    // The user's settings (window size and place) go to a fresh folder of
    // their own for every test: never to the real home, and never left over
    // from the test before.
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const QString folder = settings_root_.filePath(QString::number(++test_number_));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QDir::currentPath() != working_directory_) {
            QDir::setCurrent(working_directory_);
        }
        if (qApp->styleSheet() != style_sheet_) {
            qApp->setStyleSheet(style_sheet_);
        }
        // QApplication owns (and deletes) a replaced style, so the original
        // one is made anew from its name.
        if (QApplication::style()->metaObject()->className() != style_class_) {
            QApplication::setStyle(QStyleFactory::create(style_name_));
        }
        if (QApplication::palette() != palette_) {
            QApplication::setPalette(palette_);
        }
        if (QApplication::font() != font_) {
            QApplication::setFont(font_);
        }
        if (QToolTip::palette() != tool_tip_palette_) {
            QToolTip::setPalette(tool_tip_palette_);
        }
    }

private:
    QString style_sheet_;
    QPalette palette_;
    QFont font_;
    QPalette tool_tip_palette_;
    QByteArray style_class_;
    QString style_name_;
    QString working_directory_;
    QTemporaryDir settings_root_;
    int test_number_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    tillwise::TillwiseApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GlobalStateRestorer);
    return RUN_ALL_TESTS();
}
