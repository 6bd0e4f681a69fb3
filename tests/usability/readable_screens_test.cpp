// Every screen at the window's first-start size (1200 x 700), in each
// language and both themes, on a file of some sixty payments: every visible
// text shows whole. A walk over the visible widgets finds headings, buttons,
// labels, check boxes and placeholders narrower than their text, and name
// columns too narrow to read.
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/list_widths.h"
#include "support/real_screens.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/temp_dir.h"
#include "util/clock.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tillwise {
namespace {

// The theme's heading padding: 12 on each side.
constexpr int kHeadingRoom = 24;
// A name or description column shows at least this many average characters.
constexpr int kNameCharacters = 12;

std::string where(const QWidget* widget)
{
    // Builds a locator such as "QLabel#title", or the bare class name when the widget has no
    // object name.
    std::string path = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        path += "#" + widget->objectName().toStdString();
    }
    return path;
}

// A button's text as shown: "&&" is one ampersand, a lone "&" marks the
// shortcut letter.
QString shown_text(QString text)
{
    // Marks each "&&" first so the lone "&" can be dropped without touching it: "Save && &Close"
    // becomes "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    return text.replace(u'\x01', u'&');
}

int text_advance(const QFontMetrics& metrics, QString text)
{
    text = shown_text(text);
    int widest = 0;
    // Multi-line text needs the width of its longest line, not the sum of all lines.
    for (const QString& line : text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// Whether an ancestor, up to the window, cuts part of `widget` off. A page
// may scroll up and down inside a scroll area, but not sideways: a text cut
// at its right edge is cut.
bool clipped_by_ancestor(const QWidget* widget)
{
    // All rectangles are mapped into window coordinates so each ancestor's area can be intersected
    // with the widget's.
    const QWidget* window = widget->window();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    bool scrolls_vertically = false;
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        QRect room(up->mapTo(window, QPoint(0, 0)), up->size());
        // Once the walk passes a widget whose parent is a scroll area, that widget is the area's
        // viewport, and every ancestor from there up is allowed to hide the widget vertically.
        scrolls_vertically =
            scrolls_vertically || qobject_cast<const QAbstractScrollArea*>(up->parentWidget()) != nullptr;
        if (scrolls_vertically) {
            // Setting the room's top and bottom to the widget's own keeps vertical scrolling out
            // of the intersection, so only horizontal cuts count.
            room.setTop(shown.top());
            room.setBottom(shown.bottom());
        }
        shown &= room;
        // Nothing above the window can clip, so the walk stops there.
        if (up->isWindow()) {
            break;
        }
    }
    // Any loss in width or height, even one pixel, counts as cut.
    return shown.width() < widget->width() || shown.height() < widget->height();
}

class CutTextFinder {
public:
    explicit CutTextFinder(QStringList name_headings) : name_headings_(std::move(name_headings)) {}

    std::vector<std::string> walk(const QWidget* root)
    {
        // Each walk starts with an empty list, so a finder can be reused for several states of the
        // window.
        problems_.clear();
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            // Skips widgets that are hidden relative to the root, widgets in other top-level
            // windows such as popups, and a combo box's own children, since the combo shows its
            // text itself.
            if (!widget->isVisibleTo(root) || widget->window() != root->window() ||
                qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) {
                continue;
            }
            check(widget);
        }
        return problems_;
    }

private:
    void report(const QWidget* widget, const QString& text, int needed, int had)
    {
        problems_.push_back(where(widget) + " \"" + text.toStdString() + "\" needs " + std::to_string(needed) +
                            " px, has " + std::to_string(had));
    }

    void check(QWidget* widget)
    {
        // Headers are checked by section, not as one text, so they skip the clipping check below.
        if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            check_header(header);
            return;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            check_label(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            check_button(button);
            check_spoken_name(button);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // For a line edit the text that must show whole is its placeholder.
            text = edit->placeholderText();
            check_placeholder(edit);
        }
        // A widget that is wide enough may still be cut by a narrower ancestor, so every widget
        // with text is checked for this too.
        if (!text.isEmpty() && clipped_by_ancestor(widget)) {
            problems_.push_back(where(widget) + " \"" + text.toStdString() + "\" is cut by its parent");
        }
    }

    // A screen reader says what the button shows, not another name.
    void check_spoken_name(const QAbstractButton* button)
    {
        const QString shown = shown_text(button->text());
        const QString spoken = button->accessibleName();
        // Empty text or no accessible name means there is nothing to compare; otherwise the name
        // must appear within the shown text.
        if (!shown.isEmpty() && !spoken.isEmpty() && !shown.contains(spoken)) {
            problems_.push_back(where(button) + " shows \"" + shown.toStdString() + "\" but is named \"" +
                                spoken.toStdString() + "\"");
        }
    }

    void check_label(const QLabel* label)
    {
        if (label->text().isEmpty()) {
            return;
        }
        // A wrapping label may grow in height, not in width, so its needed height at the width it
        // has is compared with its height.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height()) {
                report(label, label->text(), needed, label->height());
            }
            return;
        }
        // An unwrapped label needs its hinted width in full.
        const int needed = label->sizeHint().width();
        if (needed > label->width()) {
            report(label, label->text(), needed, label->width());
        }
    }

    void check_button(const QAbstractButton* button)
    {
        if (button->text().isEmpty()) {
            return;
        }
        const QFontMetrics metrics = button->fontMetrics();
        // An icon takes its own width plus 4 pixels of space before the text.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int needed = text_advance(metrics, button->text()) + icon;
        // The style option is filled the way the button paints itself, so the style reports the
        // true area left for icon and text.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QRect contents;
        if (qobject_cast<const QPushButton*>(button) != nullptr) {
            contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        } else if (qobject_cast<const QCheckBox*>(button) != nullptr) {
            contents = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        } else if (qobject_cast<const QRadioButton*>(button) != nullptr) {
            contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        } else {
            // A tool button lays out its text, arrow and margins itself.
            if (button->width() < button->sizeHint().width()) {
                report(button, button->text(), button->sizeHint().width(), button->width());
            }
            return;
        }
        if (contents.width() < needed) {
            report(button, button->text(), needed, contents.width());
        }
    }

    void check_placeholder(const QLineEdit* edit)
    {
        // A placeholder shows only while the field is empty, so it is checked only then.
        if (edit->placeholderText().isEmpty() || !edit->text().isEmpty()) {
            return;
        }
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The frame width is given only when the field draws a frame, so the contents rectangle
        // matches what is painted.
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        // QLineEdit keeps two pixels clear on each side of its text.
        const int room = contents.width() - 2 * 2;
        const int needed = text_advance(edit->fontMetrics(), edit->placeholderText());
        if (room < needed) {
            report(edit, edit->placeholderText(), needed, room);
        }
    }

    void check_header(const QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || header->model() == nullptr) {
            return;
        }
        // Headings are measured in bold, so a heading that fits only in the regular weight is
        // still reported.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics heading_metrics(bold);
        const auto* view = qobject_cast<const QAbstractItemView*>(header->parentWidget());
        // The average character is taken from the view's font, the font the column's rows are
        // drawn in, and from the header's own font only when it has no view.
        const int average = (view != nullptr ? view->fontMetrics() : header->fontMetrics()).averageCharWidth();
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) {
                continue;
            }
            const QString heading = header->model()->headerData(section, Qt::Horizontal).toString();
            const int size = header->sectionSize(section);
            // E.g. a heading 60 pixels wide needs a section of at least 84.
            const int needed = heading_metrics.horizontalAdvance(heading) + kHeadingRoom;
            if (size < needed) {
                report(header, QStringLiteral("heading ") + heading, needed, size);
            }
            const int end = header->sectionViewportPosition(section) + size;
            // A section ending past the viewport's right edge is out of sight, even if it is wide
            // enough.
            if (end > header->viewport()->width()) {
                report(header, QStringLiteral("heading ") + heading + QStringLiteral(" ends out of sight at"), end,
                       header->viewport()->width());
            }
            // A name column must fit twelve average characters: at 7 pixels each, 84 pixels.
            if (name_headings_.contains(heading) && size < kNameCharacters * average) {
                report(header, QStringLiteral("name column ") + heading, kNameCharacters * average, size);
            }
        }
    }

    QStringList name_headings_;
    std::vector<std::string> problems_;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        // Each problem starts a new indented line, so a failure lists them one per line.
        text += "\n  " + line;
    }
    return text;
}

using Case = std::tuple<ScreenKey, const char*, const char*>;

class ReadableScreens : public testing::TempDirTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Each case is a screen, a language code and a theme name.
        const auto& [key, language, theme] = GetParam();
        {
            // The Database object is scoped to this block and is gone before the app is built; the
            // app then starts with these settings and data.
            Database db(QStringLiteral("tillwise.db"));
            db.set_setting(QStringLiteral("language"), QString::fromUtf8(language));
            db.set_setting(QStringLiteral("ui_theme"), QString::fromUtf8(theme));
            fill(db);
        }
        // Scripted boxes and dialogs go in before the app exists, so no screen can open a real
        // one.
        root_.services().set_interactor(&ui_);
        root_.services().set_dialog_opener(&dialogs_);
        app_ = std::make_unique<TillwiseApp>(&root_, testing::real_screens());
        root_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root_));
        // Checks the first-start size, since every width check below assumes it.
        ASSERT_EQ(root_.size(), QSize(1200, 700));
        app_->show_screen(key);
        // Lets queued layout and paint events run so the sizes read later are final.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The app goes first so it no longer holds the data file when the temporary folder is torn
        // down.
        app_.reset();
        TempDirTest::TearDown();
    }

    // Some sixty payments of a small firm: long partner names, descriptions,
    // categories, a few in euros, overdue and open ones around today.
    static void fill(Database& db)
    {
        const QStringList names{
            QStringLiteral("Elektrodistribucija Beograd d.o.o."), QStringLiteral("Telekom Srbija a.d."),
            QStringLiteral("Knjigovodstvena agencija Marković"), QStringLiteral("Zakupodavac Petrović")};
        std::vector<std::int64_t> partners;
        for (const QString& name : names) {
            partners.push_back(db.add_partner(name, QStringLiteral("supplier"), QStringLiteral("+381 11 123 4567"),
                                              QStringLiteral("racuni@example.rs")));
        }
        const std::int64_t category = db.add_category(QStringLiteral("Režijski troškovi"));
        // Sixty daily payments from a fixed start day; every third incoming, every tenth from i =
        // 7 on in EUR, partners in turn, and amounts growing as 1250 + 377.25·i², e.g. 2759.00 for
        // i = 2.
        for (int i = 0; i < 60; ++i) {
            const QDate due = QDate(2024, 2, 20).addDays(i);
            const bool incoming = i % 3 == 0;
            const std::int64_t id =
                db.add_transaction(due.toString(Qt::ISODate), incoming ? Direction::incoming : Direction::outgoing,
                                   Money::from_real(1250.0 + 377.25 * i * i), i % 10 == 7 ? QStringLiteral("EUR") : QStringLiteral("RSD"),
                                   partners[static_cast<std::size_t>(i) % partners.size()], category,
                                   QStringLiteral("Račun za struju i grejanje, mesec %1").arg(i));
            // Even entries in the first fourteen days are settled, seven in all: i = 0, 2, …, 12.
            if (due < QDate(2024, 3, 5) && i % 2 == 0) {
                db.update_transaction_status(id, incoming ? Status::received : Status::paid, due.toString(Qt::ISODate));
            }
        }
        db.update_overdue_status();
    }

    QStringList name_headings() const
    {
        const Localization& l = app_->localization();
        QStringList headings;
        // The headings are translated into the case's language, so the finder can match them by
        // their shown text.
        for (const char* key : {"partner", "description", "partner_desc", "name", "category", "series_what"}) {
            headings << l.t(QString::fromUtf8(key));
        }
        return headings;
    }

    void expect_readable(const char* state)
    {
        SCOPED_TRACE(state);
        // A new finder walks the whole main window for each state checked.
        const std::vector<std::string> problems = CutTextFinder(name_headings()).walk(&root_);
        EXPECT_TRUE(problems.empty()) << state << ":" << joined(problems);
    }

    clock::FixedClock clock_{QDate(2024, 3, 15)};
    MainWindow root_;
    testing::ScriptedInteractor ui_;
    testing::ScriptedDialogOpener dialogs_;
    std::unique_ptr<TillwiseApp> app_;
};

TEST_P(ReadableScreens, EveryVisibleTextShowsWhole)
{
    expect_readable("as first shown");
    Screen* screen = app_->current_screen();
    // Each screen kind is checked in one further state that shows other widgets; other screens are
    // checked as first shown only.
    if (auto* dashboard = dynamic_cast<DashboardScreen*>(screen)) {
        dashboard->table_view_button()->click();
        QApplication::processEvents();
        expect_readable("with the table of days");
    } else if (auto* payments = dynamic_cast<PaymentsScreen*>(screen)) {
        payments->transactions_tree()->setCurrentIndex(payments->transactions_tree()->model()->index(0, 0));
        QApplication::processEvents();
        expect_readable("with a row chosen");
    } else if (auto* catalogs = dynamic_cast<CategoriesPartnersScreen*>(screen)) {
        // Index 1 is the second tab, which the state name gives as the categories page.
        catalogs->widgets().tabs->setCurrentIndex(1);
        QApplication::processEvents();
        expect_readable("on the categories page");
    }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    const auto& [key, language, theme] = info.param;
    // Joins the screen's key text, language and theme with underscores, giving each case a
    // readable, unique name.
    return screen_key_text(key).toStdString() + "_" + language + "_" + theme;
}

// Every screen key times five languages times two themes: ten cases per screen.
INSTANTIATE_TEST_SUITE_P(ScreensLanguagesThemes, ReadableScreens,
                         ::testing::Combine(::testing::ValuesIn(kScreenKeys),
                                            ::testing::Values("sr", "en", "de", "es", "zh"),
                                            ::testing::Values("light", "dark")),
                         case_name);

// The dashboard's own promises at that size: the urgent list's five rows,
// a drawn plot tall enough to read with labels clear of each other and of
// the line, and a table of days that shows at least eight and scrolls.
class ReadableDashboard : public ReadableScreens {};

TEST_P(ReadableDashboard, HoldsTheUrgentRowsAPlotAndATableOfDays)
{
    auto* dashboard = dynamic_cast<DashboardScreen*>(app_->current_screen());
    ASSERT_NE(dashboard, nullptr);
    ASSERT_EQ(dashboard->urgent_tree()->model()->rowCount(), 5);
    // All five urgent rows must show in full, none cut at the bottom.
    EXPECT_EQ(testing::rows_in_full_view(dashboard->urgent_tree()), 5);

    const BalancePlot* plot = dashboard->chart_plot();
    ASSERT_TRUE(plot->isVisible());
    EXPECT_GE(plot->plot_rect().height(), 180);
    std::vector<QRect> labels = plot->date_label_rects();
    const std::vector<QRect> amounts = plot->amount_label_rects();
    labels.insert(labels.end(), amounts.begin(), amounts.end());
    // Every pair of date and amount labels is tested once: n labels give n·(n−1)/2 checks.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            EXPECT_FALSE(labels[i].intersects(labels[j])) << "labels " << i << " and " << j << " overlap";
        }
    }
    // The marked day's caption is whole and sits clear of the line it marks.
    const QRect caption = plot->lowest_label_rect();
    ASSERT_FALSE(caption.isNull());
    EXPECT_TRUE(plot->rect().contains(caption)) << caption.right() << " on a plot " << plot->width() << " wide";
    // Each plot point within the caption's horizontal span must lie above or below it, never
    // inside.
    for (std::size_t day = 0; day < plot->series().rows.size(); ++day) {
        const QPointF point = plot->point_of(day);
        if (point.x() >= caption.left() && point.x() <= caption.right()) {
            EXPECT_FALSE(point.y() >= caption.top() && point.y() <= caption.bottom())
                << plot->series().rows[day].date.toStdString();
        }
    }

    dashboard->table_view_button()->click();
    QApplication::processEvents();
    const QPlainTextEdit* table = dashboard->chart_text();
    ASSERT_TRUE(table->isVisible());
    // The rule and heading lines above the days.
    const int lines = table->viewport()->height() / table->fontMetrics().lineSpacing();
    EXPECT_GE(lines - 3, 8);
    // A visible bar with a maximum above zero means there are more days than fit, and the view
    // scrolls.
    EXPECT_TRUE(table->verticalScrollBar()->isVisible());
    EXPECT_GT(table->verticalScrollBar()->maximum(), 0);
}

// Only the dashboard, in all five languages and both themes: ten cases.
INSTANTIATE_TEST_SUITE_P(LanguagesThemes, ReadableDashboard,
                         ::testing::Combine(::testing::Values(ScreenKey::dashboard),
                                            ::testing::Values("sr", "en", "de", "es", "zh"),
                                            ::testing::Values("light", "dark")),
                         case_name);

} // namespace
} // namespace tillwise
