#pragma once

#include <QString>

#include <exception>

namespace tillwise {

class Localization;

// What the box says when the data file at `db_path` could not be opened at
// start-up: that it could not, the file's full path, the reason, and where
// its latest safety copy lies when one exists beside it.
QString start_failure_text(const QString& db_path, const std::exception& error, const Localization& localization);

} // namespace tillwise
