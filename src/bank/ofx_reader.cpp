// OFX and QFX statements through libofx.
#include "bank/ofx_reader.h"

#include "util/numbers.h"

#include <libofx/libofx.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTemporaryFile>

#include <cmath>
#include <mutex>

namespace tillwise::bank {

namespace {

// libofx keeps its settings and parser in globals.
std::mutex& library_lock()
{
    static std::mutex lock;
    return lock;
}

// libofx hands texts over as the file had them once its own conversion is
// done: UTF-8 normally, a single-byte code page when it could not convert.
QString text_of(const char* text)
{
    const QByteArray bytes(text);
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError()) {
        decoded = QString::fromLatin1(bytes);
    }
    return decoded.simplified();
}

// libofx turns the bank's date into an instant; a bare date becomes a time
// just before noon on this machine's clock, so the local calendar day is the
// one the bank wrote.
QString date_of(time_t instant)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(instant)).date().toString(Qt::ISODate);
}

struct Collector {
    ReadStatement* statement = nullptr;
    int transactions = 0;
    bool statement_seen = false;
    int failed_at = 0;
    ReadFailure failure = ReadFailure::not_ofx;
    QString detail;
};

int on_statement(const OfxStatementData, void* data)
{
    static_cast<Collector*>(data)->statement_seen = true;
    return 0;
}

void fail(Collector& c, ReadFailure failure, QString detail)
{
    if (c.failed_at == 0) {
        c.failed_at = c.transactions;
        c.failure = failure;
        c.detail = std::move(detail);
    }
}

int on_transaction(const OfxTransactionData data, void* user)
{
    auto& c = *static_cast<Collector*>(user);
    ++c.transactions;
    if (c.failed_at != 0) {
        return 0;
    }
    const QString id = data.fi_id_valid ? text_of(data.fi_id) : QString();
    if (!data.amount_valid || !std::isfinite(data.amount) || std::fabs(data.amount) > numbers::kMaxAmount) {
        fail(c, ReadFailure::bad_amount, id);
        return 0;
    }
    if (!data.date_posted_valid && !data.date_initiated_valid) {
        fail(c, ReadFailure::bad_date, id);
        return 0;
    }
    const Money amount = Money::from_real(std::fabs(data.amount));
    if (amount.is_zero()) {
        return 0; // no money moved
    }
    StatementLine line;
    line.source_line = c.transactions;
    line.booking_date = date_of(data.date_posted_valid ? data.date_posted : data.date_initiated);
    line.direction = data.amount < 0.0 ? Direction::outgoing : Direction::incoming;
    line.amount = amount;
    if (data.currency_valid) {
        line.currency = text_of(data.currency);
    } else if (data.account_ptr && data.account_ptr->currency_valid) {
        line.currency = text_of(data.account_ptr->currency);
    }
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    if (!code.match(line.currency).hasMatch()) {
        line.currency.clear();
    }
    line.counterparty = data.name_valid ? text_of(data.name) : QString();
    line.description = data.memo_valid ? text_of(data.memo) : QString();
    if (data.reference_number_valid) {
        line.reference = text_of(data.reference_number);
    } else if (data.check_number_valid) {
        line.reference = text_of(data.check_number);
    }
    line.bank_id = id;
    c.statement->lines.push_back(std::move(line));
    return 0;
}

} // namespace

bool looks_like_ofx(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(4096).toUpper();
    const qsizetype start = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return head.mid(start).trimmed().startsWith("OFXHEADER") || head.contains("<?OFX ") || head.contains("<OFX>");
}

ReadStatement read_ofx(const QByteArray& bytes, const QString& file_name)
{
    // libofx reads files only.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tillwise-statement-XXXXXX.ofx"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        throw StatementReadError(ReadFailure::not_ofx, 0, copy.errorString());
    }
    ReadStatement statement;
    statement.file_name = file_name;
    Collector collector;
    collector.statement = &statement;
    {
        const std::lock_guard<std::mutex> hold(library_lock());
        // The library talks on standard error by default; a bad file is told
        // to the user by the error below.
        for (int* flag :
             {&ofx_PARSER_msg, &ofx_DEBUG_msg, &ofx_DEBUG1_msg, &ofx_DEBUG2_msg, &ofx_DEBUG3_msg, &ofx_DEBUG4_msg,
              &ofx_DEBUG5_msg, &ofx_STATUS_msg, &ofx_INFO_msg, &ofx_WARNING_msg, &ofx_ERROR_msg}) {
            *flag = 0;
        }
        LibofxContextPtr context = libofx_get_new_context();
        ofx_set_statement_cb(context, on_statement, &collector);
        ofx_set_transaction_cb(context, on_transaction, &collector);
        libofx_proc_file(context, QFile::encodeName(copy.fileName()).constData(), OFX);
        libofx_free_context(context);
    }
    if (collector.failed_at != 0) {
        throw StatementReadError(collector.failure, collector.failed_at, collector.detail);
    }
    if (!collector.statement_seen && collector.transactions == 0) {
        throw StatementReadError(ReadFailure::not_ofx, 0);
    }
    return statement;
}

} // namespace tillwise::bank
