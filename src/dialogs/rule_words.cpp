/*
 * Turns a repeat rule into one phrase in the interface language. The interval comes first, then
 * the day of the month for monthly rules, then any weekend shift, end date and count, each only
 * when the rule has it. The parts are joined with a full-width comma for Chinese and with ", " for
 * every other language.
 */
#include "dialogs/rule_words.h"

#include "i18n/localization.h"
#include "util/dates.h"

#include <QStringList>

namespace tillwise {

namespace {

// Picks a pair of text keys by unit, with the month pair as the default, then uses the singular
// key when every is 1 and the counted key otherwise. For example, a weekly rule with every 3 gives
// "rule_every_weeks" filled with 3.
QString interval_words(const recurrence::Rule& rule, const Localization& loc)
{
    // The singular forms read better than "every 1 month".
    struct Keys {
        const char* one;
        const char* many;
    };
    Keys keys{"rule_monthly", "rule_every_months"};
    switch (rule.unit) {
    case recurrence::Unit::day:
        keys = {"rule_daily", "rule_every_days"};
        break;
    case recurrence::Unit::week:
        keys = {"rule_weekly", "rule_every_weeks"};
        break;
    case recurrence::Unit::month:
        break;
    case recurrence::Unit::year:
        keys = {"rule_yearly", "rule_every_years"};
        break;
    }
    return rule.every == 1 ? loc.t(QString::fromLatin1(keys.one))
                           : loc.t(QString::fromLatin1(keys.many), rule.every);
}

}  // namespace

QString rule_in_words(const recurrence::Rule& rule, const Localization& loc)
{
    QStringList parts{interval_words(rule, loc)};
    if (rule.unit == recurrence::Unit::month) {
        if (rule.last_day_of_month) {
            parts << loc.t(QStringLiteral("rule_on_last_day"));
        } else {
            // A month_day of 0 means the day is not set, so the start's day is used, or 1 when the
            // start is not a valid date. For example, month_day 0 with a start on the 15th gives
            // "on day 15".
            const int day = rule.month_day != 0 ? rule.month_day : (rule.start.isValid() ? rule.start.day() : 1);
            parts << loc.t(QStringLiteral("rule_on_day"), day);
        }
    }
    if (rule.weekend == recurrence::WeekendRule::previous_working_day) {
        parts << loc.t(QStringLiteral("rule_moves_previous"));
    } else if (rule.weekend == recurrence::WeekendRule::next_working_day) {
        parts << loc.t(QStringLiteral("rule_moves_next"));
    }
    // An end date and a count are checked separately, so a rule holding both shows both.
    if (rule.end_date) {
        parts << loc.t(QStringLiteral("rule_until"), dates::to_text(*rule.end_date));
    }
    if (rule.max_count) {
        parts << loc.t(QStringLiteral("rule_times"), *rule.max_count);
    }
    // Chinese separates the parts of a phrase with its own full-width comma.
    return parts.join(loc.get_language() == QLatin1String("zh") ? QStringLiteral("\uFF0C") : QStringLiteral(", "));
}

}  // namespace tillwise
