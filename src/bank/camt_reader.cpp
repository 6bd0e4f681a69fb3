#include "bank/camt_reader.h"

#include "util/numbers.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace tillwise::bank {

namespace {

constexpr int kProgressEvery = 500;

// What one Ntry says, gathered by the path of each element below it.
struct Entry {
    int line = 0;
    QString amount;
    QString currency;
    QString indicator;
    QString status;
    QString booking_date;
    QString value_date;
    QString servicer_reference;
    QString entry_reference;
    QString end_to_end;
    QStringList unstructured;
    QString creditor_reference;
    QString additional;
    QString debtor;
    QString creditor;
};

void keep_first(QString& field, const QString& text)
{
    if (field.isEmpty()) {
        field = text.trimmed();
    }
}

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

// Reads the elements of one Ntry up to its end tag.
Entry read_entry(QXmlStreamReader& xml)
{
    Entry entry;
    entry.line = static_cast<int>(xml.lineNumber());
    QStringList path;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            path.push_back(xml.name().toString());
            text.clear();
            if (path.size() == 1 && path.back() == QLatin1String("Amt")) {
                entry.currency = xml.attributes().value(QLatin1String("Ccy")).toString().trimmed();
            }
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (path.isEmpty()) {
                return entry; // the Ntry's own end tag
            }
            take(entry, path.join(QLatin1Char('/')), text);
            text.clear();
            path.pop_back();
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw StatementReadError(ReadFailure::document_type, static_cast<int>(xml.lineNumber()));
        default:
            break;
        }
    }
    fail_xml(xml);
}

QString entry_date(const Entry& entry)
{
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
    const std::optional<double> amount = numbers::parse_amount(entry.amount);
    if (!amount || *amount <= 0.0 || *amount > numbers::kMaxAmount) {
        throw StatementReadError(ReadFailure::bad_amount, entry.line, entry.amount);
    }
    line.amount = *amount;
    if (entry.indicator == QLatin1String("CRDT")) {
        line.direction = Direction::incoming;
        line.counterparty = entry.debtor;
    } else if (entry.indicator == QLatin1String("DBIT")) {
        line.direction = Direction::outgoing;
        line.counterparty = entry.creditor;
    } else {
        throw StatementReadError(ReadFailure::bad_amount, entry.line, entry.indicator);
    }
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    line.currency = code.match(entry.currency).hasMatch() ? entry.currency : QString();
    QStringList description = entry.unstructured;
    if (!entry.creditor_reference.isEmpty()) {
        description.push_back(entry.creditor_reference);
    }
    if (description.isEmpty() && !entry.additional.isEmpty()) {
        description.push_back(entry.additional.simplified());
    }
    line.description = description.join(QLatin1Char(' '));
    line.bank_id = entry.servicer_reference;
    for (const QString* reference : {&entry.servicer_reference, &entry.entry_reference, &entry.end_to_end}) {
        if (line.reference.isEmpty()) {
            line.reference = *reference;
        }
    }
    return line;
}

} // namespace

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
    QXmlStreamReader xml(bytes);
    ReadStatement statement;
    statement.file_name = file_name;
    bool checked_root = false;
    int entries = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            // Nothing a statement needs comes from a DTD; refusing it keeps
            // entity tricks (billion laughs, outside files) out altogether.
            throw StatementReadError(ReadFailure::document_type, static_cast<int>(xml.lineNumber()));
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (!checked_root) {
            checked_root = true;
            if (!xml.namespaceUri().startsWith(QLatin1String("urn:iso:std:iso:20022:tech:xsd:camt.053."))) {
                throw StatementReadError(ReadFailure::not_a_statement, static_cast<int>(xml.lineNumber()),
                                         xml.namespaceUri().toString());
            }
            continue;
        }
        if (xml.name() != QLatin1String("Ntry")) {
            continue;
        }
        const Entry entry = read_entry(xml);
        ++entries;
        if (progress && entries % kProgressEvery == 0 &&
            !progress(static_cast<int>(std::min<qint64>(xml.characterOffset(), bytes.size())),
                      static_cast<int>(bytes.size()))) {
            throw StatementReadError(ReadFailure::cancelled, entry.line);
        }
        const QString status = entry.status.trimmed();
        if (status == QLatin1String("PDNG") || status == QLatin1String("INFO")) {
            continue;
        }
        statement.lines.push_back(to_line(entry, entries));
    }
    if (xml.hasError()) {
        fail_xml(xml);
    }
    if (!checked_root) {
        throw StatementReadError(ReadFailure::malformed_xml, static_cast<int>(xml.lineNumber()), xml.errorString());
    }
    return statement;
}

} // namespace tillwise::bank
