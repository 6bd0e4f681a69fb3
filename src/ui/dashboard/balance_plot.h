#pragma once

#include "theme/theme.h"
#include "ui/dashboard/balance_chart.h"

#include <QHash>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tillwise {

// The projected balance drawn as a step line, one step per day, over the
// rows the text chart writes. Below zero (or below the person's minimum)
// is shaded in the warning colour; today and the lowest point are marked.
// The pointer or the arrow keys pick a day, whose date, balance and
// payments show in a tool tip.
class BalancePlot : public QWidget {
    Q_OBJECT
public:
    // Translated texts the chart writes; "{0}" and "{1}" are filled in.
    struct Texts {
        QString today;       // the caption at today's mark
        QString balance;     // "Balance: {0}" in the tool tip
        QString lowest;      // "Lowest {0} on {1}" (accessible description)
        QString first_below; // "Below zero from {0}"
        QString never_below; // "Never below zero"
    };

    struct Series {
        std::vector<ChartRow> rows;
        QString currency;
        QString today;                        // date text; may lie outside the rows
        std::optional<Money> minimum;         // the person's minimum balance
        // A day's payments as tool tip lines, asked for when that day is
        // picked: a chart of many rows reads only the days looked at.
        std::function<QStringList(const QString& date)> payments_on;
    };

    explicit BalancePlot(Texts texts, QWidget* parent = nullptr);

    void set_series(Series series);
    void set_colours(const ChartColours& colours);

    const Series& series() const { return series_; }
    const ChartColours& colours() const { return colours_; }

    // The day the keyboard or the pointer has picked.
    std::optional<std::size_t> current_day() const { return current_; }
    void set_current_day(std::optional<std::size_t> day);
    // The tool tip of a day: date, balance, that day's payments.
    QString day_text(std::size_t day) const;
    // What a screen reader says about the whole chart.
    QString summary() const;

    // Geometry at the present size, for the tests that look at the pixels.
    QRect plot_rect() const;
    QPointF point_of(std::size_t day) const; // middle of the day, at its balance
    int y_of(double value) const;            // the pixel row of a value on the scale
    std::vector<QRect> date_label_rects() const;
    std::vector<QRect> amount_label_rects() const;
    // The date and amount written beside the lowest point; null without rows.
    QRect lowest_label_rect() const;
    std::optional<std::size_t> day_at(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        QRect plot;
        double low = 0.0;
        double high = 1.0;
        std::vector<double> ticks;
        std::vector<std::size_t> date_ticks;
    };
    Layout layout() const;
    QPointF point_in(const Layout& layout, std::size_t day) const;
    int y_in(const Layout& layout, double value) const;
    double day_width(const Layout& layout) const;
    QRect date_label_rect(const Layout& layout, std::size_t day) const;
    QRect amount_label_rect(const Layout& layout, double value) const;
    QString lowest_label(std::size_t day) const;
    QRect lowest_label_rect(const Layout& layout, std::size_t day) const;
    QString amount(const Money& value) const;
    QString axis_text(double value) const; // a value line's label

    void paint_grid(QPainter& painter, const Layout& layout) const;
    void paint_warning(QPainter& painter, const Layout& layout) const;
    void paint_line(QPainter& painter, const Layout& layout) const;
    void paint_today(QPainter& painter, const Layout& layout) const;
    void paint_lowest(QPainter& painter, const Layout& layout) const;
    void paint_current(QPainter& painter, const Layout& layout) const;
    void show_day_tip(std::size_t day, const QPoint& at);

    Texts texts_;
    Series series_;
    ChartColours colours_;
    std::optional<std::size_t> current_;
};

} // namespace tillwise
