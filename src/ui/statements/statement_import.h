#pragma once

class QWidget;

namespace tillwise {

class Database;
class Interactor;
class Services;
class Localization;

// A bank statement from file to data file: the person picks the file, checks
// how it reads (the preview, for CSV), then reviews the matches and confirms.
// True when the confirmation wrote something; false when the person stopped
// at any step or the file could not be read (which has been said by then).
bool import_statement(QWidget* parent, Services& services, Database& database, const Localization& loc);

}  // namespace tillwise
