#pragma once

#include "app/screen.h"
#include "ui/common/screen_common.h"
#include "ui/dashboard/balance_plot.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace tillwise {

class TransactionTableModel;
struct CurrencyFigures;
struct Shortfall;
struct ChartRow;

// The first and last date of a dashboard period (both inclusive) and the day
// count its titles show.
struct DashboardPeriod {
    QDate date_from;
    QDate date_to;
    int period_days = 0;
};

// The tool tip lines of the payments in `currency` among `transactions` (one
// day's, in listing order): sign, amount, and the description, else the
// partner, else the direction.
QStringList payment_lines(const std::vector<TransactionRecord>& transactions, const QString& currency,
                          const Localization& localization);

// The first screen: key figures for a period, the urgent and due lists with
// their status actions, and the day-by-day balance chart.
class DashboardScreen : public Screen {
    Q_OBJECT
public:
    // One key-figure card.
    struct KpiCard {
        QFrame* card = nullptr;
        QLabel* title_label = nullptr;
        QLabel* value_label = nullptr;
        // The same figure in each other currency that has transactions; hidden when none has.
        QLabel* other_currencies_label = nullptr;
    };

    DashboardScreen(Database& db, Localization& localization, Services& services, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // Re-reads the store: key figures, both lists and the chart.
    void refresh() override;

    void apply_text_theme();
    void create_top_bar();
    void create_dashboard();
    QWidget* create_key_figures(QWidget* parent);
    QWidget* create_urgent_card(QWidget* parent);
    QWidget* create_due_card(QWidget* parent);
    QWidget* create_status_buttons(QWidget* parent);
    QWidget* create_chart_card(QWidget* parent);
    KpiCard create_kpi_card(QWidget* parent, const QString& title, const QString& value);

    QString get_net_title_for_period(PeriodOption period, int period_days) const;
    QString get_projection_title_for_period(PeriodOption period, int period_days) const;
    QString get_chart_title_for_period(PeriodOption period, int chart_days) const;

    // The period of the key figures and lists for `period` on `today`; none
    // covers today and the next `unmatched_days` days.
    DashboardPeriod period_for(PeriodOption period, const QDate& today, int unmatched_days = 7) const;

    void new_transaction();
    void update_chart();
    // The drawn series, day by day, into a CSV file.
    void export_projection();

    void mark_as_paid();
    void mark_as_received();
    void mark_as_planned();

    // The widgets, for the shell's tests and for driving the screen headless.
    QLineEdit* search_entry() const { return search_entry_; }
    QComboBox* period_combo() const { return period_combo_; }
    // The period the period list has chosen.
    PeriodOption period_var() const;
    QLabel* currency_label() const { return currency_label_; }
    QPushButton* new_entry_button() const { return new_entry_button_; }
    const KpiCard& kpi_balance() const { return kpi_balance_; }
    const KpiCard& kpi_net_7() const { return kpi_net_7_; }
    const KpiCard& kpi_projection() const { return kpi_projection_; }
    QTreeView* urgent_tree() const { return urgent_tree_; }
    QTreeView* transactions_tree() const { return transactions_tree_; }
    TransactionTableModel* urgent_model() const { return urgent_model_; }
    TransactionTableModel* transactions_model() const { return transactions_model_; }
    QLabel* chart_label() const { return chart_label_; }
    QPlainTextEdit* chart_text() const { return chart_text_; }
    BalancePlot* chart_plot() const { return chart_plot_; }
    // "chart" / "table": which of the two shows the projection.
    QPushButton* chart_view_button() const { return chart_view_button_; }
    QPushButton* table_view_button() const { return table_view_button_; }
    // Copies the chart's daily series out as CSV.
    QPushButton* chart_export_button() const { return chart_export_button_; }
    QStackedWidget* chart_stack() const { return chart_stack_; }
    // How many open payments in other currencies the chart leaves out.
    QLabel* chart_note() const { return chart_note_; }
    // The warning of a coming shortfall and its button to the payments of it.
    QFrame* shortfall_banner() const { return shortfall_banner_; }
    QLabel* shortfall_label() const { return shortfall_label_; }
    QPushButton* shortfall_button() const { return shortfall_button_; }
    QPushButton* paid_button() const { return paid_button_; }
    QPushButton* received_button() const { return received_button_; }
    QPushButton* planned_button() const { return planned_button_; }
    QWidget* body() const { return body_; }
    QWidget* top_bar_frame() const { return top_bar_frame_; }

private:
    void update_key_figures(PeriodOption period, const DashboardPeriod& range, const QString& today,
                            const QString& currency);
    void draw_chart(const DashboardPeriod& range, const QString& currency, const QDate& today);
    void update_other_currencies(const std::vector<CurrencyFigures>& figures, const QString& currency);
    void update_chart_note(const std::vector<CurrencyFigures>& figures, const QString& currency);
    void update_shortfall(const std::vector<ChartRow>& rows, const std::optional<Shortfall>& shortfall,
                          const QString& currency);
    QWidget* create_shortfall_banner(QWidget* parent);
    void show_chart_view(bool drawn);
    void choose_chart_view(bool drawn);
    void open_shortfall_payments();
    void apply_chart_colours();
    void update_urgent_list();
    void update_due_list(const DashboardPeriod& range, const QDateTime& now);

    QWidget* body_ = nullptr;
    QWidget* top_bar_frame_ = nullptr;
    QLineEdit* search_entry_ = nullptr;
    QComboBox* period_combo_ = nullptr;
    QLabel* currency_label_ = nullptr;
    QPushButton* new_entry_button_ = nullptr;
    KpiCard kpi_balance_;
    KpiCard kpi_net_7_;
    KpiCard kpi_projection_;
    QTreeView* urgent_tree_ = nullptr;
    QTreeView* transactions_tree_ = nullptr;
    TransactionTableModel* urgent_model_ = nullptr;
    TransactionTableModel* transactions_model_ = nullptr;
    ListColumns urgent_columns_;
    ListColumns due_columns_;
    QLabel* chart_label_ = nullptr;
    QPlainTextEdit* chart_text_ = nullptr;
    BalancePlot* chart_plot_ = nullptr;
    QStackedWidget* chart_stack_ = nullptr;
    QPushButton* chart_view_button_ = nullptr;
    QPushButton* table_view_button_ = nullptr;
    QPushButton* chart_export_button_ = nullptr;
    QLabel* chart_note_ = nullptr;
    QFrame* shortfall_banner_ = nullptr;
    QLabel* shortfall_label_ = nullptr;
    QPushButton* shortfall_button_ = nullptr;
    ScreenRequest shortfall_request_;
    QPushButton* paid_button_ = nullptr;
    QPushButton* received_button_ = nullptr;
    QPushButton* planned_button_ = nullptr;
};

} // namespace tillwise
