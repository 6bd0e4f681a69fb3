// Reading the values of a bank's table: amounts, dates, and what a column
// holds judging by its header.
#include "bank/statement_reader.h"
#include "bank/statement_text.h"

#include "util/numbers.h"

#include <QDate>
#include <QRegularExpression>

#include <array>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

namespace tillwise::bank {

namespace {

// Each of these is dropped outright by bare_number, so "1 234,56" arrives at the number pattern as
// "1234,56".
bool is_blank(QChar c)
{
    // Banks group thousands with ordinary, no-break and narrow no-break spaces
    // and with apostrophes (1'234.56).
    return c.isSpace() || c == QChar(0xA0) || c == QChar(0x202F) || c == QLatin1Char('\'') || c == QChar(0x2019);
}

// Only applied at the ends of the text, to strip currency codes, words and symbols such as "EUR"
// or "din" around the number.
bool is_currency_text(QChar c)
{
    return c.isLetter() || c.category() == QChar::Symbol_Currency;
}

// The number part of an amount text, with its sign read off: blanks gone,
// currency text around it dropped, a sign in front or behind or parentheses
// around it. nullopt when more than one sign is given.
std::optional<std::pair<QString, bool>> bare_number(const QString& text)
{
    // Blanks go first so that a sign separated by a space ("- 12,50") sits right next to the
    // number for the tests below.
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        if (!is_blank(c)) {
            s.append(c);
        }
    }
    int signs = 0;
    bool negative = false;
    // Repeats until a pass strips nothing, because removing one layer can uncover another. Trace
    // for "EUR (1.234,50)": blanks gone gives "EUR(1.234,50)"; the currency is stripped to
    // "(1.234,50)"; the parentheses go with negative set and signs = 1; the next pass changes
    // nothing, giving ("1.234,50", true).
    for (bool changed = true; changed && !s.isEmpty();) {
        changed = false;
        while (!s.isEmpty() && is_currency_text(s.front())) {
            s.remove(0, 1), changed = true;
        }
        // A trailing point is chopped only after a letter or currency sign, as in "12,50 din."; a
        // point after a digit stays and is judged by the number pattern.
        while (!s.isEmpty() && (is_currency_text(s.back()) ||
                                (s.back() == QLatin1Char('.') && s.size() > 1 && is_currency_text(s[s.size() - 2])))) {
            s.chop(1), changed = true;
        }
        // Parentheses count as a sign of their own, so "(-5)" ends with two signs and is refused.
        if (s.size() >= 2 && s.front() == QLatin1Char('(') && s.back() == QLatin1Char(')')) {
            s = s.mid(1, s.size() - 2), negative = true, ++signs, changed = true;
        }
        // Both the ASCII hyphen and the Unicode minus sign mark a negative amount.
        if (!s.isEmpty() && (s.front() == QLatin1Char('-') || s.front() == QChar(0x2212))) {
            s.remove(0, 1), negative = true, ++signs, changed = true;
        } else if (!s.isEmpty() && s.front() == QLatin1Char('+')) {
            s.remove(0, 1), ++signs, changed = true;
        }
        // A sign behind the number, as in "12,50-", is read like one in front.
        if (!s.isEmpty() && (s.back() == QLatin1Char('-') || s.back() == QChar(0x2212))) {
            s.chop(1), negative = true, ++signs, changed = true;
        } else if (!s.isEmpty() && s.back() == QLatin1Char('+')) {
            s.chop(1), ++signs, changed = true;
        }
    }
    // Signs are counted across all passes: "+5-", "--5" and "(-5)" are refused, and so is text
    // that was only blanks and currency.
    if (signs > 1 || s.isEmpty()) {
        return std::nullopt;
    }
    return std::make_pair(s, negative);
}

// The three numbers of a date and whether the year came first; nullopt when
// the text is no date in any form we read.
struct DateParts {
    int first = 0;
    int second = 0;
    int third = 0;
    // True when first is the year, second the month and third the day; otherwise third is the year
    // and first and second are day and month in an order left to the caller.
    bool year_first = false;
};

std::optional<DateParts> date_parts(const QString& text)
{
    QString s = text.trimmed();
    // A time after the date ("31.01.2027 10:15", "2027-01-31T10:15:00") is not ours.
    const qsizetype space = s.indexOf(QLatin1Char(' '));
    if (space > 0) {
        s.truncate(space);
    }
    // The ISO date-time form puts its 'T' at index 10, right after "yyyy-MM-dd".
    if (s.size() > 10 && s[10] == QLatin1Char('T')) {
        s.truncate(10);
    }
    // The first two of these characters become hyphens and the third is removed, so a date written
    // with them falls into the separated form.
    s.replace(QChar(0x5E74), QLatin1Char('-')).replace(QChar(0x6708), QLatin1Char('-')).remove(QChar(0x65E5));
    // Eight digits in a row are always read as year, month, day: "20270131" gives 2027, 1, 31.
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // Separators may be a point, slash or hyphen, and a trailing point is allowed ("31.01.2027.").
    // Only the shape is checked here: "99.99.2027" passes, and QDate rejects it later.
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,4})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})\\.?$"));
    if (const QRegularExpressionMatch m = compact.match(s); m.hasMatch()) {
        return DateParts{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), true};
    }
    const QRegularExpressionMatch m = separated.match(s);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    DateParts parts{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), false};
    // A four-digit first group is the year, so the last group must be a two-digit day;
    // "2027-01-2027" is refused.
    if (m.captured(1).size() == 4) {
        parts.year_first = true;
        return m.captured(3).size() <= 2 ? std::optional<DateParts>(parts) : std::nullopt;
    }
    // A three-digit first group is neither a year nor a day or month.
    if (m.captured(1).size() > 2) {
        return std::nullopt;
    }
    // Two-digit years are taken as 2000 onward: "31.01.27" gives a third part of 2027.
    if (m.captured(3).size() == 2) {
        parts.third += 2000;
    }
    return parts;
}

QString iso_date(int year, int month, int day)
{
    const QDate date(year, month, day);
    // Empty for a date that does not exist, such as 2027-02-30.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// Header text folded for matching: lower case, accents dropped (č -> c,
// ä -> a), spaces simplified.
QString folded(const QString& header)
{
    // Decomposition splits an accented letter into its base letter and a combining mark, and the
    // loop drops the mark: "Empfänger" folds to "empfanger".
    const QString decomposed = header.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.simplified();
}

struct RoleWords {
    ColumnRole role;
    QStringList parts; // found anywhere in the header
    QStringList words; // found as a whole word only
};

// In the order they are tried: a running balance must not pass for the
// amount, nor a payer's name ("Uplatilac") for the credit column.
const std::vector<RoleWords>& role_words()
{
    // Entries are matched against folded text, so every part and word must be lower case and
    // without accents or it can never match. The first entry that fits wins, with parts tried
    // before words: "Iznos uplate" contains "uplat" and becomes credit before the amount entry's
    // "iznos" is reached.
    static const std::vector<RoleWords> table{
        {ColumnRole::ignore,
         {"saldo", "stanje", "balance", "kontostand", "余额", "салдо", "стање", "iban", "konto", "racun", "cuenta",
          "account", "рачун", "账号"},
         {}},
        {ColumnRole::date,
         {"datum", "date", "fecha", "日期", "датум", "buchungstag", "wertstellung", "交易日", "记账日", "时间"},
         {"dan", "tag"}},
        {ColumnRole::counterparty,
         {"primalac",    "platilac",     "primaoc",           "nalogodavac", "partner",
          "payee",       "payer",        "counterpart",       "beneficiar",  "auftraggeber",
          "empfanger",   "empfaenger",   "zahlungspflichtig", "begunstigt",  "ordenante",
          "contraparte", "destinatario", "remitente",         "对方",        "收款人",
          "付款人",      "прималац",     "платилац",          "налогодавац", "партнер",
          "naziv",       "назив",        "komitent"},
         {"name", "ime", "nombre", "titular"}},
        {ColumnRole::debit,
         {"duguje", "isplat", "zaduzen", "debit", "soll", "cargo", "支出", "借方", "дугује", "исплат", "задужењ",
          "withdraw", "ausgang", "belastung", "paid out", "money out", "salida"},
         {"debe"}},
        {ColumnRole::credit,
         {"potrazuje", "uplat", "odobren", "credit", "haben", "abono", "收入", "贷方", "потражује", "уплат", "одобрењ",
          "deposit", "eingang", "gutschrift", "paid in", "money in", "entrada", "ingreso"},
         {"haber"}},
        {ColumnRole::amount,
         {"iznos", "amount", "betrag", "importe", "monto", "金额", "износ", "umsatz"},
         {"suma", "sum"}},
        {ColumnRole::currency,
         {"valuta", "currency", "wahrung", "moneda", "divisa", "币种", "货币", "валута"},
         {"ccy", "cur", "curr"}},
        {ColumnRole::reference,
         {"poziv na broj", "referenc", "referenz", "reference", "referencia", "broj naloga", "transaction id",
          "позив на број", "референц", "参考", "流水号", "交易号", "belegnummer", "auftragsnummer"},
         {"ref", "id"}},
        {ColumnRole::description,
         {"opis",         "svrha",        "description", "memo",        "detail",  "verwendungszweck",
          "buchungstext", "beschreibung", "concepto",    "descripcion", "detalle", "摘要",
          "说明",         "用途",         "备注",        "опис",        "сврха",   "purpose",
          "narrative",    "particulars",  "napomena",    "info"},
         {"text", "texto"}},
    };
    return table;
}

} // namespace

std::optional<double> parse_bank_amount(const QString& text, QChar decimal_mark)
{
    const auto bare = bare_number(text);
    if (!bare) {
        return std::nullopt;
    }
    const auto& [number, negative] = *bare;
    const bool comma = decimal_mark == QLatin1Char(',');
    // The mark decides the thousands separator: with ',' as the mark only '.' may group digits;
    // any other mark is read as a point, with ',' grouping.
    const QChar thousands = comma ? QLatin1Char('.') : QLatin1Char(',');
    // Grouped by threes all the way, or not grouped at all.
    static const QRegularExpression comma_form(QStringLiteral("^(\\d{1,3}(\\.\\d{3})+|\\d+)(,(\\d+))?$"));
    static const QRegularExpression point_form(QStringLiteral("^(\\d{1,3}(,\\d{3})+|\\d+)(\\.(\\d+))?$"));
    const QRegularExpressionMatch m = (comma ? comma_form : point_form).match(number);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Digits and one point, as the pattern let through: std::from_chars reads
    // them exactly, without QString::toDouble's detour through the locale
    // machinery (it counts on a statement of a million rows).
    std::string plain;
    plain.reserve(static_cast<std::size_t>(number.size()));
    // Group 1 loses its separators and group 4 follows a point: "1.234,50" becomes "1234.50",
    // which reads as 1234.5.
    for (const QChar c : m.capturedView(1)) {
        if (c != thousands) {
            plain.push_back(static_cast<char>(c.unicode()));
        }
    }
    if (m.hasCaptured(4)) {
        plain.push_back('.');
        for (const QChar c : m.capturedView(4)) {
            plain.push_back(static_cast<char>(c.unicode()));
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // from_chars reports out of range for digits too large for a double; such values, and any
    // above numbers::kMaxAmount, are refused.
    if (error != std::errc() || end != plain.data() + plain.size() || value > numbers::kMaxAmount) {
        return std::nullopt;
    }
    // The sign taken off by bare_number is applied last: "(1.234,50)" gives -1234.5.
    return negative ? -value : value;
}

QChar guess_decimal_mark(const QStringList& values, QChar fallback)
{
    int comma = 0;
    int point = 0;
    for (const QString& value : values) {
        const auto bare = bare_number(value);
        if (!bare) {
            continue;
        }
        const QString& s = bare->first;
        // Each value votes once. With both marks present, the later one is the decimal ("1.234,56"
        // votes for comma). A mark that repeats is the thousands separator, so the other one gets
        // the vote ("1,234,567" votes for point). A single mark votes only when it is not followed
        // by exactly three digits: "12,5" votes for comma, "1,234" does not vote.
        const qsizetype commas = s.count(QLatin1Char(','));
        const qsizetype points = s.count(QLatin1Char('.'));
        if (commas > 0 && points > 0) {
            (s.lastIndexOf(QLatin1Char(',')) > s.lastIndexOf(QLatin1Char('.')) ? comma : point) += 1;
        } else if (commas + points > 1) {
            // Only a thousands separator repeats.
            (commas > 0 ? point : comma) += 1;
        } else if (commas + points == 1) {
            const QChar mark = commas > 0 ? QLatin1Char(',') : QLatin1Char('.');
            // "1,234" could be either; "12,5" or "0.1234" cannot.
            if (s.size() - 1 - s.indexOf(mark) != 3) {
                (mark == QLatin1Char(',') ? comma : point) += 1;
            }
        }
    }
    // A tie, including no votes at all, gives the fallback: ["1,234", "100"] gives 0 to 0.
    if (comma == point) {
        return fallback;
    }
    return comma > point ? QLatin1Char(',') : QLatin1Char('.');
}

DateOrder guess_date_order(const QStringList& values, bool* needed)
{
    bool day_first = false;
    bool month_first = false;
    bool any_year_last = false;
    for (const QString& value : values) {
        const std::optional<DateParts> parts = date_parts(value);
        // Dates that start with the year, or cannot be read at all, say nothing about the order.
        if (!parts || parts->year_first) {
            continue;
        }
        any_year_last = true;
        // A first number above 12 can only be a day and a second above 12 only a day, so each flag
        // is evidence for one reading: ["31.01.2027", "05.02.2027"] gives day_first.
        day_first = day_first || parts->first > 12;
        month_first = month_first || parts->second > 12;
    }
    if (needed != nullptr) {
        *needed = any_year_last;
    }
    // With no year-last dates the order is never used and day_first is returned as a default;
    // ["01.02.2027"] gives unknown with needed set.
    if (day_first == month_first) {
        // Neither reading excluded, or both: not ours to pick.
        return any_year_last ? DateOrder::unknown : DateOrder::day_first;
    }
    return day_first ? DateOrder::day_first : DateOrder::month_first;
}

QString parse_bank_date(const QString& text, DateOrder order)
{
    const std::optional<DateParts> parts = date_parts(text);
    if (!parts) {
        return QString();
    }
    if (parts->year_first) {
        return iso_date(parts->first, parts->second, parts->third);
    }
    // The order only matters when the year is last: "03.04.2027" is "2027-04-03" day-first and
    // "2027-03-04" month-first. Unknown gives an empty string, as for a text that is no date.
    switch (order) {
    case DateOrder::day_first:
        return iso_date(parts->third, parts->second, parts->first);
    case DateOrder::month_first:
        return iso_date(parts->third, parts->first, parts->second);
    case DateOrder::unknown:
        break;
    }
    return QString();
}

bool looks_like_date(const QString& text)
{
    const std::optional<DateParts> parts = date_parts(text);
    if (!parts) {
        return false;
    }
    if (parts->year_first) {
        return QDate(parts->first, parts->second, parts->third).isValid();
    }
    // True when either reading gives a real date, so "31.01.2027" counts though only the day-first
    // reading works.
    return QDate(parts->third, parts->second, parts->first).isValid() ||
           QDate(parts->third, parts->first, parts->second).isValid();
}

ColumnRole role_from_header(const QString& header)
{
    const QString text = folded(header);
    if (text.isEmpty()) {
        return ColumnRole::ignore;
    }
    // Splits on runs of anything but letters and digits, for the whole-word list: "Ref. broj"
    // gives ["ref", "broj"] and matches reference by its word "ref".
    static const QRegularExpression splitter(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QStringList words = text.split(splitter, Qt::SkipEmptyParts);
    for (const RoleWords& entry : role_words()) {
        for (const QString& part : entry.parts) {
            if (text.contains(part)) {
                return entry.role;
            }
        }
        for (const QString& word : entry.words) {
            if (words.contains(word)) {
                return entry.role;
            }
        }
    }
    return ColumnRole::ignore;
}

bool is_booking_date_header(const QString& header)
{
    const QString text = folded(header);
    // Substring match on the folded header: "Datum knjiženja" folds to "datum knjizenja", which
    // contains "knjiz".
    for (const char* part : {"knjiz", "buchung", "booking", "posting", "transakc", "transaction", "operaci", "記賬",
                             "记账", "交易", "књиж", "трансакц"}) {
        if (text.contains(QString::fromUtf8(part))) {
            return true;
        }
    }
    return false;
}

bool is_total_text(const QString& text)
{
    const QString t = folded(text);
    // Substring match on the folded text, so "Ukupno:" and "Closing balance" both count as totals.
    for (const char* part : {"ukupno", "total", "summe", "gesamt", "saldo", "promet", "zbir", "合计", "总计", "укупно",
                             "промет", "збир", "closing", "opening", "stanje", "suma total"}) {
        if (t.contains(QString::fromUtf8(part))) {
            return true;
        }
    }
    return false;
}

namespace {

// One entry per ColumnRole. These strings are the codes saved in profiles, so changing one makes
// role_from_code return nullopt for profiles saved with the old one.
constexpr std::array<std::pair<ColumnRole, const char*>, 9> kRoleCodes{{
    {ColumnRole::ignore, "ignore"},
    {ColumnRole::date, "date"},
    {ColumnRole::amount, "amount"},
    {ColumnRole::debit, "debit"},
    {ColumnRole::credit, "credit"},
    {ColumnRole::description, "description"},
    {ColumnRole::counterparty, "counterparty"},
    {ColumnRole::reference, "reference"},
    {ColumnRole::currency, "currency"},
}};

} // namespace

QString role_code(ColumnRole role)
{
    for (const auto& [known, code] : kRoleCodes) {
        if (known == role) {
            return QString::fromLatin1(code);
        }
    }
    // Reached only for a value missing from kRoleCodes, which is then saved as if it were ignored.
    return QStringLiteral("ignore");
}

std::optional<ColumnRole> role_from_code(const QString& code)
{
    for (const auto& [role, known] : kRoleCodes) {
        // Exact, case-sensitive comparison; an unknown code gives nullopt rather than ignore.
        if (code == QLatin1String(known)) {
            return role;
        }
    }
    return std::nullopt;
}

} // namespace tillwise::bank
