// A camt.053 statement, arbitrary bytes: refused with a line inside the file,
// or read into lines with a positive amount and a real date, their
// single texts within the field limit. A DTD is always refused, so no entity
// is ever expanded; nesting past the depth limit is always refused.
#include "bank/camt_reader.h"
#include "bank/statement_limits.h"

#include <QDate>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The most elements open at once in a document that was read whole, by an
// independent count of its tags.
int depth_of(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    int depth = 0;
    int deepest = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            deepest = std::max(deepest, ++depth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tillwise::bank;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const ReadStatement statement = read_camt(bytes, QStringLiteral("fuzz.xml"));
        check(!bytes.contains("<!DOCTYPE"));
        int previous = 0;
        for (const StatementLine& line : statement.lines) {
            check(line.amount.cents() > 0);
            check(QDate::fromString(line.booking_date, Qt::ISODate).isValid());
            check(line.source_line > previous);
            check(line.counterparty.size() <= StatementLimits::max_field_chars);
            check(line.reference.size() <= StatementLimits::max_field_chars);
            previous = line.source_line;
        }
        check(depth_of(bytes) <= StatementLimits::max_depth);
    } catch (const StatementReadError& error) {
        // XML counts a carriage return as a line break as well.
        check(error.line() >= 0 && error.line() <= static_cast<int>(bytes.count('\n') + bytes.count('\r')) + 1);
        if (error.failure() == ReadFailure::nested_too_deep) {
            check(error.detail() == QString::number(StatementLimits::max_depth) &&
                  depth_of(bytes) > StatementLimits::max_depth);
        }
    }
    return 0;
}
