// Writing CSV: what each form puts in a field, and that a reader gets the
// same texts back.
#include "bank/csv_writer.h"
#include "reliability/file_size_limit.h"
#include "support/money_values.h"
#include "support/temp_dir.h"
#include "support/write_protection.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <csv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tillwise::bank {
namespace {

using Records = std::vector<std::vector<QString>>;

// The records of `bytes` as libcsv reads them, strictly (a stray quote is an
// error), after the byte order mark if there is one.
Records read_back(QByteArray bytes, char separator)
{
    // The spreadsheet form puts a UTF-8 byte order mark at the start of the file, so the mark is
    // cut off here. Otherwise libcsv would count its three bytes as part of the first field's
    // text.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    // Fields go into `current` until libcsv reports the end of a record. The finished record then
    // moves into `records`. A pointer to this struct is the context both callbacks receive.
    struct Reading {
        Records records;
        std::vector<QString> current;
    } reading;
    csv_parser parser;
    // CSV_STRICT makes a quote inside an unquoted field an error. CSV_STRICT_FINI makes a quoted
    // field still open at the end of input an error. Badly quoted output therefore fails here
    // instead of reading back as something close to the intended text.
    EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
    // The delimiter has to match the form under test. Each caller passes ';' for the spreadsheet
    // form and ',' for the plain form.
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    // Captureless lambdas convert to the plain function pointers libcsv takes. Each field arrives
    // as raw bytes and is decoded as UTF-8, so the Serbian and Chinese cases compare as text, not
    // as bytes.
    const auto on_field = [](void* data, std::size_t size, void* context) {
        static_cast<Reading*>(context)->current.push_back(
            QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    };
    const auto on_record = [](int, void* context) {
        auto* r = static_cast<Reading*>(context);
        // A moved-from vector is valid but unspecified, and the clear makes it empty again for the
        // next record.
        r->records.push_back(std::move(r->current));
        r->current.clear();
    };
    // csv_parse returns how many bytes it consumed. Anything short of the whole input means it
    // stopped at an error, and the check below prints that error's message.
    const std::size_t parsed =
        csv_parse(&parser, bytes.constData(), static_cast<std::size_t>(bytes.size()), on_field, on_record, &reading);
    EXPECT_EQ(parsed, static_cast<std::size_t>(bytes.size())) << csv_strerror(csv_error(&parser));
    // csv_fini ends a last field or record that no line break closed. Under CSV_STRICT_FINI it
    // also fails on a quote still open at the end.
    EXPECT_EQ(csv_fini(&parser, on_field, on_record, &reading), 0);
    csv_free(&parser);
    return reading.records;
}

// Every row is written through one CsvWriter into memory. ok() is checked only after the last row,
// so a failure on any row fails the calling test.
QByteArray write_rows(const std::vector<CsvRow>& rows, CsvForm form)
{
    QByteArray bytes;
    // The QBuffer writes straight into `bytes`, so the returned array holds exactly what the
    // writer put out.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(buffer, form);
    for (const CsvRow& row : rows) {
        writer.write_row(row);
    }
    EXPECT_TRUE(writer.ok());
    return bytes;
}

// `written` is compared with CsvWriter::field_bytes for the cell alone. `read` is compared with
// what libcsv returns after the field is written into a whole record.
struct FieldCase {
    const char* name;
    CsvForm form;
    CsvCell cell;
    QByteArray written; // the field as it stands in the file
    QString read;       // what a reader gets back from it
};

// Short aliases keep each table row on one line.
const CsvForm plain = CsvForm::plain;
const CsvForm sheet = CsvForm::spreadsheet;

std::vector<FieldCase> field_cases()
{
    // Cells are built from UTF-8 literals, so the non-ASCII names in the table reach the writer as
    // the intended characters.
    const auto text = [](const char* value) { return CsvCell::text(QString::fromUtf8(value)); };
    // Quoting depends on the form: a comma needs quotes only in plain, and a semicolon only in
    // spreadsheet. Defusing comes before quoting. For example "\r=1+1" first gains the leading
    // quote mark, then the carriage return puts double quotes around the whole field, so the
    // written field is "'\r=1+1" in quotes. Amounts never gain the quote mark. money(-0.001) is
    // written as 0.00, not -0.00. The int64 minimum in cents, -9223372036854775808, is written as
    // -92233720368547758.08.
    return {
        {"bare text", plain, text("Rent"), "Rent", "Rent"},
        {"empty text", plain, text(""), "", ""},
        {"comma quoted in plain", plain, text("Smith, John"), "\"Smith, John\"", "Smith, John"},
        {"comma bare in spreadsheet", sheet, text("Smith, John"), "Smith, John", "Smith, John"},
        {"semicolon quoted in spreadsheet", sheet, text("a;b"), "\"a;b\"", "a;b"},
        {"semicolon bare in plain", plain, text("a;b"), "a;b", "a;b"},
        {"quotes doubled", plain, text("say \"hi\""), "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"blanks at the ends kept inside quotes", plain, text(" x\t"), "\" x\t\"", " x\t"},
        {"line feed kept inside quotes", plain, text("one\ntwo"), "\"one\ntwo\"", "one\ntwo"},
        {"CRLF kept inside quotes", sheet, text("one\r\ntwo"), "\"one\r\ntwo\"", "one\r\ntwo"},
        {"Serbian letters as UTF-8", plain, text("Đorđe Šćepanović"),
         "\xC4\x90or\xC4\x91"
         "e \xC5\xA0\xC4\x87"
         "epanovi\xC4\x87",
         QString::fromUtf8("Đorđe Šćepanović")},
        {"Chinese as UTF-8", sheet, text("北京"), "\xE5\x8C\x97\xE4\xBA\xAC", QString::fromUtf8("北京")},
        // Formula guard: both forms alike (a plain file opens in a spreadsheet
        // on a double click too), text cells only.
        {"equals defused", sheet, text("=SUM(A1:A9)"), "'=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"plus defused", sheet, text("+381 11 123"), "'+381 11 123", "'+381 11 123"},
        {"minus defused", sheet, text("-5% discount"), "'-5% discount", "'-5% discount"},
        {"at defused", sheet, text("@cmd"), "'@cmd", "'@cmd"},
        {"tab defused", sheet, text("\t=1+1"), "'\t=1+1", "'\t=1+1"},
        {"carriage return defused and quoted", sheet, text("\r=1+1"), "\"'\r=1+1\"", "'\r=1+1"},
        {"formula defused and quoted", sheet, text("=HYPERLINK(\"x\";\"y\")"), "\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\"",
         "'=HYPERLINK(\"x\";\"y\")"},
        {"sign inside the text left alone", sheet, text("a=b"), "a=b", "a=b"},
        {"equals defused in plain", plain, text("=cmd|' /C calc'!A0"), "'=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"plus defused in plain", plain, text("+SUM(1+1)"), "'+SUM(1+1)", "'+SUM(1+1)"},
        {"minus defused in plain", plain, text("-2+3+cmd"), "'-2+3+cmd", "'-2+3+cmd"},
        {"at defused in plain", plain, text("@SUM(A1)"), "'@SUM(A1)", "'@SUM(A1)"},
        {"tab defused in plain", plain, text("\t=1+1"), "'\t=1+1", "'\t=1+1"},
        {"carriage return defused in plain", plain, text("\r=1+1"), "\"'\r=1+1\"", "'\r=1+1"},
        {"formula with a comma defused and quoted in plain", plain, text("=SUM(1,2)"), "\"'=SUM(1,2)\"", "'=SUM(1,2)"},
        {"negative number not defused in plain", plain, CsvCell::number(money(-5)), "-5.00", "-5.00"},
        // Amounts: two decimals, no groups; never defused.
        {"number plain", plain, CsvCell::number(money(1234.5)), "1234.50", "1234.50"},
        {"number decimal comma", sheet, CsvCell::number(money(1234.5)), "1234,50", "1234,50"},
        {"negative number not defused", sheet, CsvCell::number(money(-1234.5)), "-1234,50", "-1234,50"},
        {"large number without groups", plain, CsvCell::number(money(1234567.89)), "1234567.89", "1234567.89"},
        {"tiny negative written as zero", plain, CsvCell::number(money(-0.001)), "0.00", "0.00"},
        {"a cent below zero", sheet, CsvCell::number(money(-0.01)), "-0,01", "-0,01"},
        {"a sum that is no exact double", plain, CsvCell::number(money(0.1) + money(0.2)), "0.30", "0.30"},
        {"a difference that is no exact double", plain, CsvCell::number(money(0.1) + money(0.2) - money(0.3)),
         "0.00", "0.00"},
        {"the largest amount", plain, CsvCell::number(money(999999999999.99)), "999999999999.99",
         "999999999999.99"},
        {"the largest amount below zero", sheet, CsvCell::number(money(-999999999999.99)), "-999999999999,99",
         "-999999999999,99"},
        // Sums may go beyond what a double holds to the cent; they stay exact.
        {"the most negative sum", plain, CsvCell::number(Money::from_cents(std::numeric_limits<std::int64_t>::min())),
         "-92233720368547758.08", "-92233720368547758.08"},
        {"the largest sum", sheet, CsvCell::number(Money::from_cents(std::numeric_limits<std::int64_t>::max())),
         "92233720368547758,07", "92233720368547758,07"},
    };
}

// Two checks run for every case. First, the bytes of the field alone; second, a strict read of a
// whole written record. Output that looks right but confuses a reader still fails.
TEST(CsvWriter, EachFieldIsWrittenAndReadBackAsMeant)
{
    for (const FieldCase& c : field_cases()) {
        // The case name is attached to every failure reported in this iteration.
        SCOPED_TRACE(c.name);
        // field_bytes is static, so each field is checked with no writer and no device.
        EXPECT_EQ(CsvWriter::field_bytes(c.cell, c.form), c.written);
        // In the middle of a record, between two plain fields, a reader gets
        // the three fields back.
        const char separator = c.form == CsvForm::spreadsheet ? ';' : ',';
        // The field sits between two plain fields. A missing separator or an unclosed quote would
        // merge or shift the neighbours and change the three-field result.
        const QByteArray bytes = write_rows({{CsvCell::text("before"), c.cell, CsvCell::text("after")}}, c.form);
        const Records records = read_back(bytes, separator);
        // A failing ASSERT returns from the whole test, so the remaining cases are not checked
        // after a wrong record count.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], (std::vector<QString>{"before", c.read, "after"}));
    }
}

// Files written before amounts were whole cents held the REAL printed with two
// decimals; every amount up to the largest one a person can enter is written
// the same, byte for byte: the first hundred thousand cents either side of
// zero, and a spread of larger ones.
TEST(CsvWriter, AmountsAreWrittenAsTheirRealWasBefore)
{
    // The reference output: the cents divided by 100 as a double, printed with exactly two
    // decimals. Money's formatting must match it byte for byte.
    const auto as_before = [](std::int64_t cents) {
        return QString::number(static_cast<double>(cents) / 100.0, 'f', 2).toUtf8();
    };
    // 99999999999999 cents is 999999999999.99, the largest amount in the field table.
    const std::int64_t largest = 99999999999999;
    std::vector<std::int64_t> cents;
    // Every cent from -1000.00 to 1000.00 is tried.
    for (std::int64_t c = -100000; c <= 100000; ++c) {
        cents.push_back(c);
    }
    // The fixed seed gives the same random spread on every run, so a failing value comes back on
    // the next run.
    std::mt19937_64 random(34);
    std::uniform_int_distribution<std::int64_t> spread(-largest, largest);
    for (int i = 0; i < 100000; ++i) {
        cents.push_back(spread(random));
    }
    // For each power of ten from 10 up to 10^13, four values are added with both signs: one below
    // it, the power itself, one above it, and largest minus it. For power 100 that is 99, 100, 101
    // and 99999999999899.
    for (std::int64_t power = 10; power <= largest; power *= 10) {
        for (const std::int64_t c : {power - 1, power, power + 1, largest - power}) {
            cents.push_back(c);
            cents.push_back(-c);
        }
    }
    for (const std::int64_t c : cents) {
        // The test stops at the first mismatch and names that cent value, so a failure gives one
        // clear message instead of thousands.
        ASSERT_EQ(CsvWriter::field_bytes(CsvCell::number(Money::from_cents(c)), CsvForm::plain), as_before(c)) << c;
    }
}

// Every record ends in CR LF in both forms. Plain uses a comma and a decimal point. Spreadsheet
// uses a semicolon, a decimal comma and a leading mark.
TEST(CsvWriter, FormsDifferInMarkAndSeparatorAndEndEveryRecordWithCrLf)
{
    const std::vector<CsvRow> rows{{CsvCell::text("date"), CsvCell::text("amount")},
                                   {CsvCell::text("2027-01-31"), CsvCell::number(money(40000))},
                                   {CsvCell::text("2027-02-01"), CsvCell::number(money(-0.5))}};
    // money(-0.5) keeps its sign and gets two decimals, giving -0.50.
    EXPECT_EQ(write_rows(rows, CsvForm::plain),
              QByteArray("date,amount\r\n2027-01-31,40000.00\r\n2027-02-01,-0.50\r\n"));
    // One mark at the very start of the file, none before later rows.
    EXPECT_EQ(write_rows(rows, CsvForm::spreadsheet),
              QByteArray("\xEF\xBB\xBF"
                         "date;amount\r\n2027-01-31;40000,00\r\n2027-02-01;-0,50\r\n"));
    // With no rows written the spreadsheet form outputs nothing, so the mark is not written when
    // the writer is made.
    EXPECT_EQ(write_rows({}, CsvForm::spreadsheet), QByteArray());
}

// Each test gets its own temporary folder, reached through path() and dir_path().
class CsvFile : public testing::TempDirTest {};

TEST_F(CsvFile, AWrittenFileHoldsEveryRowAndNothingElseIsLeftInTheFolder)
{
    const QString target = path("out.csv");
    // write_csv_file gives the callback a writer for the target file. It returns an empty optional
    // on success and the reason on failure.
    const auto failure = write_csv_file(target, CsvForm::spreadsheet, [](CsvWriter& out) {
        // The semicolon forces quotes in the spreadsheet form, and "=1+2" gains the leading quote
        // mark; both show in what is read back.
        out.write_row({CsvCell::text("Müller; Söhne"), CsvCell::number(money(12.3))});
        out.write_row({CsvCell::text("=1+2"), CsvCell::number(money(-4))});
    });
    ASSERT_FALSE(failure) << failure->toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(read_back(bytes, ';'), (Records{{QString::fromUtf8("Müller; Söhne"), "12,30"}, {"'=1+2", "-4,00"}}));
    // Only out.csv may be listed, hidden files included, so any temporary file made while writing
    // must be gone after success.
    EXPECT_EQ(QDir(dir_path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

TEST_F(CsvFile, AFailedExportLeavesTheOlderFileAsItWasAndNoTemporaryFile)
{
    const QString target = path("out.csv");
    {
        // The older file is written and closed in its own block before any export runs.
        QFile older(target);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older\r\n");
    }
    const auto read_target = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // A reading that fails half-way through the rows.
    const auto thrown = write_csv_file(target, CsvForm::plain, [](CsvWriter& out) {
        // A row is written before the throw. The older content surviving shows that partial output
        // never replaced the target.
        out.write_row({CsvCell::text("first")});
        throw std::runtime_error("database is locked");
    });
    ASSERT_TRUE(thrown);
    // The exception's message is returned as the failure text.
    EXPECT_EQ(*thrown, "database is locked");
    EXPECT_EQ(read_target(), "older\r\n");

    // A disk that fills up after the first few kilobytes.
    std::optional<QString> full;
    {
        // The limit holds only inside this block, so read_target below is not affected by it. 2000
        // rows of at least a dozen bytes each pass 4096 bytes, so the writing fails partway.
        const testing::FileSizeLimit limit(4096);
        full = write_csv_file(target, CsvForm::plain, [](CsvWriter& out) {
            for (int i = 0; i < 2000; ++i) {
                out.write_row({CsvCell::text(QStringLiteral("row %1").arg(i)), CsvCell::number(Money::from_cents(i))});
            }
        });
    }
    ASSERT_TRUE(full);
    // A failure must come with a reason, not an empty text.
    EXPECT_FALSE(full->isEmpty());
    EXPECT_EQ(read_target(), "older\r\n");
    // The failed write leaves no temporary file beside the target.
    EXPECT_EQ(QDir(dir_path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

TEST_F(CsvFile, AFolderThatTakesNoFilesGivesTheReasonAndGetsNoFile)
{
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::optional<QString> failure;
    {
        // The folder refuses writes only while this object lives. Where the protection cannot take
        // effect for this user, the test is skipped.
        const testing::WriteProtection protection(folder);
        if (!protection.works()) {
            GTEST_SKIP() << "neither permissions nor the immutable flag keep this user from writing here";
        }
        // The write runs while the folder is protected. The block's end lifts the protection
        // before the folder is listed.
        failure = write_csv_file(QDir(folder).filePath("out.csv"), CsvForm::plain,
                                 [](CsvWriter& out) { out.write_row({CsvCell::text("x")}); });
    }
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    // The folder must stay empty, so neither a partial nor a temporary file was left.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace tillwise::bank
