// Writes a synthetic data file for trying the program and the benchmarks on
// a realistic amount of data:
//   generate_data <path> [count] [--stress] [--history] [--series]
// --history keeps the realistic file's density (10,000 rows a year) and makes
// a longer count a longer history: 1,000,000 rows are a hundred years, of
// which only the last ten hold overdue rows (see history_options). --series
// adds the benchmarks' 500 recurring series, made yesterday.
#include "common/data_generator.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    tillwise::bench::GeneratorOptions options;
    QString path;
    bool have_count = false;
    bool history = false;
    bool series = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--stress") {
            options.stress = true;
        } else if (arg == "--history") {
            history = true;
        } else if (arg == "--series") {
            series = true;
        } else if (path.isEmpty()) {
            path = QString::fromLocal8Bit(argv[i]);
        } else if (!have_count) {
            char* end = nullptr;
            const long count = std::strtol(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0' || count < 0 || count > 100000000) {
                std::fprintf(stderr, "generate_data: not a row count: %s\n", argv[i]);
                return 2;
            }
            options.transactions = static_cast<int>(count);
            have_count = true;
        } else {
            std::fprintf(stderr, "generate_data: unexpected argument: %s\n", argv[i]);
            return 2;
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: generate_data <path> [count] [--stress] [--history] [--series]\n");
        return 2;
    }
    if (history) {
        const bool stress = options.stress;
        options = tillwise::bench::history_options(options.transactions);
        options.stress = stress;
    }
    try {
        tillwise::bench::generate_data_file(path, options);
        if (series) {
            tillwise::bench::add_bench_series(path);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "generate_data: %s\n", error.what());
        return 1;
    }
    std::printf("%s: %d transactions%s\n", path.toLocal8Bit().constData(), options.transactions,
                options.stress ? " (half overdue)" : "");
    return 0;
}
