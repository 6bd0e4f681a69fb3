#pragma once

#include "store/database.h"
#include "support/money_values.h"
#include "support/printers.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"
#include "util/clock.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace tillwise::testing {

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
