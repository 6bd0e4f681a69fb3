// Export and import through the settings screen's buttons when the program
// works on a shared database: the shared data leave as a file and a file
// comes in, on a scratch server.

#include "settings_fixture.h"

#include "store/data_file_maintenance.h"
#include "support/core/scratch_postgres.h"

#include <QDir>

using tillwise::testing::ScriptedInteractor;
using Kind = ScriptedInteractor::Kind;

namespace tillwise {
namespace {

class ServerDataFlowsTest : public testing::SettingsScreenTest {
protected:
    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        // This replaces the fixture's file database with a connection to the scratch server, so
        // every db() call in these tests works on the shared database.
        db_ = std::make_unique<Database>(QString::fromStdString(scratch_.conninfo()));
        ASSERT_TRUE(db_->on_server());
    }

    // Collects partner names in the order get_partners returns them, so whole lists can be
    // compared.
    std::vector<QString> partners_of(const Database& db) const
    {
        std::vector<QString> names;
        for (const PartnerRecord& partner : db.get_partners()) {
            names.push_back(partner.name);
        }
        return names;
    }

    // The scratch server database lives as long as the test object. SetUp reads its connection
    // string.
    testing::ScratchDatabase scratch_;
};

TEST_F(ServerDataFlowsTest, ExportWritesTheSharedDataAsADataFile)
{
    db().add_partner(QStringLiteral("Zajednički d.o.o."));
    db().set_setting(QStringLiteral("soon_days"), QStringLiteral("12"));
    open_screen();
    write_file(path("shared.db"), "an older export"); // the dialog has asked about overwriting it
    ui_.queue_file(path("shared.db"));

    w().export_button->click();

    // There are exactly two interactions: the save dialog that picks the target, then the message
    // that names it.
    ASSERT_EQ(ui_.calls().size(), 2u);
    EXPECT_EQ(ui_.calls()[0].kind, Kind::save_file);
    EXPECT_EQ(ui_.calls()[1].kind, Kind::info);
    EXPECT_EQ(ui_.calls()[1].text, "Baza je eksportovana u:\n" + path("shared.db"));
    // The exported file opens as a local data file and holds the partner and the setting that were
    // written to the server above.
    const Database exported(path("shared.db"));
    EXPECT_FALSE(exported.on_server());
    EXPECT_EQ(partners_of(exported), std::vector<QString>{QStringLiteral("Zajednički d.o.o.")});
    EXPECT_EQ(exported.get_soon_days(), 12);
    // No temporary file of the export is left beside it.
    EXPECT_EQ(directory_entries(), (QStringList{"shared.db", "tillwise.db"}));
}

TEST_F(ServerDataFlowsTest, ImportLoadsTheFileIntoTheSharedDatabaseAfterASafetyCopy)
{
    db().add_partner(QStringLiteral("Naš"));
    open_screen();
    {
        // The relative name resolves in the fixture's working directory, which is where path()
        // points. The inner block closes this database before the import reads the file.
        Database theirs(QStringLiteral("other.db"));
        theirs.add_partner(QStringLiteral("Njihov"));
        theirs.set_setting(QStringLiteral("soon_days"), QStringLiteral("9"));
    }
    // The answer confirms the import and the queued file is the one chosen. Three calls result in
    // all, and the third is the result message.
    ui_.queue_answer(true);
    ui_.queue_file(path("other.db"));

    w().import_button->click();

    ASSERT_EQ(ui_.calls().size(), 3u);
    EXPECT_EQ(ui_.calls()[2].kind, Kind::info);
    // The safety copy of the server data is written under a fixed name in the current directory.
    // Opening it shows the partner that was there before the import.
    const QString safety = QDir::current().absoluteFilePath(DataFileMaintenance::kServerSafetyCopyName);
    EXPECT_EQ(ui_.calls()[2].text, "Baza je uvezena. Rezervna kopija je sačuvana u:\n" + safety);
    EXPECT_EQ(partners_of(db()), std::vector<QString>{QStringLiteral("Njihov")});
    // The screen re-reads its settings after the import, so the field shows the imported value of
    // 9.
    EXPECT_EQ(w().soon_days_entry->text(), "9") << "the settings are reloaded";
    EXPECT_EQ(partners_of(Database(safety)), std::vector<QString>{QStringLiteral("Naš")});
}

TEST_F(ServerDataFlowsTest, ADamagedFileIsRefusedAndTheSharedDataStay)
{
    db().add_partner(QStringLiteral("Naš"));
    open_screen();
    // The file begins with a SQLite header followed by 4000 filler bytes, so it looks like a data
    // file but its content is not a valid database.
    write_file(path("broken.db"), QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\x5a'));
    ui_.queue_answer(true);
    ui_.queue_file(path("broken.db"));

    w().import_button->click();

    ASSERT_EQ(ui_.calls().size(), 3u);
    EXPECT_EQ(ui_.calls()[2].kind, Kind::error);
    EXPECT_TRUE(ui_.calls()[2].text.startsWith("Greška pri importu"));
    EXPECT_EQ(partners_of(db()), std::vector<QString>{QStringLiteral("Naš")});
    // A refused import leaves no safety copy behind.
    EXPECT_FALSE(QFile::exists(DataFileMaintenance::kServerSafetyCopyName));
}

} // namespace
} // namespace tillwise
