/*
 * A Fusion-based proxy style that draws scroll bars, drop-down fields, plain group boxes and arrow
 * indicators flat, in the colours held in colours_. pixelMetric and sizeFromContents fix the
 * scroll bar thickness and row heights, and size drop-down fields to fit their padding.
 * subControlRect places the drop-down arrow and edit field in the same spots that draw_combo_box
 * paints. It also measures group-box captions in the bold font that draw_group_box draws them in.
 * drawComplexControl sends each control it handles to a private draw helper and leaves every other
 * case to Fusion.
 */
#include "theme/theme_style.h"

#include <QHeaderView>
#include <QPainter>
#include <QPolygon>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <QTreeView>

namespace tillwise {

namespace {

// Takes the font by value and returns a bold copy, so measuring in sizeFromContents and
// subControlRect and drawing in draw_group_box all use the same bold caption font.
QFont bold_variant(QFont font)
{
    font.setBold(true);
    return font;
}

// A small filled triangle pointing in `direction`, centred in `rect`.
void draw_arrow(QPainter* painter, const QRect& rect, Qt::ArrowType direction, const QColor& colour)
{
    // Rects under 4 pixels on either side get no arrow at all.
    if (rect.width() < 4 || rect.height() < 4) {
        return;
    }
    // The half-width is a third of the shorter side, clamped to 2..5. For example, a 12x12 rect
    // gives 4, a 30x20 rect gives 6 clamped to 5, and a 6x6 rect gives 2.
    const int half = qBound(2, qMin(rect.width(), rect.height()) / 3, 5);
    const QPoint c = rect.center();
    QPolygon triangle;
    switch (direction) {
    case Qt::UpArrow:
        // With half 4, the base runs 8 pixels wide at c.y+2 and the tip sits at c.y-3. The extra
        // pixel on the tip side makes the point visible at small sizes.
        triangle << QPoint(c.x() - half, c.y() + half / 2) << QPoint(c.x() + half, c.y() + half / 2)
                 << QPoint(c.x(), c.y() - half / 2 - 1);
        break;
    case Qt::DownArrow:
        triangle << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
                 << QPoint(c.x(), c.y() + half / 2 + 1);
        break;
    case Qt::LeftArrow:
        triangle << QPoint(c.x() + half / 2, c.y() - half) << QPoint(c.x() + half / 2, c.y() + half)
                 << QPoint(c.x() - half / 2 - 1, c.y());
        break;
    // Covers RightArrow and any other direction value.
    default:
        triangle << QPoint(c.x() - half / 2, c.y() - half) << QPoint(c.x() - half / 2, c.y() + half)
                 << QPoint(c.x() + half / 2 + 1, c.y());
        break;
    }
    // Antialiasing is turned off here whatever hint the caller set. save/restore then hands the
    // painter back with its own pen, brush and hints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(triangle);
    painter->restore();
}

// These are shared by sizeFromContents and subControlRect, so the size a drop-down asks for
// matches the rects it is drawn in.
constexpr int kComboPaddingX = 10;
constexpr int kComboPaddingY = 8;

// Only tree and table views count. Other item views keep Fusion's row height.
bool is_multi_column_list(const QWidget* widget)
{
    return qobject_cast<const QTreeView*>(widget) != nullptr || qobject_cast<const QTableView*>(widget) != nullptr;
}

} // namespace

// Fusion is the base style, and QProxyStyle takes ownership of it.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("tillwise-theme"));
}

void ThemeStyle::polish(QWidget* widget)
{
    // Fusion polishes first; the clickable flag is added on top.
    QProxyStyle::polish(widget);
    // A heading shows the pointer only when it is clickable; a tree list has
    // nothing else that clicking a heading would do.
    if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        // Only headers whose direct parent is a tree view are made clickable. Table headers keep
        // their own setting.
        if (qobject_cast<QTreeView*>(header->parentWidget()) != nullptr) {
            header->setSectionsClickable(true);
        }
    }
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarThickness;
    case PM_ScrollBarSliderMin:
        // The thumb never gets shorter than 24 pixels, so it stays grabbable on long ranges.
        return 24;
    case PM_HeaderDefaultSectionSizeVertical:
        return kRowHeight;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    // Starts from Fusion's size, so every type not handled below is returned unchanged.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ItemViewItem && is_multi_column_list(widget)) {
        // qMax keeps a row that Fusion already made taller than kRowHeight.
        result.setHeight(qMax(result.height(), kRowHeight));
    } else if (type == CT_ComboBox) {
        // Padding 10 x 8 around the text, a 1-pixel border, and the arrow area.
        result = QSize(size.width() + 2 * (kComboPaddingX + 1) + kComboArrowWidth,
                       qMax(size.height(), QFontMetrics(widget != nullptr ? widget->font() : QFont()).height()) +
                           2 * (kComboPaddingY + 1));
    } else if (type == CT_GroupBox) {
        // The caption is drawn bold; make room for the wider text.
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            const QFont regular = widget != nullptr ? widget->font() : QFont();
            // The difference between bold and regular widths is added. A negative difference is
            // treated as zero, so the box never shrinks.
            const int extra = QFontMetrics(bold_variant(regular)).horizontalAdvance(box->text) -
                              QFontMetrics(regular).horizontalAdvance(box->text);
            result.rwidth() += qMax(0, extra);
        }
    }
    return result;
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const
{
    if (control == CC_ComboBox) {
        // Rects are taken inside the 1-pixel border that draw_combo_box paints.
        const QRect inside = option->rect.adjusted(1, 1, -1, -1);
        switch (sub) {
        case SC_ComboBoxArrow:
            // The rightmost kComboArrowWidth pixels of the inside. With a 122x34 field the inside
            // spans x 1..120, so the arrow covers x 101..120.
            return QRect(inside.right() - kComboArrowWidth + 1, inside.top(), kComboArrowWidth, inside.height());
        case SC_ComboBoxEditField:
            // In the same 122-pixel field, the edit field spans x 11..100. It sits right beside
            // the arrow and has no vertical padding.
            return inside.adjusted(kComboPaddingX, 0, -kComboArrowWidth, 0);
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup:
            return option->rect;
        default:
            break;
        }
    }
    if (control == CC_GroupBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            QStyleOptionGroupBox bold = *box;
            // A copy of the option carries bold font metrics, so Fusion lays out the label rect
            // for the wider bold caption that draw_group_box draws.
            bold.fontMetrics = QFontMetrics(bold_variant(widget != nullptr ? widget->font() : QFont()));
            return QProxyStyle::subControlRect(control, &bold, sub, widget);
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_IndicatorArrowDown:
        // All four arrow indicators become plain triangles in the muted colour. Every other
        // primitive is drawn by Fusion.
        draw_arrow(painter, option->rect, Qt::DownArrow, colours_.muted);
        return;
    case PE_IndicatorArrowUp:
        draw_arrow(painter, option->rect, Qt::UpArrow, colours_.muted);
        return;
    case PE_IndicatorArrowLeft:
        draw_arrow(painter, option->rect, Qt::LeftArrow, colours_.muted);
        return;
    case PE_IndicatorArrowRight:
        draw_arrow(painter, option->rect, Qt::RightArrow, colours_.muted);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        draw_scroll_bar(option, painter, widget);
        return;
    }
    // Only an option that really is a QStyleOptionComboBox is drawn here; anything else goes to
    // Fusion.
    if (control == CC_ComboBox && qstyleoption_cast<const QStyleOptionComboBox*>(option) != nullptr) {
        draw_combo_box(option, painter, widget);
        return;
    }
    if (control == CC_GroupBox) {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        // Group boxes with a check box are left to Fusion, so the check box still gets drawn.
        if (box != nullptr && !(box->subControls & SC_GroupBoxCheckBox)) {
            draw_group_box(option, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void ThemeStyle::draw_scroll_bar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // An option that is not a slider option cannot give a range or orientation, so Fusion draws
    // it.
    if (bar == nullptr) {
        QProxyStyle::drawComplexControl(CC_ScrollBar, option, painter, widget);
        return;
    }
    painter->fillRect(bar->rect, colours_.trough);

    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    // The thumb is hot when it is the active sub-control and the mouse is over it or pressing it.
    const bool hot = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    // An empty range, such as minimum and maximum both 0, leaves only the trough visible.
    if (slider.isValid() && bar->maximum > bar->minimum) {
        painter->fillRect(slider, hot ? colours_.thumb_hover : colours_.thumb);
    }

    const bool vertical = bar->orientation == Qt::Vertical;
    // The step-button rects come from subControlRect. draw_arrow skips any that are smaller than 4
    // pixels.
    draw_arrow(painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarSubLine, widget),
               vertical ? Qt::UpArrow : Qt::LeftArrow, colours_.muted);
    draw_arrow(painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarAddLine, widget),
               vertical ? Qt::DownArrow : Qt::RightArrow, colours_.muted);
}

void ThemeStyle::draw_combo_box(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    // A flat CARD field with a 1-pixel border that turns ACCENT with the focus.
    const QRect rect = option->rect;
    // Only the background, the border and the arrow are painted here.
    painter->fillRect(rect, colours_.card);
    painter->save();
    painter->setPen((option->state & State_HasFocus) ? colours_.accent : colours_.border);
    painter->setBrush(Qt::NoBrush);
    // The rect is shrunk by one pixel on the right and bottom so the 1-pixel pen stays inside
    // option->rect.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
    draw_arrow(painter, subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget), Qt::DownArrow, colours_.muted);
}

void ThemeStyle::draw_group_box(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    // This is only reached from drawComplexControl, which has already checked that the cast
    // succeeds.
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // Flat: the background colour and the caption, no frame line.
    painter->fillRect(box->rect, colours_.background);
    // Without a label sub-control or caption text, only the background is painted.
    if (!(box->subControls & SC_GroupBoxLabel) || box->text.isEmpty()) {
        return;
    }
    const QRect label = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
    painter->save();
    // Without a widget, the painter's current font is made bold instead.
    painter->setFont(bold_variant(widget != nullptr ? widget->font() : painter->font()));
    painter->setPen(colours_.foreground);
    // The box's own alignment is kept, mnemonic markers are shown as underlines, and the caption
    // is centred vertically in the label rect.
    const int alignment = int(box->textAlignment) | Qt::TextShowMnemonic | Qt::AlignVCenter;
    painter->drawText(label, alignment, box->text);
    painter->restore();
}

} // namespace tillwise
