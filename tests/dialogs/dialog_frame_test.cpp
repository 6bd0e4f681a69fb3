/*
 * Checks the shared frame of the transaction, partner and category dialogs: window title, size,
 * modality and button row for each kind, plus Enter, Escape and close handling, how the scroll
 * canvas follows the width and ignores the wheel, and how theme colours reach the window, canvas
 * and text fields. make_dialog builds any of the three dialogs, new or pre-filled, behind the
 * DialogFrame base, so the parameterised cases share one test body. The tests rely on the
 * DialogTest fixture for the parent area, services, database, the defaults-only catalogue and the
 * recorded message boxes. Each dialog is shown before its geometry, keyboard handling or painted
 * pixels are inspected.
 */
#include "dialog_fixture.h"

#include "dialogs/category_dialog.h"
#include "dialogs/dialog_text_edit.h"
#include "dialogs/partner_dialog.h"
#include "dialogs/transaction_dialog.h"
#include "theme/theme.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace tillwise::testing {
namespace {

using FrameTest = DialogTest;

// Builds one of the three dialogs by name and returns it as a DialogFrame. Any name other than
// "transaction" or "partner" gives a category dialog. With existing set, a minimal record with id
// 1 is passed, so the dialog opens in edit mode. Otherwise an empty optional opens it as a new
// entry.
std::unique_ptr<DialogFrame> make_dialog(const QString& which, bool existing, QWidget* parent, Services& services,
                                         Database& db, Localization* localization)
{
    if (which == QLatin1String("transaction")) {
        std::optional<TransactionRecord> record;
        if (existing) {
            // The record is default-built, and only id, due date, direction and amount are then
            // set. Every other member keeps its default.
            record = TransactionRecord{};
            record->id = 1;
            record->due_date = QStringLiteral("2024-01-01");
            record->direction = Direction::outgoing;
            record->amount = Money::from_real(1);
        }
        return std::make_unique<TransactionDialog>(parent, services, db, record, localization);
    }
    if (which == QLatin1String("partner")) {
        std::optional<PartnerRecord> record;
        if (existing) {
            // Aggregate order gives id 1, name, type "other", and four value-initialised members
            // after them.
            record = PartnerRecord{1, QStringLiteral("Ana"), QStringLiteral("other"), {}, {}, {}, {}};
        }
        return std::make_unique<PartnerDialog>(parent, services, db, record, localization);
    }
    std::optional<CategoryRecord> record;
    if (existing) {
        record = CategoryRecord{1, QStringLiteral("Plata"), QStringLiteral("income"), {}};
    }
    return std::make_unique<CategoryDialog>(parent, services, db, record, localization);
}

// One expected window layout: the dialog kind and mode, the exact title, the initial and minimum
// size, and whether the body sits inside a scroll canvas.
struct WindowCase {
    const char* which;
    bool existing;
    const char* title;
    QSize size;
    QSize minimum;
    bool scrollable;
};

// Runs TitleSizesBodyAndButtonRow once for each WindowCase in the instantiation below.
class WindowTest : public DialogTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTest, TitleSizesBodyAndButtonRow)
{
    const WindowCase& c = GetParam();
    auto dialog = make_dialog(QString::fromUtf8(c.which), c.existing, area(), services(), db(), &defaults_only());
    // Showing the dialog first lets the layout apply sizes and button positions before they are
    // read.
    dialog->show();

    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialog->size(), c.size);
    EXPECT_EQ(dialog->minimumSize(), c.minimum);
    // Every kind must block the whole application while still being its own top-level window,
    // parented to the area.
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), area());
    // canvas() is expected to be null only for the category rows, where scrollable is false.
    EXPECT_EQ(dialog->canvas() != nullptr, c.scrollable);

    EXPECT_EQ(dialog->save_button()->text(), QStringLiteral("Sačuvaj"));
    EXPECT_EQ(dialog->cancel_button()->text(), QStringLiteral("Otkaži"));
    // Save is the rightmost button, below the body.
    EXPECT_GT(dialog->save_button()->x(), dialog->cancel_button()->x());
    const QPoint save_at = dialog->save_button()->mapTo(dialog.get(), QPoint(0, 0));
    // The save button's right edge must lie within 40 pixels of the dialog's right edge. For
    // example, in a 550-wide transaction dialog it must end past x = 510.
    EXPECT_GT(save_at.x() + dialog->save_button()->width(), dialog->width() - 40);
    // Save must start at least 100 pixels below the form's top-left, so the button row sits under
    // the body and not beside it.
    EXPECT_GE(save_at.y(), dialog->form()->mapTo(dialog.get(), QPoint(0, 0)).y() + 100);
    // The minimum button width is the advance of fifteen '0' characters in the button's own font,
    // so the check scales with the font size.
    const int fifteen_chars = dialog->save_button()->fontMetrics().horizontalAdvance(QString(15, u'0'));
    EXPECT_GE(dialog->save_button()->width(), fifteen_chars);
    EXPECT_GE(dialog->cancel_button()->width(), fifteen_chars);
}

// The name lambda joins kind and mode, giving case names such as transactionEdit or categoryNew.
// Only the category rows expect no canvas and the smallest sizes.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, WindowTest,
    ::testing::Values(WindowCase{"transaction", false, "Novi unos", {550, 650}, {500, 600}, true},
                      WindowCase{"transaction", true, "Izmena transakcije", {550, 650}, {500, 600}, true},
                      WindowCase{"partner", false, "Novi partner", {500, 500}, {450, 450}, true},
                      WindowCase{"partner", true, "Izmeni partnera", {500, 500}, {450, 450}, true},
                      WindowCase{"category", false, "Nova kategorija", {450, 300}, {400, 250}, false},
                      WindowCase{"category", true, "Izmena kategorije", {450, 300}, {400, 250}, false}),
    [](const auto& info) { return std::string(info.param.which) + (info.param.existing ? "Edit" : "New"); });

TEST_F(FrameTest, WithoutAnyCatalogueTheTextsAreSerbian)
{
    // Neither a catalogue nor an application object in the services, and
    // also no main window at all.
    for (QWidget* parent : {area(), static_cast<QWidget*>(nullptr)}) {
        // A fresh dialog is built on each pass and destroyed at its end, so the unparented pass
        // does not reuse the first instance.
        TransactionDialog dialog(parent, services(), db(), std::nullopt, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Novi unos"));
        EXPECT_EQ(dialog.save_button()->text(), QStringLiteral("Sačuvaj"));
        EXPECT_EQ(dialog.cancel_button()->text(), QStringLiteral("Otkaži"));
        // The catalogue the dialog falls back to reports "sr", which matches the Serbian title and
        // captions checked above.
        EXPECT_EQ(dialog.localization().get_language(), QStringLiteral("sr"));
    }
}

// Enter from any field of a form runs Save once. With the form left empty
// each Save shows one error box, so a second run would show a second box.
struct EnterCase {
    const char* which;
    const char* field; // object name of the focused widget
    // The expected error text depends only on the dialog kind, because every case leaves the form
    // empty.
    const char* message;
};

class EnterTest : public DialogTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, RunsSaveExactlyOnce)
{
    const EnterCase& c = GetParam();
    auto dialog = make_dialog(QString::fromUtf8(c.which), false, area(), services(), db(), &defaults_only());
    dialog->show();
    // Widgets are found by object name, so each dialog must set these names. ASSERT stops the case
    // before a missing widget could be dereferenced.
    QWidget* field = dialog->findChild<QWidget*>(QString::fromUtf8(c.field));
    ASSERT_NE(field, nullptr);
    field->setFocus();

    // Return goes to the focused widget itself. The cancel and save rows show that Return on
    // either button still runs Save, even on Cancel.
    QTest::keyClick(field, Qt::Key_Return);

    // Reading a single call is what checks that exactly one box appeared. The dialog staying
    // visible shows that the refused save kept it open.
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.text, QString::fromUtf8(c.message));
    EXPECT_TRUE(dialog->isVisible());
    // Only multi-line text fields take the key as text as well. Single-line fields, choices and
    // buttons skip this check.
    if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
        // The line break is typed before Save runs.
        EXPECT_EQ(text->toPlainText(), QStringLiteral("\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, EnterTest,
                         ::testing::Values(EnterCase{"transaction", "amount", "Unesite iznos."},
                                           EnterCase{"transaction", "due_date", "Unesite iznos."},
                                           EnterCase{"transaction", "choice_IN", "Unesite iznos."},
                                           EnterCase{"transaction", "partner", "Unesite iznos."},
                                           EnterCase{"transaction", "description", "Unesite iznos."},
                                           EnterCase{"transaction", "note", "Unesite iznos."},
                                           EnterCase{"transaction", "cancel", "Unesite iznos."},
                                           EnterCase{"transaction", "save", "Unesite iznos."},
                                           EnterCase{"partner", "name", "Unesite naziv partnera."},
                                           EnterCase{"partner", "email", "Unesite naziv partnera."},
                                           EnterCase{"partner", "note", "Unesite naziv partnera."},
                                           EnterCase{"category", "name", "Unesite naziv kategorije."},
                                           EnterCase{"category", "choice_expense", "Unesite naziv kategorije."}),
                         [](const auto& info) { return std::string(info.param.which) + "_" + info.param.field; });

TEST_F(FrameTest, EnterInTheNoteSavesWhatWasTypedWithTheLineBreak)
{
    TransactionDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
    dialog.show();
    QTest::keyClicks(dialog.amount_edit(), QStringLiteral("42"));
    QTest::keyClicks(dialog.description_edit(), QStringLiteral("Coffee"));
    QTest::keyClicks(dialog.note_edit(), QStringLiteral("first"));

    // Keypad Enter carries KeypadModifier, and it is expected to save just as Return does.
    QTest::keyClick(dialog.note_edit(), Qt::Key_Enter, Qt::KeypadModifier);

    EXPECT_TRUE(boxes().calls().empty());
    // An accepted, hidden dialog with no recorded box means Save succeeded and closed it.
    EXPECT_TRUE(dialog.result_flag());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.note_edit()->toPlainText(), QStringLiteral("first\n"));
    const auto rows = db().get_transactions();
    ASSERT_EQ(rows.size(), 1u);
    // The editor holds "first\n" but the stored note is "first", so the trailing line break is
    // trimmed on save.
    EXPECT_EQ(rows[0].note, QStringLiteral("first"));
}

TEST_F(FrameTest, EscapeCancelAndCloseLeaveTheStoreAlone)
{
    // Each entry pairs a label with one way of closing a filled-in dialog. SCOPED_TRACE tags any
    // failure with that label.
    const std::vector<std::pair<const char*, std::function<void(TransactionDialog&)>>> ways{
        {"escape in amount", [](TransactionDialog& d) { QTest::keyClick(d.amount_edit(), Qt::Key_Escape); }},
        {"escape in note", [](TransactionDialog& d) { QTest::keyClick(d.note_edit(), Qt::Key_Escape); }},
        {"cancel button", [](TransactionDialog& d) { QTest::mouseClick(d.cancel_button(), Qt::LeftButton); }},
        {"close button", [](TransactionDialog& d) { d.close(); }},
    };
    for (const auto& [name, close_it] : ways) {
        SCOPED_TRACE(name);
        TransactionDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
        dialog.show();
        // A valid amount and description are typed first, so any write on close would have
        // succeeded and would show up in the store check below.
        QTest::keyClicks(dialog.amount_edit(), QStringLiteral("10"));
        QTest::keyClicks(dialog.description_edit(), QStringLiteral("Tea"));
        close_it(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.result_flag());
        // All four routes, including the window's own close, must end as Rejected.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // This is checked once after all four routes: none of them stored a row or showed a box.
    EXPECT_TRUE(db().get_transactions().empty());
    EXPECT_TRUE(boxes().calls().empty());
}

TEST_F(FrameTest, FormFollowsTheCanvasWidthAndScrollsByTheBarOnly)
{
    // The partner dialog is used because it has a scroll canvas, which the category dialog does
    // not.
    PartnerDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
    dialog.show();
    QScrollArea* canvas = dialog.canvas();
    ASSERT_NE(canvas, nullptr);

    dialog.resize(900, 700);
    // processEvents lets the resize and the layout settle before widths are read.
    QApplication::processEvents();
    // The form is kept exactly as wide as the viewport, so it never scrolls sideways. At 900
    // pixels wide it must exceed 800.
    EXPECT_EQ(dialog.form()->width(), canvas->viewport()->width());
    EXPECT_GT(dialog.form()->width(), 800);
    // The note fills the form's width.
    EXPECT_GT(dialog.note_edit()->width(), 800);

    // The 450 by 450 minimum is lifted so the dialog can be made 200 high, which makes the form
    // overflow vertically.
    dialog.setMinimumSize(0, 0);
    dialog.resize(500, 200);
    QApplication::processEvents();
    QScrollBar* bar = canvas->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Scrolling to the end moves the form up by exactly the bar's maximum. A maximum of 180, for
    // example, puts the form at y = -180.
    EXPECT_EQ(dialog.form()->y(), -bar->maximum());

    bar->setValue(0);
    // The wheel, over the canvas or over a field caption, moves nothing.
    QLabel* caption = dialog.form()->findChild<QLabel*>();
    for (QWidget* target : {canvas->viewport(), static_cast<QWidget*>(caption), static_cast<QWidget*>(bar)}) {
        const QPointF at(5, 5);
        // A delta of -120 is one standard wheel notch downward. The event is sent straight to each
        // target, including the scroll bar itself.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        // The bar must stay at 0 after every target, so wheel scrolling is refused even directly
        // on the bar.
        EXPECT_EQ(bar->value(), 0);
    }
}

ThemeColors dark_colors()
{
    // There are ten tokens. BG #0D1117 is the colour the theme tests expect for both window and
    // canvas, and CARD #161B22 is the expected base of a text field the dialog styles itself.
    TokenMap tokens{{"BG", "#0D1117"},     {"CARD", "#161B22"},        {"BORDER", "#30363D"}, {"FG", "#E6EDF3"},
                    {"MUTED", "#8B949E"},  {"HEADBG", "#0D1117"},      {"HOVER", "#21262D"},  {"SELECT", "#1C2128"},
                    {"ACCENT", "#58A6FF"}, {"ACCENT_HOVER", "#4493F8"}};
    return ThemeColors{tokens, QStringLiteral("dark")};
}

// Colour of the window's own background (bottom-left corner, beside the
// buttons) and of the canvas (the form's top padding, right edge).
std::pair<QString, QString> background_colours(DialogFrame& dialog)
{
    // Pending events are processed before grabbing, so the newest palette or style sheet is what
    // gets painted.
    QApplication::processEvents();
    const QImage window = dialog.grab().toImage();
    // The pixel at (2, height - 2) sits near the bottom-left corner. The name is uppercased to
    // match the uppercase hex strings in the expectations.
    const QString window_colour = window.pixelColor(2, window.height() - 2).name(QColor::HexRgb).toUpper();
    // This stays empty for a dialog without a canvas.
    QString canvas_colour;
    if (QScrollArea* canvas = dialog.canvas()) {
        const QImage view = canvas->viewport()->grab().toImage();
        // The pixel is three in from the viewport's top-right corner.
        canvas_colour = view.pixelColor(view.width() - 3, 3).name(QColor::HexRgb).toUpper();
    }
    return {window_colour, canvas_colour};
}

// The dark theme reaches a dialog's window, canvas and texts from each of its
// sources: colours with the text hook (which then styles the texts), colours
// alone (the dialog styles its texts itself), and the installed theme.
TEST_F(FrameTest, TheDarkThemeReachesWindowCanvasAndTextsFromEachSource)
{
    // Collects every widget the recording hook receives. It is cleared before each source, so the
    // order and count are checked per dialog.
    std::vector<QAbstractScrollArea*> hooked;
    struct Source {
        const char* name;
        std::function<void()> install;
        bool hook_styles_the_texts;
    };
    const Source sources[] = {
        {"colours and the text hook",
         [&] {
             // The hook only records its argument, so the test can see which widgets the dialog
             // hands over.
             main_window().services().set_theme_colors(dark_colors());
             main_window().services().set_text_theme_hook([&](QAbstractScrollArea* text) { hooked.push_back(text); });
         },
         true},
        {"colours alone",
         [&] {
             main_window().services().set_theme_colors(dark_colors());
             // An empty hook means there is none, so the dialog has to colour its text fields
             // itself.
             main_window().services().set_text_theme_hook({});
         },
         false},
        // Last: the installed theme stays for the whole program.
        {"the installed theme", [&] { main_window().services().apply_theme(QStringLiteral("dark")); }, false},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        hooked.clear();
        source.install();
        TransactionDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
        dialog.show();
        // The pair is compared as (window, canvas), and both must paint BG.
        EXPECT_EQ(background_colours(dialog), std::pair(QStringLiteral("#0D1117"), QStringLiteral("#0D1117")));
        // The canvas is expected to draw no frame around the form.
        EXPECT_EQ(dialog.canvas()->frameShape(), QFrame::NoFrame);
        if (source.hook_styles_the_texts) {
            // Exactly the description and the note, in that order, are handed to the hook.
            EXPECT_EQ(hooked, (std::vector<QAbstractScrollArea*>{dialog.description_edit(), dialog.note_edit()}));
        } else {
            // Without a hook, the centre of the note's viewport must show CARD.
            const QImage text = dialog.note_edit()->viewport()->grab().toImage();
            EXPECT_EQ(text.pixelColor(text.width() / 2, text.height() / 2).name().toUpper(), QStringLiteral("#161B22"));
        }
        // The category dialog has no canvas, so only its window colour is checked.
        CategoryDialog category(area(), services(), db(), std::nullopt, &defaults_only());
        category.show();
        EXPECT_EQ(background_colours(category).first, QStringLiteral("#0D1117"));
    }
}

TEST_F(FrameTest, WithoutAReadableThemeTheLightBackgroundAndDefaultTextColoursStay)
{
    // Removes BG and makes CARD unparsable, so a theme is set but gives no usable background.
    ThemeColors broken = dark_colors();
    broken.tokens.remove(QStringLiteral("BG"));
    broken.tokens[QStringLiteral("CARD")] = QStringLiteral("not a colour");
    const std::vector<std::pair<const char*, std::optional<ThemeColors>>> themes{
        {"no theme", std::nullopt},
        {"theme without BG", broken},
    };
    for (const auto& [name, colors] : themes) {
        SCOPED_TRACE(name);
        main_window().services().set_theme_colors(colors);
        main_window().services().set_text_theme_hook({});
        PartnerDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
        dialog.show();
        // Both cases must keep the light #F8F9FA on the window and the canvas.
        EXPECT_EQ(background_colours(dialog), std::pair(QStringLiteral("#F8F9FA"), QStringLiteral("#F8F9FA")));
    }

    // With the theme cleared, the note's Base and Text colours must equal those of a freshly built
    // QPlainTextEdit, so no colour is forced onto it.
    main_window().services().set_theme_colors(std::nullopt);
    PartnerDialog plain(area(), services(), db(), std::nullopt, &defaults_only());
    QPlainTextEdit reference;
    EXPECT_EQ(plain.note_edit()->palette().color(QPalette::Base), reference.palette().color(QPalette::Base));
    EXPECT_EQ(plain.note_edit()->palette().color(QPalette::Text), reference.palette().color(QPalette::Text));
}

TEST_F(FrameTest, AFailingHookLeavesTheDialogWorking)
{
    main_window().services().set_theme_colors(dark_colors());
    // The hook throws every time it is called. The dialog must still build, take input and save.
    main_window().services().set_text_theme_hook([](QAbstractScrollArea*) { throw std::runtime_error("hook failed"); });
    TransactionDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
    dialog.show();
    QTest::keyClicks(dialog.amount_edit(), QStringLiteral("5"));
    QTest::keyClicks(dialog.description_edit(), QStringLiteral("Pen"));
    // Return in the amount field runs Save. An accepted result shows the hook's exception did not
    // leave the dialog unusable.
    QTest::keyClick(dialog.amount_edit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.result_flag());
}

} // namespace
} // namespace tillwise::testing
