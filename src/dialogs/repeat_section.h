#pragma once

#include "util/recurrence.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tillwise {

class Localization;

// The repeat part of the transaction form. Collapsed it says "does not
// repeat" and changes nothing about the form; ticked it opens the rule's
// fields and shows the rule in words as it is chosen. The start of the rule
// is the form's due date.
class RepeatSection : public QWidget {
    Q_OBJECT
public:
    RepeatSection(const Localization& localization, QWidget* parent = nullptr);

    bool repeats() const;
    // Follows the form's due date; an invalid date leaves the last valid one.
    void set_start(const QDate& start);
    // Shows `rule` and opens the section; `locked` keeps it open (a series
    // being edited always repeats).
    void load(const recurrence::Rule& rule, bool locked);
    // The rule as chosen, starting at the last start set; nullopt while the
    // end date is not a date on or after the start.
    std::optional<recurrence::Rule> rule() const;
    // What the section says right now: "does not repeat" or the rule in words.
    QString summary_text() const;

    QCheckBox* toggle() const { return toggle_; }
    QLabel* summary() const { return summary_; }
    QWidget* details() const { return details_; }
    QSpinBox* every() const { return every_; }
    QComboBox* unit() const { return unit_; }
    QComboBox* month_day() const { return month_day_; }
    QComboBox* weekend() const { return weekend_; }
    QComboBox* end() const { return end_; }
    QLineEdit* end_date() const { return end_date_; }
    QSpinBox* count() const { return count_; }

    // End choices, as the item data of end().
    static constexpr int kEndNever = 0;
    static constexpr int kEndOnDate = 1;
    static constexpr int kEndAfterCount = 2;
    // The month-day item data for "last day of the month".
    static constexpr int kLastDay = -1;

private:
    recurrence::Rule rule_without_end() const;
    QWidget* labelled_row(const QString& caption, QWidget* field, QWidget* second = nullptr);
    void update_view();

    const Localization& localization_;
    QDate start_;
    bool month_day_chosen_ = false;
    QCheckBox* toggle_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* details_ = nullptr;
    QSpinBox* every_ = nullptr;
    QComboBox* unit_ = nullptr;
    QWidget* month_day_row_ = nullptr;
    QComboBox* month_day_ = nullptr;
    QComboBox* weekend_ = nullptr;
    QComboBox* end_ = nullptr;
    QLineEdit* end_date_ = nullptr;
    QSpinBox* count_ = nullptr;
};

}  // namespace tillwise
