/*
 * Builds, fills and saves the form for one transaction, either new or edited, and for a recurring
 * series. Each constructor first builds the same fields with create_dialog and only then fills
 * them from the record it holds, because the loaders write into widgets that create_dialog makes.
 * The repeat section exists only when no single transaction is held; an edited occurrence shows a
 * label with its series' rule instead. save_form checks the input, then saves a series when the
 * section repeats, updates the held transaction, or adds a new one, and sets a true result and
 * accepts after the store call returns.
 */
#include "dialogs/transaction_dialog.h"

#include "app/changed_meanwhile.h"
#include "app/interactor.h"
#include "app/screen.h"
#include "dialogs/dialog_text_edit.h"
#include "dialogs/repeat_section.h"
#include "dialogs/rule_words.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "theme/widget_sheets.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace tillwise {

namespace {

// The radio buttons carry the stored codes (their object names follow them).
const QString kIn = QString::fromLatin1(direction_code(Direction::incoming));
const QString kOut = QString::fromLatin1(direction_code(Direction::outgoing));

// A list of names, each carrying its record's id; the first, empty entry
// (no id) stands for "none".
template <typename Records> QComboBox* make_name_list(const Records& records)
{
    auto* combo = new QComboBox;
    combo->setEditable(false);
    // Width of 40 characters, however long the names are.
    combo->setMinimumContentsLength(40);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Item 0 is the empty "none" entry that load_transaction_data resets to; it carries no data,
    // so a findData search for an id never lands on it.
    combo->addItem(QString());
    for (const auto& record : records) {
        combo->addItem(record.name, QVariant::fromValue<qlonglong>(record.id));
    }
    return combo;
}

// Shows the record `id` (named `name`) in the list. One the list does not
// hold (added since the list was read) is added, so the form still shows the
// record's choice.
void show_name(QComboBox* combo, std::int64_t id, const QString& name)
{
    // findData compares item data, so the id is wrapped as qlonglong just as make_name_list stores
    // it.
    int index = combo->findData(QVariant::fromValue<qlonglong>(id));
    if (index < 0) {
        combo->addItem(name, QVariant::fromValue<qlonglong>(id));
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

std::optional<QString> absent_if_empty(const QString& text)
{
    // Callers trim the text first, so whitespace alone also goes to the store as no value rather
    // than an empty string.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

TransactionDialog::TransactionDialog(QWidget* parent, Services& services, Database& db,
                                     std::optional<TransactionRecord> transaction, Localization* localization)
    : DialogFrame(parent, services, db, localization), transaction_(std::move(transaction))
{
    setup_window(transaction_ ? t(QStringLiteral("edit_transaction"))
                              : t(QStringLiteral("new_transaction")),
                 550, 650, 500, 600);
    create_dialog();
    if (transaction_) {
        // Without a record the form keeps the defaults set while it was built: today's date, "out"
        // and "none" in both lists.
        load_transaction_data();
    }
}

TransactionDialog::TransactionDialog(QWidget* parent, Services& services, Database& db, SeriesRecord series,
                                     Localization* localization)
    : DialogFrame(parent, services, db, localization), series_(std::move(series))
{
    setup_window(t(QStringLiteral("edit_series_title")), 550, 650, 500, 600);
    create_dialog();
    // The series constructor leaves transaction_ empty, so add_repeat_part has built the section
    // that load_series_data fills and locks.
    load_series_data();
}

TransactionDialog::~TransactionDialog() = default;

void TransactionDialog::create_dialog()
{
    apply_theme_to_dialog();
    QVBoxLayout* fields = create_scrollable_body();
    add_direction_choice(fields);
    add_amount_field(fields);
    add_due_date_field(fields);
    add_optional_fields(fields);
    add_repeat_part(fields);

    for (DialogTextEdit* text : {description_, note_}) {
        // Enter in the description or note saves the whole form.
        connect(text, &DialogTextEdit::enter_pressed, this, &TransactionDialog::save);
    }
    create_button_row();
    std::vector<QWidget*> order{inflow_, outflow_, amount_, due_date_, partner_, description_, category_, note_};
    if (repeat_ != nullptr) {
        // The tab order follows the form's layout; the rule's fields are added only when the
        // section exists.
        order.insert(order.end(), {repeat_->toggle(), repeat_->every(), repeat_->unit(), repeat_->month_day(),
                                   repeat_->weekend(), repeat_->end(), repeat_->end_date(), repeat_->count()});
    }
    set_tab_order(order);
}

// Below every existing field, so the form reads as before for a payment that
// does not repeat.
void TransactionDialog::add_repeat_part(QVBoxLayout* fields)
{
    // An edited transaction never gets a repeat section, whether or not it is linked to a series;
    // the function returns in both cases, so repeat_ stays nullptr.
    if (transaction_) {
        const auto link = db().get_series_link(transaction_->id);
        const auto series = link ? db().get_series_by_id(link->series_id) : std::nullopt;
        if (series) {
            series_label_ = new QLabel(t(QStringLiteral("series_of"), rule_in_words(series->rule, localization())));
            series_label_->setObjectName(QStringLiteral("seriesOf"));
            series_label_->setWordWrap(true);
            fields->addWidget(series_label_);
        }
        return;
    }
    repeat_ = new RepeatSection(localization());
    // The caption heads the section; the check box keeps the name it shows.
    add_caption(fields, t(QStringLiteral("repeat")), false)->setBuddy(repeat_->toggle());
    fields->addWidget(repeat_);
    // The rule's fields open below the form's last field, out of sight.
    connect(repeat_->toggle(), &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            bring_into_view(repeat_);
        }
    });
    const auto follow_due_date = [this] {
        // Only text that parses as a date reaches the section, so a half-typed date keeps the last
        // valid start.
        if (const auto date = dates::parse_date_text(due_date_->text().trimmed())) {
            repeat_->set_start(*date);
        }
    };
    // With repeat_ as the context, the connection ends when the section is destroyed. It also
    // catches the setText in load_series_data, which runs after this connect.
    connect(due_date_, &QLineEdit::textChanged, repeat_, follow_due_date);
    // Called once now, so the start matches the due date already in the field.
    follow_due_date();
}

void TransactionDialog::add_direction_choice(QVBoxLayout* fields)
{
    add_caption(fields, t(QStringLiteral("type")), true, nullptr);
    direction_group_ =
        add_choice_row(fields, {
                                   {t(QStringLiteral("inflow")), kIn},
                                   {t(QStringLiteral("outflow")), kOut},
                               });
    // This takes the buttons in the order add_choice_row was given them: inflow first, then
    // outflow.
    inflow_ = qobject_cast<QRadioButton*>(direction_group_->buttons().at(0));
    outflow_ = qobject_cast<QRadioButton*>(direction_group_->buttons().at(1));
    inflow_->setAccessibleName(inflow_->text());
    outflow_->setAccessibleName(outflow_->text());
    // A new form starts on "out"; save_form's fallback to outgoing relies on one button always
    // being checked.
    set_direction_choice(Direction::outgoing);
}

void TransactionDialog::add_amount_field(QVBoxLayout* fields)
{
    // The amount and the currency it is entered in. The store is read before
    // the entry exists: until a layout takes it the entry has no parent, and
    // a failing read would leave it behind.
    currency_ = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("amount"));
    set_entry_width(amount_, 20);
    add_caption(fields, t(QStringLiteral("amount")), true, amount_);
    auto* amount_row = new QWidget;
    auto* amount_layout = new QHBoxLayout(amount_row);
    amount_layout->setContentsMargins(5, 0, 5, 0);
    amount_layout->setSpacing(10);
    currency_label_ = new QLabel(currency_);
    currency_label_->setObjectName(QStringLiteral("currency"));
    amount_layout->addWidget(amount_);
    amount_layout->addWidget(currency_label_);
    amount_layout->addStretch(1);
    fields->addWidget(amount_row);
    if (!transaction_) {
        // Only a new entry puts focus on the amount.
        amount_->setFocus();
    }
}

void TransactionDialog::add_due_date_field(QVBoxLayout* fields)
{
    // Starts on today's date; both loaders overwrite it.
    due_date_ = new QLineEdit(dates::today());
    due_date_->setObjectName(QStringLiteral("due_date"));
    set_entry_width(due_date_, 20);
    add_caption(fields, t(QStringLiteral("date_due_header")), true, due_date_);
    fields->addWidget(due_date_, 0, Qt::AlignLeft);
    auto* hint = new QLabel(t(QStringLiteral("date_format")));
    hint->setObjectName(QStringLiteral("dateFormatHint"));
    hint->setFont(face_font(FontFace::plain, 8));
    fields->addWidget(hint, 0, Qt::AlignLeft);
}

void TransactionDialog::add_optional_fields(QVBoxLayout* fields)
{
    // The lists are read from the store once, when the form is built; show_name adds any record
    // that has appeared since.
    partner_ = make_name_list(db().get_partners());
    partner_->setObjectName(QStringLiteral("partner"));
    add_caption(fields, t(QStringLiteral("partner")), false, partner_);
    fields->addWidget(partner_, 0, Qt::AlignLeft);

    description_ = new DialogTextEdit(2, 50);
    description_->setObjectName(QStringLiteral("description"));
    add_caption(fields, t(QStringLiteral("description")), false, description_);
    fields->addWidget(description_);
    apply_theme_to_text(description_);

    category_ = make_name_list(db().get_categories());
    category_->setObjectName(QStringLiteral("category"));
    add_caption(fields, t(QStringLiteral("category")), false, category_);
    fields->addWidget(category_, 0, Qt::AlignLeft);

    note_ = new DialogTextEdit(2, 50);
    note_->setObjectName(QStringLiteral("note"));
    add_caption(fields, t(QStringLiteral("note")), false, note_);
    fields->addWidget(note_);
    apply_theme_to_text(note_);
}

void TransactionDialog::load_transaction_data()
{
    // Every field is set, empty ones included: the form may be showing the
    // row anew over what the user typed.
    const TransactionRecord& record = *transaction_;
    due_date_->setText(record.due_date);
    set_direction_choice(record.direction);
    amount_->setText(record.amount.edit_text());
    // The lists are reset to "none" first, so a reload after a concurrent change clears a partner
    // or category that the row no longer has.
    partner_->setCurrentIndex(0);
    // A partner is shown only when the row has both an id and a non-empty name; otherwise the list
    // stays on "none".
    if (record.partner_id && record.partner_name && !record.partner_name->isEmpty()) {
        show_name(partner_, *record.partner_id, *record.partner_name);
    }
    category_->setCurrentIndex(0);
    if (record.category_id && record.category_name && !record.category_name->isEmpty()) {
        show_name(category_, *record.category_id, *record.category_name);
    }
    description_->setPlainText(record.description.value_or(QString()));
    note_->setPlainText(record.note.value_or(QString()));
}

// Unlike load_transaction_data, this sets only the fields the series has values for, since it runs
// once on a freshly built form.
void TransactionDialog::load_series_data()
{
    const SeriesRecord& series = *series_;
    due_date_->setText(dates::to_text(series.rule.start));
    set_direction_choice(series.direction);
    amount_->setText(series.amount.edit_text());
    // The series keeps its own currency on save, not the default from settings.
    currency_ = series.currency;
    currency_label_->setText(currency_);
    if (series.partner_id && series.partner_name && !series.partner_name->isEmpty()) {
        show_name(partner_, *series.partner_id, *series.partner_name);
    }
    if (series.category_id) {
        // A category missing from the list leaves "none" chosen; unlike the partner, it is not
        // added.
        const int index = category_->findData(QVariant::fromValue<qlonglong>(*series.category_id));
        if (index >= 0) {
            category_->setCurrentIndex(index);
        }
    }
    if (series.description && !series.description->isEmpty()) {
        description_->setPlainText(*series.description);
    }
    if (series.note && !series.note->isEmpty()) {
        note_->setPlainText(*series.note);
    }
    // locked keeps the section open, so save_form always routes a series edit through save_series.
    repeat_->load(series.rule, true);
}

bool TransactionDialog::save_series(const QString& due_date, Direction direction, const Money& amount,
                                    std::optional<std::int64_t> partner_id, std::optional<std::int64_t> category_id,
                                    const QString& description, const QString& note)
{
    // save_form calls this only after is_valid_date_text accepted the text, which the dereference
    // relies on. The start is set to the due date being saved even if the field's last change did
    // not reach the section.
    repeat_->set_start(*dates::parse_date_text(due_date));
    const auto rule = repeat_->rule();
    // rule() is empty when the end date is not a date on or after the start; the form stays open
    // for a correction.
    if (!rule) {
        show_error(t(QStringLiteral("invalid_end_date")));
        return false;
    }
    SeriesRecord series;
    series.direction = direction;
    series.amount = amount;
    series.currency = currency_;
    series.partner_id = partner_id;
    series.category_id = category_id;
    series.description = absent_if_empty(description);
    series.note = absent_if_empty(note);
    series.rule = *rule;
    // The held series decides between update and add; its id is copied so the update reaches the
    // same row.
    if (series_) {
        series.id = series_->id;
        db().update_series(series);
    } else {
        db().add_series(series);
    }
    return true;
}

std::optional<Direction> TransactionDialog::direction_choice() const
{
    const QString code = choice_of(direction_group_);
    // An empty code means no button is checked.
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return direction_from_code(code.toStdString());
}

void TransactionDialog::set_direction_choice(Direction direction)
{
    select_choice(direction_group_, QString::fromLatin1(direction_code(direction)));
}

void TransactionDialog::save_form()
{
    const QString due_date = due_date_->text();
    // The checks run in order; the first failure shows its message and returns, leaving the dialog
    // open with the input as typed.
    if (due_date.isEmpty()) {
        show_error(t(QStringLiteral("enter_due_date")));
        return;
    }
    if (!dates::is_valid_date_text(due_date)) {
        show_error(t(QStringLiteral("invalid_date")));
        return;
    }
    const QString amount_text = amount_->text();
    if (amount_text.isEmpty()) {
        show_error(t(QStringLiteral("enter_amount")));
        return;
    }
    const std::optional<Money> parsed = Money::parse_within_limit(amount_text);
    if (!parsed) {
        show_error(t(QStringLiteral("invalid_amount")));
        return;
    }
    Money amount = *parsed;
    // The amount is saved positive and the direction flips, and the save goes on after the notice.
    // For example, -50 with "out" selected is saved as 50 incoming.
    if (amount.is_negative()) {
        // Amounts are stored positive; a minus sign means the other direction.
        amount = amount.abs();
        set_direction_choice(direction_choice() == Direction::incoming ? Direction::outgoing : Direction::incoming);
        const QString text = t(QStringLiteral("negative_amount_detected"), amount.format_grouped());
        interactor().show_info(this, t(QStringLiteral("info")), text);
    } else if (amount.is_zero()) {
        // Zero is rejected, but a negative amount is not, so this is checked only after the sign.
        show_error(t(QStringLiteral("amount_not_zero")));
        return;
    }

    // A partner or category deleted since the form was built is dropped, and
    // the transaction goes without it.
    const std::optional<std::int64_t> partner_id =
        chosen_existing_id(partner_, [this] { return db().get_partners(); });
    const std::optional<std::int64_t> category_id =
        chosen_existing_id(category_, [this] { return db().get_categories(); });

    const QString description = description_->toPlainText().trimmed();
    const QString note = note_->toPlainText().trimmed();
    // A transaction needs a partner or a description; this checks the list's shown text.
    if (partner_->currentText().isEmpty() && description.isEmpty()) {
        show_error(
            t(QStringLiteral("enter_description_or_partner")));
        return;
    }

    // One of the two is always chosen: the form starts on "out" and the group is exclusive.
    const Direction direction = direction_choice().value_or(Direction::outgoing);
    // When the section exists and is ticked, a series is saved, even for an edited series, whose
    // section is locked open.
    if (repeat_ != nullptr && repeat_->repeats()) {
        if (!save_series(due_date, direction, amount, partner_id, category_id, description, note)) {
            return;
        }
    } else if (transaction_) {
        // An edit never changes the stored currency, nor someone else's change
        // made since the form read the row.
        try {
            // The record as read is passed along with the new values, so the store can report a
            // change made since the form read the row.
            db().update_transaction(transaction_->id, due_date, direction, amount, partner_id, category_id,
                                    absent_if_empty(description), absent_if_empty(note), &*transaction_);
        } catch (const ChangedMeanwhileError& error) {
            show_error(changed_meanwhile_text(error.changed(), localization()));
            // After the message, the row is read again and the form refilled with its current
            // values, replacing what the user typed; the dialog stays open for another Save. A row
            // that has gone meanwhile ends in NotFoundError thrown to the caller.
            std::optional<TransactionRecord> now = db().get_transaction_by_id(transaction_->id);
            if (!now) {
                throw NotFoundError("transaction " + std::to_string(transaction_->id) + " no longer exists");
            }
            transaction_ = std::move(now);
            load_transaction_data();
            return;
        }
    } else {
        // A new transaction carries the currency read from settings when the form was built.
        db().add_transaction(due_date, direction, amount, currency_, partner_id, category_id,
                             absent_if_empty(description), absent_if_empty(note));
    }
    // The result is set before accept, so result_flag() is already true when exec() returns.
    set_result(true);
    accept();
}

} // namespace tillwise
