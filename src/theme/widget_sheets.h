#pragma once

// The style sheets and fonts single widgets carry of their own, over what the
// window's generated sheet gives them. Screens and dialogs ask for them here,
// so every colour and font family of the interface stays in the theme.

#include "theme/theme.h"

#include <QFont>
#include <QString>

namespace tillwise {

// The families a widget may set itself in: "plain" is the Arial of page
// titles, settings and small hints; "interface" the interface's own first
// family.
enum class FontFace { plain, interface };

// That family alone, in that size and weight.
QFont face_font(FontFace face, int point_size, bool bold = false);
// The plain family first, then the interface's own list: a machine without
// the plain family still shows the size and weight.
QFont plain_font_with_fallbacks(int point_size, bool bold);

// A sheet of a widget's own with a font in `face` (and a text colour, when
// given): only a sheet of its own outranks the font of its style role.
QString own_font_sheet(FontFace face, int point_size, bool bold, const QString& colour = QString());
// A sheet of a widget's own that sets the point size alone.
QString own_font_size_sheet(int point_size);
// A label's text in a colour of the interface.
QString text_colour_sheet(ColourRole colour);

// A multi-line text in the plain colours, for when the theme's hook fails.
QString plain_text_pane_sheet();
// A scroll area and the page inside it (by object names) that let the
// window's background show through.
QString see_through_scroll_sheet(const QString& scroll_name, const QString& page_name);
// One of a pair of buttons choosing a view: the chosen one in the accent
// colour, the other plain; both narrow.
QString view_choice_button_sheet(bool chosen, const ThemeColors* colors);
// A framed warning (by the frame's object name) in the overdue colours,
// its labels bold.
QString warning_banner_sheet(const QString& frame_name, const ThemeColors* colors);
// A dialog's own sheet: its background, the background of its scrolling
// form when it has one (`canvas_background` not empty), and the font of its
// date format hints.
QString dialog_sheet(const QString& dialog_background, const QString& canvas_background);

} // namespace tillwise
