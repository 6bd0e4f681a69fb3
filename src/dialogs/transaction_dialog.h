#pragma once

#include "dialogs/dialog_frame.h"
#include "store/records.h"

#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace tillwise {

class DialogTextEdit;
class RepeatSection;

// Adds a transaction (no record) or edits one. Construct, then exec();
// result_flag() is true after a Save that reached the store.
class TransactionDialog : public DialogFrame {
    Q_OBJECT
public:
    TransactionDialog(QWidget* parent, Services& services, Database& db, std::optional<TransactionRecord> transaction,
                      Localization* localization);
    // Edits a recurring series: the form shows its fields, the due date is its
    // start, and the repeat section stays open.
    TransactionDialog(QWidget* parent, Services& services, Database& db, SeriesRecord series,
                      Localization* localization);
    ~TransactionDialog() override;

    // The chosen direction; nullopt when neither is selected.
    std::optional<Direction> direction_choice() const;

    QRadioButton* inflow_button() const { return inflow_; }
    QRadioButton* outflow_button() const { return outflow_; }
    QLineEdit* amount_edit() const { return amount_; }
    QLabel* currency_label() const { return currency_label_; }
    QLineEdit* due_date_edit() const { return due_date_; }
    QComboBox* partner_combo() const { return partner_; }
    QComboBox* category_combo() const { return category_; }
    DialogTextEdit* description_edit() const { return description_; }
    DialogTextEdit* note_edit() const { return note_; }
    // New entries and series only; nullptr when editing one transaction.
    RepeatSection* repeat_section() const { return repeat_; }
    // Editing an occurrence: which series it belongs to; nullptr otherwise.
    QLabel* series_label() const { return series_label_; }

protected:
    void save_form() override;

private:
    void create_dialog();
    void add_direction_choice(QVBoxLayout* fields);
    void add_amount_field(QVBoxLayout* fields);
    void add_due_date_field(QVBoxLayout* fields);
    void add_optional_fields(QVBoxLayout* fields);
    void add_repeat_part(QVBoxLayout* fields);
    void load_transaction_data();
    void load_series_data();
    // Saves a new or edited series; false when the rule's end date is wrong.
    bool save_series(const QString& due_date, Direction direction, const Money& amount,
                     std::optional<std::int64_t> partner_id, std::optional<std::int64_t> category_id,
                     const QString& description, const QString& note);
    void set_direction_choice(Direction direction);

    std::optional<TransactionRecord> transaction_;
    std::optional<SeriesRecord> series_;
    QString currency_;
    QButtonGroup* direction_group_ = nullptr;
    QRadioButton* inflow_ = nullptr;
    QRadioButton* outflow_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLabel* currency_label_ = nullptr;
    QLineEdit* due_date_ = nullptr;
    QComboBox* partner_ = nullptr;
    QComboBox* category_ = nullptr;
    DialogTextEdit* description_ = nullptr;
    DialogTextEdit* note_ = nullptr;
    RepeatSection* repeat_ = nullptr;
    QLabel* series_label_ = nullptr;
};

} // namespace tillwise
