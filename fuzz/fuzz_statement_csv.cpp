// A bank's CSV file, arbitrary bytes: every step of the reading either
// refuses the file with a line inside it or gives lines that hold what a
// statement line promises (a positive finite amount, a real date, a line of
// the file, no row wider and no field longer than the limits); a layout
// survives its trip through the saved profile.
#include "bank/statement_limits.h"
#include "bank/statement_profiles.h"
#include "bank/statement_reader.h"

#include <QDate>

#include <cmath>
#include <cstdint>
#include <cstdlib>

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

        if (layout.date_order == DateOrder::unknown) {
            layout.date_order = (size % 2) == 0 ? DateOrder::day_first : DateOrder::month_first;
        }
        const ReadStatement statement = read_csv_rows(rows, layout, QStringLiteral("fuzz.csv"));
        int previous = 0;
        for (const StatementLine& line : statement.lines) {
            check(std::isfinite(line.amount) && line.amount > 0.0);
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
