#pragma once

// Raw SQLite access for tests that build or inspect data files the way no
// store operation would: old formats, interrupted writes, integrity.

#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace tillwise::testing {

class RawConnection {
public:
    explicit RawConnection(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << "open " << path.toStdString();
    }
    ~RawConnection() { sqlite3_close(db_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void exec(const std::string& sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    }

    // The first column of every row; a failure is returned as "error: <message>".
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return {"error: " + std::string(sqlite3_errmsg(db_))};
        }
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        if (rc != SQLITE_DONE) {
            out = {"error: " + std::string(sqlite3_errmsg(db_))};
        }
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Reads a file that must have no journal beside it; read-only, so opening
// cannot repair anything on the way.
inline std::vector<std::string> read_column(const QString& path, const std::string& sql)
{
    RawConnection connection(path, SQLITE_OPEN_READONLY);
    return connection.column(sql);
}

inline std::string integrity_of(const QString& path)
{
    const auto rows = read_column(path, "PRAGMA integrity_check");
    return rows.empty() ? std::string("no answer") : rows.front();
}

} // namespace tillwise::testing
