#pragma once

#include "bank/statement_line.h"
#include "store/records.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tillwise::bank {

struct MatchOptions {
    // What a line that names no currency is paid in.
    QString main_currency = QStringLiteral("RSD");
    // A line may settle a payment from this many days before its due date...
    int days_before_due = 7;
    // ...to this many after it: late payments are the common case.
    int days_after_due = 90;
};

// A payment proposed for one line, and why.
struct Proposal {
    std::size_t line = 0;       // index into the lines
    std::size_t candidate = 0;  // index into the candidates
    bool exact_amount = false;  // else a partial payment of it
    int days_late = 0;          // booking date minus due date; negative: early
    bool partner_named = false; // the payment's partner is named in the line
    bool invoice_named = false; // a number of the payment's text is in the line
    // Only a unique exact match: the one candidate with that amount in the
    // line's window, wanted by no other line at that amount; or, among several
    // at that amount, the only one the line names by partner or number, named
    // so by no other line.
    bool preselected = false;
    int score = 0;
};

// One proposal per line at most (nullopt: nothing fits), in the lines' order.
// Each candidate is proposed for one line at most, the best pairs first.
// `skip` (when given, one flag per line) leaves lines out: those imported before.
std::vector<std::optional<Proposal>> match_statement(const std::vector<StatementLine>& lines,
                                                     const std::vector<TransactionRecord>& candidates,
                                                     const MatchOptions& options,
                                                     const std::vector<bool>* skip = nullptr);

// The due dates (yyyy-MM-dd, both included) of the payments the lines could
// settle; nullopt for no lines.
std::optional<std::pair<QString, QString>> candidate_due_window(const std::vector<StatementLine>& lines,
                                                                const MatchOptions& options);

// The candidates a person may pick for the line: its direction and currency,
// due inside its window; closest amount first, then by due date.
std::vector<std::size_t> eligible_candidates(const StatementLine& line,
                                             const std::vector<TransactionRecord>& candidates,
                                             const MatchOptions& options);

// A name as the matching compares it: lower case, without diacritics,
// punctuation and legal forms ("d.o.o.", "GmbH", "S.L."), words one space apart.
QString normalised_name(const QString& name);
// The tokens of a text that can be invoice or reference numbers: at least
// three characters with a digit among them, upper case.
std::vector<QString> number_tokens(const QString& text);

}  // namespace tillwise::bank
