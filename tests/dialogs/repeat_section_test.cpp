// The transaction form's repeat section, driven through its real widgets.
#include "dialog_fixture.h"

#include "dialogs/dialog_text_edit.h"
#include "dialogs/repeat_section.h"
#include "dialogs/transaction_dialog.h"
#include "util/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

// The date clock_ below is pinned to. A new form's due date starts here, so the default summaries
// read the 15th of the month.
const QDate kToday(2024, 3, 15);

// Each test builds a fresh dialog over the fixture's area, services and store, then drives it
// through its real widgets.
class RepeatSectionTest : public DialogTest {
protected:
    // With no record the form is a new entry. Localization defaults to defaults_only(). The dialog
    // is shown so that isVisibleTo and visibility checks reflect what a user would see.
    std::unique_ptr<TransactionDialog> open(std::optional<TransactionRecord> record = std::nullopt,
                                            Localization* localization = nullptr)
    {
        auto dialog = std::make_unique<TransactionDialog>(area(), services(), db(), std::move(record),
                                                          localization ? localization : &defaults_only());
        dialog->show();
        return dialog;
    }
    // Picks the item by its data, not its shown text, so a test does not depend on translated
    // labels. If the data is missing, ASSERT_GE prints it and leaves this helper only. The calling
    // test goes on with the old selection and fails at its next check.
    static void choose(QComboBox* combo, const QVariant& data)
    {
        const int index = combo->findData(data);
        ASSERT_GE(index, 0) << data.toString().toStdString();
        combo->setCurrentIndex(index);
    }
    // Clicks the check box as a user would, so its click handlers run. A second tick unticks it.
    static void tick(RepeatSection* section) { section->toggle()->click(); }
    // Fills the three fields a save needs. The due date is retyped to replace the default, and the
    // amount is typed keystroke by keystroke.
    static void fill_rent(TransactionDialog& dialog, const QString& due)
    {
        retype(dialog.due_date_edit(), due);
        QTest::keyClicks(dialog.amount_edit(), QStringLiteral("100"));
        dialog.description_edit()->setPlainText(QStringLiteral("Rent"));
    }
    // Keeps the store's row order. Tests compare against ordered lists, so they rely on
    // get_transactions returning occurrences in due-date order.
    QStringList due_dates()
    {
        QStringList out;
        for (const auto& t : db().get_transactions()) {
            out << t.due_date;
        }
        return out;
    }

    // A member, so every test gets its own clock fixed at kToday for the test's whole life.
    clock::FixedClock clock_{kToday};
};

TEST_F(RepeatSectionTest, CollapsedItSaysDoesNotRepeatAndSaveMakesOneTransaction)
{
    auto dialog = open();
    RepeatSection* section = dialog->repeat_section();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->toggle()->isChecked());
    EXPECT_EQ(section->summary()->text(), QStringLiteral("Ne ponavlja se"));
    EXPECT_FALSE(section->details()->isVisibleTo(dialog.get()));

    fill_rent(*dialog, QStringLiteral("2024-03-20"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
    // No box at all means every check passed silently.
    EXPECT_TRUE(boxes().calls().empty());
    EXPECT_EQ(due_dates(), QStringList{QStringLiteral("2024-03-20")});
    // An unticked rule writes a plain row and no series.
    EXPECT_TRUE(db().get_series().empty());
}

TEST_F(RepeatSectionTest, TheRuleReadsInWordsAsItIsChosen)
{
    auto dialog = open();
    RepeatSection* section = dialog->repeat_section();
    tick(section);
    EXPECT_TRUE(section->details()->isVisibleTo(dialog.get()));
    // The due date (15 March) gives the day of the month until one is chosen.
    EXPECT_EQ(section->summary()->text(), QStringLiteral("svakog meseca, 15. u mesecu"));
    retype(dialog->due_date_edit(), QStringLiteral("2024-03-31"));
    EXPECT_EQ(section->summary()->text(), QStringLiteral("svakog meseca, 31. u mesecu"));

    // One user action and the summary expected after it. The steps run in order and build on each
    // other, so later summaries still carry earlier choices. For example, the end date stays
    // through the weekly steps until a count replaces it.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* summary;
    };
    const Step steps[] = {
        {"last day", [&] { choose(section->month_day(), RepeatSection::kLastDay); },
         "svakog meseca, poslednjeg dana u mesecu"},
        {"end on a date", [&] {
             choose(section->end(), RepeatSection::kEndOnDate);
             QTest::keyClicks(section->end_date(), QStringLiteral("2027-06-30"));
         },
         "svakog meseca, poslednjeg dana u mesecu, do 2027-06-30"},
        {"every 2 weeks", [&] {
             // The unit and weekend combos are keyed by plain codes, while the day-of-month and
             // end combos use RepeatSection's constants.
             choose(section->unit(), QStringLiteral("WEEK"));
             section->every()->setValue(2);
         },
         "svake 2. nedelje, do 2027-06-30"},
        {"weekends to the next working day", [&] { choose(section->weekend(), QStringLiteral("NEXT")); },
         "svake 2. nedelje, vikendom na sledeći radni dan, do 2027-06-30"},
        {"end after a count", [&] {
             choose(section->end(), RepeatSection::kEndAfterCount);
             section->count()->setValue(5);
         },
         "svake 2. nedelje, vikendom na sledeći radni dan, ukupno 5 puta"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(section->summary()->text(), QString::fromUtf8(step.summary));
    }
    // Switching the unit to weeks hides the day-of-month choice.
    EXPECT_FALSE(section->month_day()->isVisibleTo(dialog.get())) << "no day of the month for weeks";

    // Unticking restores the not-repeating text, although the fields still hold their choices.
    tick(section);
    EXPECT_EQ(section->summary()->text(), QStringLiteral("Ne ponavlja se"));
}

TEST_F(RepeatSectionTest, TheRuleReadsInEveryLanguage)
{
    // The same choices must read correctly in each catalogue. The end date is shown as typed in
    // every language.
    const std::pair<const char*, const char*> expected[] = {
        {"sr", "svakog meseca, poslednjeg dana u mesecu, do 2027-06-30"},
        {"en", "every month, on the last day, until 2027-06-30"},
        {"de", "monatlich, am Monatsletzten, bis 2027-06-30"},
        {"es", "cada mes, el último día del mes, hasta el 2027-06-30"},
        {"zh", "每月，月末最后一天，至2027-06-30"},
    };
    for (const auto& [code, words] : expected) {
        SCOPED_TRACE(code);
        // Declared before the dialog, so it is destroyed after it and the pointer the dialog
        // receives stays valid.
        Localization localization{QString::fromLatin1(code)};
        auto dialog = open(std::nullopt, &localization);
        RepeatSection* section = dialog->repeat_section();
        tick(section);
        choose(section->month_day(), RepeatSection::kLastDay);
        choose(section->end(), RepeatSection::kEndOnDate);
        QTest::keyClicks(section->end_date(), QStringLiteral("2027-06-30"));
        EXPECT_EQ(section->summary()->text(), QString::fromUtf8(words));
    }
}

TEST_F(RepeatSectionTest, SaveWithARuleMakesTheSeriesAndItsOccurrences)
{
    auto dialog = open();
    fill_rent(*dialog, QStringLiteral("2024-03-31"));
    RepeatSection* section = dialog->repeat_section();
    tick(section);
    choose(section->month_day(), RepeatSection::kLastDay);
    choose(section->end(), RepeatSection::kEndAfterCount);
    section->count()->setValue(3);
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    EXPECT_TRUE(boxes().calls().empty());
    EXPECT_TRUE(dialog->result_flag());
    const auto series = db().get_series();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0].series.rule.last_day_of_month);
    EXPECT_EQ(series[0].series.rule.max_count, 3);
    EXPECT_EQ(series[0].series.description, QStringLiteral("Rent"));
    // The last-day rule from 31 March with a count of 3 gives 31 March, 30 April (April has 30
    // days) and 31 May.
    EXPECT_EQ(due_dates(), (QStringList{"2024-03-31", "2024-04-30", "2024-05-31"}));
}

TEST_F(RepeatSectionTest, AnEndDateBeforeTheDueDateIsRefusedAndNothingIsSaved)
{
    auto dialog = open();
    fill_rent(*dialog, QStringLiteral("2024-03-31"));
    RepeatSection* section = dialog->repeat_section();
    tick(section);
    choose(section->end(), RepeatSection::kEndOnDate);
    // 1 February is before the 31 March due date, so the end-date check must refuse it.
    QTest::keyClicks(section->end_date(), QStringLiteral("2024-02-01"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.text, QStringLiteral("Datum završetka mora biti ispravan datum (YYYY-MM-DD), ne pre datuma dospeća."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(db().get_series().empty());
    // A refused rule also keeps the first occurrence from being written.
    EXPECT_TRUE(due_dates().isEmpty());
}

TEST_F(RepeatSectionTest, TheEditFormSaysWhichSeriesAnOccurrenceBelongsTo)
{
    SeriesRecord s;
    s.amount = Money::from_real(100.0);
    s.description = QStringLiteral("Rent");
    s.rule.month_day = 31;
    s.rule.start = QDate(2024, 3, 31);
    // add_series alone must write the series' occurrences. Nothing else in this test adds them,
    // yet back() below is expected to be one.
    db().add_series(s);
    const auto ordinary = db().add_transaction(QStringLiteral("2024-03-20"), Direction::incoming, Money::from_real(5.0));

    // The ordinary row is due 20 March, before the series starts. With rows in due-date order, the
    // last one is an occurrence.
    auto occurrence = open(db().get_transactions().back());
    // An occurrence's form offers no repeat section, only a label naming its series.
    EXPECT_EQ(occurrence->repeat_section(), nullptr);
    ASSERT_NE(occurrence->series_label(), nullptr);
    // The label joins a fixed prefix to the same rule wording the repeat section's summary uses.
    EXPECT_EQ(occurrence->series_label()->text(), QStringLiteral("Deo serije: svakog meseca, 31. u mesecu"));
    // An ordinary row shows neither the label nor the section.
    auto plain = open(db().get_transaction_by_id(ordinary));
    EXPECT_EQ(plain->series_label(), nullptr);
    EXPECT_EQ(plain->repeat_section(), nullptr);
}

TEST_F(RepeatSectionTest, TheSeriesFormChangesTheSeriesAndItsOpenOccurrences)
{
    SeriesRecord s;
    s.amount = Money::from_real(100.0);
    s.currency = QStringLiteral("EUR");
    s.description = QStringLiteral("Rent");
    s.rule.start = QDate(2024, 3, 20);
    const auto id = db().add_series(s);

    // Passing a SeriesRecord instead of a TransactionRecord opens the form for editing the series
    // itself.
    TransactionDialog dialog(area(), services(), db(), *db().get_series_by_id(id), &defaults_only());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Izmena serije"));
    EXPECT_EQ(dialog.due_date_edit()->text(), QStringLiteral("2024-03-20"));
    EXPECT_EQ(dialog.currency_label()->text(), QStringLiteral("EUR"));
    EXPECT_TRUE(dialog.repeat_section()->toggle()->isChecked());
    // A series cannot be turned into a single entry.
    EXPECT_FALSE(dialog.repeat_section()->toggle()->isEnabled()) << "a series always repeats";

    retype(dialog.amount_edit(), QStringLiteral("120"));
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_TRUE(boxes().calls().empty());
    EXPECT_TRUE(dialog.result_flag());
    for (const auto& t : db().get_transactions()) {
        EXPECT_EQ(t.amount, Money::from_real(120.0)) << t.due_date.toStdString();
        EXPECT_EQ(t.currency, QStringLiteral("EUR"));
    }
    // All three stored occurrences take the new amount and keep the series' EUR.
    EXPECT_EQ(db().get_transactions().size(), 3u);
}

// On a 1280 x 800 screen the new-entry form with its rule open keeps Save and
// Cancel in sight and scrolls the rule's fields into view; the check box is
// named by what it says.
TEST_F(RepeatSectionTest, TickedTheRuleComesIntoViewAboveSaveAndCancel)
{
    auto dialog = open();
    RepeatSection* section = dialog->repeat_section();
    EXPECT_EQ(section->toggle()->accessibleName(), section->toggle()->text());
    EXPECT_LE(dialog->frameGeometry().height(), 800);
    EXPECT_LE(dialog->frameGeometry().width(), 1280);
    tick(section);
    QScrollArea* canvas = dialog->canvas();
    // Maps the field's top-left corner into the viewport's coordinates. It counts the field as in
    // view only if its whole rectangle fits, so a half-scrolled field fails.
    const auto in_view = [&](const QWidget* field) {
        const QRect viewport(QPoint(0, 0), canvas->viewport()->size());
        return viewport.contains(QRect(field->mapTo(canvas->viewport(), QPoint(0, 0)), field->size()));
    };
    // Scrolling after the tick may happen after the click returns, so this polls for up to two
    // seconds. The end combo is waited on first, then every field is checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return in_view(section->end()); }, 2000));
    const std::vector<const QWidget*> fields{section->every(), section->unit(), section->weekend(), section->end()};
    for (const QWidget* field : fields) {
        EXPECT_TRUE(in_view(field)) << field->objectName().toStdString();
    }
    for (const QPushButton* button : {dialog->save_button(), dialog->cancel_button()}) {
        EXPECT_TRUE(button->isVisible());
        // Each button must lie wholly inside the dialog, outside the scrolled canvas, so the
        // rule's fields cannot push it away.
        EXPECT_TRUE(dialog->rect().contains(QRect(button->mapTo(dialog.get(), QPoint(0, 0)), button->size())));
    }
    // Ticking must not grow the dialog past the 800-pixel screen height.
    EXPECT_LE(dialog->frameGeometry().height(), 800);
}

}  // namespace
}  // namespace tillwise::testing
