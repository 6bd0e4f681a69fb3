/*
 * Turns statement lines into the keys that recognise them on a later import, and builds the label
 * a confirmation keeps for a payment it touched. line_keys prefers the bank's own id and otherwise
 * hashes the line's texts together with a count of identical lines met so far in the same vector,
 * so its keys depend on the order of the lines. legacy_line_keys yields, in the same order, the
 * reference-only key together with the date, direction and amount it must also agree on.
 */
#include "bank/statement_line.h"

#include <QCryptographicHash>

#include <unordered_map>

namespace tillwise::bank {

std::vector<QString> line_keys(const std::vector<StatementLine>& lines)
{
    std::vector<QString> keys;
    keys.reserve(lines.size());
    std::unordered_map<QString, int> seen;
    for (const StatementLine& line : lines) {
        if (!line.bank_id.trimmed().isEmpty()) {
            // The currency is part of the key, so one bank id under two currencies gives two
            // different keys.
            keys.push_back(QStringLiteral("id:") + line.currency + QLatin1Char(':') + line.bank_id.trimmed());
            continue;
        }
        // The unit separator cannot occur in a bank's texts, so no two
        // different lines join into the same text.
        const QChar sep(0x1F);
        QString text = line.booking_date + sep + QLatin1String(direction_code(line.direction)) + sep +
                       line.amount.plain_text() + sep + line.currency + sep + line.description.simplified() + sep +
                       line.counterparty.simplified();
        // Appended only when there is one, so that a line without a reference
        // keeps the key older files hold for it.
        const QString reference = line.reference.simplified();
        if (!reference.isEmpty()) {
            text += sep + QStringLiteral("ref") + sep + reference;
        }
        // nth is 0 for the first line with this text and 1 for the second: two equal coffees on
        // one day hash text+sep+"0" and text+sep+"1", so their keys differ, and the same file read
        // again in the same order gives the same two keys.
        const int nth = seen[text]++;
        const QByteArray digest =
            QCryptographicHash::hash((text + sep + QString::number(nth)).toUtf8(), QCryptographicHash::Sha256);
        keys.push_back(QStringLiteral("fp:") + QString::fromLatin1(digest.toHex()));
    }
    return keys;
}

std::vector<LegacyLineKey> legacy_line_keys(const std::vector<StatementLine>& lines)
{
    std::vector<LegacyLineKey> keys;
    keys.reserve(lines.size());
    for (const StatementLine& line : lines) {
        LegacyLineKey key;
        // A line without a reference still gets an entry, default-constructed, so the result lines
        // up with the input one to one.
        if (!line.reference.trimmed().isEmpty()) {
            key.key = QStringLiteral("ref:") + line.currency + QLatin1Char(':') + line.reference.trimmed();
            key.booking_date = line.booking_date;
            key.direction = line.direction;
            key.amount = line.amount;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

QString touched_payment_label(const TouchedPayment& payment)
{
    const QString who = payment.partner_name ? *payment.partner_name : payment.description.value_or(QString());
    return payment.date + QStringLiteral(" · ") + who + QStringLiteral(" · ") + payment.amount.format_grouped() +
           QLatin1Char(' ') + payment.currency;
}

}  // namespace tillwise::bank
