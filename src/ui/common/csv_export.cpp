#include "ui/common/csv_export.h"

#include "app/busy_cursor.h"
#include "app/interactor.h"
#include "i18n/localization.h"
#include "store/database.h"

#include <QStringList>

#include <exception>

namespace tillwise {

namespace {

const QString kSpreadsheetForm = QStringLiteral("spreadsheet");
const QString kPlainForm = QStringLiteral("plain");

// The form chosen last time; the plain one when none was, or when the
// setting cannot be read (a preference is not worth an error box).
bool spreadsheet_form_preferred(Database& db)
{
    try {
        return db.get_setting(QLatin1String(kCsvFormSetting), kPlainForm) == kSpreadsheetForm;
    } catch (const std::exception&) {
        return false;
    }
}

void remember_form(Database& db, bool spreadsheet)
{
    try {
        db.set_setting(QLatin1String(kCsvFormSetting), spreadsheet ? kSpreadsheetForm : kPlainForm);
    } catch (const std::exception&) {
        // The file is written; a form not remembered only costs a click next time.
    }
}

} // namespace

void export_csv(QWidget* widget, Interactor& ui, Database& db, const Localization& localization, const QString& title,
                const CsvFileWrite& write)
{
    const auto t = [&](const char* key) { return localization.t(QLatin1String(key)); };
    const QString pattern = QStringLiteral(" (*.csv)");
    // Filter 0 is the plain form, 1 the spreadsheet form.
    const QStringList filters{t("csv_filter_plain") + pattern, t("csv_filter_spreadsheet") + pattern};
    const bool preferred = spreadsheet_form_preferred(db);
    const std::optional<SaveTarget> target =
        ui.get_save_target(widget, title, QStringLiteral(".csv"), filters, preferred ? 1 : 0);
    if (!target) {
        return;
    }
    const bool spreadsheet = target->filter == 1;
    std::optional<QString> failure;
    {
        const BusyCursor busy;
        failure = write(target->path, spreadsheet);
    }
    if (failure) {
        ui.show_error(widget, t("error"), t("csv_export_error") + QStringLiteral(":\n") + *failure);
        return;
    }
    if (spreadsheet != preferred) {
        remember_form(db, spreadsheet);
    }
    ui.show_info(widget, t("success"), t("csv_exported") + QStringLiteral(":\n") + target->path);
}

} // namespace tillwise
