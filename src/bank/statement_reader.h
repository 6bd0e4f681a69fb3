#pragma once

#include "bank/statement_line.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tillwise::bank {

enum class Encoding { utf8, windows_1250, iso_8859_2, windows_1252 };

// What a column of a bank's CSV table holds.
enum class ColumnRole { ignore, date, amount, debit, credit, description, counterparty, reference, currency };

// How the day and the month follow each other in dates that do not start
// with the year. `unknown` when every value fits both readings: the user
// must say, a guess would silently swap days and months.
enum class DateOrder { unknown, day_first, month_first };

// Why a file could not be read. The dialog turns the kind into a sentence.
enum class ReadFailure {
    not_in_encoding,    // a byte sequence the chosen encoding does not have
    unterminated_quote, // a quoted field runs to the end of the file
    malformed_quote,    // a quote inside an unquoted field or text after a closing quote
    no_table,           // no row has a date and an amount where the layout says
    bad_date,           // a table row's date cannot be read
    bad_amount,         // a table row's amount cannot be read
    missing_amount,     // neither debit nor credit holds a value
    date_order_unknown, // asked to read while the day/month order is still unknown
    missing_roles,      // the layout names no date column or no amount
    malformed_xml,
    document_type,   // XML with a DTD or entity declarations: refused
    not_a_statement, // XML, but not a camt.053 statement
    not_ofx,         // looked like OFX, but holds no statement libofx can read
    cancelled,
    // Past a bound of StatementLimits; the error's detail is the limit broken.
    too_many_columns,
    field_too_long,
    nested_too_deep,
    file_too_large, // line 0: the whole file
    empty_file,     // line 0: not one byte
};

// A file that cannot be read, with the 1-based line where reading stopped
// and the offending text (a field's value, the parser's words), when known.
class StatementReadError : public std::runtime_error {
public:
    StatementReadError(ReadFailure failure, int line, QString detail = QString());

    ReadFailure failure() const { return failure_; }
    int line() const { return line_; }
    const QString& detail() const { return detail_; }

private:
    ReadFailure failure_;
    int line_;
    QString detail_;
};

// The rows of a CSV file as the parser split them, with each row's 1-based
// text line (a quoted field may span lines; the row's first line counts).
// `complete` is false when the splitting stopped at a row count (a preview's)
// with more rows to come.
struct CsvRows {
    std::vector<QStringList> rows;
    std::vector<int> lines;
    bool complete = true;
};

// Rows of a CSV file held for the preview and the guesses made from them,
// whatever the file's size. The rest of a longer file is read on Import, a
// row at a time, against the choices made on these.
inline constexpr int kPreviewRowLimit = 1000;

// Everything needed to turn a bank's CSV file into statement lines. A saved
// profile is one of these.
struct CsvLayout {
    Encoding encoding = Encoding::utf8;
    char delimiter = ';';
    // Index into CsvRows::rows of the row naming the columns; -1: the file has
    // none and the table starts at `first_row`.
    int header_row = -1;
    int first_row = 0;
    std::vector<ColumnRole> roles;
    DateOrder date_order = DateOrder::unknown;
    // False when every date seen starts with its year, so the order does not
    // matter. A date with its year last is then read by no order at all: the
    // reading stops there with date_order_unknown, for the order to be asked.
    bool date_order_needed = false;
    QChar decimal_mark = QLatin1Char(',');
};

// Called now and then during a long read with the rows done and the total;
// returning false cancels the read (StatementReadError{cancelled}).
using ReadProgress = std::function<bool(int done, int total)>;

// ---- the steps, each usable on its own (the preview redoes some of them) ----

// UTF-8 when the bytes are valid UTF-8 (with or without a byte order mark),
// else the single-byte encoding whose letters the bytes most likely spell.
Encoding guess_encoding(const QByteArray& bytes);
// A byte order mark is dropped. Throws not_in_encoding with the line of the
// first byte the encoding lacks.
QString decode(const QByteArray& bytes, Encoding encoding);
// The same text as UTF-8: the bytes themselves when they are UTF-8 already.
QByteArray decode_to_utf8(const QByteArray& bytes, Encoding encoding);

// Among ; , TAB and |, the one whose rows agree best on their number of
// fields (rows that agree times their field count; the earlier one on a tie).
char guess_delimiter(const QString& text);
// The same for the text in UTF-8 (decode_to_utf8), of which only the head
// is converted.
char guess_delimiter(const QByteArray& utf8);
// Strict RFC 4180 reading through libcsv; blank lines are skipped. Throws
// unterminated_quote / malformed_quote with the line where the row began,
// too_many_columns / field_too_long (StatementLimits) with the line where the
// limit was passed, having read no further. `max_rows` > 0 stops early (for a
// preview): the rows after it are not looked at, past telling whether there
// is one (CsvRows::complete). `progress` hears of the text's bytes of UTF-8
// split so far.
CsvRows split_csv(const QString& text, char delimiter, int max_rows = 0, const ReadProgress& progress = {});
// The same for the text in UTF-8 (decode_to_utf8), split without a copy.
CsvRows split_csv(const QByteArray& utf8, char delimiter, int max_rows = 0, const ReadProgress& progress = {});

// The same reading of the text in UTF-8 (decode_to_utf8), with no row kept:
// each row goes to `row` with its line as soon as it is split; `row` returns
// false to stop the reading there. `progress` hears of the bytes done.
using CsvRowSink = std::function<bool(QStringList&& row, int line)>;
void for_each_csv_row(const QByteArray& utf8, char delimiter, const CsvRowSink& row, const ReadProgress& progress = {});

// Role of a column from its header text, in the five interface languages
// and the wording banks use; ignore when nothing fits.
ColumnRole role_from_header(const QString& header);

// The whole guess: header row, table start, roles from the header words (or
// from the values when there is no header), decimal mark and date order from
// all values of their columns among `rows` (a preview's, or the whole file's).
CsvLayout guess_layout(const CsvRows& rows, Encoding encoding, char delimiter);

// Decimal mark that reads every value of an amount column; `fallback` when the
// values do not tell (every one like "1,234" or whole numbers).
QChar guess_decimal_mark(const QStringList& values, QChar fallback);
// A bank's amount text: thousands separators, a sign in front or behind,
// parentheses, currency text around it. nullopt when it is not a number.
std::optional<double> parse_bank_amount(const QString& text, QChar decimal_mark);

// The order that reads every one of `values`; unknown when both do. `needed`
// is set to whether any value has its year last.
DateOrder guess_date_order(const QStringList& values, bool* needed = nullptr);
// "yyyy-MM-dd", or empty when `text` is no date in the given order.
QString parse_bank_date(const QString& text, DateOrder order);

// Key and value of the profile saved for a statement whose header row is
// `header` (the cells as read); without a header, the column count keys it.
QString profile_key(const QStringList& header, int column_count, char delimiter);

// Index of the table's last row: total and footer rows under it (no date,
// too few fields, or a total's words where the date should be) are not its.
// Below `layout.first_row` when there is no table row at all.
int last_table_row(const CsvRows& rows, const CsvLayout& layout);

// Reads the table the layout describes. Rows before it are skipped, so are
// total and footer rows after its last dated row; any other row that cannot
// be read is an error with its line. Zero amounts are no money movement and
// are left out. A value the layout's decimal mark or date order cannot read
// is an error, never read another way. `progress` hears of the table rows.
ReadStatement read_csv_rows(const CsvRows& rows, const CsvLayout& layout, const QString& file_name,
                            const ReadProgress& progress = {});

// Decode, split and read in one go with the given layout, as read_csv_rows
// would read all of the file's rows, but holding no more than one row at a
// time. `progress` hears of the text's characters.
ReadStatement read_csv(const QByteArray& bytes, const CsvLayout& layout, const QString& file_name,
                       const ReadProgress& progress = {});

// Text names used in saved profiles and in the dialog's choices.
QString encoding_name(Encoding encoding);
std::optional<Encoding> encoding_from_name(const QString& name);
QString role_code(ColumnRole role);
std::optional<ColumnRole> role_from_code(const QString& code);

} // namespace tillwise::bank
