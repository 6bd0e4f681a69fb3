#pragma once

#include "app/screen.h"
#include "store/records.h"
#include "ui/common/screen_common.h"

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QDate;
class QFrame;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QTextCursor;
class QTextEdit;
class QTreeView;

class QAction;
class QToolButton;

namespace tillwise {

class TransactionTableModel;
struct StatusActionContext;

// What the status filter offers besides "all" (its item data).
enum class StatusChoice { planned, paid, received, not_paid, not_received, overdue };
// What the due-date filter offers besides "all" (its item data).
enum class DueChoice { overdue, today, days_7, days_30 };

// The full, filterable list of transactions with totals, a details pane and
// the five row actions.
class PaymentsScreen : public Screen {
    Q_OBJECT
public:
    // Columns of the transaction list, left to right.
    enum Column { date_column, partner_column, description_column, category_column, type_column, amount_column,
                  status_column, column_count };

    // Text tag of the details pane's headings, kept on their character format
    // under this property so that tools (and tests) can tell headings apart.
    static const int kTextTagProperty;

    PaymentsScreen(Database& db, Localization& localization, Services& services, QWidget* parent = nullptr);
    ~PaymentsScreen() override;

    // Re-reads the list and the totals; empties the details pane and the selection.
    void refresh() override;

    // A stretch of due dates asked for by another page: it narrows the list
    // in place of the period and due-date choices until either is chosen
    // again or the stretch is cleared.
    void open_with(const ScreenRequest& request) override;
    void clear_date_range();

    // The store filter for the current choices of the filter lists, the
    // period and the search text.
    TransactionFilter get_filters() const;

    // Fills the details pane for the topmost selected row.
    void on_select();
    // Colours the details pane through the theme's text hook.
    void apply_text_theme();

    void new_transaction();
    void mark_as_paid();
    void mark_as_received();
    void mark_as_planned();
    // Settles part of the selected open payment (asks amount and date).
    void add_partial_payment();
    void import_statement();
    void show_import_history();
    void edit_transaction();
    void delete_transaction();
    // The list as it stands (filtered, sorted, its columns) into a CSV file.
    void export_list();

    // ---- widgets ----------------------------------------------------------------
    QLineEdit* search_entry() const { return search_entry_; }
    QComboBox* period_combo() const { return period_combo_; }
    QLabel* currency_label() const { return currency_label_; }
    QPushButton* new_entry_button() const { return new_entry_button_; }

    QComboBox* type_combo() const { return type_combo_; }
    QComboBox* status_combo() const { return status_combo_; }
    QComboBox* due_filter_combo() const { return due_filter_combo_; }
    QComboBox* category_combo() const { return category_combo_; }
    QComboBox* partner_combo() const { return partner_combo_; }
    QLabel* filters_title() const { return filters_title_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* count_label() const { return count_label_; }
    // Beside the totals: the listed rows into a CSV file.
    QPushButton* export_button() const { return export_button_; }
    QWidget* date_range_row() const { return date_range_row_; }
    QLabel* date_range_label() const { return date_range_label_; }
    QPushButton* clear_date_range_button() const { return clear_date_range_button_; }

    QTreeView* transactions_tree() const { return transactions_tree_; }
    TransactionTableModel* transactions_model() const { return model_; }

    QPushButton* paid_button() const { return paid_button_; }
    QPushButton* received_button() const { return received_button_; }
    QPushButton* planned_button() const { return planned_button_; }
    QPushButton* partial_button() const { return partial_button_; }
    // "Import statement…"; its menu holds the import history.
    QToolButton* statement_button() const { return statement_button_; }
    QAction* import_history_action() const { return import_history_action_; }
    QPushButton* edit_button() const { return edit_button_; }
    QPushButton* delete_button() const { return delete_button_; }

    QFrame* details_pane() const { return details_pane_; }
    QLabel* details_title() const { return details_title_; }
    QTextEdit* details_text() const { return details_text_; }

private:
    void create_top_bar();
    void create_payments_screen();
    QWidget* create_filter_panel(QWidget* parent);
    QWidget* create_totals_row(QWidget* parent);
    QWidget* create_list(QWidget* parent);
    QWidget* create_action_row(QWidget* parent);
    void add_list_keys();
    QWidget* create_details_pane(QWidget* parent);
    void narrow_by_period(TransactionFilter& filter, const QDate& today) const;
    std::optional<std::int64_t> selected_id() const;
    void write_partner_details(QTextCursor& cursor, const TransactionRecord& transaction,
                               const std::optional<PartnerRecord>& partner) const;
    void write_transaction_details(QTextCursor& cursor, const TransactionRecord& transaction) const;
    StatusActionContext status_context();

    QWidget* body_ = nullptr;
    QFrame* top_bar_frame_ = nullptr;
    QLineEdit* search_entry_ = nullptr;
    QComboBox* period_combo_ = nullptr;
    QLabel* currency_label_ = nullptr;
    QPushButton* new_entry_button_ = nullptr;
    QPushButton* export_button_ = nullptr;

    QComboBox* type_combo_ = nullptr;
    QComboBox* status_combo_ = nullptr;
    QComboBox* due_filter_combo_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QComboBox* partner_combo_ = nullptr;
    QLabel* filters_title_ = nullptr;
    QLabel* total_label_ = nullptr;
    QLabel* count_label_ = nullptr;
    QWidget* date_range_row_ = nullptr;
    QLabel* date_range_label_ = nullptr;
    QPushButton* clear_date_range_button_ = nullptr;
    std::optional<ScreenRequest> date_range_;

    QTreeView* transactions_tree_ = nullptr;
    ListColumns list_columns_;
    TransactionTableModel* model_ = nullptr;

    QPushButton* paid_button_ = nullptr;
    QPushButton* received_button_ = nullptr;
    QPushButton* planned_button_ = nullptr;
    QPushButton* partial_button_ = nullptr;
    QToolButton* statement_button_ = nullptr;
    QAction* import_history_action_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;

    QFrame* details_pane_ = nullptr;
    QWidget* details_holder_ = nullptr;
    QLabel* details_title_ = nullptr;
    QTextEdit* details_text_ = nullptr;
};

} // namespace tillwise
