/*
 * Exercises statement reading end to end. Bytes are decoded after an encoding guess, split on a
 * guessed delimiter, given a guessed layout (header row, column roles, decimal mark, date order)
 * and read row by row into lines; camt.053 XML goes through its own reader instead. Every failure
 * arrives as a StatementReadError carrying a ReadFailure, the 1-based file line and a detail text.
 * The preview from prepare_csv_guessed holds only the first kPreviewRowLimit rows and fixes the
 * layout. read_csv then reads the whole file with that layout, refusing any row the layout cannot
 * read, and reports progress to a callback that can cancel.
 */
#include "bank/camt_reader.h"
#include "bank/statement_fixture.h"
#include "bank/statement_limits.h"
#include "bank/statement_profiles.h"
#include "bank/statement_reader.h"

#include "support/printers.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tillwise::bank {
namespace {

using testing::expect_lines;
using testing::Expected;
using testing::read_guessed;

// Statements as banks write them, each with the lines a person reading it
// would write down. Bytes of the single-byte encodings are spelled out, so
// that no converter of ours makes the fixture.
struct StatementCase {
    const char* name;
    QByteArray bytes;
    // The encoding is the one guess_encoding must return for the bytes. The delimiter is the one
    // guess_delimiter must find, and it is 0 for the camt case, which is never split.
    Encoding encoding;
    char delimiter;
    std::vector<Expected> lines;
};

// Built once on first call and kept for the rest of the run as a function-local static.
const std::vector<StatementCase>& statement_cases()
{
    static const std::vector<StatementCase> cases{
        {"Windows-1250, bank lines above the table, total below, decimal comma, dd.MM.yyyy",
         QByteArray("Banka Po\x9Atanska \x9Atedionica a.d.\n"
                    "Ra\xE8un: 200-1234567890123-45\n"
                    "Period: 01.01.2027 - 31.01.2027\n"
                    "\n"
                    "Datum;Opis;Primalac/Platilac;Iznos;Valuta\n"
                    "05.01.2027;Pla\xE6"
                    "anje ra\xE8una br. 2026-117;\x8Aumadija promet d.o.o.;-12.480,00;RSD\n"
                    "14.01.2027;Uplata po fakturi 7/2027;\xD0or\xF0"
                    "evi\xE6 i sinovi;150.000,00;RSD\n"
                    "31.01.2027;Provizija za vo\xF0"
                    "enje ra\xE8una;;-350,00;RSD\n"
                    "Ukupno;;;137.170,00;\n"),
         Encoding::windows_1250,
         ';',
         {{6, "2027-01-05", Direction::outgoing, 12480.00, "RSD", "Plaćanje računa br. 2026-117",
           "Šumadija promet d.o.o.", ""},
          {7, "2027-01-14", Direction::incoming, 150000.00, "RSD", "Uplata po fakturi 7/2027", "Đorđević i sinovi", ""},
          {8, "2027-01-31", Direction::outgoing, 350.00, "RSD", "Provizija za vođenje računa", "", ""}}},
        {"ISO-8859-2, TAB separated, ISO dates, decimal point with thousands commas",
         QByteArray("Datum\tOpis\tIznos\n"
                    "2027-01-03\tGorivo \xAE"
                    "abalj\t-4,250.00\n"
                    "2027-01-09\tPovra\xE6"
                    "aj poreza \xB9\t12,345.67\n"
                    "2027-01-20\t\xC8i\xB9\xE6"
                    "enje kancelarije\t-1,200.00\n"),
         Encoding::iso_8859_2,
         '\t',
         {{2, "2027-01-03", Direction::outgoing, 4250.00, "", "Gorivo Žabalj", "", ""},
          {3, "2027-01-09", Direction::incoming, 12345.67, "", "Povraćaj poreza š", "", ""},
          {4, "2027-01-20", Direction::outgoing, 1200.00, "", "Čišćenje kancelarije", "", ""}}},
        {"Windows-1252, comma separated, quoted decimal-comma amounts, dd/MM/yyyy",
         QByteArray("Fecha,Concepto,Beneficiario,Importe,Moneda\n"
                    "31/01/2027,Alquiler oficina enero,Inmobiliaria Mu\xF1oz,\"-1.850,00\",EUR\n"
                    "15/01/2027,Factura 2027/004 cobrada,Pe\xF1"
                    "alver S.L.,\"2.400,50\",EUR\n"
                    "02/01/2027,Comisi\xF3n mantenimiento,,\"-12,00\",EUR\n"),
         Encoding::windows_1252,
         ',',
         {{2, "2027-01-31", Direction::outgoing, 1850.00, "EUR", "Alquiler oficina enero", "Inmobiliaria Muñoz", ""},
          {3, "2027-01-15", Direction::incoming, 2400.50, "EUR", "Factura 2027/004 cobrada", "Peñalver S.L.", ""},
          {4, "2027-01-02", Direction::outgoing, 12.00, "EUR", "Comisión mantenimiento", "", ""}}},
        {"UTF-8 with BOM, German bank, two-digit years, value date beside the booking day, sums below",
         QByteArray("\xEF\xBB\xBF"
                    "Kontoauszug Girokonto DE12 3456 7890 1234 5678 90\n"
                    "Zeitraum;01.01.2027 bis 31.01.2027\n"
                    "Buchungstag;Valutadatum;Auftraggeber/Empf\xC3\xA4nger;Verwendungszweck;Betrag;W\xC3\xA4hrung\n"
                    "02.01.27;05.01.27;Stadtwerke M\xC3\xBCnchen;Abschlag Strom Januar;-89,90;EUR\n"
                    "15.01.27;15.01.27;M\xC3\xBCller & S\xC3\xB6hne GmbH;Rechnung RE-2027-0042;1.500,00;EUR\n"
                    "Summe;;;;1.410,10;EUR\n"
                    "Endsaldo;;;;5.210,10;EUR\n"),
         Encoding::utf8,
         ';',
         {{4, "2027-01-02", Direction::outgoing, 89.90, "EUR", "Abschlag Strom Januar", "Stadtwerke München", ""},
          {5, "2027-01-15", Direction::incoming, 1500.00, "EUR", "Rechnung RE-2027-0042", "Müller & Söhne GmbH", ""}}},
        {"UTF-8, pipe separated, MM/dd/yyyy, debit and credit columns, a running balance to ignore, "
         "a last line whose payee has a total's word in its name",
         QByteArray("Account Statement|ACME Bank\r\n"
                    "Date|Description|Payee|Debit|Credit|Balance|Reference\r\n"
                    "01/15/2027|Office rent January|Harbor Properties LLC|2,500.00||12,500.00|TX-0001\r\n"
                    "01/20/2027|Card fee|Blue Finch Ltd|(45.10)||12,454.90|TX-0002\r\n"
                    "01/31/2027|Client payment INV-2027-7|Total Energies SE||\"1,234.56\"|13,689.46|TX-0003\r\n"
                    "Closing balance|||||13,689.46|\r\n"),
         Encoding::utf8,
         '|',
         {{3, "2027-01-15", Direction::outgoing, 2500.00, "", "Office rent January", "Harbor Properties LLC",
           "TX-0001"},
          {4, "2027-01-20", Direction::outgoing, 45.10, "", "Card fee", "Blue Finch Ltd", "TX-0002"},
          {5, "2027-01-31", Direction::incoming, 1234.56, "", "Client payment INV-2027-7", "Total Energies SE",
           "TX-0003"}}},
        {"UTF-8, Chinese headers, comma separated with quoted thousands",
         QByteArray("交易日期,摘要,对方户名,金额,币种,交易流水号\n"
                    "2027-01-05,货款,上海华东贸易有限公司,\"-1,200.50\",CNY,20270105001\n"
                    "2027-01-18,服务费收入,北京明远科技,\"8,800.00\",CNY,20270118002\n"),
         Encoding::utf8,
         ',',
         {{2, "2027-01-05", Direction::outgoing, 1200.50, "CNY", "货款", "上海华东贸易有限公司", "20270105001"},
          {3, "2027-01-18", Direction::incoming, 8800.00, "CNY", "服务费收入", "北京明远科技", "20270118002"}}},
        {"UTF-8 without a header row, currency written beside the amount",
         QByteArray("05.01.2027;Kafa Centar;-250,00 RSD\n"
                    "\n"
                    "16.01.2027;Uplata zarade;1.000,00 RSD\n"),
         Encoding::utf8,
         ';',
         {{1, "2027-01-05", Direction::outgoing, 250.00, "RSD", "Kafa Centar", "", ""},
          {3, "2027-01-16", Direction::incoming, 1000.00, "RSD", "Uplata zarade", "", ""}}},
        {"UTF-8, debit and credit, empty fields at a line's end left out, a dated closing balance under the table",
         QByteArray("Datum;Opis;Duguje;Potra\xC5\xBEuje\n"
                    "13.01.2027;Kafa;1,00\n"
                    "14.01.2027;Uplata;;500,00\n"
                    "15.01.2027;Gorivo;60,00\n"
                    "31.01.2027;Zavr\xC5\xA1no stanje;;\n"),
         Encoding::utf8,
         ';',
         {{2, "2027-01-13", Direction::outgoing, 1.00, "", "Kafa", "", ""},
          {3, "2027-01-14", Direction::incoming, 500.00, "", "Uplata", "", ""},
          {4, "2027-01-15", Direction::outgoing, 60.00, "", "Gorivo", "", ""}}},
        {"UTF-8 with a lone carriage return ending each line, as old spreadsheet exports write",
         QByteArray("Datum;Opis;Iznos\r13.01.2027;Kafa;-1,00\r\r15.01.2027;Zakup;-5,00\r"),
         Encoding::utf8,
         ';',
         {{2, "2027-01-13", Direction::outgoing, 1.00, "", "Kafa", "", ""},
          {4, "2027-01-15", Direction::outgoing, 5.00, "", "Zakup", "", ""}}},
        {"camt.053.001.08: booked entries, one pending left out",
         QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08">
 <BkToCstmrStmt>
  <Stmt>
   <Id>STMT-2027-01</Id>
   <Ntry>
    <NtryRef>1</NtryRef>
    <Amt Ccy="EUR">1500.00</Amt>
    <CdtDbtInd>CRDT</CdtDbtInd>
    <Sts><Cd>BOOK</Cd></Sts>
    <BookgDt><Dt>2027-01-05</Dt></BookgDt>
    <AcctSvcrRef>BANK-REF-0001</AcctSvcrRef>
    <NtryDtls><TxDtls>
     <RltdPties><Dbtr><Pty><Nm>Northwind Traders</Nm></Pty></Dbtr><Cdtr><Pty><Nm>Us</Nm></Pty></Cdtr></RltdPties>
     <RmtInf><Ustrd>Invoice 2027-014</Ustrd></RmtInf>
    </TxDtls></NtryDtls>
   </Ntry>
   <Ntry>
    <Amt Ccy="EUR">89.90</Amt>
    <CdtDbtInd>DBIT</CdtDbtInd>
    <Sts><Cd>BOOK</Cd></Sts>
    <BookgDt><DtTm>2027-01-07T10:15:00+01:00</DtTm></BookgDt>
    <NtryDtls><TxDtls>
     <Refs><EndToEndId>E2E-77</EndToEndId></Refs>
     <RltdPties><Dbtr><Pty><Nm>Us</Nm></Pty></Dbtr><Cdtr><Pty><Nm>)"
                    "Stadtwerke M\xC3\xBCnchen"
                    R"(</Nm></Pty></Cdtr></RltdPties>
     <RmtInf><Strd><CdtrRefInf><Ref>RF18539007547034</Ref></CdtrRefInf></Strd></RmtInf>
    </TxDtls></NtryDtls>
   </Ntry>
   <Ntry>
    <Amt Ccy="EUR">10.00</Amt>
    <CdtDbtInd>DBIT</CdtDbtInd>
    <Sts><Cd>PDNG</Cd></Sts>
    <BookgDt><Dt>2027-01-08</Dt></BookgDt>
   </Ntry>
  </Stmt>
 </BkToCstmrStmt>
</Document>
)"),
         Encoding::utf8,
         0,
         {{1, "2027-01-05", Direction::incoming, 1500.00, "EUR", "Invoice 2027-014", "Northwind Traders",
           "BANK-REF-0001"},
          {2, "2027-01-07", Direction::outgoing, 89.90, "EUR", "RF18539007547034", "Stadtwerke München", "E2E-77"}}},
    };
    return cases;
}

// The pipe statement expects a parenthesised debit to read as outgoing 45.10, and the balance
// column and closing balance to give nothing. Its Total Energies row must still become a line. The
// German one expects the value date ignored, 27 read as 2027, and Summe and Endsaldo dropped.
TEST(StatementReading, RealLookingStatementsGiveTheirLines)
{
    for (const StatementCase& c : statement_cases()) {
        SCOPED_TRACE(c.name);
        // The reader is chosen by content, not by file name, so XML bytes skip every CSV guess.
        if (looks_like_xml(c.bytes)) {
            // The camt case expects the PDNG entry left out and a DtTm booking date cut to its
            // day. The structured creditor reference stands in for a missing Ustrd, and EndToEndId
            // fills the reference where AcctSvcrRef is absent.
            expect_lines(read_camt(c.bytes, QStringLiteral("statement.xml")).lines, c.lines);
            continue;
        }
        // Each fixture's bytes must be guessed as the encoding their escapes are spelled in.
        EXPECT_EQ(encoding_name(guess_encoding(c.bytes)), encoding_name(c.encoding));
        // Decoded with the known encoding rather than the guess, so a wrong encoding guess does
        // not also fail the delimiter check.
        EXPECT_EQ(guess_delimiter(decode(c.bytes, c.encoding)), c.delimiter);
        // read_guessed and the import path below must both produce the case's lines.
        expect_lines(read_guessed(c.bytes).lines, c.lines);
        // As the program reads it: the preview's guess, then Import a row at a time.
        expect_lines(read_csv(c.bytes, prepare_csv_guessed(c.bytes).layout, QStringLiteral("statement.csv")).lines,
                     c.lines);
    }
}

TEST(StatementReading, TheGuessedLayoutNamesTheColumns)
{
    struct Case {
        const char* header_and_row;
        std::vector<ColumnRole> roles;
    };
    using R = ColumnRole;
    // Headers in Serbian Latin and Cyrillic, Spanish and German, each followed by one row, so the
    // header must be row 0 and the data must start at row 1. A second date column such as Datum
    // valute and a Saldo balance column are expected as ignore. The German row starting with
    // Valuta and the last case, with debit and credit before the date, show that roles follow
    // header words, not column position.
    const Case cases[] = {
        {"Datum knjiženja;Datum valute;Primalac/Platilac;Svrha;Poziv na broj;Duguje;Potražuje\n"
         "05.01.2027;06.01.2027;A;B;97 11;1,00;\n",
         {R::date, R::ignore, R::counterparty, R::description, R::reference, R::debit, R::credit}},
        {"Датум;Опис;Прималац;Износ;Валута\n05.01.2027;B;C;-1,00;RSD\n",
         {R::date, R::description, R::counterparty, R::amount, R::currency}},
        {"Fecha;Concepto;Cargo;Abono;Saldo\n05.01.2027;B;1,00;;9,00\n",
         {R::date, R::description, R::debit, R::credit, R::ignore}},
        {"Valuta;Buchungstag;Soll;Haben;Referenz\nEUR;05.01.2027;1,00;;X\n",
         {R::currency, R::date, R::debit, R::credit, R::reference}},
        {"Isplata;Uplata;Datum;Uplatilac\n1,00;;05.01.2027;A\n", {R::debit, R::credit, R::date, R::counterparty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header_and_row);
        // Split with ';' given, so only guess_layout is under test.
        const CsvRows rows = split_csv(QString::fromUtf8(c.header_and_row), ';');
        const CsvLayout layout = guess_layout(rows, Encoding::utf8, ';');
        EXPECT_EQ(layout.header_row, 0);
        EXPECT_EQ(layout.first_row, 1);
        ASSERT_EQ(layout.roles.size(), c.roles.size());
        for (std::size_t i = 0; i < c.roles.size(); ++i) {
            // Compared through role_code, the role's text code, so a failure shows which role was
            // guessed.
            EXPECT_EQ(role_code(layout.roles[i]), role_code(c.roles[i])) << "column " << i;
        }
    }
}

TEST(StatementReading, AmountsInTheFormsBanksWriteThem)
{
    struct Case {
        const char* text;
        char mark;
        std::optional<double> value;
    };
    // The mark argument is the decimal mark the column uses. Accepted: thousands grouped by dot,
    // comma, space, no-break space or apostrophe; a sign given by a leading or trailing minus,
    // parentheses or the Unicode minus U+2212; and a currency code, symbol or din. before or
    // after. Refused: 1,234.56 when the mark is ',', groups of the wrong size, two signs, an
    // exponent, a mark with no digits after it, letters and empty text.
    const Case cases[] = {
        {"1.234,56", ',', 1234.56},      {"1,234.56", '.', 1234.56},
        {"1 234,56", ',', 1234.56},      {"1\u00A0234,56", ',', 1234.56},
        {"1'234.56", '.', 1234.56},      {"-1234,56", ',', -1234.56},
        {"(1.234,56)", ',', -1234.56},   {"1234,56-", ',', -1234.56},
        {"EUR 1.234,56", ',', 1234.56},  {"-1.234,56 RSD", ',', -1234.56},
        {"1.234,56 din.", ',', 1234.56}, {"€ -7,5", ',', -7.5},
        {"\u22127,00", ',', -7.0},       {"+12", '.', 12.0},
        {"1.234.567,8", ',', 1234567.8}, {"1,234.56", ',', std::nullopt},
        {"1.23.4", ',', std::nullopt},   {"12,34,5", '.', std::nullopt},
        {"--5", '.', std::nullopt},      {"(-5)", '.', std::nullopt},
        {"abc", ',', std::nullopt},      {"", ',', std::nullopt},
        {"1e5", '.', std::nullopt},      {"5,", ',', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> value = parse_bank_amount(QString::fromUtf8(c.text), QLatin1Char(c.mark));
        // Presence is checked first and fatally, so a wrong nullopt stops the test before *value
        // or *c.value is read.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            // EXPECT_DOUBLE_EQ compares within a few units in the last place rather than bit for
            // bit.
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
    // The largest amount the program keeps, one past it, and a number past what a double holds.
    EXPECT_EQ(parse_bank_amount(QStringLiteral("999.999.999.999,99"), QLatin1Char(',')), 999999999999.99);
    EXPECT_FALSE(parse_bank_amount(QStringLiteral("1.000.000.000.000,00"), QLatin1Char(',')).has_value());
    // QString(400, '9') is a 400-digit number, about 10^400, past the largest double near 1.8e308.
    EXPECT_FALSE(parse_bank_amount(QString(400, QLatin1Char('9')), QLatin1Char('.')).has_value());
}

TEST(StatementReading, DecimalMarkIsTakenFromTheWholeColumn)
{
    struct Case {
        QStringList values;
        char expected;
    };
    // The second argument is the fallback returned when no value settles the mark. '?' is no mark
    // any value could show, so getting it back can only mean the fallback. In the last case,
    // parentheses and a currency prefix still leave .10 and .99 showing a point.
    const Case cases[] = {
        {{"1,234", "12,50"}, ','},       // the second value decides for the first
        {{"1,234", "2,000", "15"}, '?'}, // nothing tells: the fallback
        {{"1,234,567", "5"}, '.'},       // a repeated comma groups thousands
        {{"1.234,56", "1,234.56", "0,5"}, ','},
        {{"(45.10)", "USD 0.99"}, '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(guess_decimal_mark(c.values, QLatin1Char('?')), QLatin1Char(c.expected));
    }
}

TEST(StatementReading, DateOrderIsDeducedOrLeftUnknown)
{
    struct Case {
        QStringList values;
        DateOrder order;
        bool needed;
    };
    // A 31 in first place cannot be a month, which settles day first, and a 31 in the middle
    // settles month first. When every part is 12 or less nothing decides. All-ISO values need no
    // order and are expected back as day_first with needed false.
    const Case cases[] = {
        {{"01.02.2027", "31.01.2027"}, DateOrder::day_first, true},
        {{"01/31/2027", "02/01/2027"}, DateOrder::month_first, true},
        {{"01.02.2027", "12.11.2027", "05.05.27"}, DateOrder::unknown, true},
        {{"2027-01-31", "2027-02-01"}, DateOrder::day_first, false},
        {{"13.01.2027", "01/13/2027"}, DateOrder::unknown, true}, // each reading fails somewhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.join(QLatin1Char(' ')).toStdString());
        // Preset to the opposite of the expected answer, so the check below fails unless
        // guess_date_order writes it.
        bool needed = !c.needed;
        EXPECT_EQ(guess_date_order(c.values, &needed), c.order);
        EXPECT_EQ(needed, c.needed);
    }

    struct Parse {
        const char* text;
        DateOrder order;
        const char* iso;
    };
    // Parsed dates come back as yyyy-MM-dd, with an empty string meaning refusal. Accepted forms
    // include a trailing dot, a two-digit year read as 2027, an attached time, the 年月日 form, and
    // eight digits run together under unknown. Refused: 01.02.2027 under unknown, 31 February,
    // 01/31 read day first, a date without a year, and plain text.
    const Parse parses[] = {
        {"31.01.2027", DateOrder::day_first, "2027-01-31"},
        {"31/01/2027", DateOrder::day_first, "2027-01-31"},
        {"01/31/2027", DateOrder::month_first, "2027-01-31"},
        {"2027-01-31", DateOrder::unknown, "2027-01-31"},
        {"31.01.27", DateOrder::day_first, "2027-01-31"},
        {"31.01.2027.", DateOrder::day_first, "2027-01-31"},
        {"2027-01-31T10:00:00", DateOrder::unknown, "2027-01-31"},
        {"2027年1月31日", DateOrder::unknown, "2027-01-31"},
        {"20270131", DateOrder::unknown, "2027-01-31"},
        {"31.01.2027 14:02", DateOrder::day_first, "2027-01-31"},
        {"01.02.2027", DateOrder::unknown, ""},
        {"31.02.2027", DateOrder::day_first, ""},
        {"01/31/2027", DateOrder::day_first, ""},
        {"31.1", DateOrder::day_first, ""},
        {"Ukupno", DateOrder::day_first, ""},
    };
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(parse_bank_date(QString::fromUtf8(p.text), p.order), QString::fromUtf8(p.iso));
    }
}

TEST(StatementReading, AmbiguousDatesAreReadOnlyOnceTheOrderIsChosen)
{
    // Both rows have day and month at 12 or less, so the guess cannot settle the order.
    const QByteArray bytes("Datum;Opis;Iznos\n"
                           "01.02.2027;Zakup;-10,00\n"
                           "03.02.2027;Uplata;20,00\n");
    const CsvRows rows = split_csv(decode(bytes, Encoding::utf8), ';');
    CsvLayout layout = guess_layout(rows, Encoding::utf8, ';');
    EXPECT_EQ(layout.date_order, DateOrder::unknown);
    EXPECT_TRUE(layout.date_order_needed);
    // Reaching ADD_FAILURE means the read returned instead of throwing.
    try {
        read_csv_rows(rows, layout, QStringLiteral("s.csv"));
        ADD_FAILURE() << "read with an unknown date order";
    } catch (const StatementReadError& error) {
        EXPECT_EQ(error.failure(), ReadFailure::date_order_unknown);
        // Row 2 of the file is the first table row, under the header on row 1.
        EXPECT_EQ(error.line(), 2);
    }
    // The same rows read either way once an order is chosen: 01.02 is 1 February day first and 2
    // January month first.
    layout.date_order = DateOrder::day_first;
    EXPECT_EQ(read_csv_rows(rows, layout, QStringLiteral("s.csv")).lines.at(0).booking_date, "2027-02-01");
    layout.date_order = DateOrder::month_first;
    EXPECT_EQ(read_csv_rows(rows, layout, QStringLiteral("s.csv")).lines.at(0).booking_date, "2027-01-02");
}

TEST(StatementReading, MalformedFilesNameTheLine)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ReadFailure failure;
        int line;
        const char* detail;
        Encoding encoding = Encoding::utf8;
    };
    // Lines are the file's, counted from 1 with blank lines included, so the Windows-1250 case
    // fails on 4 after an empty 3. The detail carries the offending text: the whole raw row for a
    // character after a closing quote, the field for a bad amount or date, the encoding's name, or
    // the unexpected namespace. An unterminated quote is reported on the line it opens, with no
    // detail; nullptr skips the detail check for broken XML. The DOCTYPE is refused on its own
    // line, 2, and a camt amount written with a comma is bad_amount.
    const Case cases[] = {
        {"unterminated quote",
         QByteArray("Datum;Opis;Iznos\n01.02.2027;Kafa;-1,00\n02.02.2027;\"Zakup;-5,00\n"
                    "03.02.2027;X;1,00\n"),
         ReadFailure::unterminated_quote, 3, ""},
        {"text after a closing quote", QByteArray("Datum;Opis;Iznos\n01.02.2027;\"Kafa\"x;-1,00\n"),
         ReadFailure::malformed_quote, 2, "01.02.2027;\"Kafa\"x;-1,00"},
        {"unreadable amount inside the table",
         QByteArray("Izvod\nDatum;Opis;Iznos\n13.02.2027;Kafa;-1,00\n14.02.2027;Zakup;deset\n15.02.2027;X;1,00\n"),
         ReadFailure::bad_amount, 4, "deset"},
        {"impossible date inside the table",
         QByteArray("Datum;Opis;Iznos\n13.02.2027;Kafa;-1,00\n31.02.2027;Zakup;-2,00\n03.02.2027;X;1,00\n"),
         ReadFailure::bad_date, 3, "31.02.2027"},
        {"debit and credit both empty",
         QByteArray("Datum;Opis;Duguje;Potrazuje\n13.02.2027;Kafa;1,00;\n14.02.2027;Zakup;;\n15.02.2027;X;;2,00\n"),
         ReadFailure::missing_amount, 3, ""},
        {"byte missing from UTF-8 after a valid start (the encoding chosen by hand)",
         QByteArray("Datum;Opis;Iznos\n13.02.2027;Kafa;-1,00\n14.02.2027;\xC3(;-2,00\n"), ReadFailure::not_in_encoding,
         3, "UTF-8"},
        {"byte Windows-1250 does not have",
         QByteArray("Datum;Opis;Iznos\n13.02.2027;Kafa;-1,00\n\n14.02.2027;\x98;-2,00\n"), ReadFailure::not_in_encoding,
         4, "Windows-1250", Encoding::windows_1250},
        {"broken XML",
         QByteArray("<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n"
                    "<BkToCstmrStmt><Stmt>\n<Ntry><Amt Ccy=\"EUR\">1.00</Amt>\n</Stmt>\n"),
         ReadFailure::malformed_xml, 5, nullptr},
        {"document type declaration",
         QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
                    "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">&b;</Document>\n"),
         ReadFailure::document_type, 2, ""},
        {"XML that is no bank statement",
         QByteArray("<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"/>\n"),
         ReadFailure::not_a_statement, 2, "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"},
        {"camt entry without a usable amount",
         QByteArray("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt>\n"
                    "<Ntry><Amt "
                    "Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2027-01-02</Dt></BookgDt></Ntry>\n"
                    "<Ntry><Amt "
                    "Ccy=\"EUR\">1,00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2027-01-02</Dt></BookgDt></Ntry>\n"
                    "</Stmt></BkToCstmrStmt></Document>\n"),
         ReadFailure::bad_amount, 3, "1,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // XML goes to the camt reader. The encoding cases call decode with the case's chosen
            // encoding, because they test a byte that a given encoding refuses. Every other case
            // takes every guess.
            if (looks_like_xml(c.bytes)) {
                read_camt(c.bytes, QStringLiteral("s.xml"));
            } else if (c.failure == ReadFailure::not_in_encoding) {
                decode(c.bytes, c.encoding);
            } else {
                read_guessed(c.bytes);
            }
            ADD_FAILURE() << "read without complaint";
        } catch (const StatementReadError& error) {
            EXPECT_EQ(static_cast<int>(error.failure()), static_cast<int>(c.failure));
            EXPECT_EQ(error.line(), c.line);
            if (c.detail != nullptr) {
                EXPECT_EQ(error.detail(), QString::fromUtf8(c.detail));
            }
        }
    }
}

TEST(StatementReading, ACancelledReadStopsWithNoLines)
{
    // 5000 identical rows under a header, so the progress total is expected to be 5000 rows.
    QByteArray bytes("Datum;Opis;Iznos\n");
    for (int i = 0; i < 5000; ++i) {
        bytes += "15.01.2027;Kafa;-1,00\n";
    }
    const CsvRows rows = split_csv(decode(bytes, Encoding::utf8), ';');
    const CsvLayout layout = guess_layout(rows, Encoding::utf8, ';');
    int calls = 0;
    int last_done = -1;
    // The callback gets rows done and the total, and returns whether to go on: true, true, then
    // false on its third call.
    const auto stop_at_third = [&](int done, int total) {
        EXPECT_EQ(total, 5000);
        EXPECT_GT(done, last_done);
        last_done = done;
        return ++calls < 3;
    };
    // Stopping throws instead of returning part of the statement, and calls staying at 3 shows no
    // callback follows the refusal.
    EXPECT_THROW(read_csv_rows(rows, layout, QStringLiteral("s.csv"), stop_at_third), StatementReadError);
    EXPECT_EQ(calls, 3);
    int finished_at = 0;
    const ReadStatement all =
        read_csv_rows(rows, layout, QStringLiteral("s.csv"), [&](int done, int) { return (finished_at = done, true); });
    EXPECT_EQ(all.lines.size(), 5000u);
    EXPECT_EQ(finished_at, 5000);

    // Import, a row at a time, hears of the bytes read and stops as soon as told.
    QByteArray big("Datum;Opis;Iznos\n");
    // Each row is 22 bytes, so this builds about 143,000 rows past 3 MiB. That is enough for
    // read_csv, whose progress counts bytes of the file, to report at least twice before the end.
    while (big.size() < 3 * 1024 * 1024) {
        big += "15.01.2027;Kafa;-1,00\n";
    }
    int big_calls = 0;
    try {
        read_csv(big, layout, QStringLiteral("s.csv"), [&](int done, int total) {
            EXPECT_EQ(total, big.size());
            EXPECT_LT(done, total);
            // True on the first call and false on the second, so the read must throw cancelled
            // with done still short of the byte total.
            return ++big_calls < 2;
        });
        ADD_FAILURE() << "read to the end although cancelled";
    } catch (const StatementReadError& error) {
        EXPECT_EQ(error.failure(), ReadFailure::cancelled);
    }
    EXPECT_EQ(big_calls, 2);
}

// A statement of `rows` table rows under its header, day first and decimal
// comma; row `at` (line at + 2) is `odd` instead.
QByteArray long_statement(int rows, int at = -1, const QByteArray& odd = {})
{
    QByteArray bytes("Datum;Opis;Iznos\n");
    for (int i = 0; i < rows; ++i) {
        bytes += (i == at ? odd : QByteArray("13.01.2027;Kafa;-1,50")) + '\n';
    }
    return bytes;
}

TEST(StatementPreview, HoldsTheFirstRowsOnlyAndImportReadsTheRest)
{
    const QByteArray bytes = long_statement(5000);
    const PreparedCsv prepared = prepare_csv_guessed(bytes);
    // The held rows include the header, which is why reading them later gives kPreviewRowLimit - 1
    // lines.
    EXPECT_EQ(prepared.rows.rows.size(), static_cast<std::size_t>(kPreviewRowLimit));
    EXPECT_EQ(prepared.rows.lines.size(), static_cast<std::size_t>(kPreviewRowLimit));
    EXPECT_FALSE(prepared.rows.complete);
    // The held rows alone decide these: a 13 cannot be a month, which settles day first, and ,50
    // settles the comma.
    EXPECT_EQ(prepared.layout.date_order, DateOrder::day_first);
    EXPECT_EQ(prepared.layout.decimal_mark, QLatin1Char(','));
    const ReadStatement statement = read_csv(bytes, prepared.layout, QStringLiteral("s.csv"));
    ASSERT_EQ(statement.lines.size(), 5000u);
    EXPECT_EQ(statement.lines.back().source_line, 5001);
    EXPECT_EQ(statement.lines.back().amount, money(1.5));

    // Whole exactly when no row follows the last one held; blank lines are no rows.
    const QByteArray at_the_limit = long_statement(kPreviewRowLimit - 1);
    // kPreviewRowLimit - 1 table rows plus the header fill the preview exactly. Trailing blank
    // lines and a row of only empty fields keep it complete, while one table row more does not.
    EXPECT_TRUE(prepare_csv_guessed(at_the_limit).rows.complete);
    EXPECT_TRUE(prepare_csv_guessed(at_the_limit + "\n;;\n\n").rows.complete);
    EXPECT_FALSE(prepare_csv_guessed(long_statement(kPreviewRowLimit)).rows.complete);
}

// Whatever the first rows decided is how every row is read: a row further
// down that reads only another way, or not at all, stops the import at its
// line. Nothing is read another way without a word.
TEST(StatementPreview, ARowPastThePreviewThatTheChoicesCannotReadIsRefusedWithItsLine)
{
    // Row 2500 must lie past the rows the preview holds, since the preview read below must
    // succeed.
    const int at = 2500;
    const int line = at + 2;
    struct Case {
        const char* name;
        QByteArray odd;
        ReadFailure failure;
        QString detail;
    };
    // The detail is the refused text, or, for the two size limits, the limit itself. The dateless
    // Ukupno row has table rows under it and counts as a bad date with empty detail. The
    // too-many-columns row adds max_columns fields to the three already there, and a point under a
    // comma layout is refused, not reread.
    const Case cases[] = {
        {"an impossible date", "31.02.2027;Zakup;-2,00", ReadFailure::bad_date, "31.02.2027"},
        {"month first where the first rows read day first", "01.14.2027;Zakup;-2,00", ReadFailure::bad_date,
         "01.14.2027"},
        {"no amount", "14.01.2027;Zakup;deset", ReadFailure::bad_amount, "deset"},
        {"a decimal point where the first rows read a comma", "14.01.2027;Zakup;-2.50", ReadFailure::bad_amount,
         "-2.50"},
        {"no date above more table rows", ";Ukupno;-2,00", ReadFailure::bad_date, ""},
        {"too many columns", "14.01.2027;Zakup;-2,00" + QByteArray(";y").repeated(StatementLimits::max_columns),
         ReadFailure::too_many_columns, QString::number(StatementLimits::max_columns)},
        {"a field too long", "14.01.2027;" + QByteArray(StatementLimits::max_field_chars + 1, 'a') + ";-2,00",
         ReadFailure::field_too_long, QString::number(StatementLimits::max_field_chars)},
        {"a quote never closed", "14.01.2027;\"Zakup;-2,00", ReadFailure::unterminated_quote, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = long_statement(3000, at, c.odd);
        const PreparedCsv prepared = prepare_csv_guessed(bytes);
        // 3000 rows run past the preview, so the odd row is never among those held.
        EXPECT_FALSE(prepared.rows.complete);
        // The preview reads its rows without complaint.
        EXPECT_EQ(read_csv_rows(prepared.rows, prepared.layout, QStringLiteral("s.csv")).lines.size(),
                  static_cast<std::size_t>(kPreviewRowLimit - 1));
        try {
            const ReadStatement statement = read_csv(bytes, prepared.layout, QStringLiteral("s.csv"));
            ADD_FAILURE() << "imported " << statement.lines.size() << " lines";
        } catch (const StatementReadError& error) {
            EXPECT_EQ(static_cast<int>(error.failure()), static_cast<int>(c.failure));
            EXPECT_EQ(error.line(), line);
            EXPECT_EQ(error.detail(), c.detail);
        }
    }
}

// Rows held that all start with the year ask no date order; a date with its
// year last further down is read by none until the order is chosen.
TEST(StatementPreview, ADateWithTheYearLastPastThePreviewAsksTheOrder)
{
    QByteArray bytes("Datum;Opis;Iznos\n");
    for (int i = 0; i < 1500; ++i) {
        bytes += "2027-01-13;Kafa;-1,50\n";
    }
    bytes += "03.04.2027;Zakup;-2,00\n";
    CsvLayout layout = prepare_csv_guessed(bytes).layout;
    EXPECT_FALSE(layout.date_order_needed);
    try {
        read_csv(bytes, layout, QStringLiteral("s.csv"));
        ADD_FAILURE() << "read by an order nobody chose";
    } catch (const StatementReadError& error) {
        EXPECT_EQ(error.failure(), ReadFailure::date_order_unknown);
        EXPECT_EQ(error.line(), 1502);
    }
    // Marking the order as needed and then choosing it lets the same import read the last row each
    // way: 03.04 is 3 April day first and 4 March month first, with all 1501 lines kept.
    layout.date_order_needed = true;
    for (const auto& [order, date] :
         {std::pair{DateOrder::day_first, "2027-04-03"}, std::pair{DateOrder::month_first, "2027-03-04"}}) {
        layout.date_order = order;
        const ReadStatement statement = read_csv(bytes, layout, QStringLiteral("s.csv"));
        ASSERT_EQ(statement.lines.size(), 1501u);
        EXPECT_EQ(statement.lines.back().booking_date, date);
    }
}

} // namespace
} // namespace tillwise::bank
