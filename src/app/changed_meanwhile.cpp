/*
 * Builds the message for a write refused because the row changed meanwhile. With no fields named
 * it gives the plain "changed_meanwhile" text; otherwise it translates each field's caption key,
 * joins the captions with a separator that depends on the language, and puts the list into the
 * "changed_meanwhile_fields" text.
 */
#include "app/changed_meanwhile.h"

#include "i18n/localization.h"

#include <QStringList>

#include <map>

namespace tillwise {

QString changed_meanwhile_text(const std::vector<TransactionField>& changed, const Localization& localization)
{
    // Each field maps to the caption key that the lists and the form use; at() throws
    // std::out_of_range for a field that is not listed here.
    static const std::map<TransactionField, const char*> kCaptions = {
        {TransactionField::status, "status"},           {TransactionField::amount, "amount"},
        {TransactionField::due_date, "due_date"},       {TransactionField::direction, "direction"},
        {TransactionField::partner, "partner"},         {TransactionField::category, "category"},
        {TransactionField::description, "description"}, {TransactionField::note, "note"},
        {TransactionField::paid_date, "paid_date"},
    };
    if (changed.empty()) {
        return localization.t(QStringLiteral("changed_meanwhile"));
    }
    QStringList names;
    for (const TransactionField field : changed) {
        names << localization.t(QString::fromLatin1(kCaptions.at(field)));
    }
    // Chinese lists its items with the enumeration comma.
    const QString separator =
        localization.get_language() == QLatin1String("zh") ? QStringLiteral("\u3001") : QStringLiteral(", ");
    return localization.t(QStringLiteral("changed_meanwhile_fields"), names.join(separator));
}

} // namespace tillwise
