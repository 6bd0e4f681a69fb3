#include "theme/theme.h"

#include "theme/theme_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QToolTip>

#include <stdexcept>

namespace tillwise {

namespace {

const char* const kRoleProperty = "styleRole";

const QStringList& fallback_families()
{
    // What a Debian machine has: a Latin face, a CJK face for the Chinese
    // interface, and colour emoji for the navigation pictographs.
    static const QStringList families{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Noto Color Emoji")};
    return families;
}

void install_font_fallbacks()
{
    static bool done = false;
    if (!done) {
        // Widgets that ask for "Segoe UI" by name get the same fallbacks.
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"), fallback_families());
        done = true;
    }
}

ThemeStyle& base_style()
{
    // The application owns the style; if anything replaced it, install ours again.
    static QPointer<ThemeStyle> installed;
    if (installed.isNull()) {
        auto* style = new ThemeStyle;
        QApplication::setStyle(style);
        installed = style;
    }
    return *installed;
}

QColor colour(const TokenMap& tokens, const char* token)
{
    return QColor(tokens.value(QLatin1String(token)));
}

// For everything no style sheet rule reaches: message boxes, file dialogs,
// menus, tool tips, radio buttons, disabled states.
QPalette palette_for(const TokenMap& tokens)
{
    const QColor bg = colour(tokens, "BG");
    const QColor card = colour(tokens, "CARD");
    const QColor fg = colour(tokens, "FG");
    const QColor muted = colour(tokens, "MUTED");
    const QColor border = colour(tokens, "BORDER");

    QPalette palette(card, bg);
    palette.setColor(QPalette::Window, bg);
    palette.setColor(QPalette::WindowText, fg);
    palette.setColor(QPalette::Base, card);
    palette.setColor(QPalette::AlternateBase, colour(tokens, "HEADBG"));
    palette.setColor(QPalette::Text, fg);
    palette.setColor(QPalette::Button, card);
    palette.setColor(QPalette::ButtonText, fg);
    palette.setColor(QPalette::ToolTipBase, card);
    palette.setColor(QPalette::ToolTipText, fg);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Highlight, colour(tokens, "ACCENT"));
    palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Link, colour(tokens, "ACCENT"));
    palette.setColor(QPalette::LinkVisited, colour(tokens, "ACCENT_HOVER"));
    palette.setColor(QPalette::Mid, border);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, muted);
    }
    return palette;
}

// One rule per line of the role table, in its order. Later rules win over
// earlier ones of the same weight, which is how a state map's first pair
// comes to win: it is written last.
QString style_sheet_for(const TokenMap& tokens)
{
    const auto t = [&tokens](const char* token) { return tokens.value(QLatin1String(token)); };
    // Role fonts live in the sheet rather than in setFont(): a re-polish (every
    // theme change) puts back the font a widget had when first polished.
    const auto font = [](int points, bool bold) {
        return QStringLiteral("font-family: \"Segoe UI\"; font-size: %1pt; font-weight: %2;")
            .arg(points)
            .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
    };
    QString sheet;
    const auto rule = [&sheet](const QString& text) { sheet += text + u'\n'; };

    rule(QStringLiteral("tillwise--MainWindow { background-color: %1; }").arg(t("BG")));
    // Frames and labels
    rule(QStringLiteral(".QFrame { background-color: %1; }").arg(t("BG")));
    rule(QStringLiteral("QLabel { background-color: %1; color: %2; }").arg(t("BG"), t("FG")));
    rule(
        QStringLiteral("QFrame[styleRole=\"Card\"], QWidget[styleRole=\"Card\"] { background-color: %1; border: 0px; }")
            .arg(t("CARD")));
    rule(QStringLiteral("QLabel[styleRole=\"CardTitle\"] { background-color: %1; color: %2; %3 }")
             .arg(t("CARD"), t("FG"), font(12, true)));
    rule(QStringLiteral("QLabel[styleRole=\"KPI\"] { background-color: %1; color: %2; %3 }")
             .arg(t("CARD"), t("FG"), font(20, true)));
    rule(QStringLiteral("QLabel[styleRole=\"Subtle\"] { background-color: %1; color: %2; %3 }")
             .arg(t("CARD"), t("MUTED"), font(9, false)));
    // Buttons
    rule(QStringLiteral("QPushButton[styleRole=\"Primary\"] { padding: 8px 12px; background-color: %1; color: #FFFFFF; "
                        "border: 0px; %2 }")
             .arg(t("ACCENT"), font(10, false)));
    rule(QStringLiteral("QPushButton[styleRole=\"Primary\"]:pressed { background-color: %1; }").arg(t("SELECT")));
    rule(QStringLiteral("QPushButton[styleRole=\"Primary\"]:hover { background-color: %1; }").arg(t("ACCENT_HOVER")));
    rule(QStringLiteral("QPushButton[styleRole=\"Nav\"] { padding: 10px 12px; background-color: %1; border: 0px; "
                        "text-align: left; color: %2; %3 }")
             .arg(t("CARD"), t("FG"), font(10, false)));
    rule(QStringLiteral("QPushButton[styleRole=\"Nav\"]:hover { background-color: %1; }").arg(t("HOVER")));
    rule(QStringLiteral("QPushButton[styleRole=\"NavActive\"] { padding: 10px 12px; background-color: %1; border: 0px; "
                        "text-align: left; color: %2; %3 }")
             .arg(t("SELECT"), t("FG"), font(10, true)));
    // Entries. The unfocused border colour is left to us; BORDER keeps it quiet.
    rule(QStringLiteral("QLineEdit { padding: 8px 10px; background-color: %1; color: %2; border: 1px solid %3; }")
             .arg(t("CARD"), t("FG"), t("BORDER")));
    rule(QStringLiteral("QLineEdit:focus { background-color: %1; border: 1px solid %2; }").arg(t("CARD"), t("ACCENT")));
    // Drop-down lists are drawn by the base style, which can draw their arrow;
    // only the popup list is styled here.
    rule(
        QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; "
                       "selection-color: %2; }")
            .arg(t("CARD"), t("FG"), t("SELECT")));
    // Multi-column lists and their headings. Row colours stay with the
    // models; the selection comes from here.
    rule(QStringLiteral("QTreeView, QTableView { background-color: %1; color: %2; border: 0px; padding: 6px 4px; "
                        "selection-background-color: %3; selection-color: %2; }")
             .arg(t("CARD"), t("FG"), t("SELECT")));
    rule(QStringLiteral("QHeaderView { background-color: %1; border: 0px; }").arg(t("HEADBG")));
    rule(QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: 0px; padding: 12px 12px; "
                        "font-weight: bold; }")
             .arg(t("HEADBG"), t("FG")));
    rule(QStringLiteral("QHeaderView::section:hover { background-color: %1; }").arg(t("HOVER")));
    // Tabbed pages: an unselected tab sits one pixel lower and narrower, so
    // the selected one grows by a pixel left, top and right.
    rule(QStringLiteral("QTabWidget::pane { background-color: %1; border: 0px; }").arg(t("BG")));
    rule(QStringLiteral("QTabWidget > QStackedWidget > QWidget { background-color: %1; }").arg(t("BG")));
    rule(QStringLiteral("QTabBar::tab { padding: 10px 20px; background-color: %1; color: %2; border: 0px; "
                        "margin-top: 1px; }")
             .arg(t("CARD"), t("MUTED")));
    rule(QStringLiteral("QTabBar::tab:selected { background-color: %1; color: %2; margin-top: 0px; "
                        "margin-left: -1px; margin-right: -1px; }")
             .arg(t("CARD"), t("FG")));
    rule(QStringLiteral("QTabBar::tab:first:selected { margin-left: 0px; }"));
    return sheet;
}

} // namespace

const QMap<QString, TokenMap>& THEMES()
{
    static const QMap<QString, TokenMap> themes{
        {QStringLiteral("light"),
         {
             {QStringLiteral("BG"), QStringLiteral("#F8F9FA")},
             {QStringLiteral("CARD"), QStringLiteral("#FFFFFF")},
             {QStringLiteral("BORDER"), QStringLiteral("#E1E4E8")},
             {QStringLiteral("FG"), QStringLiteral("#1F2328")},
             {QStringLiteral("MUTED"), QStringLiteral("#656D76")},
             {QStringLiteral("HEADBG"), QStringLiteral("#F6F8FA")},
             {QStringLiteral("HOVER"), QStringLiteral("#F0F3F6")},
             {QStringLiteral("SELECT"), QStringLiteral("#E7ECF0")},
             {QStringLiteral("ACCENT"), QStringLiteral("#0969DA")},
             {QStringLiteral("ACCENT_HOVER"), QStringLiteral("#0860CA")},
         }},
        {QStringLiteral("dark"),
         {
             {QStringLiteral("BG"), QStringLiteral("#0D1117")},
             {QStringLiteral("CARD"), QStringLiteral("#161B22")},
             {QStringLiteral("BORDER"), QStringLiteral("#30363D")},
             {QStringLiteral("FG"), QStringLiteral("#E6EDF3")},
             {QStringLiteral("MUTED"), QStringLiteral("#8B949E")},
             {QStringLiteral("HEADBG"), QStringLiteral("#0D1117")},
             {QStringLiteral("HOVER"), QStringLiteral("#21262D")},
             {QStringLiteral("SELECT"), QStringLiteral("#1C2128")},
             {QStringLiteral("ACCENT"), QStringLiteral("#58A6FF")},
             {QStringLiteral("ACCENT_HOVER"), QStringLiteral("#4493F8")},
         }},
    };
    return themes;
}

QString ThemeColors::at(const QString& token) const
{
    const auto it = tokens.constFind(token);
    if (it == tokens.constEnd()) {
        throw std::out_of_range("theme colour missing: " + token.toStdString());
    }
    return *it;
}

ScrollbarColours scrollbar_colours(const QString& theme_name)
{
    if (theme_name == QLatin1String("dark")) {
        return {QStringLiteral("#4B5563"), QStringLiteral("#6B7280")};
    }
    return {QStringLiteral("#D1D5DB"), QStringLiteral("#9CA3AF")};
}

QFont interface_font(int point_size, bool bold)
{
    install_font_fallbacks();
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("Segoe UI")} + fallback_families());
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

ThemeColors install_theme(const QString& theme_name)
{
    ThemeStyle& style = base_style();

    const auto& themes = THEMES();
    const TokenMap tokens = themes.value(theme_name, themes.value(QStringLiteral("light")));
    const ScrollbarColours scroll = scrollbar_colours(theme_name);

    QApplication::setFont(interface_font(10));

    ThemeStyle::Colours colours;
    colours.background = colour(tokens, "BG");
    colours.foreground = colour(tokens, "FG");
    colours.muted = colour(tokens, "MUTED");
    colours.card = colour(tokens, "CARD");
    colours.border = colour(tokens, "BORDER");
    colours.accent = colour(tokens, "ACCENT");
    colours.trough = colour(tokens, "HEADBG");
    colours.thumb = QColor(scroll.thumb);
    colours.thumb_hover = QColor(scroll.thumb_hover);
    style.set_colours(colours);

    const QPalette palette = palette_for(tokens);
    QApplication::setPalette(palette);
    // Tool tips keep a palette of their own, which desktop platforms fill with
    // their (light) colours; a tip shown later takes this one, and a tip on
    // screen (Qt keeps one and reuses it) is recoloured below.
    QToolTip::setPalette(palette);
    // Replacing the sheet re-polishes every widget of every window, so a
    // second theme takes effect at once, dialogs included.
    qApp->setStyleSheet(style_sheet_for(tokens));
    // The base style draws from its own colours, which a new sheet does not
    // announce; repaint what is on screen.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->inherits("QTipLabel")) {
            widget->setPalette(palette);
        }
        widget->update();
    }

    return ThemeColors{tokens, theme_name};
}

TextThemeHook text_theme_hook(const ThemeColors& colors)
{
    return [tokens = colors.tokens](QAbstractScrollArea* text) { apply_text_theme(text, tokens); };
}

void apply_text_theme(QAbstractScrollArea* text, const TokenMap& tokens)
{
    if (text == nullptr) {
        return;
    }
    const auto t = [&tokens](const char* token) { return tokens.value(QLatin1String(token)); };
    // The same 1-pixel BORDER frame with and without the focus. The text
    // colour is also the insertion cursor's.
    text->setStyleSheet(QStringLiteral("QAbstractScrollArea { background-color: %1; color: %2; border: 1px solid %3; }"
                                       "QAbstractScrollArea:focus { border: 1px solid %3; }")
                            .arg(t("CARD"), t("FG"), t("BORDER")));
}

void apply_text_theme(QAbstractScrollArea* text, const ThemeColors& colors)
{
    apply_text_theme(text, colors.tokens);
}

namespace {

RowColours background_only(const char* background)
{
    return RowColours{QColor(QLatin1String(background)), std::nullopt};
}

RowColours background_and_text(const char* background, const char* foreground)
{
    return RowColours{QColor(QLatin1String(background)), QColor(QLatin1String(foreground))};
}

} // namespace

QString role_colour(ColourRole role)
{
    switch (role) {
    case ColourRole::hint_text:
        return QStringLiteral("#6B7280");
    case ColourRole::danger_text:
        return QStringLiteral("#B91C1C");
    case ColourRole::plain_background:
        return QStringLiteral("#FFFFFF");
    case ColourRole::plain_text:
        return QStringLiteral("#111827");
    case ColourRole::dialog_background:
        break;
    }
    return QStringLiteral("#F8F9FA");
}

std::map<QString, RowColours> zebra_colours(const ThemeColors* colors)
{
    if (colors == nullptr) {
        return {};
    }
    const QString odd = QStringLiteral("odd");
    const QString even = QStringLiteral("even");
    const auto card = colors->tokens.constFind(QStringLiteral("CARD"));
    if (card == colors->tokens.constEnd() || !QColor(*card).isValid()) {
        return {{odd, background_only("#FFFFFF")}, {even, background_only("#F9FAFB")}};
    }
    return {{odd, RowColours{QColor(*card), std::nullopt}},
            {even, background_only(colors->is_dark() ? "#152030" : "#F9FAFB")}};
}

std::map<Status, RowColours> status_colours(const ThemeColors* colors)
{
    if (colors != nullptr && colors->is_dark()) {
        return {
            {Status::overdue, background_and_text("#7F1D1D", "#FCA5A5")},
            {Status::planned, background_and_text("#78350F", "#FCD34D")},
            {Status::paid, background_and_text("#064E3B", "#6EE7B7")},
            {Status::received, background_and_text("#064E3B", "#6EE7B7")},
        };
    }
    return {
        {Status::overdue, background_and_text("#FEE2E2", "#991B1B")},
        {Status::planned, background_and_text("#FEF3C7", "#92400E")},
        {Status::paid, background_and_text("#D1FAE5", "#065F46")},
        {Status::received, background_and_text("#D1FAE5", "#065F46")},
    };
}

ChartColours chart_colours(const ThemeColors* colors)
{
    const TokenMap& light = THEMES()[QStringLiteral("light")];
    const auto token = [&](const char* name) {
        const QString key = QLatin1String(name);
        if (colors != nullptr) {
            const auto found = colors->tokens.constFind(key);
            if (found != colors->tokens.constEnd() && QColor(*found).isValid()) {
                return QColor(*found);
            }
        }
        return QColor(light.value(key));
    };
    const RowColours warning = warning_colours(colors);
    ChartColours chart;
    chart.background = token("CARD");
    chart.line = token("ACCENT");
    chart.text = token("MUTED");
    chart.grid = token("BORDER");
    chart.zero_line = token("FG");
    chart.today = token("MUTED");
    chart.warning_fill = *warning.background;
    chart.warning_line = *warning.foreground;
    chart.lowest = token("FG");
    return chart;
}

RowColours warning_colours(const ThemeColors* colors)
{
    return status_colours(colors).at(Status::overdue);
}

void set_style_role(QWidget* widget, const QString& role)
{
    if (widget == nullptr) {
        return;
    }
    widget->setProperty(kRoleProperty, role);
    // Plain QWidgets paint a style-sheet background only when asked to.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

QString style_role(const QWidget* widget)
{
    return widget != nullptr ? widget->property(kRoleProperty).toString() : QString();
}

} // namespace tillwise
