// The box a start shows when the data file cannot be opened: the words main()
// puts in it, for the real failure the store raises on a file that is not a
// database, with and without a safety copy beside it.
#include "app/start_failure.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

class StartFailureText : public TempDirTest {};

TEST_F(StartFailureText, NamesTheReasonTheFileAndTheSafetyCopyWhenThereIsOne)
{
    const QString file = path(QStringLiteral("tillwise.db"));
    {
        QFile garbage(file);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray("spreadsheet,not,a,database\n").repeated(300));
    }
    const Localization localization;
    for (const bool with_copy : {false, true}) {
        SCOPED_TRACE(with_copy ? "with a safety copy" : "without one");
        if (with_copy) {
            QFile copy(file + QStringLiteral(".backup"));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        }
        try {
            Database db(file);
            FAIL() << "a file that is not a database was opened";
        } catch (const DatabaseError& error) {
            const QString text = start_failure_text(file, error, localization);
            EXPECT_TRUE(text.startsWith(localization.t(QStringLiteral("cannot_open_data_file")))) << text.toStdString();
            EXPECT_TRUE(text.contains(QFileInfo(file).absoluteFilePath())) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("file is not a database"))) << text.toStdString();
            const QString copy_line = localization.t(QStringLiteral("safety_copy_at"))
                                          .replace(QStringLiteral("{0}"), QFileInfo(file).absoluteFilePath() +
                                                                              QStringLiteral(".backup"));
            EXPECT_EQ(text.contains(copy_line), with_copy) << text.toStdString();
        }
    }
}

} // namespace
} // namespace tillwise::testing
