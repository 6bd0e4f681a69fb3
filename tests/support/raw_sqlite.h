#pragma once

// A second, independent connection to a test's data file through the bare C
// API: what another program (or the stock shell) would see and do. Tests use
// it to build files no store operation would write (old formats, damage), to
// hold locks, and to read a file behind the store's back.

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tillwise::testing {

class RawFile {
public:
    explicit RawFile(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle_, flags, nullptr) != SQLITE_OK) {
            const std::string message = handle_ != nullptr ? sqlite3_errmsg(handle_) : "out of memory";
            sqlite3_close_v2(handle_);
            throw std::runtime_error(message + ": " + path.toStdString());
        }
    }
    ~RawFile() { sqlite3_close_v2(handle_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Runs one or more statements; a failure throws with SQLite's message.
    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(handle_);
            sqlite3_free(message);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    // Every row, its columns joined by '|', NULL shown as "<null>".
    std::vector<std::string> rows(const std::string& sql) { return query(sql, true); }

    // The first column of every row, NULL shown as "".
    std::vector<std::string> column(const std::string& sql) { return query(sql, false); }

    // The first row, or "<none>".
    std::string value(const std::string& sql)
    {
        const auto all = rows(sql);
        return all.empty() ? "<none>" : all.front();
    }

    long long number(const std::string& sql) { return std::stoll(value(sql)); }

private:
    std::vector<std::string> query(const std::string& sql, bool all_columns)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sqlite3_errmsg(handle_)) + " in: " + sql);
        }
        std::vector<std::string> result;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            const int columns = all_columns ? sqlite3_column_count(statement) : 1;
            for (int i = 0; i < columns; ++i) {
                if (i > 0) {
                    row += '|';
                }
                const auto* text = sqlite3_column_text(statement, i);
                row += text ? reinterpret_cast<const char*>(text) : (all_columns ? "<null>" : "");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(std::string(sqlite3_errmsg(handle_)) + " in: " + sql);
        }
        return result;
    }

    sqlite3* handle_ = nullptr;
};

// The first column of every row of a file opened without the right to write,
// so a journal left beside it is never quietly rolled back on the way. A
// failure comes back as the single value "error: <message>".
inline std::vector<std::string> read_column(const QString& path, const std::string& sql)
{
    try {
        RawFile file(path, SQLITE_OPEN_READONLY);
        return file.column(sql);
    } catch (const std::exception& error) {
        return {std::string("error: ") + error.what()};
    }
}

}  // namespace tillwise::testing
