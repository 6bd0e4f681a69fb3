// Store writes on a disk that cannot take another byte: each fails with a
// database error and leaves the data file valid and exactly as it was.
#include "reliability/file_size_limit.h"
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using namespace tillwise;
using namespace tillwise::testing;

namespace {

QByteArray file_hash(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class FullDiskStore : public TempDirTest {};

TEST_F(FullDiskStore, EveryWriteFailsCleanlyAndLeavesTheFileAsItWas)
{
    const QString path = this->path(QStringLiteral("full.db"));
    std::int64_t row = 0;
    std::int64_t partner = 0;
    {
        // Seeding runs in its own scope so this connection is closed before any write meets the
        // lowered limit.
        Database db(path);
        partner = db.add_partner(QStringLiteral("Elektro"), QStringLiteral("vendor"));
        row = db.add_transaction(QStringLiteral("2099-01-10"), Direction::outgoing, Money::from_real(120.0), QStringLiteral("RSD"),
                                 partner, std::nullopt, QStringLiteral("Struja"));
    }
    // Each entry is one kind of store write, and each must fail; `row` and `partner` come from the
    // seed and are captured by reference.
    const struct {
        const char* name;
        std::function<void(Database&)> write;
    } writes[] = {
        {"add", [](Database& db) {
             db.add_transaction(QStringLiteral("2099-02-01"), Direction::incoming, Money::from_real(5.0), QStringLiteral("RSD"),
                                std::nullopt, std::nullopt, QStringLiteral("novo"));
         }},
        {"edit", [&](Database& db) {
             db.update_transaction(row, QStringLiteral("2099-03-01"), Direction::outgoing, Money::from_real(99.0), partner,
                                   std::nullopt, QStringLiteral("izmena"), std::nullopt);
         }},
        {"status", [&](Database& db) {
             db.update_transaction_status(row, Status::paid, QStringLiteral("2026-12-16"));
         }},
        {"delete partner", [&](Database& db) { db.delete_partner(partner); }},
        {"setting", [](Database& db) { db.set_setting(QStringLiteral("soon_days"), QStringLiteral("9")); }},
        {"clear", [](Database& db) { db.clear_all_user_data(); }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        // The hash is taken fresh on each pass, so a write that got through would show on its own
        // pass rather than a later one.
        const QByteArray before = file_hash(path);
        // The store is opened before the limit is lowered, so the open itself is not what fails.
        Database db(path);
        {
            // Too small for SQLite's rollback journal: nothing can be written.
            FileSizeLimit limit(1024);
            // The limit's scope ends here, so the checks below run with the process's normal file
            // size limit back in place.
            EXPECT_THROW(write.write(db), DatabaseError);
        }
        EXPECT_EQ(file_hash(path), before);
        // No hot journal is left for the next open to roll back.
        EXPECT_EQ(QFile(path + QStringLiteral("-journal")).size(), 0);
        RawFile raw(path);
        // SQLite's integrity check returns the single row "ok" only when the file is sound.
        EXPECT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        // Still exactly the one seeded transaction: neither "add" nor "clear" took effect.
        EXPECT_EQ(db.get_transactions().size(), 1u);
    }
}

}  // namespace
