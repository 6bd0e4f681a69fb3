// The main of the test programs of the interface: a QApplication on the
// offscreen platform, with the process-wide state of the widgets put back
// after every test.
#include "app/tillwise_application.h"
#include "support/core/test_state.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A theme sets process-wide Qt state (style sheet, palette, font, tool tip
// palette, style). Whatever one test leaves behind is put back before the
// next one starts, so that no test passes or fails because of the tests that
// happened to run before it.
class GlobalStateRestorer : public tillwise::testing::CoreStateRestorer {
public:
    GlobalStateRestorer()
        : style_sheet_(qApp->styleSheet()),
          palette_(QApplication::palette()),
          font_(QApplication::font()),
          tool_tip_palette_(QToolTip::palette()),
          style_class_(QApplication::style()->metaObject()->className()),
          style_name_(QApplication::style()->name())
    {
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        CoreStateRestorer::OnTestEnd(test);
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
