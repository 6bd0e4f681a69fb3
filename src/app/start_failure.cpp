#include "app/start_failure.h"

#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"

#include <QFileInfo>

namespace tillwise {

QString start_failure_text(const QString& db_path, const std::exception& error, const Localization& localization)
{
    const QString file = Database::target_name(db_path);
    QString reason;
    const auto* database_error = dynamic_cast<const DatabaseError*>(&error);
    if (dynamic_cast<const ForeignDatabaseError*>(&error) != nullptr) {
        reason = localization.t(QStringLiteral("not_our_data_file"));
    } else if (database_error != nullptr && database_error->is_locked()) {
        reason = localization.t(QStringLiteral("database_locked"));
    } else {
        // SQLite's own words ("file is not a database"): the one precise
        // account there is, and what a helper will search for.
        reason = QString::fromUtf8(error.what());
    }
    QString text = localization.t(QStringLiteral("cannot_open_data_file")) + QStringLiteral("\n\n") + file +
                   QStringLiteral("\n") + reason;
    // Kept by the last import beside the file: the way back to sound data.
    const QString copy = file + QStringLiteral(".backup");
    if (QFileInfo(copy).isFile()) {
        text += QStringLiteral("\n\n") + localization.t(QStringLiteral("safety_copy_at"), copy);
    }
    return text;
}

} // namespace tillwise
