#include "bank/statement_file.h"

#include "bank/statement_limits.h"
#include "bank/statement_reader.h"

#include <QFile>

namespace tillwise::bank {

std::optional<QByteArray> read_statement_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const auto too_large = [] {
        return StatementReadError(ReadFailure::file_too_large, 0, QString::number(StatementLimits::max_file_megabytes));
    };
    // A regular file says its size at once; anything else is read up to one
    // byte past the limit.
    if (file.size() > StatementLimits::max_file_bytes) {
        throw too_large();
    }
    const QByteArray bytes = file.read(StatementLimits::max_file_bytes + 1);
    if (bytes.size() > StatementLimits::max_file_bytes) {
        throw too_large();
    }
    if (bytes.isEmpty()) {
        if (file.error() != QFileDevice::NoError) {
            return std::nullopt;
        }
        throw StatementReadError(ReadFailure::empty_file, 0);
    }
    return bytes;
}

} // namespace tillwise::bank
