#pragma once

// Files a user might pick for an import, built the way the program that wrote
// them would have: Tillwise files old and new, other programs' databases, and
// damaged copies.

#include "store/database.h"
#include "support/raw_sqlite.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace tillwise::testing {

// "01" to "28": a day of any month, zero-padded as every stored date is.
inline std::string day_of_month(int i)
{
    const int day = 1 + i % 28;
    return (day < 10 ? "0" : "") + std::to_string(day);
}

// A Tillwise file from before settled incoming payments had their own status:
// its transactions table knows no "RECEIVED", and it has no balance table.
inline void make_older_tillwise_file(const QString& path, int rows)
{
    RawFile old(path);
    old.exec("CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
             "type TEXT NOT NULL DEFAULT 'other', phone TEXT, email TEXT, note TEXT, "
             "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
    old.exec("CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
             "type_scope TEXT DEFAULT 'both', created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
    old.exec("CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, due_date DATE NOT NULL, "
             "direction TEXT NOT NULL CHECK(direction IN ('IN', 'OUT')), amount REAL NOT NULL, "
             "currency TEXT DEFAULT 'RSD', partner_id INTEGER, category_id INTEGER, description TEXT, "
             "status TEXT NOT NULL DEFAULT 'PLANNED' CHECK(status IN ('PLANNED', 'PAID', 'OVERDUE')), "
             "paid_date DATE, note TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
             "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
             "FOREIGN KEY (partner_id) REFERENCES partners(id), "
             "FOREIGN KEY (category_id) REFERENCES categories(id))");
    old.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    old.exec("INSERT INTO partners (name, type) VALUES ('Stari partner', 'vendor')");
    old.exec("INSERT INTO settings VALUES ('soon_days', '12')");
    old.exec("BEGIN");
    for (int i = 1; i <= rows; ++i) {
        old.exec("INSERT INTO transactions (due_date, direction, amount, partner_id, description, status, note) "
                 "VALUES ('2025-01-" +
                 day_of_month(i) + "', 'IN', " + std::to_string(i) + ", 1, 'Stara faktura " + std::to_string(i) +
                 "', 'PAID', hex(zeroblob(150)))");
    }
    old.exec("COMMIT");
}

// A current Tillwise file holding one partner named `partner` and `rows`
// transactions with notes of some length (to give the file its size).
inline void make_tillwise_file(const QString& path, const QString& partner, int rows)
{
    {
        Database file(path);
        file.add_partner(partner);
    }
    RawFile raw(path);
    raw.exec("BEGIN");
    for (int i = 1; i <= rows; ++i) {
        raw.exec("INSERT INTO transactions (due_date, direction, amount, description, note) VALUES ('2026-03-" +
                 day_of_month(i) + "', 'OUT', " + std::to_string(i) + ", 'Red " + std::to_string(i) +
                 "', hex(zeroblob(150)))");
    }
    raw.exec("COMMIT");
}

} // namespace tillwise::testing
