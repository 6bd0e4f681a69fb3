#pragma once

#include <QtGlobal>

namespace tillwise::bank {

// Bounds every statement reader holds a file to. A real bank's file stays far
// inside them; a file past one is refused at the place it breaks it, before
// the reading costs more time or memory than the limits allow.
struct StatementLimits {
    // Bytes of one statement file, whatever its format.
    static constexpr qint64 max_file_bytes = 50LL * 1024 * 1024;
    // Fields of one CSV row.
    static constexpr int max_columns = 200;
    // Characters of one field: a CSV cell, an XML element's text or attribute.
    static constexpr int max_field_chars = 10000;
    // Elements open at once in an XML statement.
    static constexpr int max_depth = 64;

    // The limit as the messages name it.
    static constexpr int max_file_megabytes = static_cast<int>(max_file_bytes / (1024 * 1024));
};

} // namespace tillwise::bank
