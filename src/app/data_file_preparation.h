#pragma once

#include <QString>

class QWidget;

namespace tillwise {

// Opening a data file that must first be set up at length (see
// Database::needs_preparation: an older program's file, whose kept totals
// are counted from its rows) shows a small window that says what is being
// prepared, while a thread of its own does the setting up; the window keeps
// painting meanwhile. Returns once the file is ready, at once when it needs
// nothing, and passes on the failure of the setting up. The window's
// language and theme are the file's own.
void prepare_data_file(const QString& db_path, int busy_timeout_ms);

// The window's parts, by object name (tests find them by these).
inline constexpr const char* kPreparingWindowName = "preparing_window";
inline constexpr const char* kPreparingTextName = "preparing_text";

} // namespace tillwise
