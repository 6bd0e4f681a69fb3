#pragma once

#include <stdexcept>
#include <string>

namespace tillwise {

// Every failure of the data file. what() is SQLite's own message
// ("database is locked", "UNIQUE constraint failed: partners.name", ...).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code = 0, int extended_code = 0)
        : std::runtime_error(message), code_(code), extended_code_(extended_code)
    {
    }
    // SQLite's primary and extended result codes (0 when not from SQLite).
    int code() const noexcept { return code_; }
    int extended_code() const noexcept { return extended_code_; }

private:
    int code_;
    int extended_code_;
};

// A UNIQUE, CHECK, NOT NULL or FOREIGN KEY violation (SQLITE_CONSTRAINT).
class ConstraintError : public DatabaseError {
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
