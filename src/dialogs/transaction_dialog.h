#pragma once

#include "store/records.h"

#include <QDialog>

#include <optional>

namespace tillwise {

class Database;
class Localization;

// Adds a transaction (no record) or edits one. Construct, then exec();
// result_flag() is true after a Save that reached the store.
class TransactionDialog : public QDialog {
    Q_OBJECT
public:
    TransactionDialog(QWidget* parent, Database& db, std::optional<TransactionRecord> transaction,
                      Localization* localization);
    ~TransactionDialog() override;

    bool result_flag() const { return result_; }

    void save();
    void cancel();

private:
    bool result_ = false;
};

}  // namespace tillwise
