#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tillwise {

class Database;
class Interactor;
class Localization;

// Writes a CSV file at `path`, in the spreadsheet form or the plain one;
// answers the reason of a failure, nullopt when the file was written.
using CsvFileWrite = std::function<std::optional<QString>(const QString& path, bool spreadsheet_form)>;

// The setting that remembers the form last chosen: "plain" or "spreadsheet".
inline constexpr const char* kCsvFormSetting = "csv_export_form";

// A list or series copied out as CSV: asks where to save it and in which of
// the two forms (the save dialog's file types; the form chosen last time comes
// first), runs `write`, and tells the person how it went. Nothing is asked or
// written when the dialog is cancelled.
void export_csv(QWidget* widget, Interactor& ui, Database& db, const Localization& localization, const QString& title,
                const CsvFileWrite& write);

} // namespace tillwise
