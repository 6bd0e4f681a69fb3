/*
 * Builds the fonts and the small per-widget style sheets that screens and dialogs set on single
 * widgets. family() turns a FontFace into its family name, and each sheet function fills a
 * style-sheet template with that name or with colours from the theme. Text colours come from
 * role_colour, chart_colours and warning_colours. Every function returns a fresh value and shares
 * no state.
 */
#include "theme/widget_sheets.h"

#include <QStringList>

namespace tillwise {

namespace {

QString family(FontFace face)
{
    // plain, and any value outside the two named faces, ends up as Arial.
    switch (face) {
    case FontFace::plain:
        break;
    case FontFace::interface:
        return QStringLiteral("Segoe UI");
    }
    return QStringLiteral("Arial");
}

} // namespace

QFont face_font(FontFace face, int point_size, bool bold)
{
    QFont font(family(face), point_size);
    if (bold) {
        font.setBold(true);
    }
    return font;
}

QFont plain_font_with_fallbacks(int point_size, bool bold)
{
    // Starts from the interface font, then puts the plain family first and appends the interface
    // families after it, skipping any already listed.
    QFont font = interface_font(point_size, bold);
    QStringList families{family(FontFace::plain)};
    for (const QString& name : font.families()) {
        if (!families.contains(name)) {
            families << name;
        }
    }
    font.setFamilies(families);
    // Size and weight are set again after the family list changes, so the result always has the
    // requested point size and boldness.
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QString own_font_sheet(FontFace face, int point_size, bool bold, const QString& colour)
{
    // For example, plain, 12, bold gives: font-family: "Arial"; font-size: 12pt; font-weight:
    // bold;
    QString sheet = QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
                        .arg(family(face))
                        .arg(point_size)
                        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
    // An empty colour adds no color rule, and the text colour is left to other sheets.
    if (!colour.isEmpty()) {
        sheet += QStringLiteral(" color: %1;").arg(colour);
    }
    return sheet;
}

QString own_font_size_sheet(int point_size)
{
    return QStringLiteral("font-size: %1pt;").arg(point_size);
}

QString text_colour_sheet(ColourRole colour)
{
    return QStringLiteral("color: %1;").arg(role_colour(colour));
}

QString plain_text_pane_sheet()
{
    return QStringLiteral("QTextEdit { background-color: %1; color: %2; }")
        .arg(role_colour(ColourRole::plain_background), role_colour(ColourRole::plain_text));
}

QString see_through_scroll_sheet(const QString& scroll_name, const QString& page_name)
{
    return QStringLiteral("QScrollArea#%1, QWidget#%2 { background: transparent; }").arg(scroll_name, page_name);
}

QString view_choice_button_sheet(bool chosen, const ThemeColors* colors)
{
    if (!chosen) {
        // An unchosen button only gets the narrow padding; everything else comes from the window
        // sheet.
        return QStringLiteral("QPushButton { padding: 0px 8px; }");
    }
    // A checked button alone hardly differs from the other in the dark theme.
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %1; border-radius: 2px; color: #FFFFFF; "
                          "padding: 0px 8px; }")
        .arg(chart_colours(colors).line.name());
}

QString warning_banner_sheet(const QString& frame_name, const ThemeColors* colors)
{
    const RowColours warning = warning_colours(colors);
    // %1 is the frame's object name, used by both selectors. %3, the warning foreground, serves as
    // both the border colour and the label text colour.
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }"
                          "QFrame#%1 QLabel { background: transparent; color: %3; font-weight: bold; }")
        .arg(frame_name, warning.background->name(), warning.foreground->name());
}

QString dialog_sheet(const QString& dialog_background, const QString& canvas_background)
{
    QString sheet = QStringLiteral("QDialog#dialogWindow { background-color: %1; }\n").arg(dialog_background);
    // The canvas rules are added only when a canvas background is given.
    if (!canvas_background.isEmpty()) {
        sheet += QStringLiteral("QScrollArea#dialogCanvas, QWidget#dialogCanvasViewport "
                                "{ background-color: %1; border: none; }\n"
                                "QWidget#dialogForm { background: transparent; }\n")
                     .arg(canvas_background);
    }
    // The date format hint rule is always added, in the plain family at 8pt.
    sheet += QStringLiteral("QLabel#dateFormatHint { font-family: \"%1\"; font-size: 8pt; }\n")
                 .arg(family(FontFace::plain));
    return sheet;
}

} // namespace tillwise
