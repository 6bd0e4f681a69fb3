#pragma once

#include <QFont>
#include <QMap>
#include <QString>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace tillwise {

class Database;
class MainWindow;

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

// Installs a theme: the flat base style, the default font, the main window's
// background, every style role, and leaves ThemeColors and the text hook on
// the main window. Unknown names take the light tokens and keep their name.
void apply_modern_theme(MainWindow& root, const QString& theme_name = QStringLiteral("light"));
void apply_text_theme(QAbstractScrollArea* text, const TokenMap& tokens);
void apply_text_theme(QAbstractScrollArea* text, const ThemeColors& colors);

// The start-up theme step: the stored `ui_theme` (fallback "light") applied to `root`.
void apply_stored_theme(MainWindow& root, const Database& db);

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
