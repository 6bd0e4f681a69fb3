#include "bank/statement_profiles.h"
#include "bank/statement_fixture.h"
#include "store/database.h"
#include "support/printers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tillwise::bank {
namespace {

using testing::expect_lines;

class StatementProfiles : public tillwise::testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        db_.emplace(QStringLiteral("tillwise.db"));
    }
    Database& db() { return *db_; }

private:
    std::optional<Database> db_;
};

// January's and February's statements of the same bank: the same header, in
// Windows-1250, dates whose days never pass 12 and a column the guess leaves
// unused that the user wants as the description.
const QByteArray kJanuary("Datum;Vrsta;Primalac;Iznos\n"
                          "02.01.2027;Ra\xE8un br. 5;Zakup d.o.o.;-100,00\n"
                          "05.01.2027;Uplata;Kupac a.d.;250,00\n");
const QByteArray kFebruary("Datum;Vrsta;Primalac;Iznos\n"
                           "03.02.2027;Ra\xE8un br. 6;Zakup d.o.o.;-100,00\n"
                           "11.02.2027;Provizija;;-3,50\n");

TEST_F(StatementProfiles, TheConfirmedLayoutReadsTheNextStatementUnchanged)
{
    PreparedCsv first = prepare_csv(kJanuary, db());
    EXPECT_FALSE(first.from_profile);
    EXPECT_EQ(first.layout.date_order, DateOrder::unknown);
    EXPECT_EQ(role_code(first.layout.roles[1]), "ignore");

    // What the user sets in the preview before importing January.
    first.layout.roles[1] = ColumnRole::description;
    first.layout.date_order = DateOrder::day_first;
    save_profile(db(), first.rows, first.layout);

    const PreparedCsv second = prepare_csv(kFebruary, db());
    EXPECT_TRUE(second.from_profile);
    EXPECT_EQ(second.profile_key, first.profile_key);
    EXPECT_EQ(second.layout.date_order, DateOrder::day_first);
    expect_lines(read_csv_rows(second.rows, second.layout, QStringLiteral("feb.csv")).lines,
                 {{2, "2027-02-03", Direction::outgoing, 100.00, "", "Ra\xC4\x8Dun br. 6", "Zakup d.o.o.", ""},
                  {3, "2027-02-11", Direction::outgoing, 3.50, "", "Provizija", "", ""}});

    // Another bank's header finds nothing saved.
    const PreparedCsv other = prepare_csv(QByteArray("Datum;Opis;Iznos\n13.02.2027;X;1,00\n"), db());
    EXPECT_FALSE(other.from_profile);
    EXPECT_NE(other.profile_key, first.profile_key);
}

TEST_F(StatementProfiles, ASavedEncodingOverridesTheGuess)
{
    // One letter that 1250 and 1252 read differently: č, or è.
    PreparedCsv first = prepare_csv(kJanuary, db());
    EXPECT_EQ(first.layout.encoding, Encoding::windows_1250);
    first.layout.encoding = Encoding::windows_1252;
    first.layout.roles[1] = ColumnRole::description;
    first.layout.date_order = DateOrder::month_first;
    save_profile(db(), first.rows, first.layout);

    const PreparedCsv second = prepare_csv(kFebruary, db());
    ASSERT_TRUE(second.from_profile);
    EXPECT_EQ(second.layout.encoding, Encoding::windows_1252);
    const ReadStatement read = read_csv_rows(second.rows, second.layout, QStringLiteral("feb.csv"));
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[0].booking_date, "2027-03-02");
    EXPECT_EQ(read.lines[1].booking_date, "2027-11-02");
    EXPECT_EQ(read.lines[0].description, QString::fromUtf8("Ra\xC3\xA8un br. 6"));  // è: what 1252 makes of the byte
}

TEST_F(StatementProfiles, ABrokenSavedProfileIsIgnored)
{
    const PreparedCsv first = prepare_csv(kJanuary, db());
    for (const char* json : {"not json", "{\"encoding\":\"EBCDIC\",\"delimiter\":\";\",\"decimal_mark\":\",\"}",
                             "{\"encoding\":\"UTF-8\",\"delimiter\":\";\",\"decimal_mark\":\",\",\"roles\":[\"x\"]}",
                             "{\"encoding\":\"UTF-8\",\"delimiter\":\";\",\"decimal_mark\":\",\",\"roles\":[\"date\"]}"}) {
        SCOPED_TRACE(json);
        db().set_setting(first.profile_key, QString::fromUtf8(json));
        EXPECT_FALSE(prepare_csv(kJanuary, db()).from_profile);
    }
}

}  // namespace
}  // namespace tillwise::bank
