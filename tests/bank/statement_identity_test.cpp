// What makes a statement line the same line in a later statement, and OFX
// statements read through libofx with the bank's FITID as that identity.
#include "bank/camt_reader.h"
#include "bank/ofx_reader.h"
#include "bank/statement_line.h"
#include "statement_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace tillwise::bank::testing {
namespace {

// The two electricity bills of the same contract, a month apart, as the
// bank's CSV export writes them.
const char* const kDecember = "Datum knjiženja;Naziv primaoca/platioca;Svrha plaćanja;Poziv na broj;Duguje;Potražuje\n"
                              "05.12.2026;Elektro Čačak d.o.o.;Račun za struju, broj 0331;97 11-0331-2027;12.345,67;\n";
// Same contract, counterparty and reference as kDecember, but with another date, bill number and
// amount.
const char* const kNextMonth =
    "Datum knjiženja;Naziv primaoca/platioca;Svrha plaćanja;Poziv na broj;Duguje;Potražuje\n"
    "16.12.2026;Elektro Čačak d.o.o.;Račun za struju, broj 0412;97 11-0331-2027;11.000,00;\n";

// Every line is an outgoing RSD payment to Elektro. Only the date, amount, reference and bank id
// vary, so each test changes one thing at a time.
StatementLine bank_line(const char* date, double amount, const char* reference, const char* id = "")
{
    StatementLine line;
    line.booking_date = QString::fromLatin1(date);
    line.direction = Direction::outgoing;
    // The double amount is turned into Money here.
    line.amount = Money::from_real(amount);
    line.currency = QStringLiteral("RSD");
    line.counterparty = QStringLiteral("Elektro");
    line.reference = QString::fromLatin1(reference);
    line.bank_id = QString::fromLatin1(id);
    return line;
}

// Read as the preview first shows it, with the day before the month (the
// user's answer where the dates do not tell).
ReadStatement read_day_first(const char* text)
{
    // The encoding is guessed but the delimiter is fixed to ';'. The guessed layout's date order
    // is then overridden.
    const QByteArray bytes(text);
    const Encoding encoding = guess_encoding(bytes);
    const CsvRows rows = split_csv(decode(bytes, encoding), ';');
    CsvLayout layout = guess_layout(rows, encoding, ';');
    layout.date_order = DateOrder::day_first;
    return read_csv_rows(rows, layout, QStringLiteral("izvod.csv"));
}

TEST(StatementLineIdentity, AReferenceThatRepeatsOnEveryBillIsNoIdentity)
{
    // Both bills carry the reference 97 11-0331-2027, yet their keys must differ. A reference
    // repeated on every bill therefore cannot be the identity on its own.
    const ReadStatement december = read_day_first(kDecember);
    const ReadStatement next = read_day_first(kNextMonth);
    ASSERT_EQ(december.lines.size(), 1u);
    ASSERT_EQ(next.lines.size(), 1u);
    ASSERT_EQ(december.lines[0].reference, next.lines[0].reference);
    // line_keys takes the whole vector and returns one key per line, in the same order.
    EXPECT_NE(line_keys(december.lines)[0], line_keys(next.lines)[0]);
    // The same file read again is the same line.
    EXPECT_EQ(line_keys(december.lines)[0], line_keys(read_day_first(kDecember).lines)[0]);
}

TEST(StatementLineIdentity, KeysTellEveryDifferenceAndThePlaceAmongIdenticalLines)
{
    const std::vector<StatementLine> lines = {
        bank_line("2026-12-05", 100.0, "R-1"),
        bank_line("2026-12-05", 100.0, "R-1"), // identical: the second of its kind
        bank_line("2026-12-05", 100.0, "R-2"),
        bank_line("2026-12-05", 100.0, ""),
        bank_line("2026-12-06", 100.0, "R-1"),
        bank_line("2026-12-05", 100.5, "R-1"),
        bank_line("2026-12-05", 100.0, "R-1", "AS-77"),
        bank_line("2026-12-09", 999.0, "other", "AS-78"),
    };
    const std::vector<QString> keys = line_keys(lines);
    // The set size equals the key count only if all eight keys are distinct. The identical second
    // line can be told apart only by its place.
    EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()).size(), keys.size());

    // The bank's own id is the identity, whatever else the line says.
    std::vector<StatementLine> moved = {bank_line("2026-12-07", 100.0, "changed", "AS-77")};
    EXPECT_EQ(line_keys(moved)[0], keys[6]);
}

TEST(StatementLineIdentity, ALineWithoutAReferenceKeepsTheKeyOlderFilesHold)
{
    // SHA-256 of date, direction, amount, currency, description, counterparty
    // and place, one unit separator apart: what files hold for such a line.
    StatementLine line = bank_line("2026-12-05", 100.0, "");
    line.description = QStringLiteral("Kafa");
    // The expected key is a fixed digest. Any change to the hashed fields, their order or the
    // separator changes it.
    EXPECT_EQ(line_keys({line})[0],
              QStringLiteral("fp:cc05de3b860b5769621a1d0c17866347ac5bac8babdac50d3f2f3e35ed2616d8"));
}

TEST(StatementLineIdentity, OlderKeysOfLinesWithAReference)
{
    // The spaces around " R-1 " do not appear in the older key ref:RSD:R-1. A line with no
    // reference gets an empty older key.
    const std::vector<StatementLine> lines = {bank_line("2026-12-05", 100.0, " R-1 "),
                                              bank_line("2026-12-05", 5.0, "")};
    const std::vector<LegacyLineKey> keys = legacy_line_keys(lines);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, QStringLiteral("ref:RSD:R-1"));
    EXPECT_EQ(keys[0].booking_date, QStringLiteral("2026-12-05"));
    EXPECT_EQ(keys[0].amount, money(100.0));
    EXPECT_TRUE(keys[1].key.isEmpty());
}

TEST(StatementLineIdentity, ACamtEntryIsKnownByItsServicersReference)
{
    const QByteArray camt = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><Stmt>
<Ntry><Amt Ccy="EUR">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2027-01-05</Dt></BookgDt>
<AcctSvcrRef>SVC-1</AcctSvcrRef><NtryDtls><TxDtls><Refs><EndToEndId>E2E-1</EndToEndId></Refs></TxDtls></NtryDtls></Ntry>
<Ntry><Amt Ccy="EUR">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2027-01-05</Dt></BookgDt>
<NtryDtls><TxDtls><Refs><EndToEndId>E2E-1</EndToEndId></Refs></TxDtls></NtryDtls></Ntry>
</Stmt></BkToCstmrStmt></Document>)";
    // Only the first entry has an AcctSvcrRef, and it becomes its bank_id. The second has only an
    // EndToEndId, so its bank_id stays empty.
    const ReadStatement statement = read_camt(camt, QStringLiteral("s.xml"));
    ASSERT_EQ(statement.lines.size(), 2u);
    EXPECT_EQ(statement.lines[0].bank_id, QStringLiteral("SVC-1"));
    EXPECT_TRUE(statement.lines[1].bank_id.isEmpty());
    const auto keys = line_keys(statement.lines);
    // A line with a bank id has a key made of id, currency and that id. Without one, the key falls
    // back to an "fp:" fingerprint.
    EXPECT_EQ(keys[0], QStringLiteral("id:EUR:SVC-1"));
    EXPECT_TRUE(keys[1].startsWith(QStringLiteral("fp:")));
}

// ---- OFX ----------------------------------------------------------------------

// An OFX 1 (SGML) bank statement: header lines, then unclosed elements.
const char* const kOfx1 = R"(OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII
CHARSET:1252
COMPRESSION:NONE
OLDFILEUID:NONE
NEWFILEUID:NONE

<OFX>
<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20270110120000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>
<STMTRS><CURDEF>EUR
<BANKACCTFROM><BANKID>123<ACCTID>987654<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20270101<DTEND>20270110
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20270105<TRNAMT>1500.00<FITID>FIT-0001<NAME>Northwind Traders<MEMO>Invoice 2027-014</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20270107120000[+1:CET]<TRNAMT>-89.90<FITID>FIT-0002<REFNUM>RF18<NAME>Stadtwerke<MEMO>Strom Januar</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20270108<TRNAMT>-89.90<FITID>FIT-0003<REFNUM>RF18<NAME>Stadtwerke<MEMO>Strom Januar</STMTTRN>
</BANKTRANLIST><LEDGERBAL><BALAMT>1320.20<DTASOF>20270110</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>
</OFX>
)";

// The same statement as OFX 2 (XML).
const char* const kOfx2 = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<?OFX OFXHEADER="200" VERSION="211" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>
<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><DTSERVER>20270110120000</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>
<STMTRS><CURDEF>EUR</CURDEF><BANKACCTFROM><BANKID>123</BANKID><ACCTID>987654</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>
<BANKTRANLIST><DTSTART>20270101</DTSTART><DTEND>20270110</DTEND>
<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20270105</DTPOSTED><TRNAMT>1500.00</TRNAMT><FITID>FIT-0001</FITID><NAME>Northwind Traders</NAME><MEMO>Invoice 2027-014</MEMO></STMTTRN>
<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20270107120000[+1:CET]</DTPOSTED><TRNAMT>-89.90</TRNAMT><FITID>FIT-0002</FITID><REFNUM>RF18</REFNUM><NAME>Stadtwerke</NAME><MEMO>Strom Januar</MEMO></STMTTRN>
<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20270108</DTPOSTED><TRNAMT>-89.90</TRNAMT><FITID>FIT-0003</FITID><REFNUM>RF18</REFNUM><NAME>Stadtwerke</NAME><MEMO>Strom Januar</MEMO></STMTTRN>
</BANKTRANLIST><LEDGERBAL><BALAMT>1320.20</BALAMT><DTASOF>20270110</DTASOF></LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
)";

TEST(OfxStatements, BothVersionsGiveTheirLinesWithTheFitidAsIdentity)
{
    // kOfx1 and kOfx2 hold the same statement, so both must give the same three lines.
    for (const char* text : {kOfx1, kOfx2}) {
        const QByteArray bytes(text);
        SCOPED_TRACE(bytes.left(20).toStdString());
        ASSERT_TRUE(looks_like_ofx(bytes));
        const ReadStatement statement = read_ofx(bytes, QStringLiteral("january.ofx"));
        EXPECT_EQ(statement.file_name, QStringLiteral("january.ofx"));
        // Credits come out as incoming and debits as outgoing, both with positive amounts. A
        // DTPOSTED with a time and zone still gives just the date. A missing REFNUM leaves the
        // reference empty. source_line counts transactions from 1.
        expect_lines(
            statement.lines,
            {{1, "2027-01-05", Direction::incoming, 1500.00, "EUR", "Invoice 2027-014", "Northwind Traders", ""},
             {2, "2027-01-07", Direction::outgoing, 89.90, "EUR", "Strom Januar", "Stadtwerke", "RF18"},
             {3, "2027-01-08", Direction::outgoing, 89.90, "EUR", "Strom Januar", "Stadtwerke", "RF18"}});
        ASSERT_EQ(statement.lines.size(), 3u);
        EXPECT_EQ(statement.lines[0].bank_id, QStringLiteral("FIT-0001"));
        EXPECT_EQ(line_keys(statement.lines)[2], QStringLiteral("id:EUR:FIT-0003"));
    }
}

TEST(OfxStatements, OtherFilesAreNotTakenForOfxAndABrokenOneSaysSo)
{
    // A CSV export and a camt.053 XML document must both be rejected.
    EXPECT_FALSE(looks_like_ofx(QByteArray(kDecember)));
    EXPECT_FALSE(looks_like_ofx(QByteArray("<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:"
                                           "xsd:camt.053.001.02\"/>")));
    // The first text has a header and an empty OFX element; the second has a header and no OFX
    // element at all. Both must be refused as not_ofx.
    for (const char* text : {"OFXHEADER:100\nDATA:OFXSGML\n\n<OFX></OFX>\n", "OFXHEADER:100\n\nnothing here"}) {
        SCOPED_TRACE(text);
        try {
            read_ofx(QByteArray(text), QStringLiteral("x.ofx"));
            // ADD_FAILURE records the failure without leaving the loop, so the second text is
            // still tried.
            ADD_FAILURE() << "read a file without a statement";
        } catch (const StatementReadError& error) {
            EXPECT_EQ(error.failure(), ReadFailure::not_ofx);
        }
    }
}

} // namespace
} // namespace tillwise::bank::testing
