// A writer killed in the middle of a big transaction leaves part of it in the
// data file and the means to undo it in a hot journal beside it. An export
// made then must hold only what was committed, and an import must never let
// that journal loose on the file that takes the data file's place.
#include "reliability/data_files.h"
#include "reliability/shell_fixture.h"

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

constexpr int kPartners = 300;

class HotJournal : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        {
            Database seed(QString::fromLatin1(kDataFile));
            seed.add_partner(QStringLiteral("Committed"));
        }
        RawFile filler(QString::fromLatin1(kDataFile));
        filler.exec("BEGIN");
        for (int i = 1; i < kPartners; ++i) {
            filler.exec("INSERT INTO partners (name, note) VALUES ('Filler " + std::to_string(i) +
                        "', hex(zeroblob(400)))");
        }
        filler.exec("COMMIT");
    }

    // Kills a writer in the middle of its transaction on the data file, with
    // the program already running, and checks that what it left is what a
    // crash leaves: a journal, and a file that alone is not the committed state.
    void crash_a_writer()
    {
        HelperProcess writer(QStringLiteral("spill"), data_file(), QStringLiteral("60000"), "spilled");
        ASSERT_TRUE(writer.ready()) << writer.errors();
        ASSERT_TRUE(writer.kill());

        const QString journal = data_file() + QStringLiteral("-journal");
        ASSERT_TRUE(QFile::exists(journal));
        ASSERT_GT(QFile(journal).size(), 0);
        // A look at a copy of the file alone, so the journal stays hot.
        const QString alone = path(QStringLiteral("alone.probe"));
        write_bytes(alone, bytes_of(data_file()));
        const bool looks_committed = integrity_of(alone) == "ok" &&
                                     read_column(alone, "SELECT count(*) FROM partners WHERE name LIKE '%(uncommitted)'") ==
                                         std::vector<std::string>{"0"};
        QFile::remove(alone);
        ASSERT_FALSE(looks_committed) << "the killed writer left nothing of its transaction in the file";
    }

    // Only the committed state: every partner by its committed name.
    static void expect_committed(const QString& file)
    {
        ASSERT_FALSE(QFile::exists(file + QStringLiteral("-journal"))) << file.toStdString();
        EXPECT_EQ(integrity_of(file), "ok");
        EXPECT_EQ(read_column(file, "SELECT count(*) FROM partners"), std::vector<std::string>{std::to_string(kPartners)});
        EXPECT_EQ(read_column(file, "SELECT count(*) FROM partners WHERE name LIKE '%(uncommitted)'"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(read_column(file, "SELECT name FROM partners ORDER BY id LIMIT 1"), std::vector<std::string>{"Committed"});
    }
};

TEST_F(HotJournal, AnExportHoldsOnlyWhatWasCommitted)
{
    start_program();
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    crash_a_writer();

    ui_.clear();
    ui_.queue_file(path(QStringLiteral("export.db")));
    QTest::mouseClick(settings.widgets().export_button, Qt::LeftButton);

    ASSERT_TRUE(ui_.calls_of(Kind::error).empty()) << ui_.calls_of(Kind::error)[0].text.toStdString();
    ASSERT_EQ(ui_.calls_of(Kind::info).size(), 1u);
    expect_committed(path(QStringLiteral("export.db")));
    expect_committed(data_file());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(HotJournal, AnImportIsNeverUndoneByTheOldFilesJournal)
{
    make_tillwise_file(path(QStringLiteral("other.db")), QStringLiteral("Imported"), 50);
    const QByteArray chosen = bytes_of(path(QStringLiteral("other.db")));
    start_program();
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    crash_a_writer();

    ui_.clear();
    ui_.queue_answer(true);
    ui_.queue_file(path(QStringLiteral("other.db")));
    QTest::mouseClick(settings.widgets().import_button, Qt::LeftButton);

    ASSERT_TRUE(ui_.calls_of(Kind::error).empty()) << ui_.calls_of(Kind::error)[0].text.toStdString();
    ASSERT_EQ(ui_.calls_of(Kind::info).size(), 1u);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_EQ(integrity_of(data_file()), "ok");
    // The imported data, whole, through a fresh look and through the program.
    EXPECT_EQ(read_column(data_file(), "SELECT name FROM partners"), std::vector<std::string>{"Imported"});
    EXPECT_EQ(read_column(data_file(), "SELECT count(*) FROM transactions"), std::vector<std::string>{"50"});
    EXPECT_EQ(db().get_partners().size(), 1u);
    EXPECT_EQ(db().get_transactions().size(), 50u);
    auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
    EXPECT_EQ(list.transactions_model()->rowCount(), 50);
    // The previous data, as committed, in the safety copy; the chosen file untouched.
    expect_committed(data_file() + QStringLiteral(".backup"));
    EXPECT_TRUE(bytes_of(path(QStringLiteral("other.db"))) == chosen);
}

} // namespace
} // namespace tillwise::testing
