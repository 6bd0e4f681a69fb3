/*
 * A widget that lets a transaction repeat and describes the rule in a summary line. A check box
 * shows or hides the details: interval and unit, a day of the month shown for monthly rules only,
 * weekend handling, and how the series ends (never, on a date, after a count). Every control
 * change goes through update_view, which sets what is visible and rewrites the summary. set_start
 * keeps the month day in step with the due date until the user picks one, load fills the controls
 * from a stored rule, and rule() turns the controls back into a recurrence::Rule, or nothing when
 * the end date is unusable.
 */
#include "dialogs/repeat_section.h"

#include "dialogs/rule_words.h"
#include "i18n/localization.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tillwise {

using recurrence::Unit;
using recurrence::WeekendRule;

// start_ is today until set_start or load gives another date.
RepeatSection::RepeatSection(const Localization& localization, QWidget* parent)
    : QWidget(parent), localization_(localization), start_(clock::today())
{
    setObjectName(QStringLiteral("repeatSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    toggle_ = new QCheckBox(localization_.t(QStringLiteral("repeat_this")), this);
    toggle_->setObjectName(QStringLiteral("repeatToggle"));
    toggle_->setAccessibleName(toggle_->text());
    layout->addWidget(toggle_);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("repeatSummary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("repeatDetails"));
    auto* rows = new QVBoxLayout(details_);
    rows->setContentsMargins(20, 0, 0, 0);
    rows->setSpacing(4);

    every_ = new QSpinBox;
    every_->setObjectName(QStringLiteral("repeatEvery"));
    every_->setRange(1, recurrence::kMaxEvery);
    unit_ = new QComboBox;
    unit_->setObjectName(QStringLiteral("repeatUnit"));
    // Each unit's code is the item data that rule_without_end and update_view read back; this
    // order fixes the indexes.
    const std::pair<Unit, const char*> units[] = {
        {Unit::day, "unit_days"}, {Unit::week, "unit_weeks"}, {Unit::month, "unit_months"}, {Unit::year, "unit_years"}};
    for (const auto& [unit, key] : units) {
        unit_->addItem(localization_.t(QString::fromLatin1(key)), QString::fromLatin1(recurrence::unit_code(unit)));
    }
    // Index 2 is the month entry above, so a new rule repeats monthly.
    unit_->setCurrentIndex(2);
    rows->addWidget(labelled_row(localization_.t(QStringLiteral("repeat_every")), every_, unit_));

    month_day_ = new QComboBox;
    month_day_->setObjectName(QStringLiteral("repeatMonthDay"));
    // Items 1 to 31 carry their own number and the last carries kLastDay, so findData finds an
    // entry for the day of any valid date.
    for (int day = 1; day <= 31; ++day) {
        month_day_->addItem(QString::number(day), day);
    }
    month_day_->addItem(localization_.t(QStringLiteral("repeat_last_day")), kLastDay);
    month_day_row_ = labelled_row(localization_.t(QStringLiteral("repeat_month_day")), month_day_);
    rows->addWidget(month_day_row_);

    weekend_ = new QComboBox;
    weekend_->setObjectName(QStringLiteral("repeatWeekend"));
    const std::pair<WeekendRule, const char*> moves[] = {{WeekendRule::keep, "weekend_keep"},
                                                         {WeekendRule::previous_working_day, "weekend_previous"},
                                                         {WeekendRule::next_working_day, "weekend_next"}};
    for (const auto& [move, key] : moves) {
        weekend_->addItem(localization_.t(QString::fromLatin1(key)), QString::fromLatin1(recurrence::weekend_code(move)));
    }
    rows->addWidget(labelled_row(localization_.t(QStringLiteral("repeat_weekend")), weekend_));

    end_ = new QComboBox;
    end_->setObjectName(QStringLiteral("repeatEnd"));
    end_->addItem(localization_.t(QStringLiteral("end_never")), kEndNever);
    end_->addItem(localization_.t(QStringLiteral("end_on_date")), kEndOnDate);
    end_->addItem(localization_.t(QStringLiteral("end_after_count")), kEndAfterCount);
    end_date_ = new QLineEdit;
    end_date_->setObjectName(QStringLiteral("repeatEndDate"));
    end_date_->setAccessibleName(localization_.t(QStringLiteral("repeat_end_date")));
    end_date_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    // One character wider than a date written as the placeholder shows, plus 16 pixels.
    end_date_->setMaximumWidth(end_date_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-000")) + 16);
    count_ = new QSpinBox;
    count_->setObjectName(QStringLiteral("repeatCount"));
    count_->setAccessibleName(localization_.t(QStringLiteral("repeat_count")));
    count_->setRange(1, recurrence::kMaxCount);
    // A count-based end starts at 12 occurrences.
    count_->setValue(12);
    auto* end_fields = new QWidget;
    auto* end_layout = new QHBoxLayout(end_fields);
    end_layout->setContentsMargins(0, 0, 0, 0);
    end_layout->addWidget(end_date_);
    end_layout->addWidget(count_);
    rows->addWidget(labelled_row(localization_.t(QStringLiteral("repeat_end")), end_, end_fields));
    layout->addWidget(details_);

    // Every control but the month-day combo only redraws the view; that combo also records that
    // the user picked a day.
    const auto changed = [this] { update_view(); };
    connect(toggle_, &QCheckBox::toggled, this, changed);
    connect(every_, &QSpinBox::valueChanged, this, changed);
    connect(count_, &QSpinBox::valueChanged, this, changed);
    for (QComboBox* combo : {unit_, weekend_, end_}) {
        connect(combo, &QComboBox::currentIndexChanged, this, changed);
    }
    // Any change but our own following of the due date is a choice to keep.
    connect(month_day_, &QComboBox::currentIndexChanged, this, [this] {
        month_day_chosen_ = true;
        update_view();
    });
    connect(end_date_, &QLineEdit::textChanged, this, changed);
    {
        // The first day is set with the combo's signals blocked, so it does not count as the
        // user's choice.
        const QSignalBlocker quiet(month_day_);
        month_day_->setCurrentIndex(month_day_->findData(start_.day()));
    }
    // Hides the details, since the toggle starts unchecked, and writes the first summary.
    update_view();
}

QWidget* RepeatSection::labelled_row(const QString& caption, QWidget* field, QWidget* second)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(caption, row);
    // The caption is the field's buddy and its accessible name.
    label->setBuddy(field);
    field->setAccessibleName(caption);
    layout->addWidget(label);
    layout->addWidget(field);
    if (second != nullptr) {
        layout->addWidget(second);
    }
    layout->addStretch(1);
    return row;
}

bool RepeatSection::repeats() const
{
    return toggle_->isChecked();
}

void RepeatSection::set_start(const QDate& start)
{
    // An invalid date or the same date changes nothing and does not redraw.
    if (!start.isValid() || start == start_) {
        return;
    }
    start_ = start;
    // Until the user picks a day, the day of the month follows the due date.
    if (!month_day_chosen_) {
        const QSignalBlocker quiet(month_day_);
        // A due date on the 20th selects 20.
        month_day_->setCurrentIndex(month_day_->findData(start.day()));
    }
    update_view();
}

void RepeatSection::load(const recurrence::Rule& rule, bool locked)
{
    // start_ is set directly, not through set_start. The month-day change below is not blocked, so
    // a loaded day that differs from the one shown counts as chosen and later due dates no longer
    // move it.
    start_ = rule.start;
    every_->setValue(rule.every);
    unit_->setCurrentIndex(unit_->findData(QString::fromLatin1(recurrence::unit_code(rule.unit))));
    // kLastDay when the rule ends each month, else its stored day, else the start's day; month_day
    // 0 with a start on the 9th selects 9.
    const int day = rule.last_day_of_month ? kLastDay : (rule.month_day != 0 ? rule.month_day : rule.start.day());
    month_day_->setCurrentIndex(month_day_->findData(day));
    weekend_->setCurrentIndex(weekend_->findData(QString::fromLatin1(recurrence::weekend_code(rule.weekend))));
    // A rule with neither an end date nor a count leaves the end combo as it was.
    if (rule.end_date) {
        end_->setCurrentIndex(end_->findData(kEndOnDate));
        end_date_->setText(dates::to_text(*rule.end_date));
    } else if (rule.max_count) {
        end_->setCurrentIndex(end_->findData(kEndAfterCount));
        count_->setValue(*rule.max_count);
    }
    toggle_->setChecked(true);
    // A locked section keeps the repeat switched on; only the toggle is disabled, the details stay
    // editable.
    toggle_->setEnabled(!locked);
    update_view();
}

recurrence::Rule RepeatSection::rule_without_end() const
{
    recurrence::Rule rule;
    // Unknown codes fall back to monthly and keeping the date, so a complete rule is always
    // returned.
    rule.unit = recurrence::unit_from_code(unit_->currentData().toString()).value_or(Unit::month);
    rule.every = every_->value();
    rule.weekend = recurrence::weekend_from_code(weekend_->currentData().toString()).value_or(WeekendRule::keep);
    rule.start = start_;
    // Only monthly rules carry a day of the month; for other units those fields stay as a default
    // Rule has them.
    if (rule.unit == Unit::month) {
        const int day = month_day_->currentData().toInt();
        rule.last_day_of_month = day == kLastDay;
        // kLastDay becomes last_day_of_month with month_day 0, so the two never both name a day.
        rule.month_day = day == kLastDay ? 0 : day;
    }
    return rule;
}

std::optional<recurrence::Rule> RepeatSection::rule() const
{
    recurrence::Rule rule = rule_without_end();
    const int end = end_->currentData().toInt();
    if (end == kEndOnDate) {
        const auto date = dates::parse_date_text(end_date_->text().trimmed());
        // A date that does not parse or lies before the start gives no rule; an end on the start
        // itself is accepted.
        if (!date || *date < start_) {
            return std::nullopt;
        }
        rule.end_date = *date;
    } else if (end == kEndAfterCount) {
        rule.max_count = count_->value();
    }
    return rule;
}

QString RepeatSection::summary_text() const
{
    if (!repeats()) {
        return localization_.t(QStringLiteral("repeat_none"));
    }
    // While the end date is being typed, the rest of the rule still reads.
    return rule_in_words(rule().value_or(rule_without_end()), localization_);
}

void RepeatSection::update_view()
{
    details_->setVisible(repeats());
    // The month-day row shows only while the unit combo holds the month code.
    month_day_row_->setVisible(unit_->currentData().toString() == QLatin1String(recurrence::unit_code(Unit::month)));
    const int end = end_->currentData().toInt();
    end_date_->setVisible(end == kEndOnDate);
    count_->setVisible(end == kEndAfterCount);
    // Last, so the summary reads the controls as now set; with repeats off it is the repeat_none
    // text.
    summary_->setText(summary_text());
}

}  // namespace tillwise
