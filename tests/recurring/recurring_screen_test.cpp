// The list of recurring series and its actions, through the real widgets.
#include "ui/recurring/recurring_screen.h"

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/recurring/series_list_model.h"
#include "util/clock.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tillwise {
namespace {

using testing::ScriptedDialogOpener;
using testing::ScriptedInteractor;
using Kind = ScriptedInteractor::Kind;

// Drives the recurring-series screen through its real widgets inside a shown main window, whose
// services are swapped for a scripted interactor (recording messages and answering questions from
// a queue) and a scripted dialog opener. Each test first seeds series straight into a database in
// a temporary directory, then mounts the screen with open_screen, selects rows by real mouse
// clicks and reads back the model's display texts, the recorded calls and the stored transactions.
// Series must be added before open_screen, since the tests read the list right after mounting
// without any refresh step of their own.
class RecurringScreenTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The relative name is also the one the lock test hands to SQLite directly, so both
        // connections reach the same file.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"));
        window_.services().set_interactor(&ui_);
        window_.services().set_dialog_opener(&dialogs_);
        window_.resize(1100, 600);
        window_.show();
    }
    void TearDown() override
    {
        // The screen is dropped first, while the window and database it was mounted on still
        // exist.
        screen_.reset();
        TempDirTest::TearDown();
    }

    RecurringScreen& open_screen()
    {
        // Serbian is chosen on every open, which is why every expected text in these tests is
        // Serbian.
        localization_.emplace(QStringLiteral("sr"));
        screen_ = testing::mount_screen<RecurringScreen>(window_, *db_, *localization_, window_.services());
        // Lets the freshly mounted screen settle, so that visibility checks such as the empty hint
        // see their final state.
        QApplication::processEvents();
        return *screen_;
    }
    const RecurringScreen::Widgets& w() const { return screen_->widgets(); }
    Database& db() { return *db_; }

    // Reads every cell's display text, row by row and column by column, straight from the view's
    // model, so the tests check what the list shows rather than the stored records.
    std::vector<QStringList> rows() const
    {
        std::vector<QStringList> out;
        const QAbstractItemModel* model = w().view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c) {
                cells << model->index(r, c).data().toString();
            }
            out.push_back(cells);
        }
        return out;
    }
    void click_row(int row)
    {
        // Pending layout work is flushed first; before it runs, visualRect can come back invalid
        // and the click would miss.
        QApplication::processEvents();
        const QRect rect = w().view->visualRect(w().view->model()->index(row, 0));
        // Being inside a void helper, a failed ASSERT only leaves this helper; the calling test
        // carries on.
        ASSERT_TRUE(rect.isValid()) << "row " << row << " is not on screen";
        QTest::mouseClick(w().view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // With max_count left at 0 no end count is set, so the series has no end. The start, 31 March,
    // is also a last day of the month, making it the first occurrence.
    std::int64_t add_rent(int max_count = 0)
    {
        SeriesRecord s;
        s.amount = Money::from_real(500.0);
        s.currency = QStringLiteral("EUR");
        s.description = QStringLiteral("Kirija");
        s.rule.last_day_of_month = true;
        s.rule.start = QDate(2026, 3, 31);
        if (max_count > 0) {
            s.rule.max_count = max_count;
        }
        return db().add_series(s);
    }
    // Because the partner is created here and the series has no description, the list has to name
    // it after the partner.
    std::int64_t add_courier()
    {
        SeriesRecord s;
        s.direction = Direction::incoming;
        s.amount = Money::from_real(20.0);
        s.partner_id = db().add_partner(QStringLiteral("Brza pošta"));
        s.rule.unit = recurrence::Unit::week;
        s.rule.every = 2;
        s.rule.weekend = recurrence::WeekendRule::next_working_day;
        s.rule.start = QDate(2026, 3, 21);  // a Saturday
        return db().add_series(s);
    }
    QStringList due_dates(const QString& description)
    {
        QStringList out;
        for (const auto& t : db().get_transactions()) {
            if (t.description == description) {
                out << t.due_date;
            }
        }
        return out;
    }

    // Fixes "today" at 15 March 2026, before every start date used here, so each next due date is
    // the series' first occurrence. It is declared ahead of the window and screen, so it is built
    // before them.
    clock::FixedClock clock_{QDate(2026, 3, 15)};
    MainWindow window_;
    ScriptedInteractor ui_;
    ScriptedDialogOpener dialogs_;
    std::unique_ptr<Database> db_;
    // Left empty until open_screen, which builds it anew each time.
    std::optional<Localization> localization_;
    std::unique_ptr<RecurringScreen> screen_;
};

TEST_F(RecurringScreenTest, AnEmptyListSaysWhereSeriesComeFrom)
{
    open_screen();
    EXPECT_TRUE(w().empty_hint->isVisible());
    EXPECT_EQ(w().empty_hint->text(),
              QStringLiteral("Još nema ponavljajućih plaćanja. Dodajte ih kroz Novi unos, u odeljku Ponavljanje."));
    EXPECT_EQ(w().view->model()->rowCount(), 0);
    // With nothing selected, skipping only produces an info message asking the user to pick a
    // series.
    w().skip_button->click();
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::info);
    EXPECT_EQ(call.text, QStringLiteral("Izaberite seriju sa liste."));
}

TEST_F(RecurringScreenTest, EachSeriesShowsWhatItIsItsRuleNextDueDateAndWhatRemains)
{
    add_rent(4);
    add_courier();
    open_screen();
    // Checks the model's consistency for as long as the tester lives and aborts the test on the
    // first broken rule.
    QAbstractItemModelTester tester(w().view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(w().empty_hint->isVisible());
    const QString header_texts[] = {"Opis / partner", "Iznos", "Pravilo", "Sledeće dospeće", "Preostalo"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(w().view->model()->headerData(c, Qt::Horizontal).toString(), header_texts[c]);
    }
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].at(0), QStringLiteral("Kirija"));
    EXPECT_TRUE(shown[0].at(1).contains(QStringLiteral("500"))) << shown[0].at(1).toStdString();
    EXPECT_EQ(shown[0].at(2), QStringLiteral("svakog meseca, poslednjeg dana u mesecu, ukupno 4 puta"));
    EXPECT_EQ(shown[0].at(3), QStringLiteral("2026-03-31"));
    EXPECT_EQ(shown[0].at(4), QStringLiteral("još 4"));
    // No description: the partner names it. 21 March is a Saturday, due on Monday.
    EXPECT_EQ(shown[1], (QStringList{QStringLiteral("Brza pošta"), shown[1].at(1),
                                     QStringLiteral("svake 2. nedelje, vikendom na sledeći radni dan"),
                                     QStringLiteral("2026-03-23"), QStringLiteral("bez kraja")}));
}

// A long rule is read whole in its tool tip; amounts line up on the right.
TEST_F(RecurringScreenTest, TheRuleIsItsOwnToolTipAndTheAmountIsRightAligned)
{
    add_rent(4);
    open_screen();
    const QAbstractItemModel* model = w().view->model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex rule = model->index(0, 2);
    EXPECT_EQ(rule.data(Qt::ToolTipRole).toString(), rule.data().toString());
    EXPECT_FALSE(model->index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model->index(0, 2).data(Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model->index(0, 1).data(Qt::ToolTipRole).isValid());
    bool number = false;
    // The series id comes back as text, even from the last column; it must parse as a number
    // greater than zero.
    EXPECT_GT(model->index(0, 4).data(SeriesListModel::IdRole).toString().toLongLong(&number), 0);
    EXPECT_TRUE(number);
}

TEST_F(RecurringScreenTest, SkipNextSkipsTheMovedOccurrenceAndTheListMovesOn)
{
    add_courier();
    open_screen();
    click_row(0);
    // Asked first, naming the day; no keeps it.
    ui_.queue_answer(false);
    w().skip_button->click();
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::question);
    EXPECT_EQ(call.title, QStringLiteral("Potvrda"));
    EXPECT_EQ(call.text, QStringLiteral("Preskočiti plaćanje sa dospećem 2026-03-23? Neće biti napravljeno, a serija "
                                        "se nastavlja posle njega."));
    EXPECT_EQ(rows().at(0).at(3), QStringLiteral("2026-03-23"));

    // Drops the recorded first question, so the count below covers only the second click.
    ui_.clear();
    ui_.queue_answer(true);
    click_row(0);
    w().skip_button->click();
    EXPECT_EQ(ui_.calls().size(), 1u);
    // Skipping 23 March moves the series to its next raw date, 21 March + 14 days = 4 April. That
    // is a Saturday, so the weekend rule moves it on to Monday, 6 April.
    EXPECT_EQ(rows().at(0).at(3), QStringLiteral("2026-04-06"));  // 4 April is a Saturday too
    // Creating every due occurrence now makes none, so the skipped date is not brought back.
    EXPECT_EQ(db().create_due_occurrences(), 0) << "a skipped occurrence never comes back";
    for (const auto& t : db().get_transactions()) {
        EXPECT_NE(t.due_date, QStringLiteral("2026-03-23"));
    }
}

TEST_F(RecurringScreenTest, ASeriesActionOnALockedDataFileSaysSoInTheProgramsOneSentence)
{
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), 200); // a short wait for the lock
    add_courier();
    open_screen();
    click_row(0);
    {
        SQLite::Database other("tillwise.db", SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        w().skip_button->click();
    }
    ASSERT_EQ(ui_.calls().size(), 1u);
    EXPECT_EQ(ui_.calls()[0].text, localization_->t(QStringLiteral("database_locked")));
    EXPECT_EQ(rows().at(0).at(3), QStringLiteral("2026-03-23")) << "nothing skipped";
}

TEST_F(RecurringScreenTest, EndAfterOffersTheComingOccurrencesAndEndsTheSeriesThere)
{
    add_rent();
    open_screen();
    // The list of end dates stays disabled until a series is selected.
    EXPECT_FALSE(w().end_choice->isEnabled()) << "nothing selected";
    click_row(0);
    ASSERT_TRUE(w().end_choice->isEnabled());
    // The choices are the coming occurrences in order: 31 March, then the last day of April, 30
    // April.
    EXPECT_EQ(w().end_choice->itemText(0), QStringLiteral("2026-03-31"));
    EXPECT_EQ(w().end_choice->itemText(1), QStringLiteral("2026-04-30"));
    w().end_choice->setCurrentIndex(1);
    w().end_button->click();

    // Ending the series at 30 April leaves exactly the two occurrences up to that date as
    // transactions.
    EXPECT_EQ(due_dates(QStringLiteral("Kirija")), (QStringList{"2026-03-31", "2026-04-30"}));
    EXPECT_EQ(rows().at(0).at(4), QStringLiteral("do 2026-04-30"));
    // Once the series is ended, only the dates up to its end remain on offer.
    EXPECT_EQ(w().end_choice->count(), 2);
}

TEST_F(RecurringScreenTest, DeleteAsksFirstAndNoKeepsTheSeries)
{
    add_rent();
    open_screen();
    click_row(0);
    ui_.queue_answer(false);
    w().delete_button->click();
    auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::question);
    EXPECT_EQ(call.title, QStringLiteral("Potvrda"));
    EXPECT_EQ(call.text, QStringLiteral("Obrisati ovu seriju? Njena otvorena plaćanja od danas nadalje biće obrisana, "
                                        "a plaćena i ona koja kasne ostaju."));
    EXPECT_EQ(rows().size(), 1u);

    ui_.clear();
    // Marking the first occurrence paid lets the second round check that deleting the series keeps
    // paid payments.
    db().update_transaction_status(db().get_transactions().front().id, Status::paid, QStringLiteral("2026-03-15"));
    ui_.queue_answer(true);
    click_row(0);
    w().delete_button->click();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(w().empty_hint->isVisible());
    EXPECT_EQ(due_dates(QStringLiteral("Kirija")), QStringList{QStringLiteral("2026-03-31")}) << "the paid one stays";
}

TEST_F(RecurringScreenTest, EditOpensTheSeriesFormOnTheSelectedSeries)
{
    add_courier();
    const auto rent = add_rent();
    open_screen();
    click_row(1);
    // Stands in for the series form. It receives the store, raises the selected series' amount to
    // 650 and returns true, as a form would after the user saves.
    dialogs_.queue([&](Database& store) {
        SeriesRecord changed = *store.get_series_by_id(rent);
        changed.amount = Money::from_real(650.0);
        store.update_series(changed);
        return true;
    });
    w().edit_button->click();
    ASSERT_EQ(dialogs_.opened_series().size(), 1u);
    // The form was opened exactly once, on the series in the clicked second row, and not on the
    // first one.
    EXPECT_EQ(dialogs_.opened_series()[0].id, rent);
    // After the form reports a save, the list shows the new amount without the screen being opened
    // again.
    EXPECT_TRUE(rows().at(1).at(1).contains(QStringLiteral("650"))) << rows().at(1).at(1).toStdString();
}

}  // namespace
}  // namespace tillwise
