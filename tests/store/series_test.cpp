// Recurring payments in the store: which occurrences exist, what edits,
// skips and deletions do to them, and how they live in the data file.
#include "store/data_file_maintenance.h"
#include "store/database.h"
#include "store_fixture.h"
#include "support/lock_wait_watch.h"
#include "support/sqlite_integrity.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>
#include <thread>

using namespace tillwise;
using namespace tillwise::testing;
using recurrence::Unit;
using recurrence::WeekendRule;

namespace {

QDate d(const char* text)
{
    // Strict ISO parsing: text not in YYYY-MM-DD form yields an invalid QDate rather than an
    // error, so a typo in a test shows up as a failed comparison.
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// With month_day left at 0 the occurrences fall on the start date's day, as the tests starting on
// 2026-03-20 show with 20 April, 20 May and so on.
SeriesRecord monthly_rent(const char* start, int month_day = 0)
{
    SeriesRecord s;
    s.direction = Direction::outgoing;
    s.amount = money(500.0);
    s.currency = QStringLiteral("EUR");
    s.description = QStringLiteral("Rent");
    s.rule.unit = Unit::month;
    s.rule.month_day = month_day;
    s.rule.start = d(start);
    return s;
}

// Built on monthly_rent, so it keeps the outgoing 500 EUR amount and currency; only the unit, step
// and description change.
SeriesRecord every_days(const char* start, int days)
{
    SeriesRecord s = monthly_rent(start);
    s.description = QStringLiteral("Courier");
    s.rule.unit = Unit::day;
    s.rule.every = days;
    return s;
}

class SeriesTest : public StoreTest {
protected:
    // "due_date status amount" of every transaction, in due order.
    QStringList transactions()
    {
        // The amount goes through to_real and QString::arg, so 500.0 prints as "500" and 42.0 as
        // "42", which is the form the expected strings use.
        QStringList out;
        for (const auto& t : db().get_transactions()) {
            out << QStringLiteral("%1 %2 %3")
                       .arg(t.due_date, QString::fromLatin1(status_code(t.status)))
                       .arg(t.amount.to_real());
        }
        return out;
    }
    QStringList due_dates()
    {
        QStringList out;
        for (const auto& t : db().get_transactions()) {
            out << t.due_date;
        }
        return out;
    }
    // Returns the first transaction due that day in get_transactions order; on no match it records
    // a non-fatal failure and returns 0, so the test carries on with an id that matches nothing.
    std::int64_t id_due(const QString& date)
    {
        for (const auto& t : db().get_transactions()) {
            if (t.due_date == date) {
                return t.id;
            }
        }
        ADD_FAILURE() << "nothing due " << date.toStdString();
        return 0;
    }
    // Three checks after each scenario: SQLite's own integrity check, no dangling foreign keys,
    // and no transaction claimed by more than one occurrence row.
    void expect_sound_file()
    {
        EXPECT_EQ(integrity_of(path(QStringLiteral("tillwise.db"))), "ok");
        EXPECT_EQ(raw().rows("PRAGMA foreign_key_check").size(), 0u);
        // Groups occurrence rows by the transaction they point to and counts the groups with more
        // than one row; any such group would let one transaction stand for two occurrences.
        EXPECT_EQ(raw().number("SELECT count(*) FROM (SELECT transaction_id FROM recurring_occurrences WHERE "
                               "transaction_id IS NOT NULL GROUP BY transaction_id HAVING count(*) > 1)"),
                  0);
    }
};

} // namespace

TEST_F(SeriesTest, OccurrencesReachTheHorizonFromTheDayTheSeriesWasMadeAndARerunAddsNothing)
{
    // Today is 2026-03-15: the February date of a series that starts in
    // January is before it was made and never appears. January's is the entry
    // the user typed, which exists whatever its date.
    const auto id = db().add_series(monthly_rent("2026-01-31", 31));
    // Day 31 is clamped to the month's last day, so April gives 2026-04-30, and 2026-06-30 lies
    // past the horizon.
    EXPECT_EQ(due_dates(), (QStringList{"2026-01-31", "2026-03-31", "2026-04-30", "2026-05-31"})); // horizon 2026-06-13
    // create_due_occurrences returns how many it created; add_series already filled up to the
    // horizon, so both reruns return 0 and the count stays at four.
    EXPECT_EQ(db().create_due_occurrences(), 0);
    EXPECT_EQ(db().create_due_occurrences(), 0);
    EXPECT_EQ(due_dates().size(), 4);

    // The link records the nominal date, which equals the due date here because no weekend rule
    // moves it.
    const auto link = db().get_series_link(id_due("2026-04-30"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->series_id, id);
    EXPECT_EQ(link->nominal_date, "2026-04-30");
    const auto copied = db().get_transaction_by_id(id_due("2026-04-30"));
    EXPECT_EQ(copied->currency, "EUR");
    EXPECT_EQ(copied->description, QStringLiteral("Rent"));
    expect_sound_file();
}

TEST_F(SeriesTest, TheTypedEntryExistsEvenWhenTheWeekendRuleMovesItBeforeTheSeriesWasMade)
{
    // Made on Saturday 2026-05-30, first due on Sunday the 31st, monthly on day 31.
    const clock::FixedClock saturday(QDate(2026, 5, 30));
    SeriesRecord s = monthly_rent("2026-05-31", 31);
    s.rule.weekend = WeekendRule::previous_working_day;
    const auto id = db().add_series(s);
    const QStringList shown = transactions();
    ASSERT_FALSE(shown.isEmpty());
    // Moved to Friday, the day before the series was made: owed, so overdue.
    EXPECT_EQ(shown.front(), QStringLiteral("2026-05-29 OVERDUE 500"));
    // The next two occurrences keep their nominal dates.
    EXPECT_EQ(due_dates().mid(1, 2), (QStringList{"2026-06-30", "2026-07-31"}));
    const auto link = db().get_series_link(id_due("2026-05-29"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->series_id, id);
    // The link keeps the nominal 31st, not the moved 29th; later lookups such as skipping go by
    // this date.
    EXPECT_EQ(link->nominal_date, "2026-05-31");
    EXPECT_EQ(db().create_due_occurrences(), 0);
    expect_sound_file();
}

TEST_F(SeriesTest, TheHorizonFollowsTheSoonDaysUpToThreeYears)
{
    const QDate today(2026, 3, 15);
    // From 2026-03-15, 3 soon days gives 90 days ahead, 200 gives exactly 200, and 3650 is capped
    // at three years.
    EXPECT_EQ(Database::occurrence_horizon(today, 3), d("2026-06-13"));
    EXPECT_EQ(Database::occurrence_horizon(today, 200), today.addDays(200));
    EXPECT_EQ(Database::occurrence_horizon(today, 3650), d("2029-03-15"));

    // The soon_days setting feeds the horizon that add_series fills to.
    db().set_setting(QStringLiteral("soon_days"), QStringLiteral("200"));
    db().add_series(monthly_rent("2026-03-20"));
    EXPECT_EQ(due_dates().size(), 7);  // 20 March to 20 September; 1 October is past 200 days
    EXPECT_EQ(due_dates().last(), "2026-09-20");
}

TEST_F(SeriesTest, OccurrencesMissedWhileTheProgramWasClosedAreCreatedAndSweptOverdue)
{
    db().add_series(monthly_rent("2026-03-20"));
    clock::FixedClock later(QDate(2026, 8, 25));
    // June to August fell due unseen; the horizon adds September to November.
    EXPECT_EQ(db().create_due_occurrences(), 6);
    // Creating leaves occurrences planned; this separate sweep marks every open one before today
    // as overdue, including March to May, which existed before the clock moved.
    db().update_overdue_status();
    EXPECT_EQ(transactions(), (QStringList{"2026-03-20 OVERDUE 500", "2026-04-20 OVERDUE 500",
                                           "2026-05-20 OVERDUE 500", "2026-06-20 OVERDUE 500",
                                           "2026-07-20 OVERDUE 500", "2026-08-20 OVERDUE 500",
                                           "2026-09-20 PLANNED 500", "2026-10-20 PLANNED 500",
                                           "2026-11-20 PLANNED 500"}));
}

TEST_F(SeriesTest, ACatchUpOnItsOwnThreadIsCommittedBeforeTheNextRead)
{
    db().add_series(monthly_rent("2026-03-20"));
    clock::FixedClock later(QDate(2026, 8, 25));
    LockWaitWatch watch;
    // A second connection to the same file that may wait up to 60000 ms for a lock, so its
    // catch-up blocks instead of failing.
    Database patient(QStringLiteral("tillwise.db"), 60000);
    // Another program's write holds the catch-up back until it is seen
    // waiting; a read asked meanwhile must not answer from the file as it was.
    auto other = raw();
    // BEGIN IMMEDIATE takes the write lock at once, so any write from the catch-up has to wait for
    // this connection.
    other.exec("BEGIN IMMEDIATE");
    // The commit happens only after the watch has seen a waiter, so the catch-up is known to have
    // been blocked while the read below was asked.
    std::thread release([&] {
        watch.wait();
        other.exec("COMMIT");
    });
    // The read that follows must already show the created occurrences and the overdue sweep, so
    // the catch-up's result has to be committed before get_transactions answers.
    patient.start_catch_up();
    QStringList seen;
    for (const auto& t : patient.get_transactions()) {
        seen << QStringLiteral("%1 %2").arg(t.due_date, QString::fromLatin1(status_code(t.status)));
    }
    watch.give_up();
    release.join();
    EXPECT_TRUE(watch.slept()) << "the catch-up never had to wait";
    EXPECT_EQ(seen, (QStringList{"2026-03-20 OVERDUE", "2026-04-20 OVERDUE", "2026-05-20 OVERDUE", "2026-06-20 OVERDUE",
                                 "2026-07-20 OVERDUE", "2026-08-20 OVERDUE", "2026-09-20 PLANNED", "2026-10-20 PLANNED",
                                 "2026-11-20 PLANNED"}));
    // finish_catch_up reports the six created by the catch-up: June to August plus September to
    // November.
    EXPECT_EQ(patient.finish_catch_up(), 6);
    expect_sound_file();
}

TEST_F(SeriesTest, ACatchUpThatCannotWriteLeavesTheFileAsItWasAndSaysSoWhenFinished)
{
    db().add_series(monthly_rent("2026-03-20"));
    clock::FixedClock later(QDate(2026, 8, 25));
    auto other = raw();
    other.exec("BEGIN IMMEDIATE");
    // The other connection keeps the write lock, so this catch-up cannot commit; the read below
    // shows only the three original planned rows, not even the overdue sweep.
    db().start_catch_up();
    EXPECT_EQ(transactions(),
              (QStringList{"2026-03-20 PLANNED 500", "2026-04-20 PLANNED 500", "2026-05-20 PLANNED 500"}));
    // The failed write surfaces only at finish, as an OperationalError.
    EXPECT_THROW(db().finish_catch_up(), OperationalError);
    // A second finish without a new start is a logic error, because the failure was already
    // reported.
    EXPECT_THROW(db().finish_catch_up(), std::logic_error); // told once
    other.exec("ROLLBACK");
    // After the lock is released, a fresh start and finish create the same six, giving nine in
    // all.
    db().start_catch_up();
    EXPECT_EQ(db().finish_catch_up(), 6);
    EXPECT_EQ(transactions().size(), 9);
}

TEST_F(SeriesTest, EditingTheSeriesRewritesOnlyOpenFutureOccurrencesNobodyEditedByHand)
{
    const auto id = db().add_series(every_days("2026-03-10", 7));  // 10, 17, 24, 31 March ...
    clock::FixedClock later(QDate(2026, 3, 20));
    db().create_due_occurrences();
    db().update_overdue_status();                                   // 17 March becomes overdue
    // A paid occurrence counts as handled, so the later series edit must leave it alone.
    db().update_transaction_status(id_due("2026-03-24"), Status::paid, QStringLiteral("2026-03-20"));
    const auto edited = id_due("2026-03-31");
    // Changing a generated transaction directly sets its link's edited flag, which shields it from
    // series rewrites.
    db().update_transaction(edited, QStringLiteral("2026-03-31"), Direction::outgoing, Money::from_real(42.0),
                            std::nullopt, std::nullopt, QStringLiteral("Courier, double load"), std::nullopt);
    EXPECT_TRUE(db().get_series_link(edited)->edited);

    SeriesRecord changed = *db().get_series_by_id(id);
    changed.amount = money(80.0);
    // Only open, future, unedited occurrences are rewritten: 17 March is past and overdue, 24
    // March is paid and 31 March was edited, so those keep their amounts and 7 April onward gets
    // 80.
    db().update_series(changed);

    // 10 March is the entry typed when the series was made.
    const QStringList all = transactions();
    EXPECT_EQ(all.mid(0, 5), (QStringList{"2026-03-10 OVERDUE 500", "2026-03-17 OVERDUE 500", "2026-03-24 PAID 500",
                                          "2026-03-31 PLANNED 42", "2026-04-07 PLANNED 80"}));
    // From index 4 (2026-04-07) every later occurrence must carry the new amount.
    for (const QString& row : all.mid(4)) {
        EXPECT_TRUE(row.endsWith(" 80")) << row.toStdString();
    }
    EXPECT_EQ(db().get_transaction_by_id(edited)->description, QStringLiteral("Courier, double load"));
    expect_sound_file();
}

TEST_F(SeriesTest, ANewRuleStartsFromTheEditAndKeepsWhatWasHandled)
{
    const auto id = db().add_series(monthly_rent("2026-03-20"));
    const auto paid = id_due("2026-03-20");
    // Paying it marks 20 March as handled, so the rule change below keeps it.
    db().update_transaction_status(paid, Status::paid, QStringLiteral("2026-03-15"));
    SeriesRecord changed = *db().get_series_by_id(id);
    changed.rule.month_day = 5;  // now on the 5th, still counted from the start in March
    // Today is still 2026-03-15, so the new rule's 5 March is in the past and is skipped, while 5
    // June is inside the 13 June horizon.
    db().update_series(changed);
    // Settled 20 March stays; 5 March lies before the edit and is not created.
    EXPECT_EQ(due_dates(), (QStringList{"2026-03-20", "2026-04-05", "2026-05-05", "2026-06-05"}));
}

TEST_F(SeriesTest, SkipsAndDeletionsByHandAreNeverCreatedAgain)
{
    // Monthly on the last day, moved to the previous working day: 31 May 2026
    // is a Sunday, due on Friday the 29th.
    SeriesRecord s = monthly_rent("2026-04-30");
    s.rule.last_day_of_month = true;
    s.rule.weekend = WeekendRule::previous_working_day;
    const auto id = db().add_series(s);
    EXPECT_EQ(due_dates(), (QStringList{"2026-04-30", "2026-05-29"}));

    // Deleting a generated transaction directly still leaves a record of its occurrence, so it is
    // not created again.
    db().delete_transaction(id_due("2026-04-30"));  // by hand, as an older Tillwise could too
    // next_due_date shows the date after the weekend move.
    ASSERT_EQ(db().get_series().at(0).next_due_date, QStringLiteral("2026-05-29"));
    // skip_next_occurrence returns the nominal 31 May, although the transaction was due on the
    // 29th.
    EXPECT_EQ(db().skip_next_occurrence(id), d("2026-05-31"));  // found by its nominal date
    EXPECT_TRUE(due_dates().isEmpty());

    // Neither a rerun, a later day nor an edit of the series brings them back.
    EXPECT_EQ(db().create_due_occurrences(), 0);
    SeriesRecord changed = *db().get_series_by_id(id);
    changed.amount = money(510.0);
    db().update_series(changed);
    // Moving today to 1 April stretches the horizon to 30 June, which brings in only the next
    // unskipped occurrence.
    clock::FixedClock later(QDate(2026, 4, 1));
    db().create_due_occurrences();
    EXPECT_EQ(due_dates(), (QStringList{"2026-06-30"}));
    EXPECT_EQ(db().get_series().at(0).next_due_date, QStringLiteral("2026-06-30"));
    expect_sound_file();
}

TEST_F(SeriesTest, DeletingTheSeriesRemovesOpenOccurrencesFromTodayAndKeepsTheRest)
{
    const auto id = db().add_series(every_days("2026-03-15", 10));  // 15, 25 March, 4, 14 April ...
    // Today becomes 10 April, so the occurrences from 14 April onward lie in the future.
    clock::FixedClock later(QDate(2026, 4, 10));
    db().create_due_occurrences();
    db().update_overdue_status();
    db().update_transaction_status(id_due("2026-03-25"), Status::paid, QStringLiteral("2026-03-25"));
    db().update_transaction_status(id_due("2026-04-14"), Status::paid, QStringLiteral("2026-04-10"));

    // Open occurrences from today on are removed, while past ones and paid ones stay: 15 March and
    // 4 April remain overdue, and 14 April remains because it was paid.
    db().delete_series(id);
    EXPECT_EQ(transactions(), (QStringList{"2026-03-15 OVERDUE 500", "2026-03-25 PAID 500", "2026-04-04 OVERDUE 500",
                                           "2026-04-14 PAID 500"}));
    EXPECT_TRUE(db().get_series().empty());
    // The kept transactions become ordinary entries: their links are gone and no occurrence rows
    // remain.
    EXPECT_FALSE(db().get_series_link(id_due("2026-03-15")));
    EXPECT_EQ(raw().number("SELECT count(*) FROM recurring_occurrences"), 0);
    EXPECT_EQ(db().create_due_occurrences(), 0);
    expect_sound_file();
}

TEST_F(SeriesTest, EndingAfterAnOccurrenceDropsTheOpenOnesAfterIt)
{
    SeriesRecord s = every_days("2026-03-16", 7);
    // The series ends after ten occurrences.
    s.rule.max_count = 10;
    const auto id = db().add_series(s);
    auto overview = db().get_series().at(0);
    EXPECT_EQ(overview.remaining, 10);
    // The third occurrence is 16, 23, then 30 March.
    EXPECT_EQ(db().upcoming_occurrences(id, 3).at(2).nominal, d("2026-03-30"));

    // end_series_after sets the end date to the given day and drops the open occurrences after it.
    db().end_series_after(id, d("2026-03-30"));
    EXPECT_EQ(due_dates(), (QStringList{"2026-03-16", "2026-03-23", "2026-03-30"}));
    EXPECT_EQ(db().get_series_by_id(id)->rule.end_date, d("2026-03-30"));
    EXPECT_EQ(db().create_due_occurrences(), 0);
    // Skips the 16 March occurrence, so the next one is 23 March.
    db().skip_next_occurrence(id);
    overview = db().get_series().at(0);
    EXPECT_EQ(overview.next->nominal, d("2026-03-23"));
    EXPECT_EQ(overview.remaining, 9);  // counted by place in the series, skipped ones included
}

TEST_F(SeriesTest, DeletingAPartnerDetachesTheSeriesWithoutMarkingOccurrencesEdited)
{
    SeriesRecord s = monthly_rent("2026-03-20");
    s.partner_id = db().add_partner(QStringLiteral("Landlord"));
    const auto id = db().add_series(s);
    EXPECT_EQ(db().get_series().at(0).series.partner_name, QStringLiteral("Landlord"));
    // Deleting the partner clears the series' partner_id; the check below shows the edited flags
    // on occurrences stay false, so this change does not count as a hand edit.
    db().delete_partner(*s.partner_id);
    EXPECT_FALSE(db().get_series_by_id(id)->partner_id);
    EXPECT_FALSE(db().get_series_link(id_due("2026-04-20"))->edited);
    expect_sound_file();
}

TEST_F(SeriesTest, AnInvalidRuleIsRefusedAndWritesNothing)
{
    SeriesRecord s = monthly_rent("2026-03-20");
    // A step of 0 is refused.
    s.rule.every = 0;
    EXPECT_THROW(db().add_series(s), std::invalid_argument);
    s = monthly_rent("2026-03-20");
    // So is an end date before the start.
    s.rule.end_date = d("2026-03-01");
    EXPECT_THROW(db().add_series(s), std::invalid_argument);
    // Neither refusal leaves a series row or any transaction, so validation happens before
    // anything is written.
    EXPECT_EQ(raw().number("SELECT count(*) FROM recurring_series"), 0);
    EXPECT_TRUE(due_dates().isEmpty());
}

TEST_F(SeriesTest, ClearingAllDataRemovesTheSeries)
{
    db().add_series(monthly_rent("2026-03-20"));
    // Clearing also drops the occurrence records, so a rerun has nothing to create.
    db().clear_all_user_data();
    EXPECT_TRUE(db().get_series().empty());
    EXPECT_EQ(raw().number("SELECT count(*) FROM recurring_occurrences"), 0);
    EXPECT_EQ(db().create_due_occurrences(), 0);
    EXPECT_TRUE(due_dates().isEmpty());
}

TEST_F(SeriesTest, ExportAndImportCarryTheSeriesAndTheirLinks)
{
    const auto id = db().add_series(monthly_rent("2026-03-20"));
    // Skips 20 March before the export, so the skip record itself has to survive the round trip.
    db().skip_next_occurrence(id);
    DataFileMaintenance maintenance(db());
    maintenance.export_to(path(QStringLiteral("saved.db")));
    db().clear_all_user_data();
    // The import brings the same series id back, together with its occurrence links.
    maintenance.import_from(path(QStringLiteral("saved.db")));

    const auto series = db().get_series();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].series.description, QStringLiteral("Rent"));
    EXPECT_EQ(series[0].next->nominal, d("2026-04-20"));
    EXPECT_EQ(db().get_series_link(id_due("2026-04-20"))->series_id, id);
    // 20 March is not recreated, so the skip record came along with the import.
    EXPECT_EQ(db().create_due_occurrences(), 0);  // the skip came along too
    EXPECT_EQ(due_dates(), (QStringList{"2026-04-20", "2026-05-20"}));
}

TEST_F(SeriesTest, AFileWithoutSeriesTablesGetsThemAndOlderProgramsSeeOrdinaryTransactions)
{
    db().add_transaction(day(1), Direction::incoming, Money::from_real(10.0));
    // Removes the trigger and both series tables to mimic a file written before series existed.
    raw().exec("DROP TRIGGER recurring_occurrence_edited; DROP TABLE recurring_occurrences; "
               "DROP TABLE recurring_series");
    // Reopening the file recreates all three objects.
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    EXPECT_TRUE(db().get_series().empty());
    EXPECT_EQ(raw().number("SELECT count(*) FROM sqlite_master WHERE name IN ('recurring_series', "
                           "'recurring_occurrences', 'recurring_occurrence_edited')"),
              3);

    // What an older program does through plain SQL: read, edit and delete the rows.
    db().add_series(monthly_rent("2026-03-20"));
    RawFile older(path(QStringLiteral("tillwise.db")));
    // Plain SQL with foreign keys on, as a program unaware of series would use it.
    older.exec("PRAGMA foreign_keys = ON");
    EXPECT_EQ(older.column("SELECT due_date FROM transactions WHERE description = 'Rent' ORDER BY due_date"),
              (std::vector<std::string>{"2026-03-20", "2026-04-20", "2026-05-20"}));
    // The update goes through the trigger and marks the occurrence edited.
    older.exec("UPDATE transactions SET amount = 1 WHERE due_date = '2026-04-20'");
    // The deletion counts like a hand deletion: the occurrence is not created again, and the
    // soundness check finds no link left pointing at the deleted row.
    older.exec("DELETE FROM transactions WHERE due_date = '2026-05-20'");
    EXPECT_TRUE(db().get_series_link(id_due("2026-04-20"))->edited);
    EXPECT_EQ(db().create_due_occurrences(), 0);
    expect_sound_file();
}

TEST_F(SeriesTest, AnExportMadeBeforeSeriesExistedStillImports)
{
    {
        Database older(path(QStringLiteral("older.db")));
        older.add_transaction(day(2), Direction::incoming, Money::from_real(3.0));
    }
    RawFile(path(QStringLiteral("older.db")))
        .exec("DROP TRIGGER recurring_occurrence_edited; DROP TABLE recurring_occurrences; DROP TABLE recurring_series");
    db().add_series(monthly_rent("2026-03-20"));

    // Importing a file without series tables replaces the current data, so the series added above
    // is gone and only the imported transaction remains.
    DataFileMaintenance(db()).import_from(path(QStringLiteral("older.db")));
    EXPECT_TRUE(db().get_series().empty());
    EXPECT_EQ(due_dates(), QStringList{day(2)});
    // Series work again afterwards, giving 20 March to 20 June within the horizon.
    db().add_series(monthly_rent("2026-03-20"));
    EXPECT_EQ(due_dates().size(), 4);
    expect_sound_file();
}
