// Helper process for the reliability tests.
//   crash_writer write <db> <first-op>  performs the planned store writes from
//       <first-op> on, printing "<k>" on its own line after each one returns
//       (that is, after it has committed), until it is killed.
//   crash_writer lock <db> <milliseconds>  holds the data file under an
//       exclusive lock (no one reads or writes), prints "locked", and lets go
//       after the given time, printing "released".
//   crash_writer reserve <db> <milliseconds>  the same with the write lock a
//       writer holds in the middle of its transaction: readers go on, other
//       writers wait.
//   crash_writer spill <db> <milliseconds>  starts a transaction that renames
//       every partner and is too big for its page cache, so that changed
//       pages reach the data file before any commit; prints "spilled" and
//       waits to be killed (or gives up after the given time without
//       committing). What it leaves behind is a hot journal.
//   crash_writer swap <db> <rounds>  imports "<db>-b.db", exports the data
//       file to "<db>-out.db", imports "<db>-a.db", exports again, and so on
//       for the given number of rounds (each with its safety copies),
//       printing "imported" or "exported" after each step, until killed.
//   crash_writer occur <db> <day>  makes the recurring series of
//       recurring_plan() that the file lacks, then, with today fixed at
//       <day> days after 2026-03-15 and a week later at each round, creates
//       their due occurrences and prints the day after each run returns,
//       until killed.
//   crash_writer statement <db> <lines>  over and over: when the newest
//       statement import stands, undoes it; else confirms a statement of
//       <lines> lines against the file's open payments (a third settled
//       in full, a third in part, a third added as new rows). Prints
//       "confirmed" or "undone" after each one returns, until killed.
//   crash_writer part <db> <payments>  over and over, settles a part of
//       one of the first <payments> open payments in turn, printing "part"
//       after each one returns, until killed.
//   crash_writer prepare <db> 0  opens the data file, which sets up what
//       it lacks (an older program's file: its kept totals counted from its
//       rows), prints "prepared" and waits to be killed.
//
// Every mode takes an optional last argument: the file change (see
// io_kill_vfs.h) before which the writer kills itself; 0 only counts, and
// writes "changes <n>" to standard error after each line it reports.
#include "bank/statement_line.h"
#include "reliability/recurring_plan.h"
#include "reliability/tools/io_kill_vfs.h"
#include "reliability/write_plan.h"
#include "store/data_file_maintenance.h"
#include "store/database.h"
#include "util/clock.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace tillwise;
using namespace tillwise::testing::crash;

namespace {

bool log_changes = false;

void write_all(int fd, const std::string& text)
{
    // Unbuffered: what the parent reads is exactly what has been done.
    if (::write(fd, text.data(), text.size()) < 0) {
        std::_Exit(4);
    }
}

void report(const std::string& line)
{
    write_all(STDOUT_FILENO, line + "\n");
    if (log_changes) {
        write_all(STDERR_FILENO, "changes " + std::to_string(io_changes()) + "\n");
    }
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "crash_writer: %s\n", why.c_str());
    std::_Exit(3);
}

std::int64_t row_id(Database& db, int k)
{
    for (const auto& row : db.get_transactions()) {
        if (row.description == row_name(k) || row.description == row_name(k) + QStringLiteral("-e")) {
            return row.id;
        }
    }
    fail("row " + row_name(k).toStdString() + " not found");
}

std::int64_t partner_id(Database& db, int k)
{
    for (const auto& partner : db.get_partners()) {
        if (partner.name == partner_name(k)) {
            return partner.id;
        }
    }
    fail("partner " + partner_name(k).toStdString() + " not found");
}

void perform(Database& db, int k)
{
    switch (op_kind(k)) {
    case OpKind::add_plain:
    case OpKind::add_plain_2:
        db.add_transaction(due_date(k), Direction::outgoing, Money::from_real(double(k)), QStringLiteral("RSD"), std::nullopt,
                           std::nullopt, row_name(k), QStringLiteral("note"));
        break;
    case OpKind::add_partner:
        db.add_partner(partner_name(k), QStringLiteral("vendor"));
        break;
    case OpKind::add_with_partner:
        db.add_transaction(due_date(k), Direction::incoming, Money::from_real(double(k)), QStringLiteral("RSD"),
                           partner_id(db, k - 1), std::nullopt, row_name(k), std::nullopt);
        break;
    case OpKind::edit:
        db.update_transaction(row_id(db, k - 1), due_date(k), Direction::incoming, Money::from_real(double(k - 1) + 0.5),
                              partner_id(db, k - 2), std::nullopt, row_name(k - 1) + QStringLiteral("-e"),
                              std::nullopt);
        break;
    case OpKind::mark_paid:
        db.update_transaction_status(row_id(db, k - 4), Status::paid, QStringLiteral("2026-01-01"));
        break;
    case OpKind::delete_partner:
        db.delete_partner(partner_id(db, k - 4));
        break;
    case OpKind::mark_planned:
        db.update_transaction_status(row_id(db, k - 1), Status::planned, std::nullopt);
        break;
    case OpKind::delete_row:
        db.delete_transaction(row_id(db, k - 2));
        break;
    case OpKind::clear_or_setting:
        if (op_clears(k)) {
            db.clear_all_user_data();
        } else {
            db.set_setting(QStringLiteral("current_balance"), QString::number(k));
        }
        break;
    }
}

int write_forever(const QString& path, int first)
{
    Database db(path);
    report("ready");
    for (int k = first;; ++k) {
        perform(db, k);
        report(std::to_string(k));
    }
}

int hold_lock(const QString& path, int milliseconds, const char* begin)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &handle) != SQLITE_OK ||
        sqlite3_exec(handle, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("cannot lock the file");
    }
    report("locked");
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    report("released");
    return 0;
}

int spill_and_wait(const QString& path, int milliseconds)
{
    sqlite3* handle = nullptr;
    const auto exec = [&](const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            fail(std::string(sql) + ": " + (message != nullptr ? message : "?"));
        }
    };
    if (sqlite3_open(path.toUtf8().constData(), &handle) != SQLITE_OK) {
        fail("cannot open the file");
    }
    // A cache of a few pages forces SQLite to write changed pages into the
    // file (after the journal has their old contents) long before a commit.
    exec("PRAGMA cache_size = 5");
    exec("BEGIN IMMEDIATE");
    exec("UPDATE partners SET name = name || ' (uncommitted)', note = hex(randomblob(600))");
    report("spilled");
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    // Ends with the transaction open, as a crash would; the tests kill us long before.
    std::_Exit(5);
}

int swap_forever(const QString& path, int rounds)
{
    Database db(path);
    DataFileMaintenance maintenance(db);
    report("ready");
    for (int round = 0; round < rounds; ++round) {
        for (const char* source : {"-b.db", "-a.db"}) {
            maintenance.import_from(path + QString::fromLatin1(source));
            report("imported");
            maintenance.export_to(path + QStringLiteral("-out.db"));
            report("exported");
        }
    }
    return 0;
}

int occur_forever(const QString& path, int first_day)
{
    for (int day = first_day;; day += 7) {
        clock::FixedClock today(recurrence_base_day().addDays(day));
        Database db(path);
        if (day == first_day) {
            QStringList present;
            for (const auto& overview : db.get_series()) {
                present << overview.series.description.value_or(QString());
            }
            for (const SeriesRecord& series : recurring_plan()) {
                if (!present.contains(*series.description)) {
                    db.add_series(series);
                }
            }
            report("ready");
        }
        db.create_due_occurrences();
        report(std::to_string(day));
    }
}

int statements_forever(const QString& path, int line_count)
{
    Database db(path);
    report("ready");
    for (;;) {
        const auto imports = db.get_statement_imports();
        if (!imports.empty() && !imports.front().undone_at) {
            db.undo_statement_import(imports.front().id);
            report("undone");
            continue;
        }
        const auto open = db.get_open_transactions_due(QStringLiteral("2000-01-01"), QStringLiteral("2100-12-31"));
        const int third = line_count / 3;
        if (static_cast<int>(open.size()) < 2 * third) {
            fail("too few open payments for a statement");
        }
        std::vector<StatementLineEntry> lines;
        const QString batch = QString::number(imports.size());
        for (int i = 0; i < line_count; ++i) {
            StatementLineEntry line;
            line.line_key = QStringLiteral("crash-%1-%2").arg(batch).arg(i);
            line.source_line = i + 1;
            line.booking_date = QStringLiteral("2026-03-10");
            line.direction = Direction::outgoing;
            if (i < 2 * third) {
                const TransactionRecord& payment = open[static_cast<std::size_t>(i)];
                const bool whole = i < third;
                line.outcome = whole ? LineOutcome::matched : LineOutcome::partial;
                line.transaction_id = payment.id;
                line.amount = whole ? payment.amount : Money::from_cents(payment.amount.cents() / 200 * 100);
            } else {
                line.outcome = LineOutcome::created;
                line.amount = Money::from_real(1.0 + i);
                line.description = QStringLiteral("kiosk");
            }
            lines.push_back(std::move(line));
        }
        db.confirm_statement(QStringLiteral("crash.csv"), lines, QStringLiteral("RSD"), bank::touched_payment_label);
        report("confirmed");
    }
}

int prepare_and_wait(const QString& path)
{
    { const Database db(path); }
    report("prepared");
    for (;;) {
        ::pause();
    }
}

int parts_forever(const QString& path, int payments)
{
    Database db(path);
    const auto open = db.get_open_transactions_due(QStringLiteral("2000-01-01"), QStringLiteral("2100-12-31"));
    if (open.empty() || payments <= 0) {
        fail("no open payments to settle in part");
    }
    const std::size_t count = std::min(open.size(), static_cast<std::size_t>(payments));
    report("ready");
    for (std::size_t i = 0;; ++i) {
        // A remainder keeps its id, so the same rows take part after part.
        db.add_partial_payment(open[i % count].id, Money::from_real(1.0 + static_cast<double>(i % 7) * 0.25),
                               QStringLiteral("2026-03-10"));
        report("part");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4 && argc != 5) {
        fail("usage: crash_writer write|lock|reserve|spill|swap|occur|statement|part|prepare <db> <number> [<kill-before-change>]");
    }
    if (argc == 5) {
        const long long kill_before = std::atoll(argv[4]);
        log_changes = kill_before == 0;
        install_io_counter(kill_before);
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int number = std::atoi(argv[3]);
    try {
        if (std::strcmp(argv[1], "write") == 0) {
            return write_forever(path, number);
        }
        if (std::strcmp(argv[1], "lock") == 0) {
            return hold_lock(path, number, "BEGIN EXCLUSIVE");
        }
        if (std::strcmp(argv[1], "reserve") == 0) {
            return hold_lock(path, number, "BEGIN IMMEDIATE");
        }
        if (std::strcmp(argv[1], "spill") == 0) {
            return spill_and_wait(path, number);
        }
        if (std::strcmp(argv[1], "occur") == 0) {
            return occur_forever(path, number);
        }
        if (std::strcmp(argv[1], "statement") == 0) {
            return statements_forever(path, number);
        }
        if (std::strcmp(argv[1], "part") == 0) {
            return parts_forever(path, number);
        }
        if (std::strcmp(argv[1], "prepare") == 0) {
            return prepare_and_wait(path);
        }
        if (std::strcmp(argv[1], "swap") == 0) {
            return swap_forever(path, number);
        }
    } catch (const std::exception& error) {
        fail(error.what());
    }
    fail("unknown mode");
}
