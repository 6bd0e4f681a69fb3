#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace tillwise::dates {

// Dates travel as zero-padded "YYYY-MM-DD" texts of the local calendar.
QString to_text(const QDate& date);
QString today();
QString today_plus(int days);
QString plus_days(const QDate& date, int days);
QDate first_of_month(const QDate& date);
QDate last_of_month(const QDate& date);

// Strict form: four digits, '-', month 01-12, '-', a day that exists in that
// month (leap years included), nothing before or after.
bool is_valid_date_text(const QString& text);
std::optional<QDate> parse_date_text(const QString& text);

}  // namespace tillwise::dates
