/*
 * A dialog that creates a spending category from a name and a scope of income, expense or both.
 * The constructor titles the window by whether a record was passed, builds the form, then fills it
 * from that record. Saving an edited record only shows a notice and rejects the dialog, with
 * nothing stored. For a new record, save_form checks the name and adds the category through the
 * database. A name the store refuses as a duplicate keeps the dialog open with an error; success
 * sets the result and accepts.
 */
#include "dialogs/category_dialog.h"

#include "app/interactor.h"
#include "store/database.h"
#include "store/errors.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

namespace tillwise {

CategoryDialog::CategoryDialog(QWidget* parent, Services& services, Database& db,
                               std::optional<CategoryRecord> category, Localization* localization)
    : DialogFrame(parent, services, db, localization), category_(std::move(category))
{
    setup_window(category_ ? t(QStringLiteral("edit_category"))
                           : t(QStringLiteral("new_category")),
                 450, 300, 400, 250);
    create_dialog();
    // Runs after create_dialog because it writes into name_ and scope_group_, which only exist
    // once the form is built.
    if (category_) {
        load_category_data();
    }
}

CategoryDialog::~CategoryDialog() = default;

void CategoryDialog::create_dialog()
{
    apply_theme_to_dialog();
    QVBoxLayout* fields = create_plain_body();

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    set_entry_width(name_, 40);
    add_caption(fields, t(QStringLiteral("name")), true, name_);
    fields->addWidget(name_, 0, Qt::AlignLeft);
    name_->setFocus();

    add_caption(fields, t(QStringLiteral("type")), false, nullptr);
    scope_group_ =
        add_choice_row(fields, {
                                   {t(QStringLiteral("income")), QStringLiteral("income")},
                                   {t(QStringLiteral("expense")), QStringLiteral("expense")},
                                   {t(QStringLiteral("both")), QStringLiteral("both")},
                               });
    // New categories start on "both"; load_category_data overrides this with the stored scope when
    // editing.
    select_choice(scope_group_, QStringLiteral("both"));

    create_button_row();
    // Tab order follows the form top to bottom: the name, then each scope button in the order
    // add_choice_row returned them.
    std::vector<QWidget*> order{name_};
    for (QAbstractButton* button : scope_group_->buttons()) {
        order.push_back(button);
    }
    set_tab_order(order);
}

void CategoryDialog::load_category_data()
{
    name_->setText(category_->name);
    select_choice(scope_group_, category_->type_scope);
}

QString CategoryDialog::scope_choice() const
{
    return choice_of(scope_group_);
}

QRadioButton* CategoryDialog::scope_button(const QString& code) const
{
    // Looks the button up by its object name, "choice_" followed by the code; findChild gives
    // nullptr when no child has that name.
    return findChild<QRadioButton*>(QStringLiteral("choice_") + code);
}

void CategoryDialog::save_form()
{
    const QString name = name_->text();
    // Only an empty text is refused here; the name goes to the store as typed.
    if (name.isEmpty()) {
        show_error(t(QStringLiteral("enter_category_name")));
        return;
    }
    if (category_) {
        // The store cannot change a category; the user deletes and re-creates it.
        interactor().show_info(this, t(QStringLiteral("info")),
                               t(QStringLiteral("category_edit_not_supported")));
        reject();
        return;
    }
    try {
        db().add_category(name, scope_choice());
    } catch (const ConstraintError&) {
        show_error(t(QStringLiteral("category_exists")));
        return;
    }
    // The result flag is set before accept() closes the dialog.
    set_result(true);
    accept();
}

} // namespace tillwise
