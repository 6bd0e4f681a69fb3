#pragma once

#include "dialogs/dialog_frame.h"
#include "store/records.h"

#include <optional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace tillwise {

class DialogTextEdit;

// Adds a partner (no record) or changes one. Construct, then exec();
// result_flag() is true after a Save that reached the store.
class PartnerDialog : public DialogFrame {
    Q_OBJECT
public:
    PartnerDialog(QWidget* parent, Services& services, Database& db, std::optional<PartnerRecord> partner,
                  Localization* localization);
    ~PartnerDialog() override;

    // "customer", "vendor" or "other"; empty when none is selected.
    QString type_choice() const;

    QLineEdit* name_edit() const { return name_; }
    // The radio button of a stored type code.
    QRadioButton* type_button(const QString& code) const;
    QLineEdit* phone_edit() const { return phone_; }
    QLineEdit* email_edit() const { return email_; }
    DialogTextEdit* note_edit() const { return note_; }

protected:
    void save_form() override;

private:
    void create_dialog();
    void load_partner_data();

    std::optional<PartnerRecord> partner_;
    QLineEdit* name_ = nullptr;
    QButtonGroup* type_group_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    DialogTextEdit* note_ = nullptr;
};

} // namespace tillwise
