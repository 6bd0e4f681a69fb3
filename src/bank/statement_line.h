#pragma once

#include "store/records.h"

#include <QString>

#include <vector>


namespace tillwise::bank {

// One booked line of a bank statement, as read from the bank's file and before
// anything is matched or written.
struct StatementLine {
    // Where the line stands in its file, for messages and for telling identical
    // lines apart: the 1-based text line of a CSV file, the entry's number in an
    // XML statement.
    int source_line = 0;
    QString booking_date;  // yyyy-MM-dd
    Direction direction = Direction::outgoing;  // incoming: money came in
    Money amount;          // always positive; the direction carries the sign
    QString currency;      // ISO code; empty when the file names none
    QString description;
    QString counterparty;
    QString reference;     // the payment's reference ("Poziv na broj", an end-to-end id); may repeat
    // The bank's own id of the booking (camt.053 AcctSvcrRef, OFX FITID), unique
    // for the account; empty when the format has none.
    QString bank_id;
};

// A statement as read, with the name of the file it came from.
struct ReadStatement {
    QString file_name;
    std::vector<StatementLine> lines;
};

// What recognises a line imported before: the bank's own id of the booking
// when the format has one, else a fingerprint of its date, amount, direction
// and texts, the reference among them, together with its place among the
// identical lines of the same statement (two equal coffees on one day are two
// lines, and stay two on the next import). A reference alone is no identity:
// a contract's or a tax account's reference repeats on every bill. One key per
// line, in the lines' order.
std::vector<QString> line_keys(const std::vector<StatementLine>& lines);

// The keys older files hold for lines with a reference (the reference alone),
// empty for the others: what still recognises a line confirmed under such a
// key, together with its date, direction and amount.
std::vector<LegacyLineKey> legacy_line_keys(const std::vector<StatementLine>& lines);

// The words a confirmation keeps for a payment it touched, for the undo to
// name it by should the payment change meanwhile: "due date · partner (else
// description) · amount currency".
QString touched_payment_label(const TouchedPayment& payment);

}  // namespace tillwise::bank
