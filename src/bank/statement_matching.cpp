/*
 * Pairs statement lines with open transaction records and proposes at most one record per line.
 * match_statement indexes the candidates once: by direction, currency and exact cents, each bucket
 * sorted by due day; by the number tokens of their description and note; and by the first word of
 * their normalised partner name. score_pairs then proposes every exact pair in the date window and
 * every partial pair the line names, and assign takes pairs greedily from the highest score so
 * that each line and each candidate is used at most once. A pair is preselected only when it is
 * exact and either alone or the only named one.
 */
#include "bank/statement_matching.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace tillwise::bank {
namespace {

// Legal forms as they read once punctuation is gone ("d.o.o." is "d o o").
const QStringList& legal_forms()
{
    // normalised_name removes a form only as whole words between spaces, so "co" goes from "acme
    // co" but not from "cocoa".
    static const QStringList forms = {
        QStringLiteral("d o o"), QStringLiteral("doo"),  QStringLiteral("a d"),  QStringLiteral("ad"),
        QStringLiteral("s r o"), QStringLiteral("sro"),  QStringLiteral("s l"),  QStringLiteral("sl"),
        QStringLiteral("s a"),   QStringLiteral("sa"),   QStringLiteral("s r l"), QStringLiteral("srl"),
        QStringLiteral("gmbh"),  QStringLiteral("ag"),   QStringLiteral("kg"),   QStringLiteral("ug"),
        QStringLiteral("e k"),   QStringLiteral("ek"),   QStringLiteral("ohg"),  QStringLiteral("ltd"),
        QStringLiteral("llc"),   QStringLiteral("inc"),  QStringLiteral("plc"),  QStringLiteral("co"),
        QStringLiteral("corp"),  QStringLiteral("bv"),   QStringLiteral("b v"),  QStringLiteral("nv"),
        QStringLiteral("sarl"),  QStringLiteral("sas"),  QStringLiteral("spa"),  QStringLiteral("s p a"),
        QStringLiteral("slu"),   QStringLiteral("s l u"), QStringLiteral("pr"),  QStringLiteral("szr"),
        QStringLiteral("str"),   QStringLiteral("od"),   QStringLiteral("jp"),   QStringLiteral("kft"),
        QStringLiteral("zrt"),   QStringLiteral("ooo"),  QStringLiteral("ab"),   QStringLiteral("as"),
        QStringLiteral("oy"),
    };
    return forms;
}

const QStringList& chinese_forms()
{
    // Longest first, and normalised_name chops only the first that ends the name, so 股份有限公司 goes
    // whole rather than only its trailing 公司.
    static const QStringList forms = {QStringLiteral("有限责任公司"), QStringLiteral("股份有限公司"),
                                      QStringLiteral("有限公司"), QStringLiteral("公司")};
    return forms;
}

// Lower case without diacritics; letters that do not decompose are spelled out.
QString folded(const QString& text)
{
    // Compatibility decomposition splits an accented letter into its base and a combining mark,
    // which the loop then drops: é becomes e.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        const QChar lower = c.toLower();
        // These letters have no decomposition, so dropping marks leaves them as they are; they are
        // mapped by hand after lowering.
        switch (lower.unicode()) {
        case 0x0111: // đ
            out += QStringLiteral("dj");
            break;
        case 0x00DF: // ß
            out += QStringLiteral("ss");
            break;
        case 0x0142: // ł
            out += QLatin1Char('l');
            break;
        case 0x00F8: // ø
            out += QLatin1Char('o');
            break;
        case 0x00E6: // æ
            out += QStringLiteral("ae");
            break;
        default:
            out += lower;
        }
    }
    return out;
}

// Words of a folded text: runs of letters and digits, one space apart.
QString words_of(const QString& text)
{
    QString out;
    // gap starts true so leading separators add nothing, and a run of separators yields one space:
    // "Ácme, d.o.o." becomes "acme d o o".
    bool gap = true;
    for (const QChar c : folded(text)) {
        if (c.isLetterOrNumber()) {
            out += c;
            gap = false;
        } else if (!gap) {
            out += QLatin1Char(' ');
            gap = true;
        }
    }
    return out.trimmed();
}

int day_number(const QString& iso)
{
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    // 0 stands for an unparsable date; score_pairs skips lines with it.
    return date.isValid() ? static_cast<int>(date.toJulianDay()) : 0;
}

// A candidate's fields copied once from its record, with due as a Julian day number; index is the
// record's place in the caller's vector, the same number every by_* list and every Proposal uses.
struct Candidate {
    std::size_t index = 0;
    Direction direction = Direction::outgoing;
    QString currency;
    long long cents = 0;
    int due = 0;
    std::int64_t id = 0;
    QString name; // normalised partner name; empty when too short to tell
};

using BucketKey = std::tuple<int, QString, long long>;

struct BucketKeyHash {
    std::size_t operator()(const BucketKey& key) const
    {
        // XOR of the three parts; a collision costs only speed, since the map still compares whole
        // keys.
        return qHash(std::get<1>(key)) ^ (std::hash<long long>()(std::get<2>(key)) * 31u) ^
               static_cast<std::size_t>(std::get<0>(key));
    }
};

QString currency_of(const StatementLine& line, const MatchOptions& options)
{
    // A line that names no currency is taken to be in the main currency and meets only candidates
    // in that currency.
    return line.currency.isEmpty() ? options.main_currency : line.currency;
}

bool in_window(int booking, int due, const MatchOptions& options)
{
    // Inclusive at both ends: with 5 days before and 30 after, a bill due on day D accepts
    // bookings from D-5 through D+30.
    return booking >= due - options.days_before_due && booking <= due + options.days_after_due;
}

// How a proposed pair scores. An exact amount outweighs everything else; a
// partner or invoice number named in the line adds to it; each day between
// the booking and the due date takes a little off, up to a cap, so that a
// payment months late can still match.
constexpr int kExactAmountScore = 1000;
constexpr int kPartialAmountScore = 200;
constexpr int kPartnerNamedScore = 300;
constexpr int kInvoiceNamedScore = 400;
constexpr int kMostDistancePenalty = 150;
// A late payment costs less than an early one: paying after the due date is
// what most payers do.
constexpr int kEarlyDayPenalty = 3;
constexpr int kLateDayPenalty = 1;

int distance_penalty(int days_late)
{
    // days_late is negative for an early payment: -4 costs 12 points, +4 costs 4.
    return days_late >= 0 ? kLateDayPenalty * days_late : -kEarlyDayPenalty * days_late;
}

int pair_score(bool exact, bool partner_named, bool invoice_named, int days_late)
{
    // An exact pair naming the partner, paid 10 days early, scores 1000 + 300 - 30 = 1270; paid
    // 400 days late, its penalty stops at 150, giving 1150.
    return (exact ? kExactAmountScore : kPartialAmountScore) + (partner_named ? kPartnerNamedScore : 0) +
           (invoice_named ? kInvoiceNamedScore : 0) - std::min(distance_penalty(days_late), kMostDistancePenalty);
}

// The candidates looked up three ways: by exact amount (each bucket sorted by
// due date, for the window's range), by the numbers in their texts, and by
// the first word of their partner's name.
struct CandidateIndex {
    std::vector<Candidate> prepared;
    // Key is (direction, currency, cents); the lists hold candidate positions, sorted by due day
    // and id once indexing ends, so a window is found by binary search.
    std::unordered_map<BucketKey, std::vector<std::size_t>, BucketKeyHash> by_amount;
    // Upper-cased number tokens of a candidate's description and note; each candidate appears at
    // most once under one token.
    std::unordered_map<QString, std::vector<std::size_t>> by_number;
    // A cheap first filter only; named_candidates then checks the whole name as whole words.
    std::unordered_map<QString, std::vector<std::size_t>> by_first_word;
};

// Every pair worth proposing, with the counts that decide a preselection:
// how many exact candidates each line sees and how many lines see each
// candidate at its exact amount; and the same counting only the exact
// candidates the line names by partner or number (two equal bills due the
// same day are told apart by that).
struct ScoredPairs {
    std::vector<Proposal> pairs;
    // Filled only for exact pairs inside the window, whether or not the pair is later assigned;
    // assign reads them to decide preselection.
    std::vector<int> exact_for_line;
    std::vector<int> exact_lines_for_candidate;
    std::vector<int> named_exact_for_line;
    std::vector<int> named_exact_lines_for_candidate;
};

} // namespace

QString normalised_name(const QString& name)
{
    // The padding lets each form be replaced as whole words at the start and end too: "Acme
    // d.o.o." becomes " acme d o o ", then " acme ", then "acme".
    QString words = QLatin1Char(' ') + words_of(name) + QLatin1Char(' ');
    for (const QString& form : legal_forms()) {
        words.replace(QLatin1Char(' ') + form + QLatin1Char(' '), QStringLiteral(" "));
    }
    QString result = words.simplified();
    for (const QString& form : chinese_forms()) {
        // The suffix is removed only when something stays before it, so a name that is just 公司 is
        // kept.
        if (result.endsWith(form) && result.size() > form.size()) {
            result.chop(form.size());
            break;
        }
    }
    return result.trimmed();
}

// Splits on whitespace and common punctuation, then strips whatever is not a letter or digit from
// both ends; a token is kept only with at least three characters and one digit, upper-cased so
// case does not matter. "Invoice #INV-0917/3," yields "INV-0917/3"; "No. 12" yields nothing.
std::vector<QString> number_tokens(const QString& text)
{
    std::vector<QString> tokens;
    static const QRegularExpression separators(QStringLiteral("[\\s,;:()\\[\\]\"'#]+"));
    for (QString token : text.split(separators, Qt::SkipEmptyParts)) {
        while (!token.isEmpty() && !token.back().isLetterOrNumber()) {
            token.chop(1);
        }
        while (!token.isEmpty() && !token.front().isLetterOrNumber()) {
            token.remove(0, 1);
        }
        if (token.size() < 3 || std::none_of(token.begin(), token.end(), [](QChar c) { return c.isDigit(); })) {
            continue;
        }
        tokens.push_back(token.toUpper());
    }
    return tokens;
}

// A line booked on day B can match due dates from B - days_after_due to B + days_before_due, so
// the union runs from the earliest booking minus days_after_due to the latest plus
// days_before_due. Lines whose dates do not parse are ignored; nullopt when none parse.
std::optional<std::pair<QString, QString>> candidate_due_window(const std::vector<StatementLine>& lines,
                                                                const MatchOptions& options)
{
    std::optional<QDate> first, last;
    for (const StatementLine& line : lines) {
        const QDate date = QDate::fromString(line.booking_date, Qt::ISODate);
        if (!date.isValid()) {
            continue;
        }
        if (!first || date < *first) {
            first = date;
        }
        if (!last || date > *last) {
            last = date;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return std::make_pair(first->addDays(-options.days_after_due).toString(Qt::ISODate),
                          last->addDays(options.days_before_due).toString(Qt::ISODate));
}

// Unlike score_pairs, keeps any amount: every candidate in the same direction and currency whose
// due date is in the window, nearest amount first, then by due date and id.
std::vector<std::size_t> eligible_candidates(const StatementLine& line,
                                             const std::vector<TransactionRecord>& candidates,
                                             const MatchOptions& options)
{
    const QString currency = currency_of(line, options);
    const int booking = day_number(line.booking_date);
    const long long wanted = line.amount.cents();
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const TransactionRecord& c = candidates[i];
        if (c.direction == line.direction && c.currency == currency && in_window(booking, day_number(c.due_date), options)) {
            found.push_back(i);
        }
    }
    std::stable_sort(found.begin(), found.end(), [&](std::size_t a, std::size_t b) {
        const long long da = std::llabs(candidates[a].amount.cents() - wanted);
        const long long db = std::llabs(candidates[b].amount.cents() - wanted);
        if (da != db) {
            return da < db;
        }
        return std::make_pair(candidates[a].due_date, candidates[a].id) <
               std::make_pair(candidates[b].due_date, candidates[b].id);
    });
    return found;
}

namespace {

CandidateIndex index_candidates(const std::vector<TransactionRecord>& candidates)
{
    CandidateIndex index;
    index.prepared.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const TransactionRecord& record = candidates[i];
        Candidate c;
        c.index = i;
        c.direction = record.direction;
        c.currency = record.currency;
        c.cents = record.amount.cents();
        c.due = day_number(record.due_date);
        c.id = record.id;
        if (record.partner_name) {
            const QString name = normalised_name(*record.partner_name);
            // A name shorter than three characters after normalisation stays empty and is never
            // matched by name.
            if (name.size() >= 3) {
                c.name = name;
            }
        }
        index.prepared.push_back(c);
        index.by_amount[BucketKey(static_cast<int>(c.direction), c.currency, c.cents)].push_back(i);
        // A set, so a number found in both description and note lists the candidate once under it.
        QSet<QString> numbers;
        for (const auto* text : {&record.description, &record.note}) {
            if (*text) {
                for (const QString& token : number_tokens(**text)) {
                    numbers.insert(token);
                }
            }
        }
        for (const QString& token : numbers) {
            index.by_number[token].push_back(i);
        }
        if (!c.name.isEmpty()) {
            index.by_first_word[c.name.section(QLatin1Char(' '), 0, 0)].push_back(i);
        }
    }
    const std::vector<Candidate>& prepared = index.prepared;
    for (auto& [key, bucket] : index.by_amount) {
        // Sorted only after all insertions; score_pairs binary-searches each bucket by due day,
        // and the id breaks ties so the order does not depend on the map.
        std::sort(bucket.begin(), bucket.end(), [&](std::size_t a, std::size_t b) {
            return std::make_pair(prepared[a].due, prepared[a].id) < std::make_pair(prepared[b].due, prepared[b].id);
        });
    }
    return index;
}

// The candidates a line names by partner or number, each with which of the two.
std::map<std::size_t, std::pair<bool, bool>> named_candidates(const StatementLine& line, const CandidateIndex& index)
{
    // The line's texts go through the same normalisation as partner names and are padded with
    // spaces, so a name counts only as whole words: partner "acme trade" is found in " payment
    // acme trade ", while "acme" alone is not enough.
    const QString text = QLatin1Char(' ') +
                         normalised_name(line.counterparty + QLatin1Char(' ') + line.description + QLatin1Char(' ') +
                                         line.reference) +
                         QLatin1Char(' ');
    QSet<QString> numbers;
    // Numbers are taken from description and reference only, not from the counterparty.
    for (const QString& token : number_tokens(line.description + QLatin1Char(' ') + line.reference)) {
        numbers.insert(token);
    }
    std::map<std::size_t, std::pair<bool, bool>> named;
    for (const QString& token : numbers) {
        const auto found = index.by_number.find(token);
        if (found != index.by_number.end()) {
            for (std::size_t i : found->second) {
                named[i].second = true;
            }
        }
    }
    // Each word looks up the candidates whose name starts with it; the whole name must then occur.
    // A candidate found both ways carries both flags.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto found = index.by_first_word.find(word);
        if (found == index.by_first_word.end()) {
            continue;
        }
        for (std::size_t i : found->second) {
            if (text.contains(QLatin1Char(' ') + index.prepared[i].name + QLatin1Char(' '))) {
                named[i].first = true;
            }
        }
    }
    return named;
}

ScoredPairs score_pairs(const std::vector<StatementLine>& lines, const CandidateIndex& index,
                        std::size_t candidate_count, const MatchOptions& options, const std::vector<bool>* skip)
{
    ScoredPairs scored;
    scored.exact_for_line.assign(lines.size(), 0);
    scored.exact_lines_for_candidate.assign(candidate_count, 0);
    scored.named_exact_for_line.assign(lines.size(), 0);
    scored.named_exact_lines_for_candidate.assign(candidate_count, 0);
    const std::vector<Candidate>& prepared = index.prepared;

    for (std::size_t l = 0; l < lines.size(); ++l) {
        // skip may be shorter than lines; lines past its end are scored.
        if (skip && l < skip->size() && (*skip)[l]) {
            continue;
        }
        const StatementLine& line = lines[l];
        const int booking = day_number(line.booking_date);
        // A line without a valid booking date or without a positive amount gets no proposal and
        // stays out of every count.
        if (booking == 0 || !(line.amount > Money{})) {
            continue;
        }
        const QString currency = currency_of(line, options);
        const long long amount = line.amount.cents();
        const std::map<std::size_t, std::pair<bool, bool>> named = named_candidates(line, index);
        const auto propose = [&](std::size_t i, bool exact) {
            Proposal p;
            p.line = l;
            p.candidate = i;
            p.exact_amount = exact;
            // Positive when booked after the due day.
            p.days_late = booking - prepared[i].due;
            const auto why = named.find(i);
            p.partner_named = why != named.end() && why->second.first;
            p.invoice_named = why != named.end() && why->second.second;
            p.score = pair_score(exact, p.partner_named, p.invoice_named, p.days_late);
            scored.pairs.push_back(p);
        };

        const auto bucket = index.by_amount.find(BucketKey(static_cast<int>(line.direction), currency, amount));
        if (bucket != index.by_amount.end()) {
            const std::vector<std::size_t>& list = bucket->second;
            // Due dates from booking - after to booking + before.
            auto from = std::lower_bound(list.begin(), list.end(), booking - options.days_after_due,
                                         [&](std::size_t i, int day) { return prepared[i].due < day; });
            // One line and two equal bills due in range give exact_for_line 2, so neither is
            // preselected for being alone; only a name or number can still tell them apart.
            for (auto it = from; it != list.end() && prepared[*it].due <= booking + options.days_before_due; ++it) {
                ++scored.exact_for_line[l];
                ++scored.exact_lines_for_candidate[*it];
                propose(*it, true);
                if (scored.pairs.back().partner_named || scored.pairs.back().invoice_named) {
                    ++scored.named_exact_for_line[l];
                    ++scored.named_exact_lines_for_candidate[*it];
                }
            }
        }
        // Only candidates sharing a name or number are looked at here. One whose amount equals the
        // line's fails amount < c.cents, so no exact pair is proposed twice; one smaller than the
        // payment is never proposed.
        for (const auto& [i, why] : named) {
            const Candidate& c = prepared[i];
            // Smaller than the payment: a part of it, told by name or number
            // only, never by amount and date alone.
            if (c.direction == line.direction && c.currency == currency && amount < c.cents &&
                in_window(booking, c.due, options)) {
                propose(i, false);
            }
        }
    }
    return scored;
}

// The best pairs first; each line and each candidate is taken once.
std::vector<std::optional<Proposal>> assign(ScoredPairs& scored, const std::vector<Candidate>& prepared,
                                            std::size_t line_count)
{
    // Highest score first; ties go to the earlier line, then to the candidate due first and then
    // the lower id, so the outcome does not depend on the order the pairs were produced.
    std::sort(scored.pairs.begin(), scored.pairs.end(), [&](const Proposal& a, const Proposal& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        if (a.line != b.line) {
            return a.line < b.line;
        }
        return std::make_pair(prepared[a.candidate].due, prepared[a.candidate].id) <
               std::make_pair(prepared[b.candidate].due, prepared[b.candidate].id);
    });
    std::vector<std::optional<Proposal>> result(line_count);
    std::vector<bool> taken(prepared.size(), false);
    for (Proposal& p : scored.pairs) {
        // Greedy: a pair whose line already holds a proposal or whose candidate is taken is
        // dropped, so a line may end with its second choice or nothing.
        if (result[p.line] || taken[p.candidate]) {
            continue;
        }
        // alone: the line has one exact candidate, and that candidate is exact for this line only.
        // told_apart: two equal bills due the same day, the line naming one's invoice, give
        // named_exact_for_line 1, so that pair is preselected. A partial pair never is.
        const bool alone = scored.exact_for_line[p.line] == 1 && scored.exact_lines_for_candidate[p.candidate] == 1;
        const bool told_apart = (p.partner_named || p.invoice_named) && scored.named_exact_for_line[p.line] == 1 &&
                                scored.named_exact_lines_for_candidate[p.candidate] == 1;
        p.preselected = p.exact_amount && (alone || told_apart);
        taken[p.candidate] = true;
        result[p.line] = p;
    }
    return result;
}

} // namespace

std::vector<std::optional<Proposal>> match_statement(const std::vector<StatementLine>& lines,
                                                     const std::vector<TransactionRecord>& candidates,
                                                     const MatchOptions& options, const std::vector<bool>* skip)
{
    // One entry per line, in line order; nullopt where nothing was proposed, skipped lines
    // included. The candidates are indexed anew on every call.
    const CandidateIndex index = index_candidates(candidates);
    ScoredPairs scored = score_pairs(lines, index, candidates.size(), options, skip);
    return assign(scored, index.prepared, lines.size());
}

}  // namespace tillwise::bank
