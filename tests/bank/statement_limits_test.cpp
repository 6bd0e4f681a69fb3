// Hostile statement files: each is refused at the limit it breaks, naming
// the line and the limit, having read no further than the limit allows and
// with memory that grows with the limits, never with the offending part.
#include "bank/camt_reader.h"
#include "bank/statement_file.h"
#include "bank/statement_limits.h"
#include "bank/statement_profiles.h"
#include "bank/statement_reader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace tillwise::bank {
namespace {

using Limits = StatementLimits;

const QByteArray
    kCamtHead("<?xml version=\"1.0\"?>\n"
              "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt>\n");
const QByteArray kCamtTail("</Stmt></BkToCstmrStmt></Document>\n");

QByteArray camt_entry(const QByteArray& inside_addtl_info)
{
    return "<Ntry><Amt Ccy=\"RSD\">1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2026-12-14</Dt></BookgDt>"
           "<AddtlNtryInf>" +
           inside_addtl_info + "</AddtlNtryInf></Ntry>\n";
}

// A sound entry with `levels` elements nested inside it; with the Document,
// BkToCstmrStmt, Stmt and the Ntry itself, 4 + levels are open at once.
QByteArray camt_deep_entry(int levels)
{
    return kCamtHead + "<Ntry><Amt Ccy=\"RSD\">1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" +
           "<BookgDt><Dt>2026-12-14</Dt></BookgDt>" + QByteArray("<X>").repeated(levels) +
           QByteArray("</X>").repeated(levels) + "</Ntry>\n" + kCamtTail;
}

// `levels` elements inside one Ntry (the Ntry and the three above it count
// too), each on a line of its own: the 65th element open is on line 65.
QByteArray camt_nested(int levels)
{
    QByteArray inner;
    for (int i = 0; i < levels; ++i) {
        inner += "<Ntry>\n";
    }
    for (int i = 0; i < levels; ++i) {
        inner += "</Ntry>";
    }
    return "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n<BkToCstmrStmt>\n<Stmt>\n" + inner +
           "\n</Stmt></BkToCstmrStmt></Document>\n";
}

QByteArray many_columns(int extra)
{
    return "Datum;Opis;Iznos" + QByteArray(";x").repeated(extra) + "\n14.12.2026;a;-1,00" +
           QByteArray(";y").repeated(extra) + "\n";
}

QByteArray long_field(qsizetype chars)
{
    return "Datum;Opis;Iznos\n14.12.2026;Kafa;-1,00\n15.12.2026;" + QByteArray(chars, 'a') + ";-2,00\n";
}

// Peak resident memory the process gains while `run` runs, in bytes; nullopt
// where the kernel does not let a process reset its own peak.
std::optional<long long> peak_growth(const std::function<void()>& run)
{
    const auto status_kb = [](const char* field) -> long long {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word) {
            if (word == field) {
                long long kb = 0;
                status >> kb;
                return kb;
            }
        }
        return -1;
    };
    {
        std::ofstream reset("/proc/self/clear_refs");
        if (!(reset << "5" << std::flush)) {
            return std::nullopt;
        }
    }
    const long long before = status_kb("VmRSS:");
    run();
    const long long peak = status_kb("VmHWM:");
    if (before < 0 || peak < 0) {
        return std::nullopt;
    }
    return (peak - before) * 1024;
}

// What the program does with a chosen file's bytes up to the preview, or the
// whole reading for camt.053; `progress` as the progress window would see it.
void read_as_chosen(const QByteArray& bytes, const ReadProgress& progress)
{
    if (looks_like_xml(bytes)) {
        read_camt(bytes, QStringLiteral("s.xml"), progress);
    } else {
        prepare_csv_guessed(bytes, progress);
    }
}

// AddressSanitizer pads every allocation and holds freed memory back for a
// while, so the same reading takes a few times the memory it takes in the
// program; an unbounded reader still grows by hundreds of megabytes.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kAllocatorOverhead = 4;
#else
constexpr long long kAllocatorOverhead = 1;
#endif

TEST(StatementLimits, HostileFilesAreRefusedAtTheLimitWithTheLineAndTheLimit)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ReadFailure failure;
        int line;
        int limit;
        // Peak memory the reading may add, beyond the file's bytes.
        long long memory_bound;
    };
    const long long mb = 1024 * 1024;
    const Case cases[] = {
        {"a row of 10,000 columns", many_columns(10000), ReadFailure::too_many_columns, 1, Limits::max_columns, 8 * mb},
        {"a row of 100,000 columns", many_columns(100000), ReadFailure::too_many_columns, 1, Limits::max_columns,
         8 * mb},
        {"a header within the limit, a row past it",
         "Datum;Opis;Iznos\n14.12.2026;a;-1,00" + QByteArray(";y").repeated(Limits::max_columns) + "\n",
         ReadFailure::too_many_columns, 2, Limits::max_columns, 8 * mb},
        {"a description of 20 MB", long_field(20 * mb), ReadFailure::field_too_long, 3, Limits::max_field_chars,
         // the text decoded from the file (two bytes a character) and little more
         48 * mb},
        {"a quoted field of 1 MB over many lines",
         "Datum;Opis;Iznos\n14.12.2026;\"" + QByteArray("abc\n").repeated(256 * 1024) + "\";-1,00\n",
         // noticed once libcsv holds four bytes a character of it (line 2 + 10,000)
         ReadFailure::field_too_long, 10002, Limits::max_field_chars, 8 * mb},
        {"camt.053 nested 30,000 deep", camt_nested(30000), ReadFailure::nested_too_deep, 65, Limits::max_depth,
         8 * mb},
        {"camt.053 nested 100,000 deep", camt_nested(100000), ReadFailure::nested_too_deep, 65, Limits::max_depth,
         8 * mb},
        {"camt.053 text of 20 MB", kCamtHead + camt_entry(QByteArray(20 * mb, 'a')) + kCamtTail,
         ReadFailure::field_too_long, 3, Limits::max_field_chars, 8 * mb},
        {"camt.053 attribute of 20 MB",
         kCamtHead + "<Ntry><Amt Ccy=\"" + QByteArray(20 * mb, 'R') + "\">1.00</Amt></Ntry>\n" + kCamtTail,
         ReadFailure::field_too_long, 3, Limits::max_field_chars, 8 * mb},
        {"camt.053 text split by comments",
         kCamtHead + camt_entry(QByteArray("aaaaaaaaaa<!-- -->").repeated(Limits::max_field_chars / 10 + 1)) +
             kCamtTail,
         ReadFailure::field_too_long, 3, Limits::max_field_chars, 8 * mb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int progress_calls = 0;
        std::optional<StatementReadError> refused;
        const std::optional<long long> growth = peak_growth([&] {
            try {
                read_as_chosen(c.bytes, [&](int, int) { return ++progress_calls, true; });
            } catch (const StatementReadError& error) {
                refused = error;
            }
        });
        ASSERT_TRUE(refused.has_value()) << "read without complaint";
        EXPECT_EQ(static_cast<int>(refused->failure()), static_cast<int>(c.failure));
        EXPECT_EQ(refused->line(), c.line);
        EXPECT_EQ(refused->detail(), QString::number(c.limit));
        // The reader stopped at the limit: it never got far enough into the
        // file to report a megabyte or five hundred entries done.
        EXPECT_EQ(progress_calls, 0);
        if (growth) {
            EXPECT_LT(*growth, c.memory_bound * kAllocatorOverhead) << "peak memory grew by " << *growth / mb << " MB";
        }
    }
}

TEST(StatementLimits, FilesJustWithinTheLimitsAreRead)
{
    // 200 columns, a 10,000-character description.
    QByteArray wide = "Datum;Opis;Iznos" + QByteArray(";x").repeated(Limits::max_columns - 3) + "\n";
    wide += "14.12.2026;" + QByteArray(Limits::max_field_chars, 'a') + ";-1,00" +
            QByteArray(";y").repeated(Limits::max_columns - 3) + "\n";
    const PreparedCsv prepared = prepare_csv_guessed(wide);
    ASSERT_EQ(prepared.rows.rows.size(), 2u);
    EXPECT_EQ(prepared.rows.rows[1].size(), Limits::max_columns);
    EXPECT_EQ(prepared.rows.rows[1][1].size(), Limits::max_field_chars);

    // A description of 10,000 two-byte letters is 10,000 characters, not 20,000 bytes.
    const QByteArray letters = QString(Limits::max_field_chars, QChar(0x0161)).toUtf8();
    EXPECT_EQ(prepare_csv_guessed("Datum;Opis;Iznos\n14.12.2026;" + letters + ";-1,00\n").rows.rows[1][1].size(),
              Limits::max_field_chars);

    // 64 elements open at once are read; 65 are not.
    EXPECT_EQ(read_camt(camt_deep_entry(Limits::max_depth - 4), QStringLiteral("s.xml")).lines.size(), 1u);
    try {
        read_camt(camt_deep_entry(Limits::max_depth - 3), QStringLiteral("s.xml"));
        ADD_FAILURE() << "read without complaint";
    } catch (const StatementReadError& error) {
        EXPECT_EQ(static_cast<int>(error.failure()), static_cast<int>(ReadFailure::nested_too_deep));
    }

    const ReadStatement statement = read_camt(
        kCamtHead + camt_entry(QByteArray(Limits::max_field_chars, 'a')) + kCamtTail, QStringLiteral("s.xml"));
    ASSERT_EQ(statement.lines.size(), 1u);
    EXPECT_EQ(statement.lines[0].description.size(), Limits::max_field_chars);
}

// The text reaches the parser a piece at a time; no piece boundary may split
// a character, a CR LF or the count of lines. Rows of 28 UTF-16 units, after
// a title that puts the first 64 Ki boundary right after the emoji's first
// half, then right after a CR.
TEST(StatementLimits, ALongFileIsSplitInPiecesWithoutLosingALineOrACharacter)
{
    for (const QByteArray& title : {QByteArray("Izvod 1\r\n"), QByteArray("Izvod za januar 2027 br 1\r\n")}) {
        SCOPED_TRACE(title.toStdString());
        QByteArray bytes = title + "Datum;Opis;Iznos\r\n";
        const int rows = 5000;
        for (int i = 0; i < rows; ++i) {
            bytes += "15.01.2027;Kafa \xF0\x9F\x98\x80 \xC5\xA1;-1,00\r\n"; // an emoji and a š in every row
        }
        const ReadStatement statement = read_csv(bytes, prepare_csv_guessed(bytes).layout, QStringLiteral("s.csv"));
        ASSERT_EQ(statement.lines.size(), static_cast<std::size_t>(rows));
        for (const StatementLine& line : statement.lines) {
            ASSERT_EQ(line.description, QString::fromUtf8("Kafa \xF0\x9F\x98\x80 \xC5\xA1")) << line.source_line;
        }
        EXPECT_EQ(statement.lines.back().source_line, rows + 2);
    }
}

TEST(StatementLimits, TheFileIsRefusedWholeWhenTooLargeOrEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto make = [&](const char* name, qint64 size) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size)); // sparse: no time spent writing
        return file.fileName();
    };
    struct Case {
        const char* name;
        qint64 size;
        std::optional<ReadFailure> failure;
    };
    const Case cases[] = {
        {"big.csv", Limits::max_file_bytes + 1, ReadFailure::file_too_large},
        {"empty.csv", 0, ReadFailure::empty_file},
        {"largest.csv", Limits::max_file_bytes, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = make(c.name, c.size);
        try {
            const std::optional<QByteArray> bytes = read_statement_file(path);
            EXPECT_FALSE(c.failure.has_value()) << "read without complaint";
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), c.size);
        } catch (const StatementReadError& error) {
            ASSERT_TRUE(c.failure.has_value());
            EXPECT_EQ(static_cast<int>(error.failure()), static_cast<int>(*c.failure));
            EXPECT_EQ(error.line(), 0);
            EXPECT_EQ(error.detail(), *c.failure == ReadFailure::file_too_large
                                          ? QString::number(Limits::max_file_megabytes)
                                          : QString());
        }
    }
    EXPECT_FALSE(read_statement_file(dir.filePath(QStringLiteral("missing.csv"))).has_value());
}

} // namespace
} // namespace tillwise::bank
