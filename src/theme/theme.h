#pragma once

#include "store/records.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace tillwise {


// Token name ("BG", "CARD", ...) -> colour "#RRGGBB".
using TokenMap = QMap<QString, QString>;

// "light" and "dark", each with the same ten tokens.
const QMap<QString, TokenMap>& THEMES();

// The applied theme's tokens plus the name exactly as it was passed.
struct ThemeColors {
    TokenMap tokens;
    QString theme_name;

    // The colour of `token`; throws std::out_of_range when the map lacks it
    // (readers treat that as unreadable colours and use their fallbacks).
    QString at(const QString& token) const;
    bool is_dark() const { return theme_name == QLatin1String("dark"); }
};

// The scroll-bar thumb colours, chosen by the theme name itself: only the exact
// name "dark" takes the dark pair.
struct ScrollbarColours {
    QString thumb;
    QString thumb_hover;
};
ScrollbarColours scrollbar_colours(const QString& theme_name);

// Colours one multi-line text widget (QTextEdit / QPlainTextEdit).
using TextThemeHook = std::function<void(QAbstractScrollArea*)>;

// Installs a theme for the whole application: the flat base style, the
// default font, the palette (tool tips included) and the style sheet with
// every style role. Unknown names take the light tokens and keep their name.
// Returns the colours the windows keep to colour what the sheet cannot reach.
ThemeColors install_theme(const QString& theme_name = QStringLiteral("light"));
void apply_text_theme(QAbstractScrollArea* text, const TokenMap& tokens);
void apply_text_theme(QAbstractScrollArea* text, const ThemeColors& colors);
// The hook that colours a multi-line text for `colors`.
TextThemeHook text_theme_hook(const ThemeColors& colors);

// ---- colours outside the tokens ----------------------------------------------
// Fixed colours the interface uses the same way in every theme.
enum class ColourRole {
    hint_text,          // small print under a control (the restart note)
    danger_text,        // the warning above a destructive action
    plain_background,   // a text pane when the theme's hook fails
    plain_text,
    dialog_background,  // a dialog opened outside a themed main window
};
QString role_colour(ColourRole role);

// ---- list row colours --------------------------------------------------------
struct RowColours {
    std::optional<QColor> background;
    std::optional<QColor> foreground;
};
// Zebra stripes, keyed "odd" and "even": the CARD token and a faint second
// stripe of the theme (a fixed light pair when the tokens are unreadable),
// nothing at all without a theme.
std::map<QString, RowColours> zebra_colours(const ThemeColors* colors);
// Status colours: the dark theme's or, for any other theme or none, the light one's.
std::map<Status, RowColours> status_colours(const ThemeColors* colors);

// ---- the drawn balance chart ------------------------------------------------
// Everything the chart paints, from the theme's tokens; the warning pair is
// the overdue status pair, so a shortfall reads like an overdue payment.
struct ChartColours {
    QColor background;    // CARD
    QColor line;          // ACCENT: the balance
    QColor text;          // MUTED: axis labels
    QColor grid;          // BORDER
    QColor zero_line;     // FG
    QColor today;         // MUTED
    QColor warning_fill;  // below zero or the minimum
    QColor warning_line;  // the minimum, and the lowest point when it is below
    QColor lowest;        // the lowest point otherwise (FG)
};
// The light tokens when `colors` is null or unreadable.
ChartColours chart_colours(const ThemeColors* colors);

// The dashboard's shortfall banner: the overdue status pair.
RowColours warning_colours(const ThemeColors* colors);

// Style roles are a dynamic property "styleRole" matched by the generated
// style sheet: "Card" (frames), "CardTitle", "KPI", "Subtle" (labels),
// "Primary", "Nav", "NavActive" (buttons). Setting a role re-polishes the widget.
// The sheet also sets the fonts of the roles that name one; a widget with such
// a role that needs another font gives itself a style sheet with that font
// (a sheet wins over setFont(), and a re-polish undoes a late setFont()).
void set_style_role(QWidget* widget, const QString& role);
QString style_role(const QWidget* widget);

// The interface font family list: "Segoe UI" first, then fonts a Debian
// machine has (Latin, CJK, colour emoji).
QFont interface_font(int point_size = 10, bool bold = false);

} // namespace tillwise
