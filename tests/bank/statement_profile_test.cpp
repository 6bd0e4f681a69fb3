#include "bank/statement_fixture.h"
#include "bank/statement_profiles.h"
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
    EXPECT_EQ(read.lines[0].description, QString::fromUtf8("Ra\xC3\xA8un br. 6")); // è: what 1252 makes of the byte
}

TEST_F(StatementProfiles, AHeaderTheGuessMissedIsFoundAgainNextTime)
{
    // Header words no bank we know uses: the guess sees no header at all.
    const QByteArray march("Export v2\nWhen;What;Who;Value\n13.03.2027;Kafa;Bar Centar;-1,00\n"
                           "14.03.2027;Zakup;Zakup d.o.o.;-5,00\n");
    PreparedCsv first = prepare_csv(march, db());
    EXPECT_EQ(first.layout.header_row, -1);
    EXPECT_EQ(first.layout.first_row, 2);
    // The user names the header row and the two text columns.
    first.layout.header_row = 1;
    first.layout.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::counterparty, ColumnRole::amount};
    save_profile(db(), first.rows, first.layout, first.profile_key);

    // April has one line more above the table.
    const QByteArray april("Export v2\nAccount 12-34\nWhen;What;Who;Value\n02.04.2027;Gorivo;OMV;-60,00\n");
    const PreparedCsv second = prepare_csv(april, db());
    ASSERT_TRUE(second.from_profile);
    EXPECT_EQ(second.layout.header_row, 2);
    expect_lines(read_csv_rows(second.rows, second.layout, QStringLiteral("apr.csv")).lines,
                 {{4, "2027-04-02", Direction::outgoing, 60.00, "", "Gorivo", "OMV", ""}});

    // A file of four columns without that header line is not this bank's.
    EXPECT_FALSE(prepare_csv(QByteArray("13.03.2027;A;B;-1,00\n"), db()).from_profile);
}

TEST_F(StatementProfiles, ABrokenSavedProfileIsIgnored)
{
    const PreparedCsv first = prepare_csv(kJanuary, db());
    for (const char* json :
         {"not json", "{\"encoding\":\"EBCDIC\",\"delimiter\":\";\",\"decimal_mark\":\",\"}",
          "{\"encoding\":\"UTF-8\",\"delimiter\":\";\",\"decimal_mark\":\",\",\"roles\":[\"x\"]}",
          "{\"encoding\":\"UTF-8\",\"delimiter\":\";\",\"decimal_mark\":\",\",\"roles\":[\"date\"]}"}) {
        SCOPED_TRACE(json);
        db().set_setting(first.profile_key, QString::fromUtf8(json));
        EXPECT_FALSE(prepare_csv(kJanuary, db()).from_profile);
    }
}

} // namespace
} // namespace tillwise::bank
