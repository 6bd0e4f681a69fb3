#include "bank/csv_writer.h"

#include <QIODevice>
#include <QSaveFile>

#include <csv.h>

#include <exception>

namespace tillwise::bank {

namespace {

char separator_of(CsvForm form)
{
    return form == CsvForm::spreadsheet ? ';' : ',';
}

QString number_text(const Money& value, CsvForm form)
{
    // Whole cents have no "-0.00", which reads as text in some spreadsheets.
    QString text = value.plain_text();
    if (form == CsvForm::spreadsheet) {
        text.replace(u'.', u',');
    }
    return text;
}

// A spreadsheet runs a cell that starts with one of these as a formula (a tab
// or a carriage return in front hides the sign from a casual look). An
// apostrophe in front makes it text again and shows nothing.
bool could_run_as_formula(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

bool needs_quotes(const QByteArray& bytes, char separator)
{
    // Blanks at either end are part of the field, but many readers trim them
    // from a bare one.
    if (!bytes.isEmpty() &&
        (bytes.front() == ' ' || bytes.front() == '\t' || bytes.back() == ' ' || bytes.back() == '\t')) {
        return true;
    }
    for (const char c : bytes) {
        if (c == separator || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

QByteArray quoted(const QByteArray& bytes)
{
    // Every character may be a quote that doubles, plus the two around.
    QByteArray out(bytes.size() * 2 + 2, Qt::Uninitialized);
    const std::size_t written = csv_write2(out.data(), static_cast<std::size_t>(out.size()), bytes.constData(),
                                           static_cast<std::size_t>(bytes.size()), static_cast<unsigned char>('"'));
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

} // namespace

CsvCell CsvCell::text(QString value)
{
    CsvCell cell;
    cell.value = std::move(value);
    return cell;
}

CsvCell CsvCell::number(const Money& value)
{
    CsvCell cell;
    cell.is_number = true;
    cell.number_value = value;
    return cell;
}

CsvWriter::CsvWriter(QIODevice& out, CsvForm form) : out_(out), form_(form) {}

QByteArray CsvWriter::field_bytes(const CsvCell& cell, CsvForm form)
{
    QString text;
    if (cell.is_number) {
        text = number_text(cell.number_value, form);
    } else if (could_run_as_formula(cell.value)) {
        text = QLatin1Char('\'') + cell.value;
    } else {
        text = cell.value;
    }
    const QByteArray bytes = text.toUtf8();
    return needs_quotes(bytes, separator_of(form)) ? quoted(bytes) : bytes;
}

void CsvWriter::write_row(const CsvRow& row)
{
    if (!ok_) {
        return;
    }
    QByteArray line;
    if (!started_) {
        started_ = true;
        if (form_ == CsvForm::spreadsheet) {
            line += "\xEF\xBB\xBF";
        }
    }
    const char separator = separator_of(form_);
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            line += separator;
        }
        line += field_bytes(row[i], form_);
    }
    line += "\r\n";
    ok_ = out_.write(line) == line.size();
}

std::optional<QString> write_csv_file(const QString& path, CsvForm form, const std::function<void(CsvWriter&)>& fill)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    CsvWriter writer(file, form);
    try {
        fill(writer);
    } catch (const std::exception& error) {
        file.cancelWriting();
        return QString::fromUtf8(error.what());
    }
    if (!writer.ok()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace tillwise::bank
