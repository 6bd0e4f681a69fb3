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
    unsigned seed = 42;
    QDate today = QDate::currentDate();
};

// Writes a fresh data file (replacing any file at `path`) in the program's own
// format, set up by the store: realistic partners, categories, several
// currencies; past rows mostly settled with about 3% left overdue, future rows planned.
void generate_data_file(const QString& path, const GeneratorOptions& options = {});

}  // namespace tillwise::bench
