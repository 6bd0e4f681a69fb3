// Splitting a bank's CSV text into rows through libcsv.
#include "bank/statement_reader.h"

#include "bank/statement_limits.h"

#include <csv.h>

#include <algorithm>
#include <map>
#include <optional>

namespace tillwise::bank {

StatementReadError::StatementReadError(ReadFailure failure, int line, QString detail)
    : std::runtime_error("statement cannot be read at line " + std::to_string(line) + ": " + detail.toStdString()),
      failure_(failure), line_(line), detail_(std::move(detail))
{
}

namespace {

// Characters of the text's head the delimiter is guessed from at most; the
// cap keeps a giant first line from being copied whole.
constexpr qsizetype kHeadChars = 256 * 1024;
// Bytes of UTF-8 taken at a time.
constexpr qsizetype kBlockBytes = 64 * 1024;
// Bytes handed to libcsv at a time: a limit is noticed within one piece of
// where it is passed, however long the text line.
constexpr qsizetype kPieceBytes = 16 * 1024;
// How often the progress hears of the bytes done.
constexpr qsizetype kProgressBytes = 1024 * 1024;
// A UTF-8 character takes at most four bytes.
constexpr std::size_t kMaxFieldBytes = 4 * static_cast<std::size_t>(StatementLimits::max_field_chars);

// What libcsv's callbacks fill: the row being split, handed to `sink` when
// it ends. A row past a limit gets no further fields, so that nothing grows
// with the offending line while libcsv ends its piece; nor does anything
// after the sink asked to stop.
struct Collector {
    const CsvRowSink* sink = nullptr;
    QStringList fields;
    int row_line = 0;
    bool in_row = false;
    bool stopped = false;
    std::optional<ReadFailure> over_limit;
};

void on_field(void* data, std::size_t length, void* collector)
{
    auto* c = static_cast<Collector*>(collector);
    if (c->over_limit || c->stopped) {
        return;
    }
    if (c->fields.size() >= StatementLimits::max_columns) {
        c->over_limit = ReadFailure::too_many_columns;
        return;
    }
    QString field = length > kMaxFieldBytes
                        ? QString()
                        : QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(length));
    if (length > kMaxFieldBytes || field.size() > StatementLimits::max_field_chars) {
        c->over_limit = ReadFailure::field_too_long;
        return;
    }
    c->fields.push_back(std::move(field));
}

void on_row(int, void* collector)
{
    auto* c = static_cast<Collector*>(collector);
    if (c->over_limit || c->stopped) {
        return;
    }
    const bool blank = std::all_of(c->fields.cbegin(), c->fields.cend(),
                                   [](const QString& field) { return field.trimmed().isEmpty(); });
    if (!blank) {
        c->stopped = !(*c->sink)(std::move(c->fields), c->row_line);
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
// The end of `bytes` when the line goes on past it.
qsizetype line_end(QByteArrayView bytes, qsizetype start)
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

[[noreturn]] void refuse_over_limit(ReadFailure failure, int line)
{
    const int limit =
        failure == ReadFailure::too_many_columns ? StatementLimits::max_columns : StatementLimits::max_field_chars;
    throw StatementReadError(failure, line, QString::number(limit));
}

// Hands (part of) one text line to libcsv piece by piece, stopping at the
// first limit passed. A field still growing past the limit counts as soon as
// libcsv holds it, not only once it ends.
void parse_line(Parser& parser, Collector& collector, QByteArrayView line_bytes, int line)
{
    for (qsizetype at = 0; at < line_bytes.size(); at += kPieceBytes) {
        const QByteArrayView piece = line_bytes.sliced(at, std::min(kPieceBytes, line_bytes.size() - at));
        const std::size_t used =
            csv_parse(parser.get(), piece.data(), static_cast<std::size_t>(piece.size()), on_field, on_row, &collector);
        if (collector.over_limit) {
            refuse_over_limit(*collector.over_limit, line);
        }
        if (parser.get()->entry_pos > kMaxFieldBytes) {
            refuse_over_limit(ReadFailure::field_too_long, line);
        }
        if (used != static_cast<std::size_t>(piece.size())) {
            const QByteArrayView shown = line_bytes.first(std::min<qsizetype>(line_bytes.size(), 200));
            throw StatementReadError(ReadFailure::malformed_quote, line,
                                     QString::fromUtf8(shown.data(), shown.size()).trimmed());
        }
    }
}

// The text in blocks, without a copy, none of which ends between the CR and
// LF of a line break. A character cut between two blocks is whole again in
// libcsv's field.
class Blocks {
public:
    explicit Blocks(const QByteArray& text) : text_(text) {}
    bool done() const { return at_ >= text_.size(); }
    qsizetype position() const { return at_; }
    qsizetype size() const { return text_.size(); }

    QByteArrayView next()
    {
        qsizetype size = std::min(kBlockBytes, text_.size() - at_);
        const qsizetype end = at_ + size;
        if (end < text_.size() && text_[end - 1] == '\r' && text_[end] == '\n') {
            ++size;
        }
        const QByteArrayView block(text_.constData() + at_, size);
        at_ += size;
        return block;
    }

private:
    const QByteArray& text_;
    qsizetype at_ = 0;
};

void split(const QByteArray& utf8, char delimiter, bool strict, const CsvRowSink& sink, const ReadProgress& progress)
{
    Blocks blocks(utf8);
    Collector collector;
    collector.sink = &sink;
    const unsigned char options =
        CSV_APPEND_NULL | (strict ? static_cast<unsigned char>(CSV_STRICT | CSV_STRICT_FINI) : 0);
    Parser parser(options, delimiter);

    // The text goes to libcsv one text line at a time, so that each row
    // learns the line it began on.
    qsizetype reported = 0;
    int line = 0;
    bool line_starts = true;
    while (!blocks.done()) {
        const QByteArrayView block = blocks.next();
        qsizetype start = 0;
        while (start < block.size()) {
            const qsizetype end = line_end(block, start);
            const QByteArrayView piece(block.constData() + start, end - start);
            if (line_starts) {
                ++line;
                if (!collector.in_row && !piece.trimmed().isEmpty()) {
                    collector.row_line = line;
                    collector.in_row = true;
                }
            }
            parse_line(parser, collector, piece, line);
            line_starts = block[end - 1] == '\n' || block[end - 1] == '\r';
            start = end;
            if (collector.stopped) {
                return;
            }
        }
        if (progress && blocks.position() - reported >= kProgressBytes) {
            reported = blocks.position();
            if (!progress(static_cast<int>(blocks.position()), static_cast<int>(blocks.size()))) {
                throw StatementReadError(ReadFailure::cancelled, line);
            }
        }
    }
    if (csv_fini(parser.get(), on_field, on_row, &collector) != 0) {
        throw StatementReadError(ReadFailure::unterminated_quote, collector.row_line);
    }
    if (collector.over_limit) {
        refuse_over_limit(*collector.over_limit, line);
    }
}

CsvRows split_rows(const QByteArray& utf8, char delimiter, int max_rows, bool strict, const ReadProgress& progress)
{
    CsvRows rows;
    const CsvRowSink keep = [&](QStringList&& row, int line) {
        if (max_rows > 0 && static_cast<int>(rows.rows.size()) >= max_rows) {
            rows.complete = false; // a row more than wanted: the rest is not looked at
            return false;
        }
        rows.rows.push_back(std::move(row));
        rows.lines.push_back(line);
        return true;
    };
    split(utf8, delimiter, strict, keep, progress);
    return rows;
}

} // namespace

CsvRows split_csv(const QString& text, char delimiter, int max_rows, const ReadProgress& progress)
{
    return split_rows(text.toUtf8(), delimiter, max_rows, true, progress);
}

CsvRows split_csv(const QByteArray& utf8, char delimiter, int max_rows, const ReadProgress& progress)
{
    return split_rows(utf8, delimiter, max_rows, true, progress);
}

void for_each_csv_row(const QByteArray& utf8, char delimiter, const CsvRowSink& row, const ReadProgress& progress)
{
    split(utf8, delimiter, true, row, progress);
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
    const QByteArray head = text.left(std::min(cut < 0 ? text.size() : cut, kHeadChars)).toUtf8();

    // Score: the rows that agree on a field count, weighted by that count. A
    // decimal comma in a semicolon file splits each row in two consistently,
    // but into fewer fields than the semicolons do.
    // A separator that splits a row into more columns than allowed is the
    // one the file is written with: the file is refused rather than split
    // some other way. A field too long for one separator is only a wrong
    // guess, unless it is too long for every one.
    char best = ';';
    long best_score = -1;
    std::optional<StatementReadError> too_wide;
    std::optional<StatementReadError> too_long;
    for (const char candidate : {';', ',', '\t', '|'}) {
        CsvRows rows;
        try {
            rows = split_rows(head, candidate, 0, false, {});
        } catch (const StatementReadError& error) {
            if (error.failure() == ReadFailure::too_many_columns && !too_wide) {
                too_wide = error;
            } else if (error.failure() == ReadFailure::field_too_long && !too_long) {
                too_long = error;
            }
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
        best_score = std::max(best_score, 0L); // split, if into one column only
    }
    if (too_wide) {
        throw *too_wide;
    }
    if (too_long && best_score < 0) {
        throw *too_long;
    }
    return best;
}

char guess_delimiter(const QByteArray& utf8)
{
    // The head guess_delimiter looks at lies within the first bytes: no
    // character takes more than three bytes of UTF-8 a UTF-16 unit. Cut
    // where a character starts.
    qsizetype size = std::min(utf8.size(), 3 * kHeadChars);
    while (size > 0 && size < utf8.size() && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80) {
        --size;
    }
    return guess_delimiter(QString::fromUtf8(utf8.constData(), size));
}

} // namespace tillwise::bank
