// The user's write paths on a disk that cannot take the bytes they need: each
// reports its failure in its own box, the data file stays valid and exactly
// as it was, and no half-written copy ever sits under a name the user or the
// program will later trust.
#include "reliability/data_files.h"
#include "reliability/file_size_limit.h"
#include "reliability/shell_fixture.h"

#include "dialogs/transaction_dialog.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

// Too small for even the first page of a rollback journal or a copy.
constexpr rlim_t kNoRoom = 1024;
// SQLite's word for a write the file system refused; the copies' is the system's own.
const QString kWriteRefused = QStringLiteral("disk I/O error");
const QString kFileTooLarge = QStringLiteral("File too large: ");

class FullDiskProgram : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Big enough that a fresh Tillwise file is smaller than it.
        make_tillwise_file(QString::fromLatin1(kDataFile), QStringLiteral("Elektro"), 400);
        start_program();
        data_before_ = bytes_of(data_file());
        rows_before_ = db().get_transactions().size();
    }

    // The data file after a failed write: the same bytes, sound, nothing
    // beside it, and the program still reading it.
    void expect_data_file_untouched()
    {
        EXPECT_TRUE(bytes_of(data_file()) == data_before_) << "the data file changed";
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_EQ(integrity_of(data_file()), "ok");
        EXPECT_EQ(db().get_transactions().size(), rows_before_);
    }

    // The single error box of a failed action: `lead`, then the reason, which
    // ends with `reason`.
    void expect_error_box(const QString& lead, const QString& reason)
    {
        const auto errors = ui_.calls_of(Kind::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, QStringLiteral("Greška"));
        EXPECT_TRUE(errors[0].text.startsWith(lead) && errors[0].text.endsWith(reason) &&
                    errors[0].text.size() >= lead.size() + reason.size())
            << errors[0].text.toStdString();
        EXPECT_TRUE(ui_.calls_of(Kind::info).empty());
    }

    // Saves the transaction dialog `open` brings up, with `edit` applied to the
    // form, on a full disk; answers whether it stayed open without a result.
    bool save_on_full_disk(const std::function<void()>& open, const std::function<void(TransactionDialog&)>& edit)
    {
        bool stayed_open = false;
        const bool shown = with_modal<TransactionDialog>(open, [&](TransactionDialog& dialog) {
            edit(dialog);
            {
                FileSizeLimit full(kNoRoom);
                QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            }
            stayed_open = dialog.isVisible() && !dialog.result_flag();
        });
        EXPECT_TRUE(shown);
        return stayed_open;
    }

    QByteArray data_before_;
    std::size_t rows_before_ = 0;
};

// Each write of the user's: a box that says so, and the file as it was. The
// cases run one after another on the same file, which none of them changes.
TEST_F(FullDiskProgram, EachWriteReportsTheFailureAndLeavesTheDataFileAsItWas)
{
    struct Case {
        const char* name;
        QString lead;  // of the error box
        std::function<void()> act;
    };
    const Case cases[] = {
        {"adding a transaction, whose dialog stays open", QStringLiteral("Greška:\n"),
         [this] {
             auto& home = go_to<DashboardScreen>(ScreenKey::dashboard);
             ui_.clear();
             EXPECT_TRUE(save_on_full_disk([&] { click(home.new_entry_button()); },
                                           [](TransactionDialog& dialog) {
                                               QTest::keyClicks(dialog.amount_edit(), QStringLiteral("75"));
                                               QTest::keyClicks(dialog.description_edit(), QStringLiteral("Voda"));
                                           }));
         }},
        {"editing a transaction, whose dialog stays open", QStringLiteral("Greška:\n"),
         [this] {
             auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
             click_row(list.transactions_tree(), QStringLiteral("Red 7"));
             ui_.clear();
             EXPECT_TRUE(save_on_full_disk([&] { click(list.edit_button()); },
                                           [](TransactionDialog& dialog) {
                                               dialog.amount_edit()->selectAll();
                                               QTest::keyClicks(dialog.amount_edit(), QStringLiteral("999"));
                                           }));
         }},
        {"marking paid, after its retries", QStringLiteral("Greška pri ažuriranju statusa: "),
         [this] {
             auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
             click_row(list.transactions_tree(), QStringLiteral("Red 7"));
             ui_.clear();
             FileSizeLimit full(kNoRoom);
             QTest::mouseClick(list.paid_button(), Qt::LeftButton);
         }},
        {"clearing all data, which clears nothing", QStringLiteral("Greška: "),
         [this] {
             auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
             ui_.clear();
             ui_.queue_answer(true);
             ui_.queue_answer(true);
             FileSizeLimit full(kNoRoom);
             QTest::mouseClick(settings.widgets().reset_all_data_button, Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        expect_error_box(c.lead, kWriteRefused);
        expect_data_file_untouched();
    }
}

TEST_F(FullDiskProgram, AnExportThatRunsOutOfRoomLeavesNothingUnderItsName)
{
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    const QByteArray older_backup("an older backup the user keeps");
    write_bytes(path(QStringLiteral("kept.db")), older_backup);
    const QStringList entries = folder_entries();

    struct Case {
        const char* name;
        const char* target;
    };
    for (const Case& c : {Case{"new name", "export.db"}, Case{"over an older backup", "kept.db"}}) {
        SCOPED_TRACE(c.name);
        ui_.clear();
        ui_.queue_file(path(QString::fromLatin1(c.target)));
        {
            // Half the data file fits: the copy is cut off in the middle.
            FileSizeLimit full(static_cast<rlim_t>(data_before_.size() / 2));
            QTest::mouseClick(settings.widgets().export_button, Qt::LeftButton);
        }
        expect_error_box(QStringLiteral("Greška pri eksportu:\n") + kFileTooLarge, path(QString::fromLatin1(c.target)));
        EXPECT_EQ(folder_entries(), entries) << "a copy was left behind";
        EXPECT_TRUE(bytes_of(path(QStringLiteral("kept.db"))) == older_backup);
        expect_data_file_untouched();
    }
}

TEST_F(FullDiskProgram, AnImportThatRunsOutOfRoomAtAnyStepLeavesTheDataFileAsItWas)
{
    auto& settings = go_to<SettingsScreen>(ScreenKey::settings);
    make_tillwise_file(path(QStringLiteral("small.db")), QStringLiteral("Nova firma"), 0);
    make_older_tillwise_file(path(QStringLiteral("older.db")), 3000);
    const qint64 small = QFile(path(QStringLiteral("small.db"))).size();
    const qint64 older = QFile(path(QStringLiteral("older.db"))).size();
    ASSERT_LT(small, data_before_.size());
    ASSERT_GT(older, data_before_.size());
    const QByteArray previous_backup("the safety copy of an earlier import");
    const QString backup = data_file() + QStringLiteral(".backup");

    struct Case {
        const char* name;
        const char* source;
        qint64 limit;
        QString reason;
    };
    const Case cases[] = {
        // Not even the copy of the chosen file fits.
        {"no room at all", "small.db", static_cast<qint64>(kNoRoom), kFileTooLarge + QLatin1String(kDataFile)},
        // The chosen file fits; the safety copy of the bigger data file does not.
        {"no room for the safety copy", "small.db", small,
         kFileTooLarge + QLatin1String(kDataFile) + QStringLiteral(".backup")},
        // Both copies fit; bringing the older file up to date needs more.
        {"no room to set the file up", "older.db", older, kWriteRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(backup, previous_backup);
        const QStringList entries = folder_entries();
        ui_.clear();
        ui_.queue_answer(true);
        ui_.queue_file(path(QString::fromLatin1(c.source)));
        {
            FileSizeLimit full(static_cast<rlim_t>(c.limit));
            QTest::mouseClick(settings.widgets().import_button, Qt::LeftButton);
        }
        expect_error_box(QStringLiteral("Greška pri importu:\n"), c.reason);
        expect_data_file_untouched();
        EXPECT_EQ(folder_entries(), entries) << "a copy was left behind";
        // The safety copy is the earlier one or a whole copy of the data file, never a part.
        const QByteArray now = bytes_of(backup);
        EXPECT_TRUE(now == previous_backup || now == data_before_)
            << "the safety copy holds " << now.size() << " bytes";
    }
    // With room again, the same import goes through.
    ui_.clear();
    ui_.queue_answer(true);
    ui_.queue_file(path(QStringLiteral("older.db")));
    QTest::mouseClick(settings.widgets().import_button, Qt::LeftButton);
    ASSERT_TRUE(ui_.calls_of(Kind::error).empty()) << ui_.calls_of(Kind::error)[0].text.toStdString();
    EXPECT_EQ(db().get_transactions().size(), 3000u);
    EXPECT_TRUE(bytes_of(backup) == data_before_);
}

} // namespace
} // namespace tillwise::testing
