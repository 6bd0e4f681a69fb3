/*
 * Checks the dashboard's text chart of the projected balance, first through the pure bar-length
 * and rendering functions on hand-made rows, then as the real dashboard draws it from stored
 * transactions through the shared fixture. Each day line holds the date, a separator, the amount
 * right-justified to 15 characters, a space and a bar of up to 30 repeated characters. The text
 * ends with a line break, so splitting it leaves an empty last item.
 */
#include "dashboard_fixture.h"

#include "support/money_values.h"
#include "ui/dashboard/balance_chart.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

// The one character every bar is made of; bar() repeats it, so expected lines are built the same
// way the chart builds them.
const QString kBlock = QString(QChar(0x2588));

QString bar(int length)
{
    return kBlock.repeated(length);
}

// Bar lengths of the worked examples, including the one that lands just
// below a whole number in double precision.
TEST(BalanceChartBars, TruncateTheScaledMagnitude)
{
    struct Case {
        double balance;
        double largest;
        int length;
    };
    // Lengths scale the balance's magnitude against the largest one to 30 and truncate. -250 of
    // 1000 is 7.5, giving 7. For 100 of 300 the case expects 9, as the scaled value falls just
    // below 10. A largest of 0 gives 0 for any balance.
    const Case cases[] = {
        {1000, 1000, 30}, {500, 1000, 15}, {-250, 1000, 7}, {-300, 300, 30},
        {100, 300, 9},    {0, 0, 0},       {5, 0, 0},       {-1000, 1000, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chart_bar_length(money(c.balance), money(c.largest)), c.length) << c.balance << " of " << c.largest;
    }
}

TEST(BalanceChartText, HeadingRuleAndPaddedLines)
{
    const std::vector<ChartRow> rows = {
        {"2024-03-15", money(1234.5)}, {"2024-03-16", money(0)}, {"2024-03-17", money(-617.25)}};
    const QString text = render_chart(rows, "Datum", "Projekcija", "RSD");
    // The rule is 50 dashes. -617.25 is half of 1234.5, so its bar is 15. A zero balance keeps the
    // space before its empty bar.
    const QStringList expected = {
        "Datum" + QString(7, u' ') + " | Projekcija", QString(50, u'-'),
        "2024-03-15 |    1,234.50 din " + bar(30),    "2024-03-16 |        0.00 din ",
        "2024-03-17 |     -617.25 din " + bar(15),    "",
    };
    EXPECT_EQ(text.split(u'\n'), expected);

    // Neither the heading nor a long amount is cut.
    const QString wide = render_chart({{"2024-03-15", money(123456789012.0)}}, "Fälligkeitsdatum", "P", "RSD");
    EXPECT_EQ(wide.split(u'\n').at(0), "Fälligkeitsdatum | P");
    EXPECT_EQ(wide.split(u'\n').at(2), "2024-03-15 | 123,456,789,012.00 din " + bar(30));
}

using BalanceChartScreenTest = DashboardFixture;

TEST_F(BalanceChartScreenTest, EmptyPeriodRepeatsTheStartBalanceEveryDay)
{
    struct Case {
        QString start;
        QString amount;
        int bar;
    };
    // With no transactions every day repeats the start balance. A start of 0 is also the largest
    // magnitude, so its bar is 0, while 1000 is its own largest and fills 30.
    const Case cases[] = {{"0", "0.00 din", 0}, {"1000", "1,000.00 din", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        db_->set_setting("current_balance", c.start);
        build();
        choose_period(1);
        const QStringList lines = chart_lines();
        // Option 1 spans today plus 30 days: heading and rule, 31 day lines, and the empty item
        // after the final line break.
        ASSERT_EQ(lines.size(), 2 + 31 + 1);
        EXPECT_EQ(lines.last(), "");
        for (int day = 0; day < 31; ++day) {
            const QString date = QDate(2024, 3, 15).addDays(day).toString(Qt::ISODate);
            EXPECT_EQ(lines.at(2 + day), date + " | " + c.amount.rightJustified(15) + " " + bar(c.bar));
        }
        // The screen is dropped before the next case builds another one.
        screen_.reset();
    }
}

// Which transactions move the line, and on which day.
TEST_F(BalanceChartScreenTest, DailySumsCountOnTheirDueDateOnly)
{
    db_->set_setting("current_balance", "1000");
    add("2024-03-14", Direction::incoming, 5000); // before the period
    add("2024-03-15", Direction::outgoing, 10);  // today
    add("2024-03-16", Direction::incoming, 100);  // same day: +100 -30
    add("2024-03-16", Direction::outgoing, 30);  //
    add("2024-03-17", Direction::incoming, 999, "EUR");
    const auto settled = add("2024-03-18", Direction::outgoing, 40);
    db_->update_transaction_status(settled, Status::paid, QStringLiteral("2024-03-15"));
    add("2024-04-14", Direction::incoming, 1.25); // last day of 30
    add("2024-04-15", Direction::incoming, 7000); // the day after

    DashboardScreen& screen = build();
    choose_period(1);
    const QStringList lines = chart_lines();
    ASSERT_EQ(lines.size(), 34);
    // Characters 13 to 27 hold the amount: ten for the date, three for the separator, then the
    // 15-wide column.
    const auto amount_of = [&](int day) { return lines.at(2 + day).mid(13, 15).trimmed(); };
    // Traced from 1000: the earlier 5000 and the EUR row never count. Day 0 takes -10 and day 1
    // takes +100 -30. On day 3 the paid 40 still counts on its due date. Day 30 adds 1.25, and the
    // row due the day after is outside.
    EXPECT_EQ(amount_of(0), "990.00 din");
    EXPECT_EQ(amount_of(1), "1,060.00 din");
    EXPECT_EQ(amount_of(2), "1,060.00 din");
    EXPECT_EQ(amount_of(3), "1,020.00 din");
    EXPECT_EQ(amount_of(29), "1,020.00 din");
    EXPECT_EQ(amount_of(30), "1,021.25 din");
    // The last line reaches the projection figure of the same period.
    EXPECT_EQ(screen.kpi_projection().value_label->text(), "1,021.25 din");
}

// The worked examples through the real screen: 1000, 500, -250 and -300, 100.
TEST_F(BalanceChartScreenTest, BarsScaleToTheLargestMagnitude)
{
    struct Case {
        QString start;
        QString soon_days;
        std::vector<std::pair<int, double>> outflows; // day offset, amount (negative: inflow)
        QStringList amounts;
        std::vector<int> bars;
    };
    const Case cases[] = {
        {"1000", "2", {{1, 500}, {2, 750}}, {"1,000.00 din", "500.00 din", "-250.00 din"}, {30, 15, 7}},
        {"-300", "1", {{1, -400}}, {"-300.00 din", "100.00 din"}, {30, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        db_->clear_all_user_data();
        db_->set_setting("current_balance", c.start);
        db_->set_setting("soon_days", c.soon_days);
        for (const auto& [day, amount] : c.outflows) {
            // A negative amount in the table becomes an incoming row of its absolute value, so the
            // running balance rises that day.
            add(QDate(2024, 3, 15).addDays(day).toString(Qt::ISODate), amount < 0 ? Direction::incoming : Direction::outgoing, std::abs(amount));
        }
        build();
        // Option 3 is the custom period of soon_days days after today. soon_days 2 gives three
        // lines: 1000, then 1000 - 500, then 500 - 750 = -250. The second case's -300 + 400 = 100,
        // measured against 300, gives the truncated 9.
        choose_period(3);
        const QStringList lines = chart_lines();
        ASSERT_EQ(lines.size(), static_cast<int>(c.amounts.size()) + 3);
        for (int i = 0; i < c.amounts.size(); ++i) {
            const QString date = QDate(2024, 3, 15).addDays(i).toString(Qt::ISODate);
            EXPECT_EQ(lines.at(2 + i),
                      date + " | " + c.amounts.at(i).rightJustified(15) + " " + bar(c.bars.at(std::size_t(i))));
        }
        screen_.reset();
    }
}

TEST_F(BalanceChartScreenTest, ChartCannotBeEditedBetweenDrawings)
{
    DashboardScreen& screen = build();
    const QString before = screen.chart_text()->toPlainText();
    screen.chart_text()->setFocus();
    // Typed keys and Delete must leave the drawn text as it was; a refresh keeps the chart
    // read-only as well.
    QTest::keyClicks(screen.chart_text(), "typed");
    QTest::keyClick(screen.chart_text(), Qt::Key_Delete);
    EXPECT_EQ(screen.chart_text()->toPlainText(), before);
    EXPECT_TRUE(screen.chart_text()->isReadOnly());
    screen.refresh();
    EXPECT_TRUE(screen.chart_text()->isReadOnly());
}

} // namespace
} // namespace tillwise::testing
