#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tillwise {

// Every failure of the data file. what() is SQLite's own message
// ("database is locked", "UNIQUE constraint failed: partners.name", ...) or
// one short sentence of ours.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code = 0, int extended_code = 0, std::string details = {},
                  std::string sqlstate = {})
        : std::runtime_error(message), code_(code), extended_code_(extended_code), details_(std::move(details)),
          sqlstate_(std::move(sqlstate))
    {
    }
    // The SQLSTATE of a PostgreSQL server's failure ("23505", "40001",
    // "08006", ...); empty for the SQLite file. Failures of the server carry
    // SQLite's codes where SQLite has the same failure (a unique key, a
    // busy database, a read-only one), so that the checks below hold for both.
    const std::string& sqlstate() const noexcept { return sqlstate_; }
    // The connection to the server is gone: nothing the action began was
    // written, and the connection is of no further use.
    bool is_connection_lost() const noexcept { return sqlstate_means_connection_lost(sqlstate_); }
    static bool sqlstate_means_connection_lost(const std::string& sqlstate) noexcept
    {
        // Class 08, the server shutting down or starting, and the server's
        // ends of an idle session.
        return sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03" ||
               sqlstate == "57P05" || sqlstate == "25P03";
    }
    // SQLite's primary and extended result codes (0 when not from SQLite).
    int code() const noexcept { return code_; }
    int extended_code() const noexcept { return extended_code_; }
    // Another connection holds the file (SQLITE_BUSY or SQLITE_LOCKED): worth
    // trying again in a moment.
    bool is_locked() const noexcept { return code_ == 5 || code_ == 6; }
    // A shared database this role may only read refused a write (a
    // read-only transaction, or a right the role lacks).
    bool is_read_only_server() const noexcept { return sqlstate_ == "25006" || sqlstate_ == "42501"; }
    // What lies behind a short what(), one finding a line (a damaged file's
    // integrity report, say); empty when what() says it all. It can be long:
    // it is for a details area, never for the message line itself.
    const std::string& details() const noexcept { return details_; }

private:
    int code_;
    int extended_code_;
    std::string details_;
    std::string sqlstate_;
};

// The row of a transaction the caller holds no longer exists (another window
// or program deleted it meanwhile). Nothing was written.
class NotFoundError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// What a person sees of a transaction, as a refused write names it.
enum class TransactionField { status, amount, due_date, direction, partner, category, description, note, paid_date };

// A write carried the version a screen showed of a row, and someone else
// (another window, program or user) has changed the row since. Nothing was
// written. changed() names what differs between the row as the caller had it
// and the row now; it is empty when the row reads as it did (changed and
// changed back).
class ChangedMeanwhileError : public DatabaseError {
public:
    ChangedMeanwhileError(const std::string& message, std::vector<TransactionField> changed)
        : DatabaseError(message), changed_(std::move(changed))
    {
    }
    const std::vector<TransactionField>& changed() const noexcept { return changed_; }

private:
    std::vector<TransactionField> changed_;
};

// A sound SQLite file of ours whose contents the program would never have
// written: an amount that is text, a date that does not exist, a partner id
// that leads nowhere, a setting the program cannot read. what() is one short
// sentence; problems() names the first findings, each as
// "<table> <row id or setting key>: <what is wrong>", and details() is them a
// line each.
class DataFileContentError : public DatabaseError {
public:
    // At most this many problems are listed; more_problems() tells whether
    // the file holds others beyond them.
    static constexpr std::size_t kListedProblems = 10;

    DataFileContentError(const std::string& summary, std::vector<std::string> problems, bool more_problems)
        : DatabaseError(summary, 0, 0, joined(problems, more_problems)), problems_(std::move(problems)),
          more_problems_(more_problems)
    {
    }
    const std::vector<std::string>& problems() const noexcept { return problems_; }
    bool more_problems() const noexcept { return more_problems_; }

private:
    static std::string joined(const std::vector<std::string>& problems, bool more)
    {
        std::string text;
        for (const std::string& problem : problems) {
            text += problem + "\n";
        }
        if (more) {
            text += "...\n";
        }
        return text;
    }

    std::vector<std::string> problems_;
    bool more_problems_;
};

// A UNIQUE, CHECK, NOT NULL or FOREIGN KEY violation (SQLITE_CONSTRAINT).
class ConstraintError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
    // A value a UNIQUE column already holds (SQLITE_CONSTRAINT_UNIQUE).
    bool is_unique_violation() const noexcept { return extended_code() == 2067; }
};

// A sound SQLite database of another program: it holds tables, none of them
// ours. Nothing was written to it.
class ForeignDatabaseError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The file is locked after the wait, cannot be opened, read or written, or a
// table is missing.
class OperationalError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A stored setting that should hold a number does not
// (current_balance, soon_days).
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tillwise
