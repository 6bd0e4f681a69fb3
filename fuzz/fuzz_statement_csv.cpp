// A bank's CSV file, arbitrary bytes: every step of the reading either
// refuses the file with a line inside it or gives lines that hold what a
// statement line promises (a positive amount, a real date, a line of
// the file, no row wider and no field longer than the limits); a layout
// survives its trip through the saved profile; the preview holds no more
// than its rows; Import, reading a row at a time, gives the lines, or the
// refusal, that reading all rows at once gives.
#include "bank/statement_limits.h"
#include "bank/statement_profiles.h"
#include "bank/statement_reader.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using namespace tillwise::bank;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Line feeds, and carriage returns not followed by one, each end a line.
int count_lines(const QByteArray& bytes)
{
    return static_cast<int>(bytes.count('\n') + bytes.count('\r') - bytes.count("\r\n")) + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int lines = count_lines(bytes);
    try {
        const Encoding encoding = guess_encoding(bytes);
        const QString text = decode(bytes, encoding);
        const char delimiter = guess_delimiter(text);
        const CsvRows rows = split_csv(text, delimiter);
        check(rows.rows.size() == rows.lines.size());
        for (const QStringList& row : rows.rows) {
            check(row.size() <= StatementLimits::max_columns);
            for (const QString& field : row) {
                check(field.size() <= StatementLimits::max_field_chars);
            }
        }
        CsvLayout layout = guess_layout(rows, encoding, delimiter);

        const QStringList header = layout.header_row >= 0 ? rows.rows[layout.header_row] : QStringList{QString()};
        const std::optional<SavedLayout> saved = layout_from_json(layout_to_json(layout, header));
        check(saved.has_value() && saved->layout.roles == layout.roles && saved->layout.encoding == layout.encoding &&
              saved->layout.delimiter == layout.delimiter && saved->layout.decimal_mark == layout.decimal_mark &&
              (layout.header_row < 0 || saved->header.size() == header.size()));

        const PreparedCsv preview = prepare_csv_guessed(bytes);
        // Guessed from the head of the text in UTF-8, as from the whole text.
        check(preview.layout.encoding == encoding && preview.layout.delimiter == delimiter);
        check(preview.rows.rows.size() <= static_cast<std::size_t>(kPreviewRowLimit));
        check(preview.rows.complete == (preview.rows.rows.size() == rows.rows.size()));

        if (layout.date_order == DateOrder::unknown) {
            layout.date_order = (size % 2) == 0 ? DateOrder::day_first : DateOrder::month_first;
        }
        std::optional<ReadStatement> streamed;
        std::optional<StatementReadError> streamed_error;
        try {
            streamed = read_csv(bytes, layout, QStringLiteral("fuzz.csv"));
        } catch (const StatementReadError& error) {
            streamed_error = error;
        }
        ReadStatement statement;
        try {
            statement = read_csv_rows(rows, layout, QStringLiteral("fuzz.csv"));
        } catch (const StatementReadError& error) {
            // A malformed quote shows the text from where its piece of the
            // line starts, and the two read the text in pieces of their own.
            check(streamed_error && streamed_error->failure() == error.failure() &&
                  streamed_error->line() == error.line() &&
                  (error.failure() == ReadFailure::malformed_quote || streamed_error->detail() == error.detail()));
            throw;
        }
        check(streamed.has_value() && streamed->lines.size() == statement.lines.size());
        // The rows read are the table the preview shades: none under its last row.
        const int last = last_table_row(rows, layout);
        check(last >= std::max(layout.first_row, 0));
        check(statement.lines.empty() || statement.lines.back().source_line <= rows.lines[last]);
        for (std::size_t i = 0; i < statement.lines.size(); ++i) {
            const StatementLine& a = statement.lines[i];
            const StatementLine& b = streamed->lines[i];
            check(a.source_line == b.source_line && a.booking_date == b.booking_date && a.direction == b.direction &&
                  a.amount == b.amount && a.currency == b.currency && a.description == b.description &&
                  a.counterparty == b.counterparty && a.reference == b.reference);
        }
        int previous = 0;
        for (const StatementLine& line : statement.lines) {
            check(line.amount.cents() > 0);
            check(QDate::fromString(line.booking_date, Qt::ISODate).isValid());
            check(line.source_line > previous && line.source_line <= lines);
            previous = line.source_line;
        }
        check(line_keys(statement.lines).size() == statement.lines.size());
    } catch (const StatementReadError& error) {
        check(error.line() >= 0 && error.line() <= lines);
        if (error.failure() == ReadFailure::too_many_columns) {
            check(error.detail() == QString::number(StatementLimits::max_columns));
        }
        if (error.failure() == ReadFailure::field_too_long) {
            check(error.detail() == QString::number(StatementLimits::max_field_chars));
        }
    }
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        const std::optional<double> amount = parse_bank_amount(QString::fromUtf8(bytes.left(64)), mark);
        check(!amount || std::isfinite(*amount));
    }
    return 0;
}
