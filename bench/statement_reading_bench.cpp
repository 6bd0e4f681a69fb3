// Reading a bank statement of 10,000 and of 100,000 lines: the CSV file in
// Windows-1250 with lines above the table and a total below it (every step
// the import takes before the preview, then the whole read on Import), and
// a camt.053 file of as many entries. Then the largest statement the goals
// speak of: 20 MB of short rows (about 900,000), from the choice to the
// preview and through Import; run one case at a time under /usr/bin/time -v
// (--benchmark_filter) for its peak memory.
#include "bank/camt_reader.h"
#include "bank/statement_profiles.h"
#include "bank/statement_reader.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <benchmark/benchmark.h>

#include <map>

using namespace tillwise::bank;

namespace {

// A Serbian bank's export: č, š, ž in the texts, decimal comma with thousands
// points, dd.MM.yyyy dates; every 7th line money in.
const QByteArray& csv_file(int lines)
{
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[lines];
    if (bytes.isEmpty()) {
        bytes = "Banka a.d. Beograd\nRa\xE8un: 160-0000000012345-67\nPeriod: 01.01.2027 - 31.12.2027\n\n"
                "Datum knji\x9E"
                "enja;Datum valute;Primalac/Platilac;Svrha;Poziv na broj;Duguje;Potra\x9Euje\n";
        for (int i = 0; i < lines; ++i) {
            const int day = 1 + i % 28;
            const int month = 1 + (i / 28) % 12;
            const QByteArray date = QByteArray::number(day).rightJustified(2, '0') + '.' +
                                    QByteArray::number(month).rightJustified(2, '0') + ".2027";
            const QByteArray amount = QByteArray::number(1 + i % 997) + '.' + QByteArray::number(100 + i % 900) + ",50";
            const bool in = i % 7 == 0;
            bytes += date + ';' + date + ";\x8Aumadija promet d.o.o. " + QByteArray::number(i % 50) +
                     ";Pla\xE6"
                     "anje ra\xE8una br. " +
                     QByteArray::number(i) + ";97 " + QByteArray::number(100000 + i) + ';' +
                     (in ? QByteArray() : amount) + ';' + (in ? amount : QByteArray()) + '\n';
        }
        bytes += "Ukupno;;;;;1.234.567,00;765.432,00\n";
    }
    return bytes;
}

// Short rows, as a card account's export: Datum;Opis;Iznos, decimal comma,
// day first, 1,300 rows a day; every 8th line money in.
const QByteArray& short_rows_file(qsizetype bytes_wanted)
{
    static std::map<qsizetype, QByteArray> made;
    QByteArray& bytes = made[bytes_wanted];
    if (bytes.isEmpty()) {
        static const char* const kTexts[] = {"Kafa", "Hleb", "EPS", "Maxi", "Lidl", "Bar", "PTT"};
        bytes.reserve(bytes_wanted + 64);
        bytes = "Datum;Opis;Iznos\n";
        for (int i = 0; bytes.size() < bytes_wanted; ++i) {
            const QDate day = QDate(2026, 1, 1).addDays(i / 1300);
            bytes += day.toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + ';';
            if (i % 8 == 0) {
                bytes += "Plata;" + QByteArray::number(1 + i % 97) + '.' +
                         QByteArray::number(i % 1000).rightJustified(3, '0') + ',' +
                         QByteArray::number(i % 100).rightJustified(2, '0') + '\n';
            } else {
                bytes += QByteArray(kTexts[i % 7]) + ";-" + QByteArray::number(1 + i % 9) + ',' +
                         QByteArray::number(i % 100).rightJustified(2, '0') + '\n';
            }
        }
    }
    return bytes;
}

const QByteArray& camt_file(int entries)
{
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[entries];
    if (bytes.isEmpty()) {
        bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\"><BkToCstmrStmt><Stmt>\n";
        for (int i = 0; i < entries; ++i) {
            bytes += "<Ntry><Amt Ccy=\"EUR\">" + QByteArray::number(1 + i % 997) + ".50</Amt><CdtDbtInd>" +
                     (i % 7 == 0 ? "CRDT" : "DBIT") + "</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts><BookgDt><Dt>2027-" +
                     QByteArray::number(1 + (i / 28) % 12).rightJustified(2, '0') + '-' +
                     QByteArray::number(1 + i % 28).rightJustified(2, '0') + "</Dt></BookgDt><AcctSvcrRef>REF-" +
                     QByteArray::number(i) + "</AcctSvcrRef><NtryDtls><TxDtls><RltdPties><Cdtr><Pty><Nm>Partner " +
                     QByteArray::number(i % 50) + "</Nm></Pty></Cdtr></RltdPties><RmtInf><Ustrd>Invoice " +
                     QByteArray::number(i) + "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
        }
        bytes += "</Stmt></BkToCstmrStmt></Document>\n";
    }
    return bytes;
}

// What happens before the preview shows: encoding, delimiter, split, layout.
void BM_CsvPrepare(benchmark::State& state)
{
    const QByteArray& bytes = csv_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(prepare_csv_guessed(bytes));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

// Import: the rows already split, turned into statement lines.
void BM_CsvReadRows(benchmark::State& state)
{
    const QByteArray& bytes = csv_file(static_cast<int>(state.range(0)));
    const Encoding encoding = guess_encoding(bytes);
    const QString text = decode(bytes, encoding);
    const CsvRows rows = split_csv(text, ';');
    const CsvLayout layout = guess_layout(rows, encoding, ';');
    for (auto _ : state) {
        const ReadStatement statement = read_csv_rows(rows, layout, QStringLiteral("b.csv"));
        if (statement.lines.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("not every line was read");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The 20 MB file from its bytes to what the preview shows: the guess.
void BM_LargeCsvPreview(benchmark::State& state)
{
    const QByteArray& bytes = short_rows_file(20 * 1000 * 1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(prepare_csv_guessed(bytes));
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

// The 20 MB file on Import: every row read into statement lines, with the
// layout the preview guessed (the order a person picks when asked).
void BM_LargeCsvImport(benchmark::State& state)
{
    const QByteArray& bytes = short_rows_file(20 * 1000 * 1000);
    CsvLayout layout = prepare_csv_guessed(bytes).layout;
    layout.date_order = DateOrder::day_first;
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = read_csv(bytes, layout, QStringLiteral("b.csv")).lines.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_CamtRead(benchmark::State& state)
{
    const QByteArray& bytes = camt_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ReadStatement statement = read_camt(bytes, QStringLiteral("b.xml"));
        if (statement.lines.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("not every entry was read");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_CsvPrepare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvReadRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCsvPreview)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeCsvImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CamtRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
