#pragma once

#include "store/records.h"

#include <optional>

class QWidget;

namespace tillwise {

class Database;
class Localization;
class Services;

// The one seam through which screens open the data-entry dialogs. Each call
// runs the dialog modally and answers its result flag (true after a Save that
// reached the store). The real implementation lives with the dialogs; a screen
// test can install a scripted one in the services (Services::set_dialog_opener).
class DialogOpener {
public:
    virtual ~DialogOpener() = default;

    virtual bool open_transaction_dialog(QWidget* parent, Services& services, Database& db,
                                         const std::optional<TransactionRecord>& transaction,
                                         Localization* localization) = 0;
    virtual bool open_partner_dialog(QWidget* parent, Services& services, Database& db,
                                     const std::optional<PartnerRecord>& partner, Localization* localization) = 0;
    virtual bool open_category_dialog(QWidget* parent, Services& services, Database& db,
                                      const std::optional<CategoryRecord>& category, Localization* localization) = 0;
    // The transaction form over a recurring series.
    virtual bool open_series_dialog(QWidget* parent, Services& services, Database& db, const SeriesRecord& series,
                                    Localization* localization) = 0;
};

}  // namespace tillwise
