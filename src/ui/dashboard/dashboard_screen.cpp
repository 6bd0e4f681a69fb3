#include "ui/dashboard/dashboard_screen.h"

#include "app/dialog_opener.h"
#include "app/services.h"
#include "bank/csv_writer.h"
#include "dialogs/dialogs.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/settings_values.h"
#include "theme/theme.h"
#include "theme/widget_sheets.h"
#include "ui/common/csv_export.h"
#include "ui/common/screen_common.h"
#include "ui/dashboard/balance_chart.h"
#include "ui/dashboard/balance_outlook.h"
#include "ui/dashboard/balance_plot.h"
#include "ui/dashboard/projection_export.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QButtonGroup>
#include <QStackedWidget>
#include <QStyle>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace tillwise {

namespace {

constexpr int kUrgentLimit = 5;
constexpr int kUrgentRowsHigh = 5;
constexpr int kDueRowsHigh = 8;
constexpr int kChartLinesHigh = 20;
// Eight days under the chart's heading lines.
constexpr int kChartMinimumLines = 8 + 4;
constexpr int kRowHeight = 32; // the theme's list row height
constexpr int kOverdueLookBackDays = 90;

// A list whose preferred height is a number of rows plus its headings.
class RowsHighTreeView : public QTreeView {
public:
    RowsHighTreeView(int rows, QWidget* parent) : QTreeView(parent), rows_(rows) {}

    QSize sizeHint() const override
    {
        QSize size = QTreeView::sizeHint();
        if (rows_ > 0) {
            const int row_height = model() != nullptr && model()->rowCount() > 0
                                       ? std::max(sizeHintForRow(0), 1)
                                       : std::max(kRowHeight, fontMetrics().height());
            size.setHeight(header()->sizeHint().height() + rows_ * row_height + 2 * frameWidth());
        }
        return size;
    }

private:
    int rows_;
};

// A multi-line text whose preferred height is a number of lines.
class LinesHighTextEdit : public QPlainTextEdit {
public:
    LinesHighTextEdit(int lines, QWidget* parent) : QPlainTextEdit(parent), lines_(lines) {}

    QSize sizeHint() const override
    {
        QSize size = QPlainTextEdit::sizeHint();
        const int margin = static_cast<int>(document()->documentMargin());
        size.setHeight(lines_ * fontMetrics().lineSpacing() + 2 * margin + 2 * frameWidth());
        return size;
    }

private:
    int lines_;
};

// A key figure in the theme's large type, in a smaller one when a very large
// amount would not fit its card: the figure is never cut, and never takes
// the lists' width.
class FigureLabel : public QLabel {
public:
    explicit FigureLabel(QWidget* parent) : QLabel(parent) {}

    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(std::min(size.width(), fontMetrics().averageCharWidth() * kNameCharacters));
        return size;
    }

    void show_figure(const QString& text)
    {
        setText(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        ensurePolished();
        if (role_points_ <= 0) {
            role_points_ = font().pointSize();
        }
        QFont trial = font();
        int points = role_points_;
        trial.setPointSize(points);
        while (points > kSmallestPoints && QFontMetrics(trial).horizontalAdvance(text()) > contentsRect().width()) {
            trial.setPointSize(--points);
        }
        if (points != font().pointSize()) {
            setStyleSheet(points == role_points_ ? QString() : own_font_size_sheet(points));
        }
    }

    static constexpr int kSmallestPoints = 11;
    int role_points_ = 0;
};

struct Column {
    ListColumn id;
    const char* key; // the heading's text
};

constexpr Column kUrgentColumns[] = {
    {ListColumn::date, "date"},        {ListColumn::partner, "partner_desc"}, {ListColumn::direction, "type"},
    {ListColumn::amount, "amount"},    {ListColumn::status, "status"},
};

constexpr Column kDueColumns[] = {
    {ListColumn::date, "date"},         {ListColumn::partner, "partner"}, {ListColumn::description, "description"},
    {ListColumn::direction, "type"},    {ListColumn::amount, "amount"},   {ListColumn::status, "status"},
};

// The short columns always show their whole text and take no more than it
// needs; the partner and description columns take what is left.
template <std::size_t N>
QTreeView* build_list(QTreeView* tree, const Column (&columns)[N], const Localization& localization,
                      const QStringList& status_values, TransactionTableModel*& model_out, ListColumns& fitted)
{
    std::vector<ListColumn> ids;
    QStringList headings;
    for (const Column& column : columns) {
        ids.push_back(column.id);
        headings << localization.t(QString::fromUtf8(column.key));
    }
    auto* model = new TransactionTableModel(ids, headings, tree);
    show_sortable(tree, model);
    set_up_list_view(tree, {});
    fitted = {};
    for (std::size_t i = 0; i < N; ++i) {
        const int column = static_cast<int>(i);
        switch (columns[i].id) {
        case ListColumn::date:
            fitted.short_columns.push_back({column, widest_date_texts(), 0});
            break;
        case ListColumn::direction:
            fitted.short_columns.push_back({column, direction_texts(localization), 0});
            break;
        case ListColumn::amount:
            fitted.short_columns.push_back({column, {}, 0});
            fitted.amount_column = column;
            break;
        case ListColumn::status:
            fitted.short_columns.push_back({column, status_values, 0});
            break;
        case ListColumn::partner:
        case ListColumn::description:
        case ListColumn::category:
            fitted.sharing.push_back(column);
            break;
        }
    }
    fit_columns_to_rows(tree, fitted, *model);
    model_out = model;
    return tree;
}

QString present_or(const std::optional<QString>& text, const QString& fallback)
{
    return (text && !text->isEmpty()) ? *text : fallback;
}

// The due list's rows: the records as read, each cell's text made when the
// list asks for it, so a month of many payments costs the rows on screen.
class DueRows final : public TransactionTableModel::RowSource {
public:
    explicit DueRows(const Localization& localization)
    {
        for (const Direction direction : {Direction::incoming, Direction::outgoing}) {
            direction_texts_[static_cast<int>(direction)] = direction_text(direction, localization);
        }
        for (const Status status : {Status::planned, Status::paid, Status::received, Status::overdue}) {
            status_texts_[static_cast<int>(status)] = status_text(status, localization);
        }
    }

    // The period's rows, then the recent overdue ones after them: both taken
    // over whole, so that thousands of rows are never moved into one list.
    void take(std::vector<TransactionLine>&& period, std::vector<TransactionLine>&& overdue)
    {
        period_ = std::move(period);
        overdue_ = std::move(overdue);
    }

    int size() const override { return static_cast<int>(period_.size() + overdue_.size()); }
    QString id(int row) const override { return QString::number(at(row).id); }
    std::optional<TransactionLine> line_of(std::int64_t id) const override
    {
        for (const auto* lines : {&period_, &overdue_}) {
            const auto found = std::find_if(lines->begin(), lines->end(),
                                            [id](const TransactionLine& line) { return line.id == id; });
            if (found != lines->end()) {
                return *found;
            }
        }
        return std::nullopt;
    }
    Status status(int row) const override { return at(row).status; }
    Money amount(int row) const override { return at(row).amount; }
    QString cell(int row, int column) const override
    {
        const TransactionLine& record = at(row);
        switch (column) {
        case 0:
            return record.due_date;
        case 1:
            return present_or(record.partner_name, dash_);
        case 2:
            return present_or(record.description, dash_);
        case 3:
            return direction_texts_[static_cast<int>(record.direction)];
        case 4:
            return record.amount.format_grouped();
        case 5:
            return status_texts_[static_cast<int>(record.status)];
        default:
            return QString();
        }
    }

private:
    const TransactionLine& at(int row) const
    {
        const auto index = static_cast<std::size_t>(row);
        return index < period_.size() ? period_[index] : overdue_[index - period_.size()];
    }

    std::vector<TransactionLine> period_;
    std::vector<TransactionLine> overdue_;
    QString direction_texts_[2];
    QString status_texts_[4];
    const QString dash_ = QStringLiteral("-");
};

// Whole-number setting the custom period reads; anything else is a conversion failure.
int soon_days_setting(const Database& db)
{
    const QString stored = db.get_setting(QStringLiteral("soon_days"), QStringLiteral("7"));
    const std::optional<long long> days = numbers::parse_whole_number(stored);
    if (!days || *days < std::numeric_limits<int>::min() || *days > std::numeric_limits<int>::max()) {
        throw ConversionError("soon_days is not a whole number: " + stored.toStdString());
    }
    return static_cast<int>(*days);
}

// The person's minimum balance; a stored text the program could not have
// written is a conversion failure, as for the other settings.
std::optional<Money> minimum_balance_setting(const Database& db)
{
    const QString stored = db.get_setting(QStringLiteral("minimum_balance"), QString());
    const auto minimum = settings_values::parse_minimum_balance(stored);
    if (!minimum) {
        throw ConversionError("minimum_balance is not an amount: " + stored.toStdString());
    }
    return minimum->amount;
}

const QString kChartViewSetting = QStringLiteral("dashboard_chart_view");

// One line per other currency, saying what the figure is: nothing is
// converted, so the figure is not part of the one above it.
QString other_currencies_line(const std::vector<std::pair<QString, Money>>& figures, const Localization& localization)
{
    QStringList lines;
    for (const auto& [currency, value] : figures) {
        lines << localization.t(QStringLiteral("kpi_also_in_currency"), CurrencyManager::format_amount(value, currency),
                                currency);
    }
    return lines.join(u'\n');
}

QFrame* card_frame(QWidget* parent, int padding)
{
    auto* frame = new QFrame(parent);
    set_style_role(frame, QStringLiteral("Card"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    return frame;
}

QLabel* card_title(QWidget* card, const QString& text)
{
    auto* title = new QLabel(text, card);
    set_style_role(title, QStringLiteral("CardTitle"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    card->layout()->addWidget(title);
    static_cast<QBoxLayout*>(card->layout())->addSpacing(10);
    return title;
}

} // namespace

DashboardScreen::DashboardScreen(Database& db, Localization& localization, Services& services, QWidget* parent)
    : Screen(db, localization, services, parent)
{
    // The widgets first, without reading the store: at start-up the store may
    // still be catching up on a thread of its own (Database::start_catch_up),
    // and its first read waits for that.
    create_top_bar();
    create_dashboard();
    // Then the stored choices and the figures: one opening of the file.
    const Database::SharedRead reading(db);
    // The drawn chart unless the person last chose the table.
    show_chart_view(db.get_setting(kChartViewSetting, QStringLiteral("chart")) != QLatin1String("table"));
    refresh();
}

DashboardScreen::~DashboardScreen() = default;

PeriodOption DashboardScreen::period_var() const
{
    return chosen_period(period_combo_);
}

void DashboardScreen::create_top_bar()
{
    // Each refresh shows the currency the figures are in.
    SearchPeriodBar bar = build_search_period_bar(top_bar_area(), localization(), QString(), 12);
    top_bar_frame_ = bar.frame;
    search_entry_ = bar.search_entry;
    period_combo_ = bar.period_combo;
    currency_label_ = bar.currency_label;
    new_entry_button_ = bar.new_entry_button;

    on_key_release(search_entry_, [this] { refresh(); });
    QObject::connect(period_combo_, &QComboBox::activated, search_entry_, [this] { refresh(); });
    QObject::connect(new_entry_button_, &QPushButton::clicked, new_entry_button_, [this] { new_transaction(); });
}

DashboardScreen::KpiCard DashboardScreen::create_kpi_card(QWidget* parent, const QString& title, const QString& value)
{
    KpiCard kpi;
    kpi.card = card_frame(parent, 14);
    kpi.title_label = new QLabel(title, kpi.card);
    set_style_role(kpi.title_label, QStringLiteral("Subtle"));
    kpi.value_label = new FigureLabel(kpi.card);
    kpi.value_label->setText(value);
    set_style_role(kpi.value_label, QStringLiteral("KPI"));
    kpi.other_currencies_label = new QLabel(kpi.card);
    set_style_role(kpi.other_currencies_label, QStringLiteral("Subtle"));
    kpi.other_currencies_label->setWordWrap(true);
    kpi.other_currencies_label->hide();
    auto* layout = static_cast<QBoxLayout*>(kpi.card->layout());
    layout->addWidget(kpi.title_label, 0, Qt::AlignLeft);
    layout->addSpacing(6);
    layout->addWidget(kpi.value_label);
    layout->addWidget(kpi.other_currencies_label);
    layout->addStretch(1);

    if (auto* stack = qobject_cast<QBoxLayout*>(parent->layout())) {
        stack->addWidget(kpi.card);
        stack->addSpacing(10);
    }
    return kpi;
}

void DashboardScreen::create_dashboard()
{
    body_ = new QWidget(parent_area());
    auto* outer = new QVBoxLayout(body_);
    outer->setContentsMargins(0, 0, 0, 0);
    // The lists, the figures and a readable chart do not all fit the first
    // window size whole: rather than squeeze any of them, the page scrolls.
    auto* scroll = new QScrollArea(body_);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(see_through_scroll_sheet(scroll->objectName(), QStringLiteral("dashboardPage")));
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dashboardPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(create_shortfall_banner(page));

    // The two lists, which need the width, on the left; the key figures
    // beside the urgent list and the chart beside the due list.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5 + 12);
    grid->setVerticalSpacing(12);
    grid->addWidget(create_urgent_card(page), 0, 0);
    grid->addWidget(create_key_figures(page), 0, 1);
    grid->addWidget(create_due_card(page), 1, 0);
    grid->addWidget(create_chart_card(page), 1, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(1, 1);
    column->addLayout(grid, 1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // Zebra colours follow the theme the screen was built under.
    urgent_model_->set_zebra_colours(zebra_colours_for(services()));
    transactions_model_->set_zebra_colours(zebra_colours_for(services()));

    place_in_area(parent_area(), body_, 1);

    apply_text_theme();
}

QWidget* DashboardScreen::create_key_figures(QWidget* parent)
{
    auto* kpi_column = new QWidget(parent);
    auto* kpi_layout = new QVBoxLayout(kpi_column);
    kpi_layout->setContentsMargins(0, 0, 0, 0);
    kpi_layout->setSpacing(0);
    kpi_balance_ = create_kpi_card(kpi_column, t(QStringLiteral("balance_today")), QStringLiteral("0"));
    kpi_net_7_ = create_kpi_card(kpi_column, QString(), QStringLiteral("0"));
    kpi_projection_ = create_kpi_card(kpi_column, QString(), QStringLiteral("0"));
    return kpi_column;
}

QWidget* DashboardScreen::create_urgent_card(QWidget* parent)
{
    QFrame* urgent_card = card_frame(parent, 16);
    const QString urgent_title = t(QStringLiteral("urgent_top5"));
    card_title(urgent_card, urgent_title);
    auto* urgent = new RowsHighTreeView(kUrgentRowsHigh, urgent_card);
    urgent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    urgent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    urgent_tree_ = build_list(urgent, kUrgentColumns, localization(),
                              {t(QStringLiteral("overdue")), t(QStringLiteral("soon"))}, urgent_model_, urgent_columns_);
    // Exactly its five rows: never squeezed by the chart below it.
    urgent_tree_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    urgent_tree_->setAccessibleName(urgent_title);
    urgent_card->layout()->addWidget(urgent_tree_);
    // Beside a taller column of key figures the card keeps its list at the top.
    static_cast<QBoxLayout*>(urgent_card->layout())->addStretch(1);
    return urgent_card;
}

QWidget* DashboardScreen::create_due_card(QWidget* parent)
{
    QFrame* due_card = card_frame(parent, 16);
    const QString due_title = t(QStringLiteral("due_soon_overdue"));
    card_title(due_card, due_title);
    auto* due = new RowsHighTreeView(kDueRowsHigh, due_card);
    due->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    due->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transactions_tree_ = build_list(due, kDueColumns, localization(),
                                    {t(QStringLiteral("planned")), t(QStringLiteral("paid")),
                                     t(QStringLiteral("received")), t(QStringLiteral("overdue"))},
                                    transactions_model_, due_columns_);
    transactions_tree_->setAccessibleName(due_title);
    // At least its eight rows: the page scrolls rather than squeeze the list.
    transactions_tree_->setMinimumHeight(transactions_tree_->sizeHint().height());
    auto* due_layout = static_cast<QBoxLayout*>(due_card->layout());
    due_layout->addWidget(transactions_tree_, 1);
    due_layout->addSpacing(10);
    due_layout->addWidget(create_status_buttons(due_card));
    return due_card;
}

QWidget* DashboardScreen::create_status_buttons(QWidget* parent)
{
    auto* buttons = new QWidget(parent);
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 0, 0);
    button_row->setSpacing(0);
    paid_button_ = new QPushButton(QStringLiteral("\u2705 ") + t(QStringLiteral("mark_as_paid")), buttons);
    set_style_role(paid_button_, QStringLiteral("Primary"));
    received_button_ = new QPushButton(QStringLiteral("\U0001F4B0 ") + t(QStringLiteral("received")), buttons);
    set_style_role(received_button_, QStringLiteral("Primary"));
    planned_button_ = new QPushButton(QStringLiteral("\U0001F4CB ") + t(QStringLiteral("planned")), buttons);
    button_row->addWidget(paid_button_);
    button_row->addSpacing(5 + 5);
    button_row->addWidget(received_button_);
    button_row->addSpacing(5 + 5);
    button_row->addWidget(planned_button_);
    button_row->addStretch(1);

    connect(paid_button_, &QPushButton::clicked, this, &DashboardScreen::mark_as_paid);
    connect(received_button_, &QPushButton::clicked, this, &DashboardScreen::mark_as_received);
    connect(planned_button_, &QPushButton::clicked, this, &DashboardScreen::mark_as_planned);
    return buttons;
}

QWidget* DashboardScreen::create_chart_card(QWidget* parent)
{
    QFrame* chart_card = card_frame(parent, 16);
    // The title on a line of its own, the view buttons under it: side by
    // side they would ask the lists for width.
    chart_label_ = new QLabel(chart_card);
    set_style_role(chart_label_, QStringLiteral("CardTitle"));
    chart_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    chart_label_->setWordWrap(true);
    chart_card->layout()->addWidget(chart_label_);
    static_cast<QBoxLayout*>(chart_card->layout())->addSpacing(6);
    auto* title_row = new QWidget(chart_card);
    auto* title_layout = new QHBoxLayout(title_row);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->setSpacing(4);
    chart_view_button_ = new QPushButton(t(QStringLiteral("chart_view_chart")), title_row);
    table_view_button_ = new QPushButton(t(QStringLiteral("chart_view_table")), title_row);
    auto* views = new QButtonGroup(title_row);
    for (QPushButton* button : {chart_view_button_, table_view_button_}) {
        button->setCheckable(true);
        views->addButton(button);
        title_layout->addWidget(button);
    }
    views->setExclusive(true);
    // An icon only, the words in the tool tip and for screen readers: the
    // row stays as narrow as the chart.
    chart_export_button_ = new QPushButton(title_row);
    chart_export_button_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    chart_export_button_->setToolTip(t(QStringLiteral("export_csv")));
    chart_export_button_->setAccessibleName(t(QStringLiteral("export_csv")));
    title_layout->addWidget(chart_export_button_);
    title_layout->addStretch(1);
    connect(chart_export_button_, &QPushButton::clicked, this, &DashboardScreen::export_projection);
    // Both as high as a plain button, whichever is drawn as the chosen one.
    const int button_height = chart_view_button_->sizeHint().height();
    chart_view_button_->setFixedHeight(button_height);
    table_view_button_->setFixedHeight(button_height);
    chart_export_button_->setFixedSize(button_height, button_height);
    chart_card->layout()->addWidget(title_row);
    static_cast<QBoxLayout*>(chart_card->layout())->addSpacing(10);

    chart_stack_ = new QStackedWidget(chart_card);
    auto* chart_frame = new QWidget(chart_stack_);
    auto* chart_layout = new QVBoxLayout(chart_frame);
    chart_layout->setContentsMargins(5, 5, 5, 5);
    chart_text_ = new LinesHighTextEdit(kChartLinesHigh, chart_frame);
    chart_text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    chart_text_->setReadOnly(true);
    // The days of a long period scroll; at least eight show with the headings.
    chart_text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chart_text_->setMinimumHeight(kChartMinimumLines * chart_text_->fontMetrics().lineSpacing() +
                                  2 * static_cast<int>(chart_text_->document()->documentMargin()) +
                                  2 * chart_text_->frameWidth());
    chart_text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chart_text_->setAccessibleName(t(QStringLiteral("projection")));
    chart_layout->addWidget(chart_text_);

    chart_plot_ = new BalancePlot(
        {t(QStringLiteral("chart_today")), t(QStringLiteral("chart_balance")), t(QStringLiteral("chart_lowest")),
         t(QStringLiteral("chart_first_below_zero")), t(QStringLiteral("chart_never_below_zero"))},
        chart_stack_);
    chart_plot_->setAccessibleName(t(QStringLiteral("projection")));
    chart_stack_->addWidget(chart_plot_);
    chart_stack_->addWidget(chart_frame);
    static_cast<QBoxLayout*>(chart_card->layout())->addWidget(chart_stack_, 1);

    chart_note_ = new QLabel(chart_card);
    set_style_role(chart_note_, QStringLiteral("Subtle"));
    chart_note_->setWordWrap(true);
    chart_note_->hide();
    chart_card->layout()->addWidget(chart_note_);

    // Which of the two shows is the stored choice, read once the screen is built.
    connect(chart_view_button_, &QPushButton::clicked, this, [this] { choose_chart_view(true); });
    connect(table_view_button_, &QPushButton::clicked, this, [this] { choose_chart_view(false); });
    apply_chart_colours();
    return chart_card;
}

void DashboardScreen::show_chart_view(bool drawn)
{
    chart_stack_->setCurrentIndex(drawn ? 0 : 1);
    chart_view_button_->setChecked(drawn);
    table_view_button_->setChecked(!drawn);
    // The chosen one in the accent colour. Colours only: the primary role's
    // larger padding would take height from the urgent list. Both narrower
    // than a dialog's buttons, so that the longest title still fits beside
    // them and the export button at the default window size.
    const ThemeColors* colors = services().applied_theme();
    chart_view_button_->setStyleSheet(view_choice_button_sheet(drawn, colors));
    table_view_button_->setStyleSheet(view_choice_button_sheet(!drawn, colors));
    chart_label_->setBuddy(drawn ? static_cast<QWidget*>(chart_plot_) : chart_text_);
}

void DashboardScreen::choose_chart_view(bool drawn)
{
    show_chart_view(drawn);
    // A preference of the view, not a figure: nothing to announce.
    run_data_action([&] {
        db().set_setting(kChartViewSetting, drawn ? QStringLiteral("chart") : QStringLiteral("table"));
    });
}

void DashboardScreen::apply_chart_colours()
{
    const ThemeColors* colors = services().applied_theme();
    chart_plot_->set_colours(chart_colours(colors));
    shortfall_banner_->setStyleSheet(warning_banner_sheet(QStringLiteral("shortfall_banner"), colors));
}

QWidget* DashboardScreen::create_shortfall_banner(QWidget* parent)
{
    // Above the key figures, where it cannot be missed; it asks nothing and
    // blocks nothing.
    auto* holder = new QWidget(parent);
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 12, 10);
    shortfall_banner_ = new QFrame(holder);
    shortfall_banner_->setObjectName(QStringLiteral("shortfall_banner"));
    shortfall_banner_->setAccessibleName(t(QStringLiteral("shortfall_title")));
    auto* layout = new QHBoxLayout(shortfall_banner_);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(10);
    shortfall_label_ = new QLabel(shortfall_banner_);
    shortfall_label_->setWordWrap(true);
    shortfall_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shortfall_button_ = new QPushButton(t(QStringLiteral("shortfall_show_payments")), shortfall_banner_);
    set_style_role(shortfall_button_, QStringLiteral("Primary"));
    layout->addWidget(shortfall_label_, 1);
    layout->addWidget(shortfall_button_, 0, Qt::AlignVCenter);
    holder_layout->addWidget(shortfall_banner_);
    connect(shortfall_button_, &QPushButton::clicked, this, &DashboardScreen::open_shortfall_payments);
    holder->hide();
    return holder;
}

void DashboardScreen::open_shortfall_payments()
{
    if (const Services::Navigator& navigate = services().navigator()) {
        // A copy: the navigation lets this page go.
        const ScreenRequest request = shortfall_request_;
        navigate(ScreenKey::payments, request);
    }
}

void DashboardScreen::apply_text_theme()
{
    if (chart_text_ == nullptr) {
        return;
    }
    const TextThemeHook& hook = services().text_theme_hook();
    if (!hook) {
        return;
    }
    try {
        hook(chart_text_);
    } catch (...) {
        // The chart keeps the toolkit's colours.
    }
}

DashboardPeriod DashboardScreen::period_for(PeriodOption period, const QDate& today, int unmatched_days) const
{
    DashboardPeriod range;
    switch (period) {
    case PeriodOption::this_month:
        range.date_from = dates::first_of_month(today);
        range.date_to = dates::last_of_month(today);
        range.period_days = static_cast<int>(range.date_from.daysTo(range.date_to)) + 1;
        return range;
    case PeriodOption::days_30:
        range.period_days = 30;
        break;
    case PeriodOption::days_90:
        range.period_days = 90;
        break;
    case PeriodOption::custom:
        range.period_days = soon_days_setting(db());
        break;
    case PeriodOption::none:
        range.period_days = unmatched_days;
        break;
    }
    range.date_from = today;
    range.date_to = today.addDays(range.period_days);
    if (!range.date_to.isValid() || range.date_to.year() > 9999 || range.date_to.year() < 1) {
        throw std::out_of_range("the period ends outside the calendar");
    }
    return range;
}

namespace {

enum class TitleKind { net, projection, chart };

QString period_title(const Localization& l, PeriodOption option, int days, TitleKind kind)
{
    const auto key = [&](const char* k) { return l.t(QString::fromUtf8(k)); };
    const auto with_days = [&](const char* k) {
        // The number and its unit come as one text: Chinese writes no space between them.
        return key(k) + QStringLiteral(" (") + l.t(QStringLiteral("days_count"), days) +
               u')';
    };
    switch (kind) {
    case TitleKind::net:
        switch (option) {
        case PeriodOption::this_month:
            return key("net_this_month");
        case PeriodOption::days_30:
            return key("net_30_days");
        case PeriodOption::days_90:
            return key("net_90_days");
        default:
            return with_days("net");
        }
    case TitleKind::projection:
        switch (option) {
        case PeriodOption::this_month:
            return key("projection_this_month");
        case PeriodOption::days_30:
            return key("projection_30_days");
        case PeriodOption::days_90:
            return key("projection_90_days");
        default:
            return with_days("projection");
        }
    case TitleKind::chart:
        switch (option) {
        case PeriodOption::this_month:
            return key("projection_this_month");
        case PeriodOption::days_90:
            return key("projection_90_days");
        case PeriodOption::custom:
            return with_days("projection");
        default: // days_30, and a label that names no option
            return key("projection_30_days");
        }
    }
    return QString();
}

} // namespace

QString DashboardScreen::get_net_title_for_period(PeriodOption period, int period_days) const
{
    return period_title(localization(), period, period_days, TitleKind::net);
}

QString DashboardScreen::get_projection_title_for_period(PeriodOption period, int period_days) const
{
    return period_title(localization(), period, period_days, TitleKind::projection);
}

QString DashboardScreen::get_chart_title_for_period(PeriodOption period, int chart_days) const
{
    return period_title(localization(), period, chart_days, TitleKind::chart);
}

void DashboardScreen::new_transaction()
{
    // A Save announces itself; the refresh follows from the data file's signal.
    QWidget* area = parent_area();
    run_data_action([&] {
        dialog_opener_for(services()).open_transaction_dialog(area, services(), db(), std::nullopt, &localization());
    });
}

void DashboardScreen::refresh()
{
    // Every question below on one connection and one state of the file.
    const Database::SharedRead reading(db());
    // One reading of the clock for the whole refresh, so the figures and the
    // lists agree even across midnight.
    const QDateTime now = clock::now();
    const QDate today = now.date();
    const PeriodOption period = period_var();
    const DashboardPeriod range = period_for(period, today);
    const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));

    update_key_figures(period, range, dates::to_text(today), currency);
    const std::vector<CurrencyFigures> figures = db().get_other_currency_figures(
        currency, dates::to_text(today), dates::to_text(range.date_from), dates::to_text(range.date_to));
    update_other_currencies(figures, currency);
    update_urgent_list();
    update_due_list(range, now);
    // The chart's period is the key figures' one: only a period that names no
    // option (none is ever offered) would differ, and then it covers 30 days.
    draw_chart(period == PeriodOption::none ? period_for(period, today, 30) : range, currency, today);
    update_chart_note(figures, currency);
}

void DashboardScreen::update_other_currencies(const std::vector<CurrencyFigures>& figures, const QString& currency)
{
    std::vector<std::pair<QString, Money>> balance;
    std::vector<std::pair<QString, Money>> net;
    std::vector<std::pair<QString, Money>> projected;
    for (const CurrencyFigures& figure : figures) {
        if (figure.currency == currency) {
            continue;
        }
        if (figure.realized_rows > 0) {
            balance.emplace_back(figure.currency, figure.realized);
        }
        if (figure.net_rows > 0) {
            net.emplace_back(figure.currency, figure.net);
        }
        if (figure.projected_rows > 0) {
            projected.emplace_back(figure.currency, figure.projected);
        }
    }
    const auto show = [](QLabel* label, const QString& text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    show(kpi_balance_.other_currencies_label, other_currencies_line(balance, localization()));
    show(kpi_net_7_.other_currencies_label, other_currencies_line(net, localization()));
    show(kpi_projection_.other_currencies_label, other_currencies_line(projected, localization()));
}

void DashboardScreen::update_chart_note(const std::vector<CurrencyFigures>& figures, const QString& currency)
{
    long long left_out = 0;
    for (const CurrencyFigures& figure : figures) {
        if (figure.currency != currency) {
            left_out += figure.open_rows;
        }
    }
    chart_note_->setText(left_out > 0 ? t(QStringLiteral("chart_other_currencies"), left_out)
                                      : QString());
    chart_note_->setVisible(left_out > 0);
}

void DashboardScreen::update_key_figures(PeriodOption period, const DashboardPeriod& range, const QString& today,
                                         const QString& currency)
{
    const QString date_from = dates::to_text(range.date_from);
    const QString date_to = dates::to_text(range.date_to);
    const Money balance = db().get_realized_balance(today, currency);
    const Money net = db().get_net_realized_for_due_range(date_from, date_to, currency);
    const Money projection = db().get_projection_for_due_range(date_from, date_to, currency).projection;

    const QString balance_text = CurrencyManager::format_amount(balance, currency);
    const QString net_text = CurrencyManager::format_amount(net, currency);
    const QString projection_text = CurrencyManager::format_amount(projection, currency);

    static_cast<FigureLabel*>(kpi_balance_.value_label)->show_figure(balance_text);
    kpi_net_7_.title_label->setText(get_net_title_for_period(period, range.period_days));
    static_cast<FigureLabel*>(kpi_net_7_.value_label)->show_figure(net_text);
    kpi_projection_.title_label->setText(get_projection_title_for_period(period, range.period_days));
    static_cast<FigureLabel*>(kpi_projection_.value_label)->show_figure(projection_text);
    chart_label_->setText(get_chart_title_for_period(period, range.period_days));
    currency_label_->setText(currency);
}

void DashboardScreen::update_urgent_list()
{
    urgent_model_->set_rows({});
    const std::vector<TransactionRecord> urgent = db().get_urgent_transactions(kUrgentLimit);
    const Localization& l = localization();
    const QString overdue = l.t(QStringLiteral("overdue"));
    const QString soon = l.t(QStringLiteral("soon"));
    std::vector<TransactionTableModel::Row> rows;
    rows.reserve(urgent.size());
    int position = 0;
    for (const TransactionRecord& transaction : urgent) {
        const bool is_overdue = transaction.status == Status::overdue;
        rows.push_back({
            // Urgent rows carry no link to their transaction.
            QStringLiteral("U%1").arg(++position),
            {transaction.due_date,
             present_or(transaction.partner_name, present_or(transaction.description, QStringLiteral("-"))),
             direction_text(transaction.direction, l), transaction.amount.format_grouped(),
             is_overdue ? overdue : soon},
            transaction.status,
            transaction.amount,
        });
    }
    urgent_model_->set_rows(std::move(rows));
    fit_columns_to_rows(urgent_tree_, urgent_columns_, *urgent_model_);

    std::map<Status, RowColours> colours = status_colours_for(services());
    std::map<Status, RowColours> open_only;
    for (const Status status : {Status::overdue, Status::planned}) {
        open_only[status] = colours[status];
    }
    urgent_model_->set_status_colours(std::move(open_only));
}

void DashboardScreen::update_due_list(const DashboardPeriod& range, const QDateTime& now)
{
    transactions_model_->set_rows({});
    const QString search = search_entry_->text();

    TransactionFilter in_period;
    in_period.date_from = dates::to_text(range.date_from);
    in_period.date_to = dates::to_text(range.date_to);
    if (!search.isEmpty()) {
        in_period.search = search;
    }
    std::vector<TransactionLine> period_rows = db().get_transaction_lines(in_period);

    // Overdue items outside the period stay listed while their due day
    // started no more than 90 days before now; those inside it are among the
    // period's rows already. Only the days outside the period that can pass
    // the test below are read, not every overdue row of the history.
    const QDateTime cutoff = now.addDays(-kOverdueLookBackDays);
    const QDate cutoff_day = cutoff.date();
    const auto overdue_between = [&](const QDate& first, const std::optional<QDate>& last) {
        TransactionFilter overdue;
        overdue.status = Status::overdue;
        overdue.date_from = dates::to_text(first);
        if (last) {
            overdue.date_to = dates::to_text(*last);
        }
        if (!search.isEmpty()) {
            overdue.search = search;
        }
        return db().get_transaction_lines(overdue);
    };
    std::vector<TransactionLine> overdue_rows;
    const QDate before_period = range.date_from.addDays(-1);
    if (before_period.isValid() && before_period >= cutoff_day) {
        overdue_rows = overdue_between(cutoff_day, before_period);
    }
    const QDate after_period = range.date_to.addDays(1);
    if (after_period.isValid() && after_period.year() <= 9999) {
        for (TransactionLine& late : overdue_between(std::max(cutoff_day, after_period), std::nullopt)) {
            overdue_rows.push_back(std::move(late));
        }
    }

    const bool cutoff_at_midnight = cutoff.time() == QTime(0, 0);
    const auto recent_enough = [&](const TransactionLine& transaction) {
        const std::optional<QDate> due = dates::parse_date_text(transaction.due_date);
        if (!due) {
            return false; // cannot be placed in time
        }
        return *due > cutoff_day || (*due == cutoff_day && cutoff_at_midnight);
    };

    // Which rows, in which order: the period's, then the recent overdue ones
    // outside it. Their texts are made when the list shows them.
    std::erase_if(overdue_rows, [&](const TransactionLine& transaction) { return !recent_enough(transaction); });
    auto listed = std::make_unique<DueRows>(localization());
    listed->take(std::move(period_rows), std::move(overdue_rows));
    transactions_model_->set_source(std::move(listed));
    fit_columns_to_rows(transactions_tree_, due_columns_, *transactions_model_);
    transactions_model_->set_status_colours(status_colours_for(services()));
}

void DashboardScreen::update_chart()
{
    draw_chart(period_for(period_var(), clock::today(), 30),
               db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD")), clock::today());
}

void DashboardScreen::draw_chart(const DashboardPeriod& range, const QString& currency, const QDate& today)
{
    chart_text_->clear();
    // One reading serves the chart and the look ahead for a shortfall, which
    // may reach past the period; the rows of the period come out the same.
    // It reads the days' totals, not the rows: a month of daily repeats costs
    // the chart its days only.
    const QDate look_to = std::max(range.date_to, today.addDays(kShortfallLookAheadDays));
    const std::vector<DayFlow> flows =
        db().get_daily_flows(dates::to_text(range.date_from), dates::to_text(look_to), currency);
    const Money start_balance = db().get_current_balance();
    const std::optional<Money> minimum = minimum_balance_setting(db());
    std::vector<ChartRow> rows = chart_rows(flows, range.date_from, range.date_to, start_balance);
    chart_text_->setPlainText(render_chart(rows, t(QStringLiteral("date")),
                                           t(QStringLiteral("projection")), currency));

    const std::vector<ChartRow> ahead =
        look_to == range.date_to ? rows : chart_rows(flows, range.date_from, look_to, start_balance);
    // The warning looks forward from today; days of the period already past
    // (this month's first days) are history.
    const auto from_today = static_cast<std::size_t>(std::max<qint64>(0, range.date_from.daysTo(today)));
    update_shortfall(ahead, find_shortfall(ahead, minimum, from_today), currency);

    BalancePlot::Series series;
    series.currency = currency;
    series.today = dates::to_text(today);
    series.minimum = minimum;
    series.rows = std::move(rows);
    // Read when a day is picked, once per day while this series is shown; the
    // series is replaced at every refresh, so the lines are never stale.
    auto read_days = std::make_shared<QHash<QString, QStringList>>();
    series.payments_on = [this, currency, read_days](const QString& date) {
        if (auto found = read_days->constFind(date); found != read_days->constEnd()) {
            return *found;
        }
        TransactionFilter day;
        day.date_from = date;
        day.date_to = date;
        QStringList lines;
        try {
            lines = payment_lines(db().get_transactions(day), currency, localization());
        } catch (const std::exception&) {
            // A tool tip is no place for a failure box; the next refresh tells.
            return QStringList();
        }
        read_days->insert(date, lines);
        return lines;
    };
    chart_plot_->set_series(std::move(series));
}

void DashboardScreen::export_projection()
{
    export_csv(body_, services().interactor(), db(), localization(), t(QStringLiteral("csv_title_projection")),
               [this](const QString& path, bool spreadsheet) {
                   return bank::write_csv_file(path, spreadsheet ? bank::CsvForm::spreadsheet : bank::CsvForm::plain,
                                               [this](bank::CsvWriter& out) {
                                                   write_projection(chart_plot_->series(), localization(), out);
                                               });
               });
}

QStringList payment_lines(const std::vector<TransactionRecord>& transactions, const QString& currency,
                          const Localization& localization)
{
    QStringList lines;
    for (const TransactionRecord& transaction : transactions) {
        if (transaction.currency != currency) {
            continue;
        }
        const bool incoming = transaction.direction == Direction::incoming;
        QString line = (incoming ? QStringLiteral("+ ") : QStringLiteral("\u2212 ")) +
                       CurrencyManager::format_amount(transaction.amount, currency);
        const QString what = present_or(transaction.description, present_or(transaction.partner_name, QString()));
        line += QStringLiteral("  ") + (what.isEmpty() ? direction_text(transaction.direction, localization) : what);
        lines.append(line);
    }
    return lines;
}

void DashboardScreen::update_shortfall(const std::vector<ChartRow>& rows, const std::optional<Shortfall>& shortfall,
                                       const QString& currency)
{
    QWidget* holder = shortfall_banner_->parentWidget();
    if (!shortfall) {
        shortfall_request_ = {};
        holder->hide();
        return;
    }
    const ChartRow& first = rows[shortfall->first_below];
    const ChartRow& lowest = rows[shortfall->lowest];
    shortfall_label_->setText(t(QStringLiteral("shortfall_warning"), CurrencyManager::format_amount(shortfall->threshold, currency),
                                first.date, CurrencyManager::format_amount(lowest.balance, currency), lowest.date));
    // The payments from the first day short to the lowest point: the ones
    // that take the balance down there.
    shortfall_request_.date_from = first.date;
    shortfall_request_.date_to = lowest.date;
    holder->show();
}

namespace {

// The dashboard's side of the shared status actions: the due list's topmost
// selected row, and its own refresh.
StatusActionContext status_context(DashboardScreen& screen)
{
    StatusActionContext context;
    context.widget = screen.body();
    context.interactor = &screen.services().interactor();
    context.db = &screen.db();
    context.localization = &screen.localization();
    context.selected_id = [&screen] { return topmost_selected_id(screen.transactions_tree()); };
    context.shown_line = [&screen](std::int64_t id) { return listed_line(screen.transactions_tree(), id); };
    context.refresh = [&screen] { screen.refresh(); };
    return context;
}

} // namespace

void DashboardScreen::mark_as_paid()
{
    tillwise::mark_as_paid(status_context(*this));
}

void DashboardScreen::mark_as_received()
{
    tillwise::mark_as_received(status_context(*this));
}

void DashboardScreen::mark_as_planned()
{
    run_data_action([this] { tillwise::mark_as_planned(status_context(*this)); });
}

} // namespace tillwise
