/*
 * Turns the bytes of a camt.053 bank statement into StatementLine rows. read_camt pulls tokens
 * through BoundedXml, which hands the XML parser 16 KiB at a time and refuses DTDs, over-deep
 * nesting and over-long tokens or texts before they grow further. The first element must carry a
 * camt.053 namespace. After that, every Ntry element is read by read_entry, which uses take to
 * gather its child texts by relative path into an Entry. Entries with status PDNG or INFO are
 * dropped, and to_line turns the rest into lines, throwing StatementReadError for a bad date,
 * amount or indicator.
 */
#include "bank/camt_reader.h"

#include "bank/statement_limits.h"
#include "util/numbers.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace tillwise::bank {

namespace {

// Counted in Ntry elements read, skipped ones included, not in bytes.
constexpr int kProgressEvery = 500;
// Bytes handed to the XML reader at a time.
constexpr qsizetype kPieceBytes = 16 * 1024;
// The XML reader holds a token (a text, a tag with its attributes, a comment)
// until it ends; one that has not ended this far past the last one breaks the
// field limit, whatever kind it is.
constexpr qsizetype kMaxTokenBytes = 4 * static_cast<qsizetype>(StatementLimits::max_field_chars) + kPieceBytes;

// What one Ntry says, gathered by the path of each element below it.
struct Entry {
    // The parser's line at the Ntry start tag, used in every error about this entry.
    int line = 0;
    QString amount;
    QString currency;
    // Only "CRDT" or "DBIT" pass to_line.
    QString indicator;
    QString status;
    QString booking_date;
    QString value_date;
    QString servicer_reference;
    QString entry_reference;
    QString end_to_end;
    // Unlike the other fields, this keeps every non-blank Ustrd text in document order, each
    // simplified.
    QStringList unstructured;
    QString creditor_reference;
    QString additional;
    QString debtor;
    QString creditor;
};

// The first non-blank text wins. A whitespace-only text trims to empty and leaves the field open
// for a later element.
void keep_first(QString& field, const QString& text)
{
    if (field.isEmpty()) {
        field = text.trimmed();
    }
}

// Paths directly below the Ntry must match exactly. Paths that can sit under NtryDtls/TxDtls at
// varying depth match by their tail, so "NtryDtls/TxDtls/RmtInf/Ustrd" counts as "RmtInf/Ustrd".
void take(Entry& entry, const QString& path, const QString& text)
{
    const auto ends = [&path](const char* tail) { return path.endsWith(QLatin1String(tail)); };
    if (path == QLatin1String("Amt")) {
        keep_first(entry.amount, text);
    } else if (path == QLatin1String("CdtDbtInd")) {
        keep_first(entry.indicator, text);
    } else if (path == QLatin1String("Sts") || path == QLatin1String("Sts/Cd")) {
        keep_first(entry.status, text);
    } else if (path == QLatin1String("BookgDt/Dt") || path == QLatin1String("BookgDt/DtTm")) {
        keep_first(entry.booking_date, text);
    } else if (path == QLatin1String("ValDt/Dt") || path == QLatin1String("ValDt/DtTm")) {
        keep_first(entry.value_date, text);
    } else if (path == QLatin1String("AcctSvcrRef")) {
        keep_first(entry.servicer_reference, text);
    } else if (path == QLatin1String("NtryRef")) {
        keep_first(entry.entry_reference, text);
    } else if (ends("Refs/EndToEndId")) {
        // The NOTPROVIDED placeholder is skipped, so a real id in a later transaction can still
        // fill the field.
        if (text.trimmed() != QLatin1String("NOTPROVIDED")) {
            keep_first(entry.end_to_end, text);
        }
    } else if (ends("RmtInf/Ustrd")) {
        if (!text.trimmed().isEmpty()) {
            entry.unstructured.push_back(text.simplified());
        }
    } else if (ends("RmtInf/Strd/CdtrRefInf/Ref")) {
        keep_first(entry.creditor_reference, text);
    } else if (path == QLatin1String("AddtlNtryInf") || ends("TxDtls/AddtlTxInf")) {
        keep_first(entry.additional, text);
    } else if (ends("RltdPties/Dbtr/Nm") || ends("RltdPties/Dbtr/Pty/Nm")) {
        keep_first(entry.debtor, text);
    } else if (ends("RltdPties/Cdtr/Nm") || ends("RltdPties/Cdtr/Pty/Nm")) {
        keep_first(entry.creditor, text);
    }
}

[[noreturn]] void fail_xml(const QXmlStreamReader& xml)
{
    throw StatementReadError(ReadFailure::malformed_xml, static_cast<int>(xml.lineNumber()), xml.errorString());
}

// The XML reader fed a piece at a time, so that no token, no nesting and no
// text grows past the limits before the file is refused.
class BoundedXml {
public:
    explicit BoundedXml(const QByteArray& bytes) : bytes_(bytes) {}

    QXmlStreamReader& xml() { return xml_; }
    int line() const { return static_cast<int>(xml_.lineNumber()); }
    qsizetype bytes_read() const { return fed_; }

    // The next token; throws for malformed XML, a DTD and any limit passed.
    QXmlStreamReader::TokenType next()
    {
        // Invalid with PrematureEndOfDocumentError means the parser has used up what it was fed.
        // Only then, and only while bytes remain, is another piece fed and the read retried. Any
        // other error, or running out at the true end, is malformed XML.
        for (;;) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed_ >= bytes_.size()) {
                    fail_xml(xml_);
                }
                feed();
                continue;
            }
            // Marks how much had been fed when this token completed, so feed can measure how far
            // the next unfinished token has run.
            token_start_ = fed_;
            count_depth(token);
            return token;
        }
    }

    // Text gathered over several tokens stays within the field limit too.
    void check_text(const QString& text) const
    {
        // Counted in characters of the gathered text, not bytes.
        if (text.size() > StatementLimits::max_field_chars) {
            throw StatementReadError(ReadFailure::field_too_long, line(),
                                     QString::number(StatementLimits::max_field_chars));
        }
    }

private:
    void feed()
    {
        // If the current token is still unfinished after more than kMaxTokenBytes fed since the
        // last one, the file is refused before another piece is added.
        if (fed_ - token_start_ > kMaxTokenBytes) {
            throw StatementReadError(ReadFailure::field_too_long, line(),
                                     QString::number(StatementLimits::max_field_chars));
        }
        // The last piece is shorter when fewer than kPieceBytes remain.
        const qsizetype size = std::min(kPieceBytes, bytes_.size() - fed_);
        xml_.addData(bytes_.sliced(fed_, size));
        fed_ += size;
    }

    void count_depth(QXmlStreamReader::TokenType token)
    {
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            // Nothing a statement needs comes from a DTD; refusing it keeps
            // entity tricks (billion laughs, outside files) out altogether.
            throw StatementReadError(ReadFailure::document_type, line());
        }
        // Depth counts from the document root, so the limit covers the Ntry's ancestors as well.
        if (token == QXmlStreamReader::StartElement && ++depth_ > StatementLimits::max_depth) {
            throw StatementReadError(ReadFailure::nested_too_deep, line(), QString::number(StatementLimits::max_depth));
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth_;
        }
    }

    // Held by reference: the bytes must outlive the reader, as read_camt's parameter does.
    const QByteArray& bytes_;
    QXmlStreamReader xml_;
    qsizetype fed_ = 0;
    qsizetype token_start_ = 0;
    int depth_ = 0;
};

// Reads the elements of one Ntry up to its end tag. The path of the element
// being read (relative to the Ntry, "RmtInf/Ustrd") is kept as one text that
// grows and shrinks at its end, so each element costs the same however deep.
Entry read_entry(BoundedXml& reader)
{
    QXmlStreamReader& xml = reader.xml();
    Entry entry;
    entry.line = reader.line();
    QString path;
    std::vector<qsizetype> parent_ends;
    QString text;
    for (;;) {
        switch (reader.next()) {
        case QXmlStreamReader::StartElement:
            // Keeps the path's length before this element, so the end tag can cut back to it. For
            // example, with "RmtInf" (6 chars) open, Ustrd pushes 6 and makes "RmtInf/Ustrd", and
            // its end truncates to 6 again.
            parent_ends.push_back(path.size());
            if (!path.isEmpty()) {
                path += QLatin1Char('/');
            }
            path += xml.name();
            // Only text since the latest tag is taken, so a parent's text before a child does not
            // merge with the child's.
            text.clear();
            // The currency comes from the Ccy attribute of the Amt directly under the Ntry, not
            // from nested amounts.
            if (parent_ends.size() == 1 && path == QLatin1String("Amt")) {
                entry.currency = xml.attributes().value(QLatin1String("Ccy")).toString().trimmed();
            }
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            reader.check_text(text);
            break;
        case QXmlStreamReader::EndElement:
            if (parent_ends.empty()) {
                return entry; // the Ntry's own end tag
            }
            take(entry, path, text);
            text.clear();
            path.truncate(parent_ends.back());
            parent_ends.pop_back();
            break;
        // The document ended inside an unclosed Ntry.
        case QXmlStreamReader::EndDocument:
            fail_xml(xml);
        default:
            break;
        }
    }
}

QString entry_date(const Entry& entry)
{
    // The booking date is preferred over the value date. Only the first 10 characters are parsed,
    // so a DtTm keeps its date part, and the result is empty when the text is shorter or invalid.
    const QString text = entry.booking_date.isEmpty() ? entry.value_date : entry.booking_date;
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() && text.size() >= 10 ? date.toString(Qt::ISODate) : QString();
}

StatementLine to_line(const Entry& entry, int number)
{
    StatementLine line;
    line.source_line = number;
    line.booking_date = entry_date(entry);
    if (line.booking_date.isEmpty()) {
        const QString shown = entry.booking_date.isEmpty() ? entry.value_date : entry.booking_date;
        throw StatementReadError(ReadFailure::bad_date, entry.line, shown);
    }
    // The amount must be positive and at most kMaxAmount, since the direction comes from the
    // indicator instead of a sign.
    const std::optional<double> amount = numbers::parse_amount(entry.amount);
    if (!amount || *amount <= 0.0 || *amount > numbers::kMaxAmount) {
        throw StatementReadError(ReadFailure::bad_amount, entry.line, entry.amount);
    }
    line.amount = Money::from_real(*amount);
    // For a credit the other party is the debtor; for a debit it is the creditor.
    if (entry.indicator == QLatin1String("CRDT")) {
        line.direction = Direction::incoming;
        line.counterparty = entry.debtor;
    } else if (entry.indicator == QLatin1String("DBIT")) {
        line.direction = Direction::outgoing;
        line.counterparty = entry.creditor;
    } else {
        // An unknown indicator is reported as bad_amount, with the indicator as the shown text.
        throw StatementReadError(ReadFailure::bad_amount, entry.line, entry.indicator);
    }
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    // A currency is kept only when it is three capital letters; otherwise the line carries an
    // empty currency.
    line.currency = code.match(entry.currency).hasMatch() ? entry.currency : QString();
    QStringList description = entry.unstructured;
    if (!entry.creditor_reference.isEmpty()) {
        description.push_back(entry.creditor_reference);
    }
    // Additional entry info is the fallback only when there is no remittance text and no creditor
    // reference.
    if (description.isEmpty() && !entry.additional.isEmpty()) {
        description.push_back(entry.additional.simplified());
    }
    line.description = description.join(QLatin1Char(' '));
    line.bank_id = entry.servicer_reference;
    // The reference is the first non-empty value among servicer reference, entry reference and
    // end-to-end id.
    for (const QString* reference : {&entry.servicer_reference, &entry.entry_reference, &entry.end_to_end}) {
        if (line.reference.isEmpty()) {
            line.reference = *reference;
        }
    }
    return line;
}

} // namespace

// Skips a UTF-8 BOM and ASCII whitespace, then reports whether the next byte opens a tag. Empty or
// all-blank input gives false.
bool looks_like_xml(const QByteArray& bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
        ++i;
    }
    return i < bytes.size() && bytes[i] == '<';
}

ReadStatement read_camt(const QByteArray& bytes, const QString& file_name, const ReadProgress& progress)
{
    BoundedXml reader(bytes);
    QXmlStreamReader& xml = reader.xml();
    ReadStatement statement;
    statement.file_name = file_name;
    bool checked_root = false;
    int entries = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.next();
        if (token == QXmlStreamReader::EndDocument) {
            break;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (!checked_root) {
            checked_root = true;
            // Only the first element is checked, and its namespace must start with the camt.053
            // prefix of any version.
            if (!xml.namespaceUri().startsWith(QLatin1String("urn:iso:std:iso:20022:tech:xsd:camt.053."))) {
                throw StatementReadError(ReadFailure::not_a_statement, reader.line(), xml.namespaceUri().toString());
            }
            continue;
        }
        if (xml.name() != QLatin1String("Ntry")) {
            continue;
        }
        const Entry entry = read_entry(reader);
        // This ordinal, not an XML line, becomes the line's source_line, so skipped entries still
        // use up numbers.
        ++entries;
        // A progress callback that returns false cancels the whole read.
        if (progress && entries % kProgressEvery == 0 &&
            !progress(static_cast<int>(reader.bytes_read()), static_cast<int>(bytes.size()))) {
            throw StatementReadError(ReadFailure::cancelled, entry.line);
        }
        const QString status = entry.status.trimmed();
        // Pending and informational entries are not booked, so they produce no line.
        if (status == QLatin1String("PDNG") || status == QLatin1String("INFO")) {
            continue;
        }
        statement.lines.push_back(to_line(entry, entries));
    }
    // A document with no element at all never reached the root check.
    if (!checked_root) {
        throw StatementReadError(ReadFailure::malformed_xml, reader.line(), xml.errorString());
    }
    return statement;
}

} // namespace tillwise::bank
