// Opening and setting up an arbitrary file as the data file: either it opens
// and answers queries, or it fails with a DatabaseError; never a crash or hang.
#include "store/database.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.db"));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        tillwise::Database db(path, 50);
        (void)db.get_transactions();
        (void)db.get_partners();
        (void)db.get_categories();
        (void)db.get_urgent_transactions(5);
        (void)db.get_realized_balance();
    } catch (const tillwise::DatabaseError&) {
        // refused: the expected outcome for most inputs
    } catch (const tillwise::ConversionError&) {
        // a stored setting that is not a number
    }
    return 0;
}
