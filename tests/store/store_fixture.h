#pragma once

#include "store/database.h"
#include "support/temp_dir.h"
#include "util/clock.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tillwise::testing {

// A second, independent connection to the data file through the bare C API:
// what another program (or the stock shell) would see and do.
class RawFile {
public:
    explicit RawFile(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error("cannot open test file");
        }
    }
    ~RawFile() { sqlite3_close_v2(handle_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    // Every row, its columns joined by '|', NULL shown as "<null>".
    std::vector<std::string> rows(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sqlite3_errmsg(handle_)) + " in: " + sql);
        }
        std::vector<std::string> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i > 0) {
                    row += '|';
                }
                const auto* text = sqlite3_column_text(statement, i);
                row += text ? reinterpret_cast<const char*>(text) : "<null>";
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::string value(const std::string& sql)
    {
        const auto all = rows(sql);
        return all.empty() ? "<none>" : all.front();
    }

    long long number(const std::string& sql) { return std::stoll(value(sql)); }

private:
    sqlite3* handle_ = nullptr;
};

// Each test gets a fresh data file in its own working directory, today fixed
// at 2026-03-15, and a short lock wait so that lock tests stay quick.
class StoreTest : public TempDirTest {
protected:
    static constexpr int kShortWaitMs = 150;

    void SetUp() override
    {
        TempDirTest::SetUp();
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    }
    void TearDown() override
    {
        db_.reset();
        TempDirTest::TearDown();
    }

    Database& db() { return *db_; }
    RawFile raw() { return RawFile(path(QStringLiteral("tillwise.db"))); }

    static QString day(int offset) { return QDate(2026, 3, 15).addDays(offset).toString(Qt::ISODate); }

    clock::FixedClock clock_{QDate(2026, 3, 15), QTime(10, 0)};
    std::unique_ptr<Database> db_;
};

} // namespace tillwise::testing
