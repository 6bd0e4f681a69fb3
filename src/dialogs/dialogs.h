#pragma once

#include "app/dialog_opener.h"

class QWidget;

namespace tillwise {

// Runs the real dialogs modally.
class QtDialogOpener final : public DialogOpener {
public:
    bool open_transaction_dialog(QWidget* parent, Services& services, Database& db,
                                 const std::optional<TransactionRecord>& transaction,
                                 Localization* localization) override;
    bool open_partner_dialog(QWidget* parent, Services& services, Database& db,
                             const std::optional<PartnerRecord>& partner, Localization* localization) override;
    bool open_category_dialog(QWidget* parent, Services& services, Database& db,
                              const std::optional<CategoryRecord>& category, Localization* localization) override;
    bool open_series_dialog(QWidget* parent, Services& services, Database& db, const SeriesRecord& series,
                            Localization* localization) override;
};

// The opener installed in `services`, or the real dialogs when there is
// none. Screens open every dialog through this.
DialogOpener& dialog_opener_for(const Services& services);

} // namespace tillwise
