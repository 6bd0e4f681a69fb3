#pragma once

#include "dialogs/dialog_frame.h"
#include "store/records.h"

#include <optional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace tillwise {

// Adds a category. Opened with an existing category it shows it, but Save
// only explains that categories are changed by deleting and re-creating them.
// Construct, then exec(); result_flag() is true after a Save that reached the store.
class CategoryDialog : public DialogFrame {
    Q_OBJECT
public:
    CategoryDialog(QWidget* parent, Services& services, Database& db, std::optional<CategoryRecord> category,
                   Localization* localization);
    ~CategoryDialog() override;

    // "income", "expense" or "both"; empty when none is selected.
    QString scope_choice() const;

    QLineEdit* name_edit() const { return name_; }
    // The radio button of a stored scope code.
    QRadioButton* scope_button(const QString& code) const;

protected:
    void save_form() override;

private:
    void create_dialog();
    void load_category_data();

    std::optional<CategoryRecord> category_;
    QLineEdit* name_ = nullptr;
    QButtonGroup* scope_group_ = nullptr;
};

} // namespace tillwise
