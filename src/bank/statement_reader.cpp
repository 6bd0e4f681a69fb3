// A bank's CSV table: where it starts and ends, what its columns hold, and
// its rows turned into statement lines.
#include "bank/statement_reader.h"

#include "bank/statement_text.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace tillwise::bank {

namespace {

// The rows the guesses look at; a statement's first rows tell as much as all.
constexpr int kHeaderSearchRows = 40;
constexpr int kSampleRows = 500;
constexpr int kProgressEvery = 1000;
// Bytes of the shortest table row a statement is expected to hold: a date,
// a text and an amount ("1.1.2027;a;1,00" and its line break).
constexpr qsizetype kShortestRowBytes = 16;

QString cell(const QStringList& row, int column)
{
    return column >= 0 && column < row.size() ? row[column].trimmed() : QString();
}

bool parses_as_amount(const QString& text)
{
    return !text.isEmpty() && (parse_bank_amount(text, QLatin1Char(',')).has_value() ||
                               parse_bank_amount(text, QLatin1Char('.')).has_value());
}

int modal_width(const CsvRows& rows)
{
    std::map<int, int> counts;
    for (const QStringList& row : rows.rows) {
        if (row.size() > 1) {
            ++counts[static_cast<int>(row.size())];
        }
    }
    int best = 1;
    int best_count = 0;
    for (const auto& [width, count] : counts) {
        if (count >= best_count) {
            best = width;
            best_count = count;
        }
    }
    return best;
}

// The first row naming at least two columns we know, one of them a date:
// words, not values.
int find_header(const CsvRows& rows)
{
    const int limit = std::min<int>(kHeaderSearchRows, static_cast<int>(rows.rows.size()));
    for (int i = 0; i < limit; ++i) {
        const QStringList& row = rows.rows[i];
        int known = 0;
        bool has_date = false;
        for (const QString& text : row) {
            if (looks_like_date(text) || parses_as_amount(text)) {
                continue;
            }
            const ColumnRole role = role_from_header(text);
            known += role != ColumnRole::ignore ? 1 : 0;
            has_date = has_date || role == ColumnRole::date;
        }
        if (known >= 2 && has_date) {
            return i;
        }
    }
    return -1;
}

bool is_data_row(const QStringList& row)
{
    bool date = false;
    bool amount = false;
    for (const QString& text : row) {
        if (!date && looks_like_date(text)) {
            date = true;
        } else if (parses_as_amount(text.trimmed())) {
            amount = true;
        }
    }
    return date && amount;
}

std::vector<int> columns_with(const std::vector<ColumnRole>& roles, ColumnRole role)
{
    std::vector<int> found;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i] == role) {
            found.push_back(static_cast<int>(i));
        }
    }
    return found;
}

bool has_amount_role(const std::vector<ColumnRole>& roles)
{
    return std::any_of(roles.begin(), roles.end(), [](ColumnRole role) {
        return role == ColumnRole::amount || role == ColumnRole::debit || role == ColumnRole::credit;
    });
}

// Share of the sample's non-empty values in `column` that pass `test`; 0 for
// a column with no values.
template <typename Test> double share_of(const CsvRows& rows, int from, int column, Test test)
{
    int values = 0;
    int passing = 0;
    const int to = std::min<int>(from + kSampleRows, static_cast<int>(rows.rows.size()));
    for (int i = from; i < to; ++i) {
        const QString text = cell(rows.rows[i], column);
        if (!text.isEmpty()) {
            ++values;
            passing += test(text) ? 1 : 0;
        }
    }
    return values == 0 ? 0.0 : static_cast<double>(passing) / values;
}

// One date column (the booking day when the header says which is which) and
// one signed amount column: a second of either would only confuse the reading.
void keep_one_date_and_amount(std::vector<ColumnRole>& roles, const QStringList& header)
{
    const std::vector<int> dates = columns_with(roles, ColumnRole::date);
    if (dates.size() > 1) {
        int keep = dates.front();
        for (const int column : dates) {
            if (is_booking_date_header(cell(header, column))) {
                keep = column;
                break;
            }
        }
        for (const int column : dates) {
            roles[column] = column == keep ? ColumnRole::date : ColumnRole::ignore;
        }
    }
    const std::vector<int> amounts = columns_with(roles, ColumnRole::amount);
    for (std::size_t i = 1; i < amounts.size(); ++i) {
        roles[amounts[i]] = ColumnRole::ignore;
    }
}

// Roles the header did not give, from the values below it.
void fill_roles_from_values(const CsvRows& rows, int first_row, std::vector<ColumnRole>& roles, bool has_header)
{
    const int width = static_cast<int>(roles.size());
    if (columns_with(roles, ColumnRole::date).empty()) {
        for (int column = 0; column < width; ++column) {
            if (roles[column] == ColumnRole::ignore && share_of(rows, first_row, column, looks_like_date) >= 0.8) {
                roles[column] = ColumnRole::date;
                break;
            }
        }
    }
    if (!has_amount_role(roles)) {
        for (int column = 0; column < width; ++column) {
            if (roles[column] == ColumnRole::ignore && share_of(rows, first_row, column, parses_as_amount) >= 0.99) {
                roles[column] = ColumnRole::amount;
                break;
            }
        }
    }
    if (!has_header && columns_with(roles, ColumnRole::description).empty()) {
        int best = -1;
        qsizetype best_length = 0;
        for (int column = 0; column < width; ++column) {
            if (roles[column] != ColumnRole::ignore) {
                continue;
            }
            qsizetype length = 0;
            const int to = std::min<int>(first_row + kSampleRows, static_cast<int>(rows.rows.size()));
            for (int i = first_row; i < to; ++i) {
                length += cell(rows.rows[i], column).size();
            }
            if (length > best_length) {
                best = column;
                best_length = length;
            }
        }
        if (best >= 0) {
            roles[best] = ColumnRole::description;
        }
    }
}

QStringList column_values(const CsvRows& rows, int first_row, const std::vector<int>& columns)
{
    QStringList values;
    for (std::size_t i = static_cast<std::size_t>(std::max(first_row, 0)); i < rows.rows.size(); ++i) {
        for (const int column : columns) {
            const QString text = cell(rows.rows[i], column);
            if (!text.isEmpty()) {
                values.push_back(text);
            }
        }
    }
    return values;
}

// Which columns the reader uses for what.
struct Columns {
    int date = -1;
    int amount = -1;
    int debit = -1;
    int credit = -1;
    int currency = -1;
    std::vector<int> description;
    std::vector<int> counterparty;
    std::vector<int> reference;
    int widest = -1; // the highest column index in use

    explicit Columns(const std::vector<ColumnRole>& roles)
    {
        for (int i = 0; i < static_cast<int>(roles.size()); ++i) {
            int* single = nullptr;
            switch (roles[i]) {
            case ColumnRole::date:
                single = &date;
                break;
            case ColumnRole::amount:
                single = &amount;
                break;
            case ColumnRole::debit:
                single = &debit;
                break;
            case ColumnRole::credit:
                single = &credit;
                break;
            case ColumnRole::currency:
                single = &currency;
                break;
            case ColumnRole::description:
                description.push_back(i);
                break;
            case ColumnRole::counterparty:
                counterparty.push_back(i);
                break;
            case ColumnRole::reference:
                reference.push_back(i);
                break;
            case ColumnRole::ignore:
                continue;
            }
            if (single != nullptr && *single < 0) {
                *single = i;
            }
            widest = i;
        }
    }
};

QString joined(const QStringList& row, const std::vector<int>& columns)
{
    QStringList parts;
    for (const int column : columns) {
        const QString text = cell(row, column).simplified();
        if (!text.isEmpty()) {
            parts.push_back(text);
        }
    }
    return parts.join(QLatin1Char(' '));
}

bool has_total_text(const QStringList& row)
{
    return std::any_of(row.begin(), row.end(), [](const QString& text) { return is_total_text(text); });
}

// A row under the table: a total, a balance, a signature line. A dated row
// is a table row whatever its texts say ("Šumadija promet", "Total Energies")
// and however many empty fields at its end the bank left out, unless it is a
// dated balance: a total's words and no amount.
// `dated`: whether the text in its date column is a date, when the caller
// has told already.
bool is_footer(const QStringList& row, const Columns& columns, std::optional<bool> dated = std::nullopt)
{
    const QString date = cell(row, columns.date);
    if (date.isEmpty()) {
        return true;
    }
    if (dated.value_or(false) || (!dated && looks_like_date(date))) {
        const bool no_amount = cell(row, columns.amount).isEmpty() && cell(row, columns.debit).isEmpty() &&
                               cell(row, columns.credit).isEmpty();
        return no_amount && has_total_text(row);
    }
    return row.size() <= columns.widest || has_total_text(row);
}

QString currency_of(const QStringList& row, const Columns& columns, const QString& amount_text)
{
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    static const QRegularExpression in_amount(QStringLiteral("(?:^|[^A-Za-z])([A-Z]{3})(?:$|[^A-Za-z])"));
    if (columns.currency >= 0) {
        const QString text = cell(row, columns.currency).toUpper();
        return code.match(text).hasMatch() ? text : QString();
    }
    const bool letters =
        std::any_of(amount_text.begin(), amount_text.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (!letters) {
        return QString();
    }
    const QRegularExpressionMatch m = in_amount.match(amount_text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The signed amount of a row (incoming positive).
Money signed_amount(const QStringList& row, const Columns& columns, QChar mark, int line, QString* amount_text)
{
    if (columns.amount >= 0) {
        *amount_text = cell(row, columns.amount);
        const std::optional<double> value = parse_bank_amount(*amount_text, mark);
        if (!value) {
            throw StatementReadError(ReadFailure::bad_amount, line, *amount_text);
        }
        return Money::from_real(*value);
    }
    const QString debit = cell(row, columns.debit);
    const QString credit = cell(row, columns.credit);
    if (debit.isEmpty() && credit.isEmpty()) {
        throw StatementReadError(ReadFailure::missing_amount, line);
    }
    Money value;
    for (const auto& [text, sign] : {std::pair{credit, 1}, std::pair{debit, -1}}) {
        if (text.isEmpty()) {
            continue;
        }
        const std::optional<double> part = parse_bank_amount(text, mark);
        if (!part) {
            throw StatementReadError(ReadFailure::bad_amount, line, text);
        }
        // A debit column written with a minus is still money out.
        value += Money::from_real(*part).abs() * sign;
        *amount_text = text;
    }
    return value;
}

} // namespace

CsvLayout guess_layout(const CsvRows& rows, Encoding encoding, char delimiter)
{
    CsvLayout layout;
    layout.encoding = encoding;
    layout.delimiter = delimiter;
    if (rows.rows.empty()) {
        return layout;
    }
    const int width_mode = modal_width(rows);
    const int header = find_header(rows);
    const int row_count = static_cast<int>(rows.rows.size());
    int first = 0;
    if (header >= 0) {
        first = header + 1;
    } else {
        first = -1;
        for (int i = 0; i < row_count && first < 0; ++i) {
            first = is_data_row(rows.rows[i]) ? i : -1;
        }
        if (first < 0) {
            for (int i = 0; i < row_count && first < 0; ++i) {
                first = rows.rows[i].size() == width_mode ? i : -1;
            }
        }
        first = std::max(first, 0);
    }
    layout.header_row = header;
    layout.first_row = first;

    const QStringList header_cells = header >= 0 ? rows.rows[header] : QStringList();
    const int width = std::max<int>(width_mode, static_cast<int>(header_cells.size()));
    layout.roles.assign(static_cast<std::size_t>(width), ColumnRole::ignore);
    for (int i = 0; i < header_cells.size(); ++i) {
        layout.roles[i] = role_from_header(header_cells[i]);
    }
    keep_one_date_and_amount(layout.roles, header_cells);
    fill_roles_from_values(rows, first, layout.roles, header >= 0);

    std::vector<int> amount_columns = columns_with(layout.roles, ColumnRole::amount);
    for (const ColumnRole role : {ColumnRole::debit, ColumnRole::credit}) {
        const std::vector<int> more = columns_with(layout.roles, role);
        amount_columns.insert(amount_columns.end(), more.begin(), more.end());
    }
    // Where the values do not tell, a comma-separated file has no room for a
    // decimal comma.
    layout.decimal_mark = guess_decimal_mark(column_values(rows, first, amount_columns),
                                             delimiter == ',' ? QLatin1Char('.') : QLatin1Char(','));
    layout.date_order = guess_date_order(column_values(rows, first, columns_with(layout.roles, ColumnRole::date)),
                                         &layout.date_order_needed);
    return layout;
}

int last_table_row(const CsvRows& rows, const CsvLayout& layout)
{
    const Columns columns(layout.roles);
    int last = static_cast<int>(rows.rows.size()) - 1;
    if (columns.date < 0) {
        return last;
    }
    while (last >= layout.first_row && is_footer(rows.rows[last], columns)) {
        --last;
    }
    return last;
}

namespace {

// Turns a table's rows into statement lines as they come, one at a time: the
// reading of a whole file holds no row longer than it takes to read it. Rows
// under the table (totals, a signature) are told from table rows only by
// what follows them, so the first row that looks like one waits: it is read,
// and refused, if a table row comes after it.
class TableReader {
public:
    TableReader(const CsvLayout& layout, const QString& file_name) : layout_(layout), columns_(layout.roles)
    {
        statement_.file_name = file_name;
    }

    // The file's row number `index` (counted as split_csv counts them),
    // beginning on `line`.
    void add(int index, const QStringList& row, int line)
    {
        last_line_ = line;
        if (index < layout_.first_row) {
            return;
        }
        if (index == layout_.first_row) {
            first_line_ = line;
            check_roles();
        }
        const QString date_text = cell(row, columns_.date);
        const bool dated = !date_text.isEmpty() && (!date_in_order(date_text).isEmpty() || looks_like_date(date_text));
        if (is_footer(row, columns_, dated)) {
            if (!footer_) {
                footer_.emplace(row, line);
            }
            return;
        }
        if (footer_) {
            // Not under the table after all: a row inside it that cannot be
            // read (it has no date, or a dated total has no amount).
            read(footer_->first, footer_->second);
        }
        read(row, line);
        any_table_row_ = true;
    }

    void reserve(qsizetype lines) { statement_.lines.reserve(static_cast<std::size_t>(lines)); }

    ReadStatement finish()
    {
        if (first_line_ == 0) {
            first_line_ = last_line_ > 0 ? last_line_ : 1;
            check_roles();
        }
        if (!any_table_row_) {
            throw StatementReadError(ReadFailure::no_table, first_line_);
        }
        return std::move(statement_);
    }

private:
    void check_roles() const
    {
        if (columns_.date < 0 || (columns_.amount < 0 && columns_.debit < 0 && columns_.credit < 0)) {
            throw StatementReadError(ReadFailure::missing_roles, first_line_);
        }
    }

    // The date column's text as yyyy-MM-dd in the layout's order, empty when
    // it is no date in that order. A bank writes one day on many rows in a
    // row, so the last one read is kept, its text shared by the lines of
    // that day.
    const QString& date_in_order(const QString& text)
    {
        if (!date_read_ || text != date_text_) {
            date_text_ = text;
            date_ = parse_bank_date(text, layout_.date_order);
            date_read_ = true;
            date_checked_ = false;
        }
        return date_;
    }

    // The same for a table row, which must have a date the order reads.
    const QString& date_of(const QString& text, int line)
    {
        const QString& date = date_in_order(text);
        if (date.isEmpty()) {
            const bool order_missing = layout_.date_order == DateOrder::unknown && looks_like_date(text);
            throw StatementReadError(order_missing ? ReadFailure::date_order_unknown : ReadFailure::bad_date, line,
                                     text);
        }
        if (!date_checked_ && !layout_.date_order_needed && parse_bank_date(text, DateOrder::unknown).isEmpty()) {
            // The year last, where the rows the order was chosen on had none:
            // the order in the layout is nobody's choice.
            throw StatementReadError(ReadFailure::date_order_unknown, line, text);
        }
        date_checked_ = true;
        return date;
    }

    void read(const QStringList& row, int line)
    {
        const QString& date = date_of(cell(row, columns_.date), line);
        QString amount_text;
        const Money value = signed_amount(row, columns_, layout_.decimal_mark, line, &amount_text);
        if (value.is_zero()) {
            return;
        }
        StatementLine out;
        out.source_line = line;
        out.booking_date = date;
        out.direction = value.is_negative() ? Direction::outgoing : Direction::incoming;
        out.amount = value.abs();
        out.currency = currency_of(row, columns_, amount_text);
        out.description = joined(row, columns_.description);
        out.counterparty = joined(row, columns_.counterparty);
        for (const int column : columns_.reference) {
            if (out.reference.isEmpty()) {
                out.reference = cell(row, column);
            }
        }
        statement_.lines.push_back(std::move(out));
    }

    const CsvLayout& layout_;
    const Columns columns_;
    ReadStatement statement_;
    int first_line_ = 0; // of the table's first row
    int last_line_ = 0;
    bool any_table_row_ = false;
    std::optional<std::pair<QStringList, int>> footer_;
    QString date_text_;
    QString date_;
    bool date_read_ = false;
    bool date_checked_ = false;
};

} // namespace

ReadStatement read_csv_rows(const CsvRows& rows, const CsvLayout& layout, const QString& file_name,
                            const ReadProgress& progress)
{
    TableReader reader(layout, file_name);
    const int first = std::max(layout.first_row, 0);
    const int count = static_cast<int>(rows.rows.size());
    const int total = std::max(count - first, 0);
    reader.reserve(total);
    for (int i = 0; i < count; ++i) {
        if (progress && i >= first && (i - first) % kProgressEvery == 0 && !progress(i - first, total)) {
            throw StatementReadError(ReadFailure::cancelled, rows.lines[i]);
        }
        reader.add(i, rows.rows[i], rows.lines[i]);
    }
    ReadStatement statement = reader.finish();
    if (progress && !progress(total, total)) {
        throw StatementReadError(ReadFailure::cancelled, rows.lines.back());
    }
    return statement;
}

ReadStatement read_csv(const QByteArray& bytes, const CsvLayout& layout, const QString& file_name,
                       const ReadProgress& progress)
{
    const QByteArray text = decode_to_utf8(bytes, layout.encoding);
    TableReader reader(layout, file_name);
    // Room for a line a text line, so that a long statement's lines are not
    // moved as they grow; room that no line takes is never touched. Lines
    // shorter than a date and an amount are not counted on.
    reader.reserve(std::min(text.count('\n') + 1, text.size() / kShortestRowBytes + 1));
    int index = 0;
    for_each_csv_row(
        text, layout.delimiter,
        [&](QStringList&& row, int line) {
            reader.add(index++, row, line);
            return true;
        },
        progress);
    return reader.finish();
}

QString profile_key(const QStringList& header, int column_count, char delimiter)
{
    QString normal;
    if (header.isEmpty()) {
        normal = QStringLiteral("#columns %1").arg(column_count);
    } else {
        QStringList cells;
        for (const QString& text : header) {
            cells.push_back(text.simplified().toLower());
        }
        normal = cells.join(QChar(0x1F));
    }
    normal += QChar(0x1F) + QString(QLatin1Char(delimiter));
    const QByteArray digest = QCryptographicHash::hash(normal.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("statement_layout_") + QString::fromLatin1(digest.toHex().left(24));
}

} // namespace tillwise::bank
