/*
 * Draws a run of daily balances as a step line, with value lines, date labels, a shaded area under
 * the warning line, a dashed minimum line, a today marker and a mark on the lowest day. layout()
 * works out the scale, the tick values, the plot rectangle and the date ticks from the current
 * font and size; every painting and hit-test helper takes that Layout, and the public helpers
 * rebuild it on each call. The hovered or key-chosen day is shared state: mouse and key handlers
 * set it through set_current_day, which drops an index past the series, and paint_current draws
 * it.
 */
#include "ui/dashboard/balance_plot.h"

#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "ui/dashboard/balance_outlook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tillwise {

namespace {

constexpr int kGap = 6; // between a label and what it labels
constexpr int kMinimumPlotHeight = 190;
constexpr int kRightMargin = 10;
constexpr int kMarkRadius = 4;
// PageUp and PageDown move the current day by this many days.
constexpr int kWeek = 7;

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `count` parts.
double nice_step(double span, int count)
{
    // layout calls this only with a positive span. Example: span 1234 in 5 parts gives raw 246.8,
    // magnitude 100, normalised 2.468, which rounds up to 5, so the step is 500.
    const double raw = span / std::max(1, count);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    const double nice = normalised <= 1.0 ? 1.0 : normalised <= 2.0 ? 2.0 : normalised <= 5.0 ? 5.0 : 10.0;
    return nice * magnitude;
}

// Day steps a reader counts in: days, a week, a fortnight, months, quarters, years.
std::size_t date_step(std::size_t at_least)
{
    // The first listed step at least as large as asked for: 10 gives 14. Beyond 730 the request
    // itself is returned.
    for (const std::size_t step : {1, 2, 7, 14, 30, 61, 91, 182, 365, 730}) {
        if (step >= at_least) {
            return step;
        }
    }
    return at_least;
}

} // namespace

BalancePlot::BalancePlot(Texts texts, QWidget* parent) : QWidget(parent), texts_(std::move(texts))
{
    colours_ = chart_colours(nullptr);
    // Strong focus lets the arrow keys reach keyPressEvent; mouse tracking delivers moves without
    // a pressed button, which the hover tip needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void BalancePlot::set_series(Series series)
{
    series_ = std::move(series);
    // A current day past the end of the new series is dropped, so painting never indexes beyond
    // the rows.
    if (current_ && *current_ >= series_.rows.size()) {
        current_.reset();
    }
    // The text summary of the new series becomes the widget's accessible description.
    setAccessibleDescription(summary());
    update();
}

void BalancePlot::set_colours(const ChartColours& colours)
{
    colours_ = colours;
    update();
}

void BalancePlot::set_current_day(std::optional<std::size_t> day)
{
    if (day && *day >= series_.rows.size()) {
        day.reset();
    }
    current_ = day;
    update();
}

QString BalancePlot::amount(const Money& value) const
{
    return CurrencyManager::format_amount(value, series_.currency);
}

QString BalancePlot::axis_text(double value) const
{
    // A value line stands at a round point of the drawing's scale, which is
    // no amount anybody holds; it is written as one.
    return CurrencyManager::format_amount(value, series_.currency);
}

QString BalancePlot::day_text(std::size_t day) const
{
    if (day >= series_.rows.size()) {
        return QString();
    }
    const ChartRow& row = series_.rows[day];
    // The date, then the balance line; a set payments_on adds its lines for that date.
    QStringList lines{row.date, fill_text(texts_.balance, {amount(row.balance)})};
    if (series_.payments_on) {
        lines += series_.payments_on(row.date);
    }
    return lines.join(u'\n');
}

QString BalancePlot::summary() const
{
    // Without rows there is no summary. The first day below is measured against zero, not against
    // the minimum.
    const std::optional<std::size_t> lowest = lowest_row(series_.rows);
    if (!lowest) {
        return QString();
    }
    const ChartRow& low = series_.rows[*lowest];
    const std::optional<std::size_t> below = first_row_below(series_.rows, Money());
    return fill_text(texts_.lowest, {amount(low.balance), low.date}) + QStringLiteral(". ") +
           (below ? fill_text(texts_.first_below, {series_.rows[*below].date}) : texts_.never_below) + QStringLiteral(".");
}

BalancePlot::Layout BalancePlot::layout() const
{
    Layout l;
    const QFontMetrics metrics(font());
    const int text_height = metrics.height();

    // Both bounds start at zero, so the scale always includes the zero line.
    double low = 0.0;
    double high = 0.0;
    for (const ChartRow& row : series_.rows) {
        low = std::min(low, row.balance.to_real());
        high = std::max(high, row.balance.to_real());
    }
    // The minimum is kept inside the scale so its dashed line is drawn within the plot.
    if (series_.minimum) {
        low = std::min(low, series_.minimum->to_real());
        high = std::max(high, series_.minimum->to_real());
    }
    // A flat or non-finite span becomes 1, so nice_step and y_in never divide by zero.
    if (!(high - low > 0.0) || !std::isfinite(high - low)) {
        high = low + 1.0;
    }

    const int top = text_height + kGap;
    const int bottom = text_height + kGap;
    const int plot_height = std::max(1, height() - top - bottom);
    // Room under the lowest point for its date and amount, so that they never
    // sit on the line or the zero line.
    const double below_px = text_height + kMarkRadius + 4;
    const std::optional<std::size_t> lowest_day = lowest_row(series_.rows);
    if (lowest_day && below_px < plot_height / 2.0) {
        const double lowest = series_.rows[*lowest_day].balance.to_real();
        const double share = below_px / plot_height;
        // Lowers the bottom of the scale until the lowest point sits below_px above the plot's
        // bottom, from (lowest - low) / (high - low) = share. Example: 200 px plot, 24 px wanted,
        // share 0.12; high 1000 and lowest 0 give low of about -136.4. The half-height check keeps
        // share under 0.5.
        low = std::min(low, lowest - share * (high - lowest) / (1.0 - share));
    }
    // About one value line per two and a half text lines, never fewer than two.
    const int wanted = std::clamp(plot_height * 2 / (text_height * 5), 1, 8);
    const double step = nice_step(high - low, wanted);
    // The bounds round outwards to whole steps: low -136.4 and high 1000 with a step of 500 give
    // -500 and 1000, three intervals.
    l.low = std::floor(low / step) * step;
    l.high = std::ceil(high / step) * step;
    if (!(l.high > l.low)) {
        l.high = l.low + step;
    }
    const int intervals = static_cast<int>(std::lround((l.high - l.low) / step));
    // Keep only as many labels as stand clear of each other.
    int stride = 1;
    // Widens the label stride until labelled values stand at least text_height + 2 px apart; three
    // intervals on 200 px leave about 66 px each, so the stride stays 1.
    while (intervals / stride > 0 && plot_height * stride / std::max(1, intervals) < text_height + 2) {
        ++stride;
    }
    for (int k = 0; k <= intervals; k += stride) {
        double value = l.low + k * step;
        // Floating residue near zero is snapped to exact zero.
        if (std::abs(value) < step * 1e-9) {
            value = 0.0; // never "-0.00"
        }
        l.ticks.push_back(value);
    }

    int left = 0;
    for (const double value : l.ticks) {
        left = std::max(left, metrics.horizontalAdvance(axis_text(value)));
    }
    // The plot starts right of the widest value label, with a gap on each side of it.
    left += 2 * kGap;
    l.plot = QRect(left, top, std::max(1, width() - left - kRightMargin), plot_height);

    const std::size_t days = series_.rows.size();
    if (days > 0) {
        // The step is chosen as if every date label were ten digits wide: 90 days on a 600 px plot
        // with 80 px labels fit 7 labels, ceil(90 / 7) = 13, so every 14th day gets a label.
        const int label_width = metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * kGap;
        const std::size_t fit = static_cast<std::size_t>(std::max(1, l.plot.width() / label_width));
        const std::size_t step_days = date_step((days + fit - 1) / fit);
        QRect previous;
        for (std::size_t day = 0; day < days; day += step_days) {
            const QRect rect = date_label_rect(l, day);
            // Labels at the edges are moved inwards and can then overlap their neighbour; any
            // label that would is skipped.
            if (!previous.isNull() && rect.left() < previous.right() + kGap) {
                continue;
            }
            l.date_ticks.push_back(day);
            previous = rect;
        }
    }
    return l;
}

double BalancePlot::day_width(const Layout& layout) const
{
    // Each day gets an equal slice of the plot's width.
    return series_.rows.empty() ? 0.0
                                : static_cast<double>(layout.plot.width()) / static_cast<double>(series_.rows.size());
}

int BalancePlot::y_in(const Layout& layout, double value) const
{
    const double share = (value - layout.low) / (layout.high - layout.low);
    // The scale's low maps to the plot's bottom row and its high to its top row, since height
    // minus one spans bottom to top.
    return layout.plot.bottom() - static_cast<int>(std::lround(share * (layout.plot.height() - 1)));
}

QPointF BalancePlot::point_in(const Layout& layout, std::size_t day) const
{
    // A day's point sits at the centre of its slice.
    const double x = layout.plot.left() + (static_cast<double>(day) + 0.5) * day_width(layout);
    return {x, static_cast<double>(y_in(layout, series_.rows[day].balance.to_real()))};
}

QRect BalancePlot::date_label_rect(const Layout& layout, std::size_t day) const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(series_.rows[day].date);
    const double centre = layout.plot.left() + (static_cast<double>(day) + 0.5) * day_width(layout);
    // Kept right of the amounts' column and inside the widget: the first and
    // last labels move in rather than stand centred under their day.
    const int left = std::clamp(static_cast<int>(std::lround(centre - width / 2.0)), layout.plot.left(),
                                std::max(layout.plot.left(), this->width() - width));
    return QRect(left, layout.plot.bottom() + kGap, width, metrics.height());
}

QRect BalancePlot::amount_label_rect(const Layout& layout, double value) const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(axis_text(value));
    const int height = metrics.height();
    // Vertically centred on its value line, then kept inside the widget.
    const int top = std::clamp(y_in(layout, value) - height / 2, 0, std::max(0, this->height() - height));
    return QRect(layout.plot.left() - kGap - width, top, width, height);
}

QRect BalancePlot::plot_rect() const
{
    // Each of these public wrappers builds the layout anew from the current size and font.
    return layout().plot;
}

QPointF BalancePlot::point_of(std::size_t day) const
{
    return point_in(layout(), day);
}

int BalancePlot::y_of(double value) const
{
    return y_in(layout(), value);
}

std::vector<QRect> BalancePlot::date_label_rects() const
{
    const Layout l = layout();
    std::vector<QRect> rects;
    for (const std::size_t day : l.date_ticks) {
        rects.push_back(date_label_rect(l, day));
    }
    return rects;
}

std::vector<QRect> BalancePlot::amount_label_rects() const
{
    const Layout l = layout();
    std::vector<QRect> rects;
    for (const double value : l.ticks) {
        rects.push_back(amount_label_rect(l, value));
    }
    return rects;
}

std::optional<std::size_t> BalancePlot::day_at(int x) const
{
    const Layout l = layout();
    // Points outside the plot's width, or an empty series, choose no day.
    if (series_.rows.empty() || x < l.plot.left() || x > l.plot.right()) {
        return std::nullopt;
    }
    const auto day = static_cast<std::size_t>((x - l.plot.left()) / day_width(l));
    // The min keeps the index inside the rows should the division round up at the right edge.
    return std::min(day, series_.rows.size() - 1);
}

QSize BalancePlot::sizeHint() const
{
    return {420, 260};
}

QSize BalancePlot::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for the labels above and below a plot tall enough to tell the
    // days apart and to keep its value labels clear of each other.
    return {metrics.horizontalAdvance(QStringLiteral("-000,000.00 din 0000-00-00")),
            kMinimumPlotHeight + 2 * (metrics.height() + kGap)};
}

void BalancePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is filled even without rows, so an empty series shows a blank widget.
    painter.fillRect(rect(), colours_.background);
    if (series_.rows.empty()) {
        return;
    }
    const Layout l = layout();
    // Paint order sets what covers what: grid, shading, zero line, today, line, current day, then
    // the lowest mark and its label on top.
    paint_grid(painter, l);
    paint_warning(painter, l);
    // The zero line over the shading, so it stays visible inside a dip.
    painter.setPen(QPen(colours_.zero_line, 1));
    const int zero = y_in(l, 0.0);
    painter.drawLine(l.plot.left(), zero, l.plot.right(), zero);
    paint_today(painter, l);
    paint_line(painter, l);
    paint_current(painter, l);
    paint_lowest(painter, l);
}

void BalancePlot::paint_grid(QPainter& painter, const Layout& l) const
{
    painter.setPen(QPen(colours_.grid, 1));
    for (const double value : l.ticks) {
        const int y = y_in(l, value);
        painter.drawLine(l.plot.left(), y, l.plot.right(), y);
    }
    painter.setPen(colours_.text);
    for (const double value : l.ticks) {
        painter.drawText(amount_label_rect(l, value), Qt::AlignRight | Qt::AlignVCenter, axis_text(value));
    }
    for (const std::size_t day : l.date_ticks) {
        painter.drawText(date_label_rect(l, day), Qt::AlignCenter, series_.rows[day].date);
    }
}

void BalancePlot::paint_warning(QPainter& painter, const Layout& l) const
{
    // Each day below the threshold is shaded across its slice, from the threshold line down to its
    // balance.
    const Money threshold = warning_threshold(series_.minimum);
    const double width = day_width(l);
    const int line = y_in(l, threshold.to_real());
    for (std::size_t day = 0; day < series_.rows.size(); ++day) {
        const Money& balance = series_.rows[day].balance;
        if (balance < threshold) {
            const double left = l.plot.left() + static_cast<double>(day) * width;
            painter.fillRect(QRectF(left, line, width, y_in(l, balance.to_real()) - line), colours_.warning_fill);
        }
    }
    // The dashed line marks the minimum itself, so a negative minimum is drawn below the
    // zero-based shading.
    if (series_.minimum) {
        painter.setPen(QPen(colours_.warning_line, 1, Qt::DashLine));
        const int y = y_in(l, series_.minimum->to_real());
        painter.drawLine(l.plot.left(), y, l.plot.right(), y);
    }
}

void BalancePlot::paint_line(QPainter& painter, const Layout& l) const
{
    const double width = day_width(l);
    QPainterPath path;
    for (std::size_t day = 0; day < series_.rows.size(); ++day) {
        // A step line: each day runs flat across its slice and jumps at the slice edge, so a day's
        // centre point lies on it.
        const double left = l.plot.left() + static_cast<double>(day) * width;
        const double y = y_in(l, series_.rows[day].balance.to_real());
        if (day == 0) {
            path.moveTo(left, y);
        } else {
            path.lineTo(left, y);
        }
        path.lineTo(left + width, y);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colours_.line, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void BalancePlot::paint_today(QPainter& painter, const Layout& l) const
{
    // Today is matched by its date text; no marker is drawn when it lies outside the rows.
    const auto today = std::find_if(series_.rows.begin(), series_.rows.end(),
                                    [&](const ChartRow& row) { return row.date == series_.today; });
    if (today == series_.rows.end()) {
        return;
    }
    const auto day = static_cast<std::size_t>(today - series_.rows.begin());
    const int x = static_cast<int>(point_in(l, day).x());
    painter.setPen(QPen(colours_.today, 1, Qt::DashLine));
    painter.drawLine(x, l.plot.top(), x, l.plot.bottom());
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(texts_.today);
    // The caption sits in the band above the plot, centred on the line but kept inside the widget.
    const int left = std::clamp(x - width / 2, 0, std::max(0, this->width() - width));
    painter.setPen(colours_.today);
    painter.drawText(QRect(left, 0, width, metrics.height()), Qt::AlignCenter, texts_.today);
}

void BalancePlot::paint_lowest(QPainter& painter, const Layout& l) const
{
    const std::optional<std::size_t> lowest = lowest_row(series_.rows);
    if (!lowest) {
        return;
    }
    const ChartRow& row = series_.rows[*lowest];
    const QPointF point = point_in(l, *lowest);
    const bool short_of_money = row.balance < warning_threshold(series_.minimum);
    // The mark takes the warning colour when the lowest day falls below the threshold.
    const QColor mark = short_of_money ? colours_.warning_line : colours_.lowest;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A ring in the background colour sets the mark apart from the line beneath it.
    painter.setPen(QPen(colours_.background, 1.5));
    painter.setBrush(mark);
    painter.drawEllipse(point, kMarkRadius + 0.5, kMarkRadius + 0.5);
    painter.restore();

    const QRect box = lowest_label_rect(l, *lowest);
    const QString text = lowest_label(*lowest);
    QColor veil = colours_.background;
    // A mostly opaque veil keeps the caption readable over lines and shading.
    veil.setAlpha(220);
    painter.fillRect(box.adjusted(-2, 0, 2, 0), veil);
    painter.setPen(mark);
    painter.drawText(box, Qt::AlignCenter, text);
}

QString BalancePlot::lowest_label(std::size_t day) const
{
    return series_.rows[day].date + QStringLiteral(" \u00B7 ") + amount(series_.rows[day].balance);
}

QRect BalancePlot::lowest_label_rect(const Layout& l, std::size_t day) const
{
    // Beside the mark, inside the plot whatever its size: below the point
    // when there is room (the lowest point has only the line above it), else
    // above it.
    const QPointF point = point_in(l, day);
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(lowest_label(day));
    const int height = metrics.height();
    int top = static_cast<int>(point.y()) + kMarkRadius + 2;
    // The label goes under the mark unless that would pass the plot's bottom, then above it.
    if (top + height > l.plot.bottom()) {
        top = static_cast<int>(point.y()) - kMarkRadius - 2 - height;
    }
    top = std::clamp(top, 0, std::max(0, this->height() - height));
    // Centred under the mark, kept inside the plot where it fits; a caption
    // wider than the room right of the axis moves over the axis' amounts (its
    // veil covers them) rather than past the widget's right edge.
    const int rightmost = std::max(0, this->width() - width);
    // The lower bound is capped at rightmost so the clamp bounds stay ordered when the caption is
    // wider than the room right of the axis.
    const int left = std::clamp(static_cast<int>(point.x()) - width / 2, std::min(l.plot.left(), rightmost), rightmost);
    return QRect(left, top, width, height);
}

QRect BalancePlot::lowest_label_rect() const
{
    const std::optional<std::size_t> lowest = lowest_row(series_.rows);
    // An empty rectangle when there are no rows.
    return lowest ? lowest_label_rect(layout(), *lowest) : QRect();
}

void BalancePlot::paint_current(QPainter& painter, const Layout& l) const
{
    if (!current_) {
        return;
    }
    const QPointF point = point_in(l, *current_);
    // The current day is shown as a vertical line through the plot and a dot on the balance line.
    painter.setPen(QPen(colours_.text, 1));
    painter.drawLine(static_cast<int>(point.x()), l.plot.top(), static_cast<int>(point.x()), l.plot.bottom());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(colours_.line);
    painter.setPen(QPen(colours_.background, 1.5));
    painter.drawEllipse(point, kMarkRadius, kMarkRadius);
    painter.restore();
}

void BalancePlot::show_day_tip(std::size_t day, const QPoint& at)
{
    QToolTip::showText(mapToGlobal(at), day_text(day), this);
}

void BalancePlot::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<std::size_t> day = day_at(static_cast<int>(event->position().x()));
    // The day is set only when it changes, sparing a repaint on every pointer move within one day.
    if (day != current_) {
        set_current_day(day);
    }
    if (day) {
        show_day_tip(*day, event->position().toPoint());
    } else {
        QToolTip::hideText();
    }
}

void BalancePlot::leaveEvent(QEvent* event)
{
    set_current_day(std::nullopt);
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

void BalancePlot::keyPressEvent(QKeyEvent* event)
{
    const std::size_t days = series_.rows.size();
    if (days == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto start = [&] {
        const auto today = std::find_if(series_.rows.begin(), series_.rows.end(),
                                        [&](const ChartRow& row) { return row.date == series_.today; });
        // Today's index, or the first day when today is not in the rows.
        return today == series_.rows.end() ? std::size_t{0} : static_cast<std::size_t>(today - series_.rows.begin());
    };
    // -1 stands for no current day; the first arrow or page key then starts at today rather than
    // moving.
    const long long here = current_ ? static_cast<long long>(*current_) : -1;
    long long next = here;
    switch (event->key()) {
    case Qt::Key_Right:
        next = here < 0 ? static_cast<long long>(start()) : here + 1;
        break;
    case Qt::Key_Left:
        next = here < 0 ? static_cast<long long>(start()) : here - 1;
        break;
    case Qt::Key_PageDown:
        next = here < 0 ? static_cast<long long>(start()) : here + kWeek;
        break;
    case Qt::Key_PageUp:
        next = here < 0 ? static_cast<long long>(start()) : here - kWeek;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = static_cast<long long>(days) - 1;
        break;
    // Keys other than these go on to QWidget unhandled.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Moves past either end stop there: with 30 days, PageDown from day 27 asks for 34 and lands
    // on 29.
    const auto day = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(days) - 1));
    set_current_day(day);
    show_day_tip(day, point_of(day).toPoint());
    event->accept();
}

bool BalancePlot::event(QEvent* event)
{
    // The tips follow the pointer and the keys; the widget has no tip of its own.
    if (event->type() == QEvent::ToolTip) {
        // Accepting ToolTip events here keeps Qt from showing a tip of its own over the ones set
        // by the handlers.
        return true;
    }
    return QWidget::event(event);
}

} // namespace tillwise
