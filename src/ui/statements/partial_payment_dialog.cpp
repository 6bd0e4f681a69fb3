/*
 * Shows an open payment (due date, partner or description, amount) and asks how much of it was
 * paid and on which date. On Save, the amount and date are checked and the part is handed to the
 * database. open_partial_payment loads the transaction by id, refuses one that is missing or
 * settled, runs the dialog modally and returns whether a part was written. parts_text builds the
 * localized "paid of total" line for a payment paid in parts.
 */
#include "ui/statements/partial_payment_dialog.h"

#include "app/busy_cursor.h"
#include "app/interactor.h"
#include "app/screen.h"
#include "app/services.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "theme/theme.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <exception>

namespace tillwise {

PartialPaymentDialog::PartialPaymentDialog(QWidget* parent, Services& services, Database& database,
                                           const Localization& loc, TransactionRecord payment)
    : QDialog(parent), interactor_(services.interactor()), database_(database), loc_(loc), payment_(std::move(payment))
{
    setWindowTitle(loc_.t(QStringLiteral("stmt_partial_title")));
    auto* layout = new QVBoxLayout(this);
    // The partner name is preferred and the description is the fallback; when both are empty the
    // middle of the label is blank.
    QString who = payment_.partner_name.value_or(QString());
    if (who.isEmpty()) {
        who = payment_.description.value_or(QString());
    }
    payment_label_ = new QLabel(payment_.due_date + QStringLiteral(" · ") + who + QStringLiteral(" · ") +
                                    CurrencyManager::format_amount(payment_.amount, payment_.currency, false),
                                this);
    payment_label_->setWordWrap(true);
    layout->addWidget(payment_label_);

    auto* form = new QFormLayout();
    amount_ = new QLineEdit(this);
    // The date starts as today's text, so a payment made today needs only an amount.
    date_ = new QLineEdit(clock::today_text(), this);
    auto* amount_caption = new QLabel(loc_.t(QStringLiteral("stmt_partial_amount")) + QStringLiteral(":"), this);
    auto* date_caption = new QLabel(loc_.t(QStringLiteral("paid_date")) + QStringLiteral(":"), this);
    amount_caption->setBuddy(amount_);
    date_caption->setBuddy(date_);
    form->addRow(amount_caption, amount_);
    form->addRow(date_caption, date_);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(loc_.t(QStringLiteral("cancel")), this);
    save_ = new QPushButton(loc_.t(QStringLiteral("save")), this);
    set_style_role(save_, QStringLiteral("Primary"));
    // As the default button, Save is what Enter presses.
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &PartialPaymentDialog::save);
    amount_->setFocus();
}

void PartialPaymentDialog::save()
{
    const QString error_title = loc_.t(QStringLiteral("error"));
    const std::optional<Money> amount = Money::parse_within_limit(amount_->text().trimmed());
    // The amount must lie strictly between zero and the payment's amount. With 100,000.00 due, 0
    // and 100,000.00 are both refused and 40,000.00 passes. Text that does not parse, or goes over
    // the limit, gives nullopt and is refused too.
    if (!amount || *amount <= Money{} || *amount >= payment_.amount) {
        interactor_.show_error(this, error_title,
                               loc_.t(QStringLiteral("stmt_partial_invalid_amount"), payment_.amount.format_grouped()));
        return;
    }
    const QString date = date_->text().trimmed();
    if (!dates::is_valid_date_text(date)) {
        interactor_.show_error(this, error_title, loc_.t(QStringLiteral("invalid_date")));
        return;
    }
    try {
        // The busy cursor lives only inside the try, so it is gone before any error box opens.
        const BusyCursor busy;
        database_.add_partial_payment(payment_.id, *amount, date);
    } catch (const std::exception& error) {
        // A failure the catalogue knows gets its localized text; any other shows the exception's
        // own message.
        interactor_.show_error(this, error_title, known_failure_text(error, loc_).value_or(QString::fromUtf8(error.what())));
        return;
    }
    // written_ is set only after the write returned without throwing; open_partial_payment returns
    // it.
    written_ = true;
    accept();
}

bool open_partial_payment(QWidget* parent, Services& services, Database& database, const Localization& loc,
                          std::int64_t transaction_id)
{
    Interactor& interactor = services.interactor();
    std::optional<TransactionRecord> payment = database.get_transaction_by_id(transaction_id);
    // A settled payment has nothing open left to pay, so it gets the same refusal as a missing
    // one.
    if (!payment || is_settled(payment->status)) {
        interactor.show_error(parent, loc.t(QStringLiteral("error")), loc.t(QStringLiteral("stmt_partial_not_open")));
        return false;
    }
    PartialPaymentDialog dialog(parent, services, database, loc, std::move(*payment));
    // exec blocks until Save accepts or Cancel rejects; a cancel leaves written() false.
    dialog.exec();
    return dialog.written();
}

QString parts_text(const PaymentParts& parts, const Localization& loc)
{
    // The paid amount fills the first place and the original amount with its currency code the
    // second.
    return loc.t(QStringLiteral("stmt_parts_link"), parts.paid.format_grouped(),
                 parts.original_amount.format_grouped() + QLatin1Char(' ') + parts.currency);
}

} // namespace tillwise
