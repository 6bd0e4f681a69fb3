#pragma once

#include <QString>

// Tests on single cells that the layout guess and the table reader share.
namespace tillwise::bank {

// A date in any of the forms we read, valid in at least one day/month order.
bool looks_like_date(const QString& text);
// A date column's header naming the booking day rather than the value day.
bool is_booking_date_header(const QString& header);
// The words of a total, balance or turnover row under a table.
bool is_total_text(const QString& text);

} // namespace tillwise::bank
