#pragma once

#include "util/money.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace tillwise::bank {

// The two shapes of a CSV file we write.
// plain: RFC 4180 as it stands: comma, CRLF, UTF-8 without a byte order
//   mark, "." before the decimals. For programs and for spreadsheets set to
//   a decimal point.
// spreadsheet: what a spreadsheet in a decimal-comma locale opens without an
//   import wizard: a UTF-8 byte order mark (without it the texts are read in
//   the system's code page), ";" between fields and "," before the decimals.
// In both, text cells that a spreadsheet would run as a formula are defused
// with an apostrophe in front: a .csv opens in a spreadsheet on a double
// click whatever form it has, and bank texts reach the descriptions.
enum class CsvForm { plain, spreadsheet };

// One field. An amount is written as a number with two decimals and no group
// separators; it is never defused, because a negative amount must stay a number.
struct CsvCell {
    static CsvCell text(QString value);
    static CsvCell number(const Money& value);

    QString value;
    bool is_number = false;
    Money number_value;
};

using CsvRow = std::vector<CsvCell>;

// Writes rows to a device: fields are quoted only where they must be (a
// separator, a quote or a line break inside, a blank at either end), quotes
// doubled, each record ended by CRLF. The spreadsheet form's byte order mark goes out with the
// first row.
class CsvWriter {
public:
    CsvWriter(QIODevice& out, CsvForm form);

    void write_row(const CsvRow& row);
    // False once any write to the device failed; later rows are not written.
    bool ok() const { return ok_; }
    CsvForm form() const { return form_; }

    // The text of one field as this form writes it, quotes included.
    static QByteArray field_bytes(const CsvCell& cell, CsvForm form);

private:
    QIODevice& out_;
    CsvForm form_;
    bool started_ = false;
    bool ok_ = true;
};

// Writes a whole CSV file through `fill`, or nothing: the rows go to a
// temporary file beside `path`, which takes the name only when every row was
// written; until then an older file at `path` stays as it was. Returns the
// reason of a failure (the system's words), nullopt when the file was written.
std::optional<QString> write_csv_file(const QString& path, CsvForm form, const std::function<void(CsvWriter&)>& fill);

} // namespace tillwise::bank
