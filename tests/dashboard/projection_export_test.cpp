// The chart card's CSV export: the file holds the series the chart draws,
// day by day, for the period chosen.

#include "dashboard/dashboard_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using Kind = ScriptedInteractor::Kind;

// Reads the export as UTF-8 and checks that every record, the last one included, ends in CRLF.
// Chopping the final CRLF before splitting keeps an empty trailing record out of the list. A file
// that cannot be opened gives an empty list, which then fails the callers' size checks.
QStringList file_records(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

class ProjectionExport : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        db_->set_setting("current_balance", "1000");
        // The balance starts at 1000: March 10 nets 100 - 30 = 70, giving 1070, and March 20 takes
        // 2000.25, giving -930.25.
        add("2024-03-10", Direction::incoming, 100);
        add("2024-03-10", Direction::outgoing, 30);
        add("2024-03-20", Direction::outgoing, 2000.25);
        // The EUR row stays off the chart, so the balance on March 12 is unchanged in every
        // series.
        add("2024-03-12", Direction::incoming, 500, QStringLiteral("EUR")); // not in the chart
        add("2024-04-01", Direction::incoming, 50);
    }

    // Queues a target file and a format filter for the chooser, then clicks export. Exactly two
    // interactor calls must follow: the file chooser first and a closing info message last. Filter
    // 0 writes commas with a dot decimal; filter 1 writes semicolons, comma decimals and a
    // byte-order mark.
    QStringList export_to(const QString& name, int filter)
    {
        interactor_.clear();
        interactor_.queue_file(path(name));
        interactor_.queue_filter(filter);
        QTest::mouseClick(screen_->chart_export_button(), Qt::LeftButton);
        EXPECT_EQ(interactor_.calls().size(), 2u);
        EXPECT_EQ(interactor_.calls().back().kind, Kind::info);
        return file_records(path(name));
    }

    // The series the chart draws, written the way the file should hold it.
    QStringList drawn_series(QChar separator, QChar decimal) const
    {
        QStringList out;
        // Swaps the decimal point for the chosen mark, so 1070.00 becomes 1070,00 when the mark is
        // a comma.
        const auto number = [&](const Money& value) { return value.plain_text().replace(u'.', decimal); };
        const BalancePlot::Series& series = screen_->chart_plot()->series();
        // Builds one record per drawn row and no header, so the tests compare it with the records
        // after the first.
        for (const ChartRow& row : series.rows) {
            out << QStringList{row.date, number(row.incoming), number(row.outgoing), number(row.balance),
                               series.currency}
                       .join(separator);
        }
        return out;
    }
};

TEST_F(ProjectionExport, EachDayOfTheMonthWithItsMovementsAndBalance)
{
    build();
    const QStringList records = export_to(QStringLiteral("month.csv"), 0);
    // March 2024 has 31 days, plus one header record.
    ASSERT_EQ(records.size(), 1 + 31);
    EXPECT_EQ(records[0], "Datum,Prilivi,Odlivi,Projektovano stanje,currency");
    EXPECT_EQ(records[1], "2024-03-01,0.00,0.00,1000.00,RSD");
    EXPECT_EQ(records[10], "2024-03-10,100.00,30.00,1070.00,RSD");
    EXPECT_EQ(records[12], "2024-03-12,0.00,0.00,1070.00,RSD");
    EXPECT_EQ(records[20], "2024-03-20,0.00,2000.25,-930.25,RSD");
    EXPECT_EQ(records[31], "2024-03-31,0.00,0.00,-930.25,RSD");
    EXPECT_EQ(records.mid(1), drawn_series(u',', u'.'));
}

TEST_F(ProjectionExport, AnotherPeriodAndTheSpreadsheetFormFollowTheChart)
{
    build();
    // The rows show this period's first day as 2024-03-15; through the ninetieth day after it
    // makes 91 rows.
    choose_period(2); // the next 90 days
    const QStringList records = export_to(QStringLiteral("quarter.csv"), 1);
    ASSERT_EQ(records.size(), 1 + 91);
    // The spreadsheet form starts with the UTF-8 byte-order mark, which ends up in front of the
    // header text.
    EXPECT_EQ(records[0], QString::fromUtf8("\xEF\xBB\xBF") + "Datum;Prilivi;Odlivi;Projektovano stanje;currency");
    EXPECT_EQ(records[1], "2024-03-15;0,00;0,00;1000,00;RSD");
    // The payments before today are not in this period.
    EXPECT_TRUE(records.contains("2024-04-01;50,00;0,00;-950,25;RSD"));
    EXPECT_EQ(records.mid(1), drawn_series(u';', u','));
    // The first call is the file chooser, whose title comes from the catalogue.
    EXPECT_EQ(interactor_.calls().front().title, localization_->t(QStringLiteral("csv_title_projection")));
}

} // namespace
} // namespace tillwise::testing
