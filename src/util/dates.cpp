/*
 * Converts between QDate and zero-padded "yyyy-MM-dd" texts. Today comes from the program clock,
 * so a frozen clock freezes these too. Also provides month-boundary helpers and a strict parser.
 */
#include "util/dates.h"

#include "util/clock.h"

namespace tillwise::dates {

QString to_text(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString today()
{
    return to_text(clock::today());
}

QString today_plus(int days)
{
    return plus_days(clock::today(), days);
}

QString plus_days(const QDate& date, int days)
{
    return to_text(date.addDays(days));
}

QDate first_of_month(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate last_of_month(const QDate& date)
{
    // Going through the first of the month avoids addMonths clamping the day: for 31 January, 1
    // January plus one month is 1 February, and minus one day gives 31 January.
    return first_of_month(date).addMonths(1).addDays(-1);
}

std::optional<QDate> parse_date_text(const QString& text)
{
    // Checking the length and both dash positions first lets the digit loop index any of the eight
    // digit positions.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') {
        return std::nullopt;
    }
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9') {  // ASCII digits only, no other scripts' digits
            return std::nullopt;
        }
    }
    const int year = text.mid(0, 4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    if (year < 1) {  // year 0000 does not exist in the calendar
        return std::nullopt;
    }
    const QDate date(year, month, day);
    // QDate refuses month 13 or a day the month lacks, so "2023-02-29" fails here while
    // "2024-02-29" passes.
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

bool is_valid_date_text(const QString& text)
{
    return parse_date_text(text).has_value();
}

}  // namespace tillwise::dates
