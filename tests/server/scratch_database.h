#pragma once

// A database of its own on the test server for each test, so that the
// server's tests can run in parallel: created from the test's name and the
// process id, dropped at the end. The server is found through libpq's
// environment (PGHOST, PGPORT, PGUSER, PGPASSWORD), as a scratch cluster
// started around the test program exports it.

#include "store/sql.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>

namespace tillwise::testing {

class ScratchDatabase {
public:
    ScratchDatabase()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tw_") + test->test_suite_name() + "_" + test->name();
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        }
        const std::string pid = "_" + std::to_string(::getpid());
        name_ = name.substr(0, 63 - pid.size()) + pid;
        admin_ = sql::Connection::connect_postgresql("");
        admin_->exec("SET client_min_messages = warning");
        admin_->exec("DROP DATABASE IF EXISTS " + name_);
        admin_->exec("CREATE DATABASE " + name_);
    }
    ~ScratchDatabase()
    {
        try {
            admin_->exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception& error) {
            ADD_FAILURE() << "could not drop " << name_ << ": " << error.what();
        }
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    std::unique_ptr<sql::Connection> connect() const { return sql::Connection::connect_postgresql("dbname=" + name_); }

private:
    std::string name_;
    std::unique_ptr<sql::Connection> admin_;
};

} // namespace tillwise::testing
