// Splitting a bank's CSV text into rows through libcsv.
#include "bank/statement_reader.h"

#include <csv.h>

#include <algorithm>
#include <map>

namespace tillwise::bank {

StatementReadError::StatementReadError(ReadFailure failure, int line, QString detail)
    : std::runtime_error("statement cannot be read at line " + std::to_string(line) + ": " + detail.toStdString()),
      failure_(failure), line_(line), detail_(std::move(detail))
{
}

namespace {

// What libcsv's callbacks fill.
struct Collector {
    CsvRows* out = nullptr;
    QStringList fields;
    int row_line = 0;
    bool in_row = false;
    int max_rows = 0;
};

void on_field(void* data, std::size_t length, void* collector)
{
    auto* c = static_cast<Collector*>(collector);
    c->fields.push_back(QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(length)));
}

void on_row(int, void* collector)
{
    auto* c = static_cast<Collector*>(collector);
    const bool blank = std::all_of(c->fields.cbegin(), c->fields.cend(),
                                   [](const QString& field) { return field.trimmed().isEmpty(); });
    if (!blank && (c->max_rows <= 0 || static_cast<int>(c->out->rows.size()) < c->max_rows)) {
        c->out->rows.push_back(std::move(c->fields));
        c->out->lines.push_back(c->row_line);
    }
    c->fields = QStringList();
    c->in_row = false;
}

// libcsv state that is freed on every way out.
class Parser {
public:
    Parser(unsigned char options, char delimiter)
    {
        if (csv_init(&parser_, options) != 0) {
            throw std::bad_alloc();
        }
        csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    }
    ~Parser() { csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    csv_parser* get() { return &parser_; }

private:
    csv_parser parser_{};
};

// Where the text line starting at `start` ends, its line break included: a
// line feed, a carriage return and line feed, or a lone carriage return (as
// old spreadsheet exports write them, and as libcsv ends a row on it too).
qsizetype line_end(const QByteArray& bytes, qsizetype start)
{
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            return i + 1;
        }
        if (bytes[i] == '\r') {
            return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? i + 2 : i + 1;
        }
    }
    return bytes.size();
}

CsvRows split(const QString& text, char delimiter, int max_rows, bool strict)
{
    CsvRows rows;
    Collector collector;
    collector.out = &rows;
    collector.max_rows = max_rows;
    const unsigned char options =
        CSV_APPEND_NULL | (strict ? static_cast<unsigned char>(CSV_STRICT | CSV_STRICT_FINI) : 0);
    Parser parser(options, delimiter);

    const QByteArray bytes = text.toUtf8();
    qsizetype start = 0;
    int line = 0;
    // Fed one text line at a time so that each row learns the line it began on.
    while (start < bytes.size()) {
        const qsizetype end = line_end(bytes, start);
        ++line;
        const QByteArrayView piece(bytes.constData() + start, end - start);
        if (!collector.in_row && !piece.trimmed().isEmpty()) {
            collector.row_line = line;
            collector.in_row = true;
        }
        const std::size_t used =
            csv_parse(parser.get(), piece.data(), static_cast<std::size_t>(piece.size()), on_field, on_row, &collector);
        if (used != static_cast<std::size_t>(piece.size())) {
            throw StatementReadError(ReadFailure::malformed_quote, line,
                                     QString::fromUtf8(piece.data(), piece.size()).trimmed());
        }
        start = end;
        if (max_rows > 0 && static_cast<int>(rows.rows.size()) >= max_rows) {
            return rows;
        }
    }
    if (csv_fini(parser.get(), on_field, on_row, &collector) != 0) {
        throw StatementReadError(ReadFailure::unterminated_quote, collector.row_line);
    }
    return rows;
}

} // namespace

CsvRows split_csv(const QString& text, char delimiter, int max_rows)
{
    return split(text, delimiter, max_rows, true);
}

char guess_delimiter(const QString& text)
{
    // The first lines are enough to tell, and keep the guess quick on a big file.
    qsizetype cut = -1;
    for (int line = 0; line < 200; ++line) {
        const qsizetype next = text.indexOf(QLatin1Char('\n'), cut + 1);
        if (next < 0) {
            cut = -1;
            break;
        }
        cut = next;
    }
    const QString head = cut < 0 ? text : text.left(cut);

    // Score: the rows that agree on a field count, weighted by that count. A
    // decimal comma in a semicolon file splits each row in two consistently,
    // but into fewer fields than the semicolons do.
    char best = ';';
    long best_score = -1;
    for (const char candidate : {';', ',', '\t', '|'}) {
        CsvRows rows;
        try {
            rows = split(head, candidate, 0, false);
        } catch (const StatementReadError&) {
            continue;
        }
        std::map<int, int> counts;
        for (const QStringList& row : rows.rows) {
            if (row.size() > 1) {
                ++counts[static_cast<int>(row.size())];
            }
        }
        for (const auto& [fields, number] : counts) {
            const long score = static_cast<long>(fields) * number;
            if (score > best_score) {
                best = candidate;
                best_score = score;
            }
        }
    }
    return best;
}

} // namespace tillwise::bank
