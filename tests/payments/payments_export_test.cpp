// Copying the payments list out as CSV through its top-bar button: what the
// person sees (filtered, sorted, the columns as they stand) is what the file
// holds, in either form, and a failed write leaves nothing behind.

#include "payments/payments_fixture.h"
#include "support/write_protection.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

// Reads the whole file, or gives an empty array when the file cannot be opened, so a missing
// export shows up as a content mismatch and does not stop the test.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends every record with CRLF, the last one too, which is the terminator the expected exports use
// after each record; for example lines({"a", "b"}) gives "a\r\nb\r\n".
QByteArray lines(std::initializer_list<const char*> records)
{
    QByteArray out;
    for (const char* record : records) {
        out += record;
        out += "\r\n";
    }
    return out;
}

// Holds the steps the export tests share: building the narrowed and sorted list, clicking a
// heading at its middle, and pressing the export button.
class PaymentsExport : public PaymentsFixture {
protected:
    // The month, one payment in another currency whose texts need every kind
    // of care, and the list narrowed to outgoing payments, largest first.
    void open_outgoing_by_amount(const char* language = "sr")
    {
        // The language is set here, before anything calls localization(), because that accessor
        // only creates a Serbian one when none exists yet.
        localization_ = std::make_unique<Localization>(QString::fromUtf8(language));
        add_month();
        // The comma makes the plain form quote the name, and the non-ASCII letter must come out
        // unchanged in the file.
        const std::int64_t firm = db().add_partner(QStringLiteral("Ćirić, d.o.o."), QStringLiteral("vendor"));
        // The description starts with '=' and holds double quotes, a comma and a newline; the
        // expected rows show it prefixed with an apostrophe, quoted, and with its inner quotes
        // doubled.
        add("2025-03-25", Direction::outgoing, 1234567.5, "=2+3 \"quoted\", two\nlines", firm, nullptr, std::nullopt,
            nullptr, "EUR");
        // Incoming, so the outgoing filter must keep it out of the file.
        add("2025-03-13", Direction::incoming, 99, "Incoming, left out");
        build();
        // The option is found by its translated text, so the helper works in whichever language
        // was passed in.
        choose(screen_->type_combo(), localization().t(QStringLiteral("outcomes")));
        // The test relies on two clicks on the amount heading ending in a descending sort, which
        // the assertion below checks before any export runs.
        click_heading(PaymentsScreen::amount_column);
        click_heading(PaymentsScreen::amount_column);
        // Every expected file lists amounts largest first, so a wrong sort order is reported here
        // rather than as a file mismatch.
        ASSERT_EQ(screen_->transactions_tree()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // The click point is the middle of the section in viewport coordinates, and
    // sectionViewportPosition follows moved sections, so the click hits the intended heading even
    // after columns are reordered.
    void click_heading(int column)
    {
        QHeaderView* header = screen_->transactions_tree()->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    void click_export() { QTest::mouseClick(screen_->export_button(), Qt::LeftButton); }
};

// The language code handed to Localization, and the exact bytes the plain export must produce in
// that language.
struct LanguageCase {
    const char* language;
    QByteArray expected;
};

class PaymentsExportInLanguage : public PaymentsExport, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(PaymentsExportInLanguage, TheFileHoldsTheFilteredListInTheOrderShownWithHeadingsInTheUsersLanguage)
{
    const LanguageCase& c = GetParam();
    open_outgoing_by_amount(c.language);
    const QString target = path(QStringLiteral("payments.csv"));
    // The scripted save dialog answers with this path.
    interactor_.queue_file(target);
    click_export();

    // The comparison is done on std::string so that a mismatch prints readable text.
    EXPECT_EQ(read_file(target).toStdString(), c.expected.toStdString());
    const auto calls = interactor_.calls();
    // There must be exactly two interactions, the save dialog and then the success message, with
    // no prompts in between.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::save_file);
    EXPECT_EQ(calls[0].title, localization().t(QStringLiteral("csv_title_payments")));
    EXPECT_EQ(calls[0].default_suffix, ".csv");
    EXPECT_EQ(calls[0].preselected_filter, 0); // plain, the first time
    EXPECT_EQ(calls[1].kind, Kind::info);
    // The success text is the translated message, a colon, a newline and the chosen path.
    EXPECT_EQ(calls[1].text, localization().t(QStringLiteral("csv_exported")) + ":\n" + target);
}

// Rows are in descending amount order, 1234567.50 down to 20.00, and hold only March's outgoing
// payments, so Tax (April) and the incoming ones are absent. Headings of the seven list columns
// are translated, while the last three columns keep code values in both languages. Amounts have
// two decimals, a dot and no thousands separator. A missing partner or category is an empty cell,
// where the list on screen shows "-". Each case is named by its language code.
INSTANTIATE_TEST_SUITE_P(
    Languages, PaymentsExportInLanguage,
    ::testing::Values(
        LanguageCase{"sr", lines({"Datum dospeća,Partner,Opis,Kategorija,Tip,Iznos,Status,currency,direction,status",
                                  "2025-03-25,\"Ćirić, d.o.o.\",\"'=2+3 \"\"quoted\"\", "
                                  "two\nlines\",,IZLAZ,1234567.50,Planirano,EUR,OUT,PLANNED",
                                  "2025-03-05,Beta,Rent march,Kirija,IZLAZ,500.00,Kasni,RSD,OUT,OVERDUE",
                                  "2025-03-01,Beta,Supplies,Nabavka,IZLAZ,80.00,Plaćeno,RSD,OUT,PAID",
                                  "2025-03-20,,Fuel,Gorivo,IZLAZ,60.00,Planirano,RSD,OUT,PLANNED",
                                  "2025-03-22,,Week end,Ostalo,IZLAZ,45.00,Planirano,RSD,OUT,PLANNED",
                                  "2025-03-16,Acme,Tomorrow fee,,IZLAZ,20.00,Planirano,RSD,OUT,PLANNED"})},
        LanguageCase{"en", lines({"Due Date,Partner,Description,Category,Type,Amount,Status,currency,direction,status",
                                  "2025-03-25,\"Ćirić, d.o.o.\",\"'=2+3 \"\"quoted\"\", "
                                  "two\nlines\",,OUT,1234567.50,Planned,EUR,OUT,PLANNED",
                                  "2025-03-05,Beta,Rent march,Kirija,OUT,500.00,Overdue,RSD,OUT,OVERDUE",
                                  "2025-03-01,Beta,Supplies,Nabavka,OUT,80.00,Paid,RSD,OUT,PAID",
                                  "2025-03-20,,Fuel,Gorivo,OUT,60.00,Planned,RSD,OUT,PLANNED",
                                  "2025-03-22,,Week end,Ostalo,OUT,45.00,Planned,RSD,OUT,PLANNED",
                                  "2025-03-16,Acme,Tomorrow fee,,OUT,20.00,Planned,RSD,OUT,PLANNED"})}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.language); });

TEST_F(PaymentsExport, TheSpreadsheetFormIsRememberedAndACancelWritesNothing)
{
    open_outgoing_by_amount();
    // The space in the file name checks that such a path is written as given.
    const QString target = path(QStringLiteral("for excel.csv"));
    interactor_.queue_file(target);
    // The dialog answers with the second filter, which is the spreadsheet form.
    interactor_.queue_filter(1);
    click_export();

    const QByteArray bytes = read_file(target);
    // The spreadsheet form begins with three fixed bytes before the heading row and separates
    // fields with semicolons.
    EXPECT_TRUE(
        bytes.startsWith("\xEF\xBB\xBF"
                         "Datum dospeća;Partner;Opis;Kategorija;Tip;Iznos;Status;currency;direction;status\r\n"))
        << bytes.left(120).toStdString();
    // The formula is defused, the comma needs no quotes here, the amount has
    // a decimal comma.
    EXPECT_TRUE(bytes.contains("\r\n2025-03-25;Ćirić, d.o.o.;\"'=2+3 \"\"quoted\"\", "
                               "two\nlines\";;IZLAZ;1234567,50;Planirano;EUR;OUT;PLANNED\r\n"))
        << bytes.toStdString();
    // The last record also ends in CRLF and uses a decimal comma.
    EXPECT_TRUE(bytes.endsWith("\r\n2025-03-16;Acme;Tomorrow fee;;IZLAZ;20,00;Planirano;RSD;OUT;PLANNED\r\n"));

    // The next export offers the same form first; cancelling it asks and tells nothing more.
    interactor_.clear();
    // An empty answer means the save dialog was cancelled.
    interactor_.queue_file(std::nullopt);
    click_export();
    const auto call = interactor_.single_call();
    EXPECT_EQ(call.kind, Kind::save_file);
    // The filter chosen last time, index 1, is preselected.
    EXPECT_EQ(call.preselected_filter, 1);
    // The offered filter text holds exactly two entries joined by ";;", the separator Qt file
    // dialogs use between filters.
    EXPECT_EQ(call.text.split(";;").size(), 2);
    // The cancelled export left no second csv file in the folder.
    EXPECT_EQ(QDir(dir_path()).entryList({"*.csv"}), QStringList{"for excel.csv"});
    // The earlier file is byte for byte unchanged.
    EXPECT_EQ(read_file(target), bytes);
}

TEST_F(PaymentsExport, ColumnsFollowTheHeadingsAsMovedAndHidden)
{
    open_outgoing_by_amount();
    QHeaderView* header = screen_->transactions_tree()->header();
    // The amount section is moved to the first visual position.
    header->moveSection(header->visualIndex(PaymentsScreen::amount_column), 0);
    // Category and type are hidden; the expected heading row shows that the export skips them.
    header->hideSection(PaymentsScreen::category_column);
    header->hideSection(PaymentsScreen::type_column);
    const QString target = path(QStringLiteral("moved.csv"));
    interactor_.queue_file(target);
    click_export();

    // Splitting on '\r' leaves each later record starting with '\n'. records[1] is the EUR
    // payment, whose embedded newline has no '\r', so it stays one piece and records[2] is Rent
    // march.
    const QList<QByteArray> records = read_file(target).split('\r');
    ASSERT_GE(records.size(), 3);
    EXPECT_EQ(records[0], "Iznos,Datum dospeća,Partner,Opis,Status,currency,direction,status");
    EXPECT_EQ(records[2], "\n500.00,2025-03-05,Beta,Rent march,Kasni,RSD,OUT,OVERDUE");
}

// Exports into a folder that cannot be written to and expects an error message, no file in the
// folder and no remembered form.
TEST_F(PaymentsExport, AFolderThatTakesNoFilesGetsAnErrorAndNoFile)
{
    open_outgoing_by_amount();
    const QString folder = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The protection is kept inside a block so that the object is destroyed before the checks
        // below run.
        const WriteProtection protection(folder);
        if (!protection.works()) {
            GTEST_SKIP() << "neither permissions nor the immutable flag keep this user from writing here";
        }
        // The export targets a file inside the protected folder.
        interactor_.queue_file(QDir(folder).filePath(QStringLiteral("payments.csv")));
        click_export();
    }
    const auto calls = interactor_.calls();
    // The save dialog comes first, then the error message.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].kind, Kind::error);
    EXPECT_EQ(calls[1].title, localization().t(QStringLiteral("error")));
    EXPECT_TRUE(calls[1].text.startsWith(localization().t(QStringLiteral("csv_export_error")) + ":\n"))
        << calls[1].text.toStdString();
    // The text must be longer than the prefix plus ":\n", so some reason follows the translated
    // message.
    EXPECT_GT(calls[1].text.size(), localization().t(QStringLiteral("csv_export_error")).size() + 2);
    // Hidden entries are listed too, so a leftover temporary file would also fail the test.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // No form worth remembering came of it.
    EXPECT_EQ(db().get_setting(QStringLiteral("csv_export_form"), QStringLiteral("none")), "none");
}

} // namespace
} // namespace tillwise::testing
