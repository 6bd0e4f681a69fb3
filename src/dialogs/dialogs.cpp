#include "dialogs/dialogs.h"

#include "app/main_window.h"
#include "dialogs/category_dialog.h"
#include "dialogs/partner_dialog.h"
#include "dialogs/transaction_dialog.h"

namespace tillwise {

bool QtDialogOpener::open_transaction_dialog(QWidget* parent, Database& db,
                                             const std::optional<TransactionRecord>& transaction,
                                             Localization* localization)
{
    TransactionDialog dialog(parent, db, transaction, localization);
    dialog.exec();
    return dialog.result_flag();
}

bool QtDialogOpener::open_partner_dialog(QWidget* parent, Database& db, const std::optional<PartnerRecord>& partner,
                                         Localization* localization)
{
    PartnerDialog dialog(parent, db, partner, localization);
    dialog.exec();
    return dialog.result_flag();
}

bool QtDialogOpener::open_category_dialog(QWidget* parent, Database& db, const std::optional<CategoryRecord>& category,
                                          Localization* localization)
{
    CategoryDialog dialog(parent, db, category, localization);
    dialog.exec();
    return dialog.result_flag();
}

DialogOpener& dialog_opener_for(const QWidget* widget)
{
    if (const MainWindow* main = MainWindow::of(widget)) {
        if (DialogOpener* injected = main->dialog_opener()) {
            return *injected;
        }
    }
    static QtDialogOpener real;
    return real;
}

} // namespace tillwise
