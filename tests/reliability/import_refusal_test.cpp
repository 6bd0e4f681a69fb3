// Files the user might pick for an import, through the running program's
// settings screen: whatever is not a sound Tillwise file is refused with the
// import error and leaves the data file's bytes exactly as they were; a sound
// Tillwise file, older or newer, is taken in.
#include "reliability/data_files.h"
#include "reliability/shell_fixture.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

// A copy of the Tillwise file `source` with one byte of the first page of the
// transactions table turned over: the high byte of its first cell pointer, so
// that the page no longer says where its first row is.
void make_flipped_copy(const QString& source, const QString& target)
{
    RawFile raw(source);
    const long long page_size = raw.number("PRAGMA page_size");
    const long long root = raw.number("SELECT rootpage FROM sqlite_master WHERE name = 'transactions'");
    QByteArray bytes = bytes_of(source);
    const qsizetype page = static_cast<qsizetype>((root - 1) * page_size);
    const char kind = bytes.at(page);
    ASSERT_TRUE(kind == 0x0D || kind == 0x05) << "page " << root << " is no table page";
    const qsizetype header = kind == 0x0D ? 8 : 12; // leaf or interior
    bytes[page + header] = static_cast<char>(bytes.at(page + header) ^ 0xFF);
    write_bytes(target, bytes);
}

// A small Tillwise file with one value spoiled by `sql`, as another program or
// an editor could leave it: the schema's own checks are not in its way.
void make_spoiled_copy(const QString& target, const std::string& sql)
{
    make_tillwise_file(target, QStringLiteral("Pokvarena firma"), 3);
    RawFile raw(target);
    raw.exec("PRAGMA ignore_check_constraints = ON");
    raw.exec(sql);
}

class ImportedFiles : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_tillwise_file(QString::fromLatin1(kDataFile), QStringLiteral("Moja firma"), 30);
        make_tillwise_file(path(QStringLiteral("sound.db")), QStringLiteral("Druga firma"), 120);
        start_program();
    }
};

TEST_F(ImportedFiles, OnlySoundTillwiseFilesAreTakenIn)
{
    const QString sound = path(QStringLiteral("sound.db"));
    const QByteArray sound_bytes = bytes_of(sound);

    write_bytes(path(QStringLiteral("empty.db")), {});
    write_bytes(path(QStringLiteral("notes.db")), "Kupiti hleb i mleko.\nPlatiti struju do petka.\n");
    write_bytes(path(QStringLiteral("truncated.db")), sound_bytes.left(sound_bytes.size() / 2));
    make_flipped_copy(sound, path(QStringLiteral("flipped.db")));
    {
        RawFile other(path(QStringLiteral("photos.db")));
        other.exec("CREATE TABLE albums (id INTEGER PRIMARY KEY, title TEXT NOT NULL)");
        other.exec("CREATE TABLE photos (id INTEGER PRIMARY KEY, album INTEGER REFERENCES albums(id), file TEXT)");
        other.exec("INSERT INTO albums (title) VALUES ('Leto')");
        other.exec("INSERT INTO photos (album, file) VALUES (1, 'more.jpg')");
    }
    {
        // Another program's ledger that happens to name a table as we do.
        RawFile other(path(QStringLiteral("ledger.db")));
        other.exec("CREATE TABLE transactions (ref TEXT PRIMARY KEY, booked TEXT, cents INTEGER)");
        other.exec("INSERT INTO transactions VALUES ('A-1', '2025-02-01', 1250)");
    }
    {
        // Our settings table alone: taken in, it would leave no record at all.
        RawFile settings(path(QStringLiteral("settings_only.db")));
        settings.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
        settings.exec("INSERT INTO settings VALUES ('language', 'en')");
    }
    const std::pair<const char*, const char*> spoiled[] = {
        {"text_amount.db", "UPDATE transactions SET amount = 'sto' WHERE id = 1"},
        {"blob_amount.db", "UPDATE transactions SET amount = x'0102' WHERE id = 2"},
        {"huge_amount.db", "UPDATE transactions SET amount = 1e308 WHERE id = 3"},
        {"impossible_date.db", "UPDATE transactions SET due_date = '9999-99-99' WHERE id = 1"},
        {"word_date.db", "UPDATE transactions SET status = 'PAID', paid_date = 'yesterday' WHERE id = 2"},
        {"dangling_partner.db", "UPDATE transactions SET partner_id = 42 WHERE id = 3"},
        {"text_balance.db", "UPDATE settings SET value = 'abc' WHERE key = 'current_balance'"},
    };
    for (const auto& [file, sql] : spoiled) {
        make_spoiled_copy(path(QString::fromLatin1(file)), sql);
    }
    make_older_tillwise_file(path(QStringLiteral("older.db")), 40);
    make_tillwise_file(path(QStringLiteral("newer.db")), QStringLiteral("Buduca firma"), 60);
    {
        RawFile newer(path(QStringLiteral("newer.db")));
        newer.exec("CREATE TABLE budgets (id INTEGER PRIMARY KEY, month TEXT, amount REAL)");
        newer.exec("INSERT INTO budgets (month, amount) VALUES ('2026-03', 5000)");
        newer.exec("ALTER TABLE transactions ADD COLUMN tags TEXT");
        newer.exec("UPDATE transactions SET tags = 'kuca' WHERE id = 1");
    }

    static constexpr const char* kImpossible = "values Tillwise would never have written";
    struct Case {
        const char* name;
        const char* file;
        // Refused: what the box gives as the reason. nullptr: taken in.
        const char* reason;
        std::size_t transactions = 0; // once taken in
    };
    const Case cases[] = {
        {"empty file", "empty.db", "file is empty"},
        {"text file", "notes.db", "file is not a database"},
        {"truncated database", "truncated.db", "malformed"},
        {"one flipped byte in a table page", "flipped.db", "malformed"},
        {"another program's database", "photos.db", "not a Tillwise data file"},
        {"another program's table of the same name", "ledger.db", "no such column"},
        {"only our settings table", "settings_only.db", "not a Tillwise data file"},
        {"an amount that is text", "text_amount.db", kImpossible},
        {"an amount that is binary data", "blob_amount.db", kImpossible},
        {"an amount of 1e308", "huge_amount.db", kImpossible},
        {"a due date 9999-99-99", "impossible_date.db", kImpossible},
        {"a paid date 'yesterday'", "word_date.db", kImpossible},
        {"a partner that is not there", "dangling_partner.db", kImpossible},
        {"older Tillwise file", "older.db", nullptr, 40},
        {"newer Tillwise file with extra tables and columns", "newer.db", nullptr, 60},
        // Refused after good imports: the safety copy they left stays as it is.
        {"a start balance 'abc'", "text_balance.db", kImpossible},
    };
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = bytes_of(data_file());
        const QStringList entries_before = folder_entries();
        const QString safety_copy = data_file() + QStringLiteral(".backup");
        const QByteArray safety_before = QFile::exists(safety_copy) ? bytes_of(safety_copy) : QByteArray();
        const QByteArray chosen = bytes_of(path(QString::fromLatin1(c.file)));
        ui_.clear();
        ui_.queue_answer(true);
        ui_.queue_file(path(QString::fromLatin1(c.file)));
        QTest::mouseClick(settings.widgets().import_button, Qt::LeftButton);

        ASSERT_EQ(ui_.calls().size(), 3u);
        const auto& outcome = ui_.calls()[2];
        if (c.reason == nullptr) {
            EXPECT_EQ(outcome.kind, Kind::info) << outcome.text.toStdString();
            EXPECT_EQ(db().get_transactions().size(), c.transactions);
            EXPECT_EQ(integrity_of(data_file()), "ok");
        } else {
            EXPECT_EQ(outcome.kind, Kind::error);
            EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("Greška pri importu:\n"))) << outcome.text.toStdString();
            EXPECT_TRUE(outcome.text.contains(QString::fromLatin1(c.reason))) << outcome.text.toStdString();
            EXPECT_TRUE(bytes_of(data_file()) == before) << "the data file changed";
            EXPECT_EQ(folder_entries(), entries_before) << "no safety copy is made for a refused file";
            if (!safety_before.isEmpty()) {
                EXPECT_TRUE(bytes_of(safety_copy) == safety_before) << "the safety copy changed";
            }
        }
        EXPECT_TRUE(bytes_of(path(QString::fromLatin1(c.file))) == chosen) << "the chosen file is only read";
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }

    // What the newer file brought along is still there for the program that wrote it.
    RawFile now(data_file());
    EXPECT_EQ(now.value("SELECT amount FROM budgets"), "5000.0");
    EXPECT_EQ(now.value("SELECT tags FROM transactions WHERE id = 1"), "kuca");
    auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
    EXPECT_EQ(list.transactions_model()->rowCount(), 60);
}

} // namespace
} // namespace tillwise::testing
