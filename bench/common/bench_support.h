#pragma once

// What every benchmark program shares: a scratch folder for its generated
// files, the recurring series the write benchmarks edit, and the run itself.

#include "store/database.h"
#include "store/records.h"

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace tillwise::bench {

// The process's scratch folder, removed when it ends.
inline QTemporaryDir& scratch_dir()
{
    static QTemporaryDir dir;
    return dir;
}

// One daily series from `start`, with "soon" at a year, so that an edit of
// the series rewrites a year of open occurrences.
inline void add_daily_series(Database& db, const QDate& start)
{
    db.set_setting(QStringLiteral("soon_days"), QStringLiteral("365"));
    SeriesRecord series;
    series.amount = Money::from_real(10.0);
    series.description = QStringLiteral("daily");
    series.rule.unit = recurrence::Unit::day;
    series.rule.start = start;
    db.add_series(series);
}

// Google Benchmark's run of the benchmarks the command line names; what
// main() returns.
inline int run_benchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tillwise::bench
