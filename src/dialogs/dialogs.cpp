/*
 * Opens each data-entry dialog modally and reports whether its Save reached the store. Transaction
 * and series dialogs are built inside a BusyCursor block that ends before exec(), so the busy
 * cursor shows only while the form loads its lists and not while the person fills it in. Partner
 * and category dialogs are built and run directly. dialog_opener_for returns the opener injected
 * into the services when there is one, else one shared QtDialogOpener.
 */
#include "dialogs/dialogs.h"

#include "app/busy_cursor.h"
#include "app/services.h"
#include "dialogs/category_dialog.h"
#include "dialogs/partner_dialog.h"
#include "dialogs/transaction_dialog.h"

#include <optional>

namespace tillwise {

bool QtDialogOpener::open_transaction_dialog(QWidget* parent, Services& services, Database& db,
                                             const std::optional<TransactionRecord>& transaction,
                                             Localization* localization)
{
    // Building the dialog reads the partners and categories, which may wait
    // out another program's lock; the dialog itself then waits for a person.
    std::optional<TransactionDialog> dialog;
    {
        // The optional lets the dialog be constructed inside this block yet outlive it; the
        // BusyCursor lives only for the construction.
        const BusyCursor busy;
        dialog.emplace(parent, services, db, transaction, localization);
    }
    dialog->exec();
    return dialog->result_flag();
}

bool QtDialogOpener::open_partner_dialog(QWidget* parent, Services& services, Database& db,
                                         const std::optional<PartnerRecord>& partner, Localization* localization)
{
    PartnerDialog dialog(parent, services, db, partner, localization);
    dialog.exec();
    return dialog.result_flag();
}

bool QtDialogOpener::open_category_dialog(QWidget* parent, Services& services, Database& db,
                                          const std::optional<CategoryRecord>& category, Localization* localization)
{
    CategoryDialog dialog(parent, services, db, category, localization);
    dialog.exec();
    return dialog.result_flag();
}

bool QtDialogOpener::open_series_dialog(QWidget* parent, Services& services, Database& db, const SeriesRecord& series,
                                        Localization* localization)
{
    // A series opens the same TransactionDialog, given the series record, with the same
    // busy-cursor pattern.
    std::optional<TransactionDialog> dialog;
    {
        const BusyCursor busy;
        dialog.emplace(parent, services, db, series, localization);
    }
    dialog->exec();
    return dialog->result_flag();
}

DialogOpener& dialog_opener_for(const Services& services)
{
    if (DialogOpener* injected = services.dialog_opener()) {
        return *injected;
    }
    // Created on the first call that finds no injected opener and shared by every later one; the
    // class holds no state of its own.
    static QtDialogOpener real;
    return real;
}

} // namespace tillwise
