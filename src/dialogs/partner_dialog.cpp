/*
 * Builds the partner form (name, a type chosen among three radio buttons, phone, email and a
 * multi-line note) and writes it through add_partner or update_partner. The constructor builds
 * every field first and then, only when a record was given, fills them from it. save_form checks
 * the name, trims the optional fields to absent, and closes with a true result only after the
 * store took the write. A duplicate name becomes a message and the form stays open with what was
 * typed.
 */
#include "dialogs/partner_dialog.h"

#include "dialogs/dialog_text_edit.h"
#include "store/database.h"
#include "store/errors.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace tillwise {

namespace {

// Blanks alone are no value: such a field is stored as absent.
std::optional<QString> trimmed_or_absent(const QString& text)
{
    // For example "   " becomes absent and " 555 " becomes "555"; the field itself keeps its text.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

PartnerDialog::PartnerDialog(QWidget* parent, Services& services, Database& db, std::optional<PartnerRecord> partner,
                             Localization* localization)
    : DialogFrame(parent, services, db, localization), partner_(std::move(partner))
{
    // The title depends only on whether a record was given; the window opens at 500 by 500 and
    // cannot shrink below 450 by 450.
    setup_window(partner_ ? t(QStringLiteral("edit_partner"))
                          : t(QStringLiteral("new_partner")),
                 500, 500, 450, 450);
    create_dialog();
    if (partner_) {
        load_partner_data();
    }
}

PartnerDialog::~PartnerDialog() = default;

void PartnerDialog::create_dialog()
{
    // Sets the dialog background first; the scrollable body then adds the canvas colour to the
    // same style sheet.
    apply_theme_to_dialog();
    QVBoxLayout* fields = create_scrollable_body();

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    // A fixed width of 40 digits plus the entry's padding, so the field does not follow the
    // window's width.
    set_entry_width(name_, 40);
    add_caption(fields, t(QStringLiteral("name")), true, name_);
    fields->addWidget(name_, 0, Qt::AlignLeft);
    // Focus starts on the name, the one required text field.
    name_->setFocus();

    add_caption(fields, t(QStringLiteral("type")), true, nullptr);
    type_group_ =
        add_choice_row(fields, {
                                   {t(QStringLiteral("customer")), QStringLiteral("customer")},
                                   {t(QStringLiteral("vendor")), QStringLiteral("vendor")},
                                   {t(QStringLiteral("other")), QStringLiteral("other")},
                               });
    // A new partner starts as "other"; load_partner_data replaces this with the stored type.
    select_choice(type_group_, QStringLiteral("other"));

    phone_ = new QLineEdit;
    phone_->setObjectName(QStringLiteral("phone"));
    set_entry_width(phone_, 40);
    add_caption(fields, t(QStringLiteral("phone")), false, phone_);
    fields->addWidget(phone_, 0, Qt::AlignLeft);

    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("email"));
    set_entry_width(email_, 40);
    add_caption(fields, t(QStringLiteral("email")), false, email_);
    fields->addWidget(email_, 0, Qt::AlignLeft);

    // Four lines tall and 40 digits wide as its size hint; it fills the form's width.
    note_ = new DialogTextEdit(4, 40);
    note_->setObjectName(QStringLiteral("note"));
    add_caption(fields, t(QStringLiteral("note")), false, note_);
    fields->addWidget(note_);
    apply_theme_to_text(note_);
    // Enter in the note types its line break and then saves; save() ignores a call made while a
    // Save is already running.
    connect(note_, &DialogTextEdit::enter_pressed, this, &PartnerDialog::save);

    // The button row must exist before set_tab_order, which chains the fields to Cancel and Save.
    create_button_row();
    std::vector<QWidget*> order{name_};
    for (QAbstractButton* button : type_group_->buttons()) {
        order.push_back(button);
    }
    // Tab goes name, each type button in the group's order, phone, email, note, then Cancel and
    // Save.
    order.insert(order.end(), {phone_, email_, note_});
    set_tab_order(order);
}

void PartnerDialog::load_partner_data()
{
    const PartnerRecord& record = *partner_;
    name_->setText(record.name);
    // A stored type that is none of the three codes leaves no button selected, and a Save then
    // passes an empty type.
    select_choice(type_group_, record.type);
    phone_->setText(record.phone.value_or(QString()));
    email_->setText(record.email.value_or(QString()));
    if (record.note && !record.note->isEmpty()) {
        note_->setPlainText(*record.note);
    }
}

QString PartnerDialog::type_choice() const
{
    return choice_of(type_group_);
}

QRadioButton* PartnerDialog::type_button(const QString& code) const
{
    // Finds the button by the object name add_choice_row gave it; a code without a button gives
    // nullptr.
    return findChild<QRadioButton*>(QStringLiteral("choice_") + code);
}

void PartnerDialog::save_form()
{
    const QString name = name_->text();
    // Only an empty name is refused here; the name is never trimmed.
    if (name.isEmpty()) {
        show_error(t(QStringLiteral("enter_partner_name")));
        return;
    }
    // Names are kept exactly as typed: the store tells names apart by every
    // character, and what the user typed is what the lists show.
    const QString type = type_choice();
    const std::optional<QString> phone = trimmed_or_absent(phone_->text());
    const std::optional<QString> email = trimmed_or_absent(email_->text());
    const std::optional<QString> note = trimmed_or_absent(note_->toPlainText());
    try {
        // partner_ chooses between changing the record with this id and adding a new one.
        if (partner_) {
            db().update_partner(partner_->id, name, type, phone, email, note);
        } else {
            db().add_partner(name, type, phone, email, note);
        }
    } catch (const ConstraintError& error) {
        // The only unique column of a partner is its name. SQLite's own words
        // are for whoever reads the log, not for the user.
        if (!error.is_unique_violation()) {
            // Other constraint failures, like every other exception, reach save(), which shows
            // failure_text.
            throw;
        }
        std::fprintf(stderr, "tillwise: %s\n", error.what());
        // The form stays open with what was typed, so another name can be tried.
        show_error(t(QStringLiteral("partner_exists")));
        return;
    }
    // Set before accept() so result_flag() already reads true when exec() returns.
    set_result(true);
    accept();
}

} // namespace tillwise
