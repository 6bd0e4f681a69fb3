#pragma once

#include "store/records.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tillwise {

class Database;
class Interactor;
class Services;
class Localization;

// Asks how much of an open payment was paid and when; the paid part becomes
// a settled row of its own and the payment keeps the rest.
class PartialPaymentDialog : public QDialog {
    Q_OBJECT
public:
    PartialPaymentDialog(QWidget* parent, Services& services, Database& database, const Localization& loc,
                         TransactionRecord payment);

    QLabel* payment_label() const { return payment_label_; }
    QLineEdit* amount_entry() const { return amount_; }
    QLineEdit* date_entry() const { return date_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }
    bool written() const { return written_; }

    void save();

private:
    Interactor& interactor_;
    Database& database_;
    const Localization& loc_;
    TransactionRecord payment_;
    QLabel* payment_label_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* date_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool written_ = false;
};

// Opens the dialog for the payment; true when a part was written. Tells the
// user, and writes nothing, when the payment is gone or settled already.
bool open_partial_payment(QWidget* parent, Services& services, Database& database, const Localization& loc,
                          std::int64_t transaction_id);

// "paid 40,000.00 of 100,000.00" for a row of a payment paid in parts.
QString parts_text(const PaymentParts& parts, const Localization& loc);

} // namespace tillwise
