#pragma once

#include <QDate>
#include <QString>

namespace tillwise::bench {

struct GeneratorOptions {
    int transactions = 100000;
    int years = 10;  // due dates spread over this many years ending about a year after `today`
    int partners = 1000;
    int categories = 30;
    // Stress variant: half of all rows are overdue.
    bool stress = false;
    // When set, only rows due in the last this many years (up to today) may be
    // left overdue; older ones are all settled. A longer history of the same
    // business then adds settled rows only, as years of bookkeeping do.
    int open_years = 0;
    unsigned seed = 42;
    QDate today = QDate::currentDate();
};

// Writes a fresh data file (replacing any file at `path`) in the program's own
// format, set up by the store: realistic partners, categories, several
// currencies; past rows mostly settled with about 3% left overdue, future rows planned.
void generate_data_file(const QString& path, const GeneratorOptions& options = {});

// The same business over a longer history: `transactions` rows at the
// realistic file's density (10,000 a year), the last ten years' overdue share
// as in the realistic file and everything older settled. At 100,000 rows this
// is the realistic file; 10,000 and 1,000,000 rows make the growth series.
GeneratorOptions history_options(int transactions, QDate today = QDate::currentDate());

// Makes `path` (a generated file) `copies` times longer in the past: its own
// rows again, moved back by whole multiples of the years they cover and all
// settled, so the last years' business (the open payments, the recent settled
// rows) stays row for row what it was and only the history grows.
void add_older_history(const QString& path, int copies);

// Adds 500 recurring series to an existing file as if made yesterday: 100
// daily, 100 every week or two, 200 monthly (the 31st and the last day among
// them, every weekend rule), 100 yearly. The next start-up then has a day of
// occurrences to create, as it has after every night.
void add_bench_series(const QString& path);

}  // namespace tillwise::bench
