// A camt.053 statement, arbitrary bytes: refused with a line inside the file,
// or read into lines with a positive finite amount and a real date. A DTD is
// always refused, so no entity is ever expanded.
#include "bank/camt_reader.h"

#include <QDate>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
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
            check(std::isfinite(line.amount) && line.amount > 0.0);
            check(QDate::fromString(line.booking_date, Qt::ISODate).isValid());
            check(line.source_line > previous);
            previous = line.source_line;
        }
    } catch (const StatementReadError& error) {
        // XML counts a carriage return as a line break as well.
        check(error.line() >= 0 && error.line() <= static_cast<int>(bytes.count('\n') + bytes.count('\r')) + 1);
    }
    return 0;
}
