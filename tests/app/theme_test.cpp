/*
 * Checks the theme layer end to end: the two token tables, their scroll-bar colours and the
 * ThemeColors lookup, then how a real MainWindow paints its widgets once apply_theme has run. Most
 * tests call apply_theme on the window's services, build one window of sample widgets through the
 * ThemedWindow fixture, then grab widgets and compare sampled pixels, polished palettes or fonts
 * with token values written as upper-case "#RRGGBB". The ThemeRoles suite runs the same checks
 * under "light" and under "dark". The other tests cover hover, press and focus states, tool tips,
 * row heights, unknown theme names, switching themes, the text hook, fonts and the base style.
 */
#include "app/main_window.h"
#include "app_test_support.h"
#include "theme/theme.h"
#include "theme/theme_style.h"
#include "theme/widget_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace tillwise {
namespace {

using testing::drawn_colour;

// The ten token names in a fixed order. The expected colour lists in the first test are indexed in
// this same order, so reordering either one breaks the pairing.
const QStringList kTokens{QStringLiteral("BG"),          QStringLiteral("CARD"),   QStringLiteral("BORDER"),
                          QStringLiteral("FG"),          QStringLiteral("MUTED"),  QStringLiteral("HEADBG"),
                          QStringLiteral("HOVER"),       QStringLiteral("SELECT"), QStringLiteral("ACCENT"),
                          QStringLiteral("ACCENT_HOVER")};

// Besides the colours, each theme must hold exactly ten entries, and THEMES() must hold exactly
// the two keys, with "dark" listed before "light".
TEST(ThemeTokens, BothThemesHoldTheTenTokensWithTheirColours)
{
    // Position i holds the expected value of kTokens[i]. For example, position 8 is the light
    // ACCENT, and the same position in the dark list is the dark ACCENT.
    const QStringList light{"#F8F9FA", "#FFFFFF", "#E1E4E8", "#1F2328", "#656D76",
                            "#F6F8FA", "#F0F3F6", "#E7ECF0", "#0969DA", "#0860CA"};
    const QStringList dark{"#0D1117", "#161B22", "#30363D", "#E6EDF3", "#8B949E",
                           "#0D1117", "#21262D", "#1C2128", "#58A6FF", "#4493F8"};
    // An assertion rather than an expectation, so the loop never indexes THEMES() with a theme
    // that is absent.
    ASSERT_EQ(THEMES().keys(), (QStringList{"dark", "light"}));
    for (const auto& [name, expected] :
         {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), dark}}) {
        const TokenMap& tokens = THEMES()[name];
        EXPECT_EQ(tokens.size(), 10) << name.toStdString();
        for (int i = 0; i < kTokens.size(); ++i) {
            EXPECT_EQ(tokens.value(kTokens[i]), expected[i]) << name.toStdString() << " " << kTokens[i].toStdString();
        }
    }
}

// Only the exact lower-case "dark" selects the dark thumb pair. "Dark", an empty name and any
// other string all get the light pair, so the match is case-sensitive and every other name falls
// back to light.
TEST(ThemeTokens, ScrollBarColoursFollowTheExactName)
{
    EXPECT_EQ(scrollbar_colours("dark").thumb, "#4B5563");
    EXPECT_EQ(scrollbar_colours("dark").thumb_hover, "#6B7280");
    for (const QString& name : {QStringLiteral("light"), QStringLiteral("Dark"), QString(), QStringLiteral("x")}) {
        EXPECT_EQ(scrollbar_colours(name).thumb, "#D1D5DB") << name.toStdString();
        EXPECT_EQ(scrollbar_colours(name).thumb_hover, "#9CA3AF") << name.toStdString();
    }
}

// at() throws std::out_of_range for an unknown token, so callers see a missing token at once
// instead of an empty colour. is_dark follows the name given at construction.
TEST(ThemeColorsLookup, MissingTokenThrows)
{
    const ThemeColors colors{THEMES()["dark"], QStringLiteral("dark")};
    EXPECT_EQ(colors.at("CARD"), "#161B22");
    EXPECT_TRUE(colors.is_dark());
    EXPECT_THROW(colors.at("NOPE"), std::out_of_range);
}

// One window holding a widget of every kind and role the theme styles.
class ThemedWindow : public ::testing::Test {
protected:
    // Creates every widget afresh inside a new central widget, so each test calls it once. The
    // rows run from top to bottom: card, role row, fields, lists, tabs. The ASSERT at the end
    // returns only from build, not from the calling test.
    void build()
    {
        auto* central = new QWidget;
        window.setCentralWidget(central);
        auto* layout = new QVBoxLayout(central);
        // The 8-pixel margin keeps window point (2,2) clear of child widgets, so it shows the bare
        // window background.
        layout->setContentsMargins(8, 8, 8, 8);

        card = new QFrame;
        set_style_role(card, "Card");
        // The card's 10-pixel inner margins keep point (3,3) on the card's own background.
        card->setFixedHeight(110);
        auto* card_layout = new QHBoxLayout(card);
        card_layout->setContentsMargins(10, 10, 10, 10);
        plain_frame = new QFrame;
        // Fixed at 40x30, so (20,15) is the frame's centre.
        plain_frame->setFixedSize(40, 30);
        plain_label = new QLabel("plain");
        group = new QGroupBox("Caption");
        // Fixed at 120x80. This makes (115,75) an inner corner and (0,79) the bottom-left pixel,
        // where a border would be drawn.
        group->setFixedSize(120, 80);
        new QVBoxLayout(group);
        card_layout->addWidget(plain_frame);
        card_layout->addWidget(plain_label);
        card_layout->addWidget(group);
        layout->addWidget(card);

        auto* roles = new QHBoxLayout;
        // role_labels keeps this order, and later tests rely on it: index 0 is CardTitle, 1 is KPI
        // and 2 is Subtle.
        for (const char* role : {"CardTitle", "KPI", "Subtle"}) {
            auto* label = new QLabel(role);
            set_style_role(label, role);
            role_labels.push_back(label);
            roles->addWidget(label);
        }
        primary = new QPushButton("Primary");
        set_style_role(primary, "Primary");
        nav = new QPushButton("Nav");
        set_style_role(nav, "Nav");
        // The extra width makes the left-anchoring check meaningful: if the text were centred in a
        // 200-pixel button, it would start far beyond the 20-pixel bound.
        nav->setMinimumWidth(200);
        nav_active = new QPushButton("NavActive");
        set_style_role(nav_active, "NavActive");
        roles->addWidget(primary);
        roles->addWidget(nav);
        roles->addWidget(nav_active);
        layout->addLayout(roles);

        auto* fields = new QHBoxLayout;
        entry = new QLineEdit("entry");
        combo = new QComboBox;
        combo->addItems({"one", "two"});
        fields->addWidget(entry);
        fields->addWidget(combo);
        layout->addLayout(fields);

        // The model is a fixture member, so both views share it. Three rows give row 1 for the
        // selection test.
        model.setColumnCount(2);
        model.setHorizontalHeaderLabels({"A", "B"});
        for (int i = 0; i < 3; ++i) {
            model.appendRow({new QStandardItem("x"), new QStandardItem("y")});
        }
        auto* lists = new QHBoxLayout;
        tree = new QTreeView;
        tree->setModel(&model);
        table = new QTableView;
        table->setModel(&model);
        scroll = new QScrollBar(Qt::Vertical);
        scroll->setRange(0, 100);
        scroll->setPageStep(100); // the thumb covers the upper half of the groove
        // With the height fixed at 150, points (6,6) and (6,143) fall in the arrow areas, (6,40)
        // on the thumb and (6,130) in the trough below it.
        scroll->setFixedHeight(150);
        lists->addWidget(tree);
        lists->addWidget(table);
        lists->addWidget(scroll);
        layout->addLayout(lists);

        tabs = new QTabWidget;
        tabs->addTab(new QWidget, "First");
        tabs->addTab(new QWidget, "Second");
        tabs->setFixedHeight(90);
        layout->addWidget(tabs);

        window.resize(900, 700);
        window.show();
        // Pixels are grabbed only after the window is really exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Dereferences theme_colors(), so it needs a theme to have been applied first.
    QString token(const QString& name) const { return window.services().theme_colors()->tokens.value(name); }

    // Polishing first makes the style's palette take effect. The colour is returned in upper-case
    // "#RRGGBB", the same form as the token tables.
    static QString foreground(QWidget* widget)
    {
        widget->ensurePolished();
        return widget->palette().color(widget->foregroundRole()).name(QColor::HexRgb).toUpper();
    }

    // The widget pointers below stay nullptr until build() runs, and one test checks card for
    // this. The widgets themselves belong to the window through its layouts.
    MainWindow window;
    QStandardItemModel model;
    QFrame* card = nullptr;
    QFrame* plain_frame = nullptr;
    QLabel* plain_label = nullptr;
    QGroupBox* group = nullptr;
    std::vector<QLabel*> role_labels;
    QPushButton* primary = nullptr;
    QPushButton* nav = nullptr;
    QPushButton* nav_active = nullptr;
    QLineEdit* entry = nullptr;
    QComboBox* combo = nullptr;
    QTreeView* tree = nullptr;
    QTableView* table = nullptr;
    QScrollBar* scroll = nullptr;
    QTabWidget* tabs = nullptr;
};

// The parameter is the theme name passed to apply_theme.
class ThemeRoles : public ThemedWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(ThemeRoles, EveryRoleAndKindDrawsItsTokenColours)
{
    const QString name = QString::fromLatin1(GetParam());
    // The theme is applied before build(), so every widget is created and polished under it.
    window.services().apply_theme(name);
    build();
    const TokenMap& t = THEMES()[name];

    EXPECT_EQ(window.services().theme_colors()->theme_name, name);
    EXPECT_EQ(window.services().theme_colors()->tokens, t);

    // The window itself, in its margin.
    EXPECT_EQ(drawn_colour(&window, {2, 2}), t["BG"]);
    // A card, and default frames, labels and labelled frames on it in BG.
    EXPECT_EQ(drawn_colour(card, {3, 3}), t["CARD"]);
    // Default frames and labels paint BG even when they sit on a card.
    EXPECT_EQ(drawn_colour(plain_frame, {20, 15}), t["BG"]);
    EXPECT_EQ(drawn_colour(plain_label, {1, 1}), t["BG"]);
    EXPECT_EQ(foreground(plain_label), t["FG"]);
    EXPECT_EQ(drawn_colour(group, {115, 75}), t["BG"]);
    // The bottom-left pixel of the group box is BG, which shows that no border line is drawn
    // there.
    EXPECT_EQ(drawn_colour(group, {0, 79}), t["BG"]) << "labelled frames have no border";

    // Card labels on the BG window show their CARD background.
    for (QLabel* label : role_labels) {
        // These labels sit directly on the BG window yet paint CARD, because their roles carry a
        // card background.
        EXPECT_EQ(drawn_colour(label, {1, 1}), t["CARD"]) << label->text().toStdString();
        // Subtle labels use MUTED; CardTitle and KPI use FG.
        const QString fg = style_role(label) == "Subtle" ? t["MUTED"] : t["FG"];
        EXPECT_EQ(foreground(label), fg) << label->text().toStdString();
    }

    EXPECT_EQ(drawn_colour(primary), t["ACCENT"]);
    EXPECT_EQ(foreground(primary), "#FFFFFF");
    EXPECT_EQ(drawn_colour(nav), t["CARD"]);
    EXPECT_EQ(foreground(nav), t["FG"]);
    EXPECT_EQ(drawn_colour(nav_active), t["SELECT"]);
    EXPECT_EQ(foreground(nav_active), t["FG"]);
    // Navigation texts are anchored left, after the 12-pixel padding.
    const QImage nav_image = nav->grab().toImage();
    // first_ink starts at the image width as a "not found" value. The outer loop stops at the
    // first column holding any non-CARD pixel. For example, text whose first column of ink is x=14
    // gives 14, which lies inside [12, 20).
    int first_ink = nav_image.width();
    for (int x = 0; x < nav_image.width() && first_ink == nav_image.width(); ++x) {
        for (int y = 0; y < nav_image.height(); ++y) {
            if (nav_image.pixelColor(x, y).name().toUpper() != t["CARD"]) {
                first_ink = x;
                break;
            }
        }
    }
    EXPECT_GE(first_ink, 12);
    EXPECT_LT(first_ink, 20);

    // Entry and drop-down list: CARD field in a quiet 1-pixel border.
    EXPECT_EQ(drawn_colour(entry, {entry->width() - 4, entry->height() / 2}), t["CARD"]);
    // Column 0 is the 1-pixel border, while width minus 4 lies inside the field.
    EXPECT_EQ(drawn_colour(entry, {0, entry->height() / 2}), t["BORDER"]);
    EXPECT_EQ(drawn_colour(combo, {4, 4}), t["CARD"]);
    // Its arrow: a MUTED triangle in the right-hand arrow area.
    const QImage combo_image = combo->grab().toImage();
    int arrow_pixels = 0;
    // Scans the rightmost 22 columns and counts only exact MUTED pixels, so antialiased edge
    // pixels add nothing. Ten or more shows that an arrow is drawn there in MUTED.
    for (int x = combo_image.width() - 22; x < combo_image.width(); ++x) {
        for (int y = 0; y < combo_image.height(); ++y) {
            arrow_pixels += combo_image.pixelColor(x, y).name().toUpper() == t["MUTED"] ? 1 : 0;
        }
    }
    EXPECT_GE(arrow_pixels, 10);
    EXPECT_EQ(foreground(entry), t["FG"]);

    // Lists: CARD rows and empty area, HEADBG headings.
    QWidget* viewport = tree->viewport();
    // The bottom-right corner of the viewport must be CARD, whether it lands in a row or in the
    // empty area.
    EXPECT_EQ(drawn_colour(viewport, {viewport->width() - 3, viewport->height() - 3}), t["CARD"]);
    EXPECT_EQ(drawn_colour(tree->header(), {tree->header()->width() - 3, 3}), t["HEADBG"]);
    EXPECT_EQ(drawn_colour(table->horizontalHeader(), {2, 2}), t["HEADBG"]);

    // Scroll bar: trough HEADBG, thumb by theme name, arrows MUTED, 12 thick.
    const ScrollbarColours thumbs = scrollbar_colours(name);
    // The size-hint width is the bar's thickness.
    EXPECT_EQ(scroll->sizeHint().width(), 12);
    EXPECT_EQ(drawn_colour(scroll, {6, 40}), thumbs.thumb);
    EXPECT_EQ(drawn_colour(scroll, {6, 130}), t["HEADBG"]);
    EXPECT_EQ(drawn_colour(scroll, {6, 6}), t["MUTED"]);
    // The bar is fixed at 150 pixels, so y = 143 lies in the lower arrow, mirroring (6,6) at the
    // top.
    EXPECT_EQ(drawn_colour(scroll, {6, 150 - 7}), t["MUTED"]);

    // Tabbed pages: BG page, CARD tabs.
    QWidget* page = tabs->currentWidget();
    EXPECT_EQ(drawn_colour(page, {page->width() / 2, page->height() / 2}), t["BG"]);
    const QRect second_tab = tabs->tabBar()->tabRect(1);
    // Samples the second tab, which is not current, slightly inside its rectangle to stay off its
    // edges.
    EXPECT_EQ(drawn_colour(tabs->tabBar(), second_tab.topLeft() + QPoint(3, 4)), t["CARD"]);
}

// The sheets screens take from the theme draw in the theme's colours: the
// warning banner in the overdue pair, the chosen view in the accent.
TEST_P(ThemeRoles, WidgetSheetsDrawInTheThemesColours)
{
    const QString name = QString::fromLatin1(GetParam());
    window.services().apply_theme(name);
    const ThemeColors& colors = *window.services().theme_colors();
    // background and foreground are dereferenced below, so both must be set for each theme.
    const RowColours warning = warning_colours(&colors);

    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* banner = new QFrame;
    // The object name and the first argument of warning_banner_sheet are the same string.
    banner->setObjectName("banner");
    banner->setFixedSize(200, 60);
    auto* text = new QLabel("short of money", banner);
    // The label sits at y=30, so point (100,10) is bare banner.
    text->move(10, 30);
    banner->setStyleSheet(warning_banner_sheet("banner", &colors));
    auto* chosen = new QPushButton("chosen");
    auto* other = new QPushButton("other");
    chosen->setStyleSheet(view_choice_button_sheet(true, &colors));
    other->setStyleSheet(view_choice_button_sheet(false, &colors));
    layout->addWidget(banner);
    layout->addWidget(chosen);
    layout->addWidget(other);
    holder.resize(240, 160);

    EXPECT_EQ(drawn_colour(banner, {100, 10}), warning.background->name().toUpper());
    EXPECT_EQ(foreground(text), warning.foreground->name().toUpper());
    EXPECT_TRUE(text->font().bold());
    const QString accent = colors.at("ACCENT").toUpper();
    EXPECT_EQ(drawn_colour(chosen, {3, chosen->height() / 2}), accent);
    EXPECT_EQ(foreground(chosen), "#FFFFFF");
    // Only checks that the unchosen button is not drawn in the accent.
    EXPECT_NE(drawn_colour(other, {3, other->height() / 2}), accent);
}

// Runs every ThemeRoles test once for "light" and once for "dark".
INSTANTIATE_TEST_SUITE_P(LightAndDark, ThemeRoles, ::testing::Values("light", "dark"));

TEST_F(ThemedWindow, StateMapsFollowThePointerPressAndFocus)
{
    window.services().apply_theme("light");
    build();
    const TokenMap& t = THEMES()["light"];
    // The window must be active for focus and hover states to reach its widgets.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Primary: pointer over it -> ACCENT_HOVER.
    QTest::mouseMove(primary, primary->rect().center());
    EXPECT_EQ(drawn_colour(primary), t["ACCENT_HOVER"]);
    // Pressed under the pointer: the hover pair comes first and wins.
    QTest::mousePress(primary, Qt::LeftButton, {}, primary->rect().center());
    ASSERT_TRUE(primary->isDown());
    EXPECT_EQ(drawn_colour(primary), t["ACCENT_HOVER"]);
    QTest::mouseRelease(primary, Qt::LeftButton, {}, primary->rect().center());

    // Nav under the pointer -> HOVER; the primary button is back to ACCENT.
    QTest::mouseMove(nav, nav->rect().center());
    EXPECT_EQ(drawn_colour(nav), t["HOVER"]);
    EXPECT_EQ(drawn_colour(primary), t["ACCENT"]);

    // Pressed without the pointer over it (keyboard) -> SELECT.
    primary->setFocus();
    QTest::keyPress(primary, Qt::Key_Space);
    ASSERT_TRUE(primary->isDown());
    EXPECT_EQ(drawn_colour(primary), t["SELECT"]);
    QTest::keyRelease(primary, Qt::Key_Space);

    // A focused entry and drop-down list get the ACCENT border.
    EXPECT_EQ(drawn_colour(entry, {0, entry->height() / 2}), t["BORDER"]);
    entry->setFocus();
    ASSERT_TRUE(entry->hasFocus());
    EXPECT_EQ(drawn_colour(entry, {0, entry->height() / 2}), t["ACCENT"]);
    combo->setFocus();
    EXPECT_EQ(drawn_colour(combo, {0, combo->height() / 2}), t["ACCENT"]);
    // Moving focus to the combo box returns the entry to BORDER.
    EXPECT_EQ(drawn_colour(entry, {0, entry->height() / 2}), t["BORDER"]);

    // Scroll-bar thumb under the pointer.
    QTest::mouseMove(scroll, {6, 40});
    // The expected value is the light thumb_hover asserted in ScrollBarColoursFollowTheExactName.
    EXPECT_EQ(drawn_colour(scroll, {6, 40}), "#9CA3AF");

    // A heading under the pointer -> HOVER.
    QHeaderView* header = tree->header();
    // Moves the pointer 5 pixels into section 0 of the header's viewport.
    QTest::mouseMove(header->viewport(), {header->sectionPosition(0) + 5, header->height() / 2});
    EXPECT_EQ(drawn_colour(header->viewport(), {header->sectionPosition(0) + 2, 2}), t["HOVER"]);
}

TEST_F(ThemedWindow, ToolTipsFollowTheTheme)
{
    build();
    // A tool tip is a window of its own, and desktop platforms hand Qt a tool
    // tip palette of their own (light, whatever our theme): each theme must
    // colour tool tips itself.
    QToolTip::setPalette(QPalette(QColor(0xFF, 0xFF, 0xDC)));
    // Runs dark, light and then dark again, so switching back is checked as well. Each tuple pairs
    // a theme with its CARD and FG tokens.
    for (const auto& [name, card, fg] : {std::tuple{"dark", "#161B22", "#E6EDF3"},
                                         std::tuple{"light", "#FFFFFF", "#1F2328"},
                                         std::tuple{"dark", "#161B22", "#E6EDF3"}}) {
        SCOPED_TRACE(name);
        window.services().apply_theme(name);
        // Each pass first sets the application tool-tip palette to a fixed light colour, then
        // switches the theme, so the check only passes if the theme overrides that palette.
        QToolTip::showText(primary->mapToGlobal(QPoint(5, 5)), QStringLiteral("New Entry (Ctrl+N)"), primary);
        QWidget* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Takes the last visible top-level widget whose class name is QTipLabel.
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                tip = widget;
            }
        }
        ASSERT_NE(tip, nullptr);
        const QImage image = tip->grab().toImage();
        // The background is sampled at the top centre, two pixels down, above the text.
        EXPECT_EQ(image.pixelColor(image.width() / 2, 2).name(QColor::HexRgb).toUpper(), card) << "background";
        QSet<QString> drawn;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                drawn.insert(image.pixelColor(x, y).name(QColor::HexRgb).toUpper());
            }
        }
        // Any pixel exactly equal to FG counts as text drawn in FG.
        EXPECT_TRUE(drawn.contains(fg)) << "text";
        QToolTip::hideText();
    }
}

TEST_F(ThemedWindow, ListsHaveTallRowsAndASelectColouredSelection)
{
    window.services().apply_theme("dark");
    build();
    const TokenMap& t = THEMES()["dark"];
    // Both views must give rows a height of 32.
    EXPECT_EQ(tree->visualRect(model.index(0, 0)).height(), 32);
    EXPECT_EQ(table->rowHeight(0), 32);

    tree->selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QRect row = tree->visualRect(model.index(1, 1));
    // Samples a point a third of the cell width right of the centre of row 1, column 1, away from
    // the short cell text.
    EXPECT_EQ(drawn_colour(tree->viewport(), row.center() + QPoint(row.width() / 3, 0)), t["SELECT"]);
    tree->ensurePolished();
    // Selected rows keep FG text rather than a separate highlight text colour.
    EXPECT_EQ(tree->palette().color(QPalette::HighlightedText).name().toUpper(), t["FG"]);
}

TEST_F(ThemedWindow, UnknownNamesTakeLightTokensAndKeepTheirName)
{
    // "Dark" checks that matching is case-sensitive. Each name must fall back to the light tokens
    // while the given name is stored unchanged.
    for (const QString& name : {QStringLiteral("solarized"), QString(), QStringLiteral("Dark")}) {
        SCOPED_TRACE(name.toStdString());
        window.services().apply_theme(name);
        if (card == nullptr) {
            // Builds only on the first pass. The later passes restyle the same widgets.
            build();
        }
        ASSERT_TRUE(window.services().theme_colors().has_value());
        EXPECT_EQ(window.services().theme_colors()->theme_name, name);
        EXPECT_FALSE(window.services().theme_colors()->is_dark());
        EXPECT_EQ(window.services().theme_colors()->tokens, THEMES()["light"]);
        // These literals are the light BG, ACCENT and scroll-bar thumb colours.
        EXPECT_EQ(drawn_colour(&window, {2, 2}), "#F8F9FA");
        EXPECT_EQ(drawn_colour(primary), "#0969DA");
        EXPECT_EQ(drawn_colour(scroll, {6, 40}), "#D1D5DB");
    }
}

TEST_F(ThemedWindow, DarkThenLightRestylesInPlaceAndReplacesColoursAndHook)
{
    window.services().apply_theme("dark");
    build();
    auto* text_before = new QTextEdit(&window);
    text_before->setGeometry(600, 10, 100, 60);
    text_before->show();
    // Calling the hook styles the text with the current dark tokens.
    window.services().text_theme_hook()(text_before);
    // A copy of the dark theme's hook, kept so it can be called after the switch.
    const TextThemeHook dark_hook = window.services().text_theme_hook();
    // The expected value is the dark SELECT.
    ASSERT_EQ(drawn_colour(nav_active), "#1C2128");

    // Switches themes on widgets that already exist, without rebuilding them.
    window.services().apply_theme("light");
    const TokenMap& light = THEMES()["light"];
    EXPECT_EQ(drawn_colour(&window, {2, 2}), light["BG"]);
    EXPECT_EQ(drawn_colour(card, {3, 3}), light["CARD"]);
    EXPECT_EQ(drawn_colour(nav_active), light["SELECT"]);
    EXPECT_EQ(drawn_colour(primary), light["ACCENT"]);
    EXPECT_EQ(foreground(role_labels[2]), light["MUTED"]);
    EXPECT_EQ(drawn_colour(scroll, {6, 40}), "#D1D5DB");
    EXPECT_EQ(drawn_colour(scroll, {6, 130}), light["HEADBG"]);
    EXPECT_EQ(window.services().theme_colors()->theme_name, "light");
    EXPECT_EQ(window.services().theme_colors()->tokens, light);

    // A text styled before the change keeps its colours until styled again,
    // and only the new hook styles with the light tokens.
    EXPECT_EQ(drawn_colour(text_before, {50, 30}), "#161B22");
    auto* text_after = new QPlainTextEdit(&window);
    text_after->setGeometry(600, 80, 100, 60);
    text_after->show();
    window.services().text_theme_hook()(text_after);
    EXPECT_EQ(drawn_colour(text_after, {50, 30}), light["CARD"]);
    // The old hook still applies the dark tokens, so each hook keeps the tokens of the theme it
    // came from.
    dark_hook(text_after);
    EXPECT_EQ(drawn_colour(text_after, {50, 30}), "#161B22");
}

TEST_F(ThemedWindow, TextThemeIsAFlatCardFieldWithAFixedBorder)
{
    window.services().apply_theme("dark");
    build();
    const ThemeColors colors = *window.services().theme_colors();
    // Both overloads of apply_text_theme, one taking a token map and one taking ThemeColors, must
    // produce the same result.
    for (const bool via_theme_colors : {false, true}) {
        SCOPED_TRACE(via_theme_colors ? "ThemeColors" : "token map");
        auto* text = new QTextEdit(&window);
        text->setGeometry(600, 10, 120, 60);
        text->show();
        if (via_theme_colors) {
            apply_text_theme(text, colors);
        } else {
            apply_text_theme(text, THEMES()["dark"]);
        }
        text->ensurePolished();
        EXPECT_EQ(drawn_colour(text, {60, 30}), "#161B22");
        // Column 0 is the dark BORDER, and (60,30) in the field is the dark CARD.
        EXPECT_EQ(drawn_colour(text, {0, 30}), "#30363D");
        EXPECT_EQ(text->palette().color(QPalette::Text).name().toUpper(), "#E6EDF3") << "text and cursor colour";
        QApplication::setActiveWindow(&window);
        text->setFocus();
        EXPECT_EQ(drawn_colour(text, {0, 30}), "#30363D") << "the border does not change with the focus";
        // Deletes the widget so the next pass's widget is the only one at that position.
        delete text;
    }
}

TEST_F(ThemedWindow, FontsAreSegoeUiWithDebianFallbacksAndRolesCarryTheirSizes)
{
    window.services().apply_theme("light");
    build();
    const QFont app_font = QApplication::font();
    ASSERT_FALSE(app_font.families().isEmpty());
    EXPECT_EQ(app_font.families().first(), "Segoe UI");
    EXPECT_EQ(app_font.pointSize(), 10);
    // Whatever is installed, a real face answers for "Segoe UI".
    EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(app_font).family())) << QFontInfo(app_font).family().toStdString();

    struct Expected {
        QWidget* widget;
        int size;
        bool bold;
    };
    // CardTitle is 12 bold, KPI 20 bold and Subtle 9. Nav, Primary and plain labels are 10, and
    // only NavActive among them is bold.
    for (const auto& [widget, size, bold] :
         {Expected{role_labels[0], 12, true}, Expected{role_labels[1], 20, true}, Expected{role_labels[2], 9, false},
          Expected{nav, 10, false}, Expected{nav_active, 10, true}, Expected{primary, 10, false},
          Expected{plain_label, 10, false}}) {
        SCOPED_TRACE(style_role(widget).toStdString());
        EXPECT_EQ(widget->font().pointSize(), size);
        EXPECT_EQ(widget->font().bold(), bold);
        EXPECT_EQ(widget->font().families().value(0), "Segoe UI");
    }

    // Changing a role changes the font, also across a theme change (a
    // re-polish of every widget).
    set_style_role(nav_active, "Nav");
    EXPECT_FALSE(nav_active->font().bold());
    set_style_role(nav_active, "NavActive");
    window.services().apply_theme("dark");
    EXPECT_TRUE(nav_active->font().bold());
    EXPECT_EQ(role_labels[1]->font().pointSize(), 20);
}

TEST_F(ThemedWindow, BaseLookIsFusionForEveryWindow)
{
    window.services().apply_theme("light");
    build();
    // The ThemeStyle instance is found as a child of the application object.
    auto* base = qApp->findChild<ThemeStyle*>();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->baseStyle()->name(), "fusion");
    // A second application keeps the same base style object.
    window.services().apply_theme("dark");
    // Applying a theme a second time reuses the same style object rather than creating a new one.
    EXPECT_EQ(qApp->findChild<ThemeStyle*>(), base);

    // Role property and re-polish: the property is what the sheet matches,
    // and a role set after the sheet is applied is drawn at once.
    QPushButton button("x", &window);
    button.setGeometry(600, 200, 80, 30);
    button.show();
    // The role is set after the theme is already applied.
    set_style_role(&button, "Primary");
    // (4,15) lies inside the 80x30 button, away from its edge, so it should show the dark ACCENT.
    EXPECT_EQ(drawn_colour(&button, {4, 15}), THEMES()["dark"]["ACCENT"]);
}

} // namespace
} // namespace tillwise
