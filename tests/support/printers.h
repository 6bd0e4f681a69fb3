/*
 * Prints Qt strings and string lists, and the store's record types, readably in GoogleTest failure
 * messages. The Qt printers sit in the global namespace and the record printers in tillwise. Each
 * record prints as braces holding a tag and name=value pairs. The field overloads choose the
 * format by the value's type: texts are quoted, an empty optional shows as <null>, money shows as
 * its plain text, and anything else goes through its stream operator.
 */
#pragma once

// Readable values in test failure messages: Qt texts and the store's records.
// GoogleTest finds a PrintTo through the namespace of the printed type.

#include "store/records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <type_traits>

// The quotes make an empty or space-padded text visible in a message.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    // An empty list prints as "{ }", since only the opening and closing parts are written.
    for (const QString& text : texts) {
        *out << ' ';
        PrintTo(text, out);
    }
    *out << " }";
}

namespace tillwise {
namespace printers_detail {

inline void field(std::ostream* out, const char* name, const QString& value)
{
    *out << ' ' << name << '=';
    ::PrintTo(value, out);
}
template <typename T> void field(std::ostream* out, const char* name, const std::optional<T>& value)
{
    if (!value) {
        *out << ' ' << name << "=<null>";
    } else if constexpr (std::is_same_v<T, QString>) {
        // A present optional text goes through the quoted overload, so it looks the same as a
        // plain text field.
        field(out, name, *value);
    } else {
        *out << ' ' << name << '=' << *value;
    }
}
inline void field(std::ostream* out, const char* name, const Money& value)
{
    *out << ' ' << name << '=' << value.plain_text().toStdString();
}
// This catch-all covers any other type with a stream operator. The non-template QString and Money
// overloads win over it when the argument matches them exactly.
template <typename T> void field(std::ostream* out, const char* name, const T& value)
{
    *out << ' ' << name << '=' << value;
}

}  // namespace printers_detail

inline void PrintTo(const TransactionRecord& r, std::ostream* out)
{
    using printers_detail::field;
    *out << "{transaction";
    field(out, "id", r.id);
    field(out, "due_date", r.due_date);
    // Direction and status print through their codes, made into QString so they come out quoted
    // like the other texts.
    field(out, "direction", QString::fromLatin1(direction_code(r.direction)));
    field(out, "amount", r.amount);
    field(out, "currency", r.currency);
    field(out, "partner_id", r.partner_id);
    field(out, "category_id", r.category_id);
    field(out, "description", r.description);
    field(out, "status", QString::fromLatin1(status_code(r.status)));
    field(out, "paid_date", r.paid_date);
    field(out, "note", r.note);
    field(out, "created_at", r.created_at);
    field(out, "updated_at", r.updated_at);
    field(out, "partner_name", r.partner_name);
    field(out, "category_name", r.category_name);
    *out << " }";
}

inline void PrintTo(const PartnerRecord& r, std::ostream* out)
{
    using printers_detail::field;
    *out << "{partner";
    field(out, "id", r.id);
    field(out, "name", r.name);
    field(out, "type", r.type);
    field(out, "phone", r.phone);
    field(out, "email", r.email);
    field(out, "note", r.note);
    field(out, "created_at", r.created_at);
    *out << " }";
}

inline void PrintTo(const CategoryRecord& r, std::ostream* out)
{
    using printers_detail::field;
    *out << "{category";
    field(out, "id", r.id);
    field(out, "name", r.name);
    field(out, "type_scope", r.type_scope);
    field(out, "created_at", r.created_at);
    *out << " }";
}

inline void PrintTo(const ProjectionTotals& r, std::ostream* out)
{
    using printers_detail::field;
    *out << "{totals";
    field(out, "inflows", r.inflows);
    field(out, "outflows", r.outflows);
    field(out, "projection", r.projection);
    *out << " }";
}

}  // namespace tillwise
