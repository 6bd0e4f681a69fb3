#include "app/tillwise_application.h"
#include "app_test_support.h"
#include "app/interactor.h"
#include "app/main_window.h"
#include "i18n/localization.h"
#include "i18n/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tillwise {
namespace {

using Strings = std::vector<std::string>;

// An exception that escapes an event handler unwinds through Qt's own frames,
// which are built without exception support and so cannot free what they
// allocated for the event (and Qt's accessibility cache can keep a reference
// to the widget that was clicked). That is the price of the last-resort net;
// the leak checker is told to ignore these tests' allocations, and only these.
struct EscapeThroughQt {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler ignore_leaks;
#endif
};

TEST(TillwiseApplication, TheTestsRunUnderTheProgramsApplicationClass)
{
    ASSERT_NE(qobject_cast<TillwiseApplication*>(QCoreApplication::instance()), nullptr);
}

struct Escape {
    const char* name;
    std::function<void()> raise;
    const char* line;
};

void PrintTo(const Escape& escape, std::ostream* out)
{
    *out << escape.name;
}

class EscapedFailure : public ::testing::TestWithParam<Escape> {};

TEST_P(EscapedFailure, AThrowingButtonHandlerIsReportedOnOneLineAndTheProgramGoesOn)
{
    EscapeThroughQt escape;
    QPushButton button("press");
    int handled = 0;
    bool fail = true;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++handled;
        if (fail) {
            GetParam().raise();
        }
    });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    testing::StderrCapture err;
    QTest::mouseClick(&button, Qt::LeftButton);
    Strings lines = testing::lines_of(err.text());
    // QTest itself remarks that the failed click was not accepted.
    std::erase_if(lines, [](const std::string& line) { return line.rfind("Mouse event", 0) == 0; });
    EXPECT_EQ(lines, Strings{GetParam().line});

    // The event loop and the button still work.
    fail = false;
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(handled, 2);
    bool timer_ran = false;
    QTimer::singleShot(0, [&] { timer_ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer_ran; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EscapedFailure,
    ::testing::Values(Escape{"std_exception", [] { throw std::runtime_error("no such table: transactions"); },
                             "tillwise: error: no such table: transactions"},
                      Escape{"multi_line_message", [] { throw std::runtime_error("first line\nsecond line"); },
                             "tillwise: error: first line second line"},
                      Escape{"anything_else", [] { throw 42; }, "tillwise: error: unknown error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TillwiseApplication, AThrowingTimerHandlerIsReportedToo)
{
    testing::StderrCapture err;
    bool after = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("hourly run failed"); });
    QTimer::singleShot(5, [&] { after = true; });
    {
        EscapeThroughQt escape;
        EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 2000));
    }
    EXPECT_EQ(testing::lines_of(err.text()), Strings{"tillwise: error: hourly run failed"});
}

// A destructive question shown in a real message box: a key pressed without
// looking (Enter takes the default button, Escape the way out) answers "no".
TEST(QtInteractorQuestion, EnterAndEscapeBothAnswerNo)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        QWidget parent;
        parent.show();
        bool box_seen = false;
        QTimer press;
        press.setInterval(20);
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return; // not up yet
            }
            box_seen = true;
            press.stop();
            QTest::keyClick(box, key);
        });
        press.start();
        QTimer give_up; // a box that ignores the key would otherwise wait for a person
        give_up.setSingleShot(true);
        QObject::connect(&give_up, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the box ignored the key";
                box->done(QMessageBox::Yes);
            }
        });
        give_up.start(5000);

        QtInteractor interactor;
        const bool answer = interactor.ask_yes_no(&parent, QStringLiteral("Potvrda"), QStringLiteral("Obrisati?"));
        EXPECT_TRUE(box_seen);
        EXPECT_FALSE(answer);
    }
}

// The buttons of a real message box, read once it is up, then closed.
QStringList button_texts_of_next_box(const std::function<void()>& show)
{
    QStringList texts;
    QTimer read;
    read.setInterval(20);
    QObject::connect(&read, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        read.stop();
        for (QAbstractButton* button : box->buttons()) {
            texts << button->text();
        }
        box->reject();
    });
    read.start();
    show();
    texts.sort();
    return texts;
}

// Message boxes speak the interface language: Serbian, which Qt has no
// translation of, as much as the others.
TEST(QtInteractorButtons, SayYesNoAndOkInTheInterfaceLanguage)
{
    const struct {
        const char* language;
        QStringList yes_no;
        QStringList ok;
    } cases[] = {
        {"sr", {"Da", "Ne"}, {"U redu"}},
        {"de", {"Ja", "Nein"}, {"OK"}},
        {"es", {"No", "Sí"}, {"Aceptar"}},
        {"zh", {"否", "是"}, {"确定"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Localization localization{QString::fromUtf8(c.language)};
        MainWindow window;
        window.services().set_localization(&localization);
        window.show();
        // The real one, as the window's services hand it out.
        Interactor& interactor = window.services().interactor();
        EXPECT_EQ(button_texts_of_next_box([&] { interactor.ask_yes_no(&window, "?", "?"); }), c.yes_no);
        EXPECT_EQ(button_texts_of_next_box([&] { interactor.show_info(&window, "i", "i"); }), c.ok);
        EXPECT_EQ(button_texts_of_next_box([&] { interactor.show_error(&window, "e", "e"); }), c.ok);
    }
}

// Qt's own texts (a file dialog's buttons and captions, the standard
// menus) come from the translations Debian ships, where Qt has them.
TEST(QtTranslations, LoadForGermanSpanishAndChineseButNotSerbian)
{
    for (const char* language : {"de", "es", "zh"}) {
        SCOPED_TRACE(language);
        const QtTranslations translations{QString::fromUtf8(language)};
        ASSERT_TRUE(translations.loaded());
        // Texts of Qt's own buttons and of its file dialog, translated.
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    }
    const QtTranslations serbian{QStringLiteral("sr")};
    EXPECT_FALSE(serbian.loaded());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

} // namespace
} // namespace tillwise
