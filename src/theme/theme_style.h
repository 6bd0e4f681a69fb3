#pragma once

#include <QColor>
#include <QProxyStyle>

namespace tillwise {

// The flat base look under the generated style sheet: Fusion, plus the few
// things a style sheet cannot express. Scroll bars and drop-down lists are
// drawn here, flat, with plain triangles in the muted colour for arrows: a
// style sheet can only draw arrows from image files. Group-box captions are
// bold, list rows are 32 pixels high, and the headings of tree lists follow
// the pointer.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    struct Colours {
        QColor background{0xF8, 0xF9, 0xFA}; // BG
        QColor foreground{0x1F, 0x23, 0x28}; // FG
        QColor muted{0x65, 0x6D, 0x76};      // MUTED
        QColor card{0xFF, 0xFF, 0xFF};       // CARD
        QColor border{0xE1, 0xE4, 0xE8};     // BORDER
        QColor accent{0x09, 0x69, 0xDA};     // ACCENT
        QColor trough{0xF6, 0xF8, 0xFA};     // HEADBG
        QColor thumb{0xD1, 0xD5, 0xDB};
        QColor thumb_hover{0x9C, 0xA3, 0xAF};
    };

    static constexpr int kScrollBarThickness = 12;
    static constexpr int kRowHeight = 32;
    static constexpr int kComboArrowWidth = 20;

    ThemeStyle();

    void set_colours(const Colours& colours) { colours_ = colours; }
    const Colours& colours() const { return colours_; }

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    void draw_scroll_bar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void draw_combo_box(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void draw_group_box(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;

    Colours colours_;
};

} // namespace tillwise
