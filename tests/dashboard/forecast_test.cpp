// The forecast on the dashboard: the drawn chart beside the text one, the
// shortfall warning, and the figures of the other currencies.

#include "dashboard_fixture.h"

#include "app/tillwise_app.h"
#include "i18n/currency_manager.h"
#include "support/money_values.h"
#include "support/real_screens.h"
#include "theme/theme.h"
#include "ui/dashboard/balance_outlook.h"
#include "ui/dashboard/balance_plot.h"
#include "ui/payments/payments_screen.h"
#include "ui/settings/settings_screen.h"
#include "util/dates.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

std::vector<ChartRow> rows_of(std::initializer_list<double> balances)
{
    std::vector<ChartRow> rows;
    QDate day(2024, 3, 15);
    for (const double balance : balances) {
        rows.push_back({dates::to_text(day), money(balance)});
        day = day.addDays(1);
    }
    return rows;
}

// ---- where the balance goes short -------------------------------------------

TEST(Shortfall, FirstDayBelowAndLowestPoint)
{
    struct Case {
        const char* name;
        std::vector<ChartRow> rows;
        std::optional<Money> minimum;
        std::size_t from;
        std::optional<std::size_t> first_below; // nullopt: no shortfall
        std::size_t lowest;
        Money threshold;
    };
    const Case cases[] = {
        {"never below", rows_of({100, 50, 10, 60}), std::nullopt, 0, std::nullopt, 0, money(0)},
        {"below on the first day", rows_of({-5, 10, 20}), std::nullopt, 0, 0, 0, money(0)},
        {"touching zero exactly", rows_of({100, 0, 0, 50}), std::nullopt, 0, std::nullopt, 0, money(0)},
        {"below only before the first day looked at", rows_of({-100, -50, 20, 30}), std::nullopt, 2, std::nullopt, 0,
         money(0)},
        {"lowest after the first day below", rows_of({100, -10, -400, -50}), std::nullopt, 0, 1, 2, money(0)},
        {"equal lows: the first one", rows_of({10, -50, 0, -50}), std::nullopt, 0, 1, 1, money(0)},
        {"minimum above every balance", rows_of({100, 50, 80}), money(1000), 0, 0, 1, money(1000)},
        {"below the minimum, never below zero", rows_of({500, 200, 300}), money(250), 0, 1, 1, money(250)},
        {"reaching the minimum exactly", rows_of({500, 250, 300}), money(250), 0, std::nullopt, 0, money(250)},
        {"a minimum below zero still warns at zero", rows_of({100, -100, -600}), money(-500), 0, 1, 2, money(0)},
        {"a cent below the minimum", rows_of({500, 249.99, 300}), money(250), 0, 1, 1, money(250)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(warning_threshold(c.minimum), c.threshold);
        const std::optional<Shortfall> found = find_shortfall(c.rows, c.minimum, c.from);
        ASSERT_EQ(found.has_value(), c.first_below.has_value());
        if (found) {
            EXPECT_EQ(found->first_below, *c.first_below);
            EXPECT_EQ(found->lowest, c.lowest);
            EXPECT_EQ(found->threshold, c.threshold);
        }
    }
    EXPECT_FALSE(lowest_row({}).has_value());
}

// ---- the drawn chart on the dashboard ------------------------------------------

class ForecastTest : public DashboardFixture {
protected:
    // The English catalogue, so the texts read as the issue quotes them.
    DashboardScreen& build_english()
    {
        english_.emplace(QStringLiteral("en"));
        return build(&*english_);
    }

    QString banner_text() const
    {
        return screen_->shortfall_banner()->isVisibleTo(screen_.get()) ? screen_->shortfall_label()->text() : QString();
    }

    std::optional<Localization> english_;
};

// Every day line of the text chart, as the drawn chart's date and balance.
TEST_F(ForecastTest, DrawnSeriesIsTheTextChartsFigures)
{
    db_->set_setting("current_balance", "1000");
    db_->set_setting("soon_days", "12");
    add("2024-03-01", Direction::incoming, 70); // before today: this month only
    add("2024-03-15", Direction::incoming, 100);
    add("2024-03-15", Direction::outgoing, 30); // the same day: +70
    const std::int64_t late = add("2024-03-16", Direction::outgoing, 2500.5);
    db_->update_transaction_status(late, Status::overdue);
    add("2024-03-20", Direction::outgoing, 999, "EUR"); // another currency: nothing
    add("2024-03-27", Direction::incoming, 0.1);        // the custom period's last day
    add("2024-03-28", Direction::incoming, 0.2);        // the day after it
    add("2024-04-14", Direction::outgoing, 40);         // the 30-day period's last day
    add("2024-05-01", Direction::outgoing, 1e6);        // beyond every period, inside the look ahead

    build();
    for (const int period : {0, 1, 2, 3}) {
        SCOPED_TRACE(period);
        choose_period(period);
        const QStringList lines = chart_lines();
        const std::vector<ChartRow>& rows = screen_->chart_plot()->series().rows;
        ASSERT_EQ(static_cast<qsizetype>(rows.size()), lines.size() - 3); // heading, rule, last line break
        for (std::size_t day = 0; day < rows.size(); ++day) {
            const QStringList parts = lines.at(2 + static_cast<qsizetype>(day)).split(QStringLiteral(" | "));
            ASSERT_EQ(parts.size(), 2);
            EXPECT_EQ(rows[day].date, parts[0]);
            EXPECT_EQ(CurrencyManager::format_amount(rows[day].balance, "RSD"), parts[1].trimmed().section(u' ', 0, 1));
        }
        EXPECT_EQ(screen_->chart_plot()->series().today, "2024-03-15");
    }
    choose_period(3);
    // 1000 + 70 - 2500.5 + 0.1 on the last of the 13 days, to the cent.
    ASSERT_EQ(screen_->chart_plot()->series().rows.size(), 13u);
    EXPECT_EQ(screen_->chart_plot()->series().rows.back().balance, Money::from_cents(-143040));
}

// When the warning shows and what it says, for a dip at different places.
TEST_F(ForecastTest, BannerNamesTheFirstDayShortAndTheLowestPoint)
{
    struct Case {
        const char* name;
        int period;                                       // index in the period list
        std::vector<std::pair<QString, double>> payments; // due date, signed amount
        QString minimum;
        QString banner; // empty: none
    };
    const Case cases[] = {
        {"all well", 1, {{"2024-03-20", -900}}, "", ""},
        {"touching zero exactly", 1, {{"2024-03-20", -1000}}, "", ""},
        {"below on the first day",
         1,
         {{"2024-03-15", -1200}, {"2024-03-18", -300}, {"2024-03-19", 2000}},
         "",
         "Balance falls below 0.00 din on 2024-03-15; lowest -500.00 din on 2024-03-18"},
        {"below only after the 30 days, inside 90",
         1,
         {{"2024-05-20", -13000}, {"2024-05-25", 10000}},
         "",
         "Balance falls below 0.00 din on 2024-05-20; lowest -12,000.00 din on 2024-05-20"},
        {"below only after the 90 days", 2, {{"2024-06-14", -5000}}, "", ""},
        {"below only on past days of this month", 0, {{"2024-03-02", -5000}, {"2024-03-10", 6000}}, "", ""},
        {"a minimum above every balance",
         1,
         {{"2024-03-25", -200}},
         "5000",
         "Balance falls below 5,000.00 din on 2024-03-15; lowest 800.00 din on 2024-03-25"},
        {"a minimum crossed later",
         1,
         {{"2024-03-25", -600}, {"2024-03-30", -100}},
         "500",
         "Balance falls below 500.00 din on 2024-03-25; lowest 300.00 din on 2024-03-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_->clear_all_user_data();
        db_->set_setting("current_balance", "1000");
        db_->set_setting("minimum_balance", c.minimum);
        for (const auto& [due, amount] : c.payments) {
            add(due, amount < 0 ? Direction::outgoing : Direction::incoming, std::abs(amount));
        }
        build_english();
        choose_period(c.period);
        EXPECT_EQ(banner_text(), c.banner);
        screen_.reset();
    }
}

// The warning follows the data file: marking paid moves no day of the
// projection (every status counts on its due date), a new receipt that
// covers the dip takes the warning away, and its removal brings it back.
TEST_F(ForecastTest, BannerFollowsTheDataFileThroughTheRealButtons)
{
    db_->set_setting("current_balance", "1000");
    const std::int64_t rent = add("2024-03-20", Direction::outgoing, 1500, "RSD", QStringLiteral("Rent"));
    build_english();
    const QString warning = "Balance falls below 0.00 din on 2024-03-20; lowest -500.00 din on 2024-03-20";
    ASSERT_EQ(banner_text(), warning);

    const int row = ids(screen_->transactions_model()).indexOf(QString::number(rent));
    ASSERT_GE(row, 0);
    click_row(screen_->transactions_tree(), row);
    screen_->paid_button()->click();
    QApplication::processEvents();
    ASSERT_EQ(db_->get_transaction_by_id(rent)->status, Status::paid);
    EXPECT_EQ(banner_text(), warning);

    const std::int64_t fee = add("2024-03-19", Direction::incoming, 600);
    EXPECT_EQ(banner_text(), "");

    db_->delete_transaction(fee);
    EXPECT_EQ(banner_text(), warning);

    // The minimum saved through Settings takes effect at the next build.
    auto settings = mount_screen<SettingsScreen>(*window_, *db_, *english_, window_->services());
    // The strict amount grammar: no thousands separators.
    settings->widgets().minimum_balance_entry->setText("2,000");
    interactor_.clear();
    settings->widgets().save_minimum_balance_button->click();
    EXPECT_EQ(interactor_.single_call().kind, ScriptedInteractor::Kind::error);
    EXPECT_EQ(interactor_.single_call().text, "Enter valid amount");
    EXPECT_EQ(db_->get_setting("minimum_balance", "unset"), "unset");
    settings->widgets().minimum_balance_entry->setText(" 2000 ");
    settings->widgets().save_minimum_balance_button->click();
    EXPECT_EQ(db_->get_setting("minimum_balance"), "2000.0");
    settings->widgets().minimum_balance_entry->setText("");
    settings->widgets().save_minimum_balance_button->click();
    EXPECT_EQ(db_->get_setting("minimum_balance", "unset"), "");
    settings->widgets().minimum_balance_entry->setText("1e3");
    settings->widgets().save_minimum_balance_button->click();
    settings.reset();
    screen_.reset();
    build_english();
    EXPECT_EQ(banner_text(), "Balance falls below 1,000.00 din on 2024-03-20; lowest -500.00 din on 2024-03-20");
}

// The warning's button opens the payments screen on the payments from the
// first day short to the lowest point; "all dates" lets go of that stretch.
TEST_F(ForecastTest, BannerButtonOpensThePaymentsOfTheStretch)
{
    db_->set_setting("current_balance", "100");
    const std::int64_t before = add("2024-03-10", Direction::outgoing, 5); // overdue once the shell starts
    const std::int64_t first = add("2024-03-18", Direction::outgoing, 300);
    const std::int64_t second = add("2024-03-21", Direction::outgoing, 50);
    add("2024-03-22", Direction::incoming, 1000); // after the lowest point
    db_.reset();

    TillwiseApp app(window_.get(), real_screens(), path(QStringLiteral("tillwise.db")));
    window_->show();
    QApplication::processEvents();
    auto* dashboard = dynamic_cast<DashboardScreen*>(app.current_screen());
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(dashboard->shortfall_banner()->isVisibleTo(dashboard));
    dashboard->shortfall_button()->click();
    QApplication::processEvents();

    ASSERT_EQ(app.current_key(), ScreenKey::payments);
    auto* payments = dynamic_cast<PaymentsScreen*>(app.current_screen());
    ASSERT_NE(payments, nullptr);
    EXPECT_EQ(ids(payments->transactions_model()), QStringList({QString::number(first), QString::number(second)}));
    EXPECT_TRUE(payments->date_range_row()->isVisibleTo(payments));
    EXPECT_TRUE(payments->date_range_label()->text().contains("2024-03-18"));
    EXPECT_TRUE(payments->date_range_label()->text().contains("2024-03-21"));

    payments->clear_date_range_button()->click();
    EXPECT_FALSE(payments->date_range_row()->isVisibleTo(payments));
    // Back to the screen's own default: this month.
    EXPECT_EQ(payments->transactions_model()->rowCount(), 4);

    // A due-date choice made on the page replaces the stretch at once.
    app.show_screen(ScreenKey::dashboard);
    dashboard = dynamic_cast<DashboardScreen*>(app.current_screen());
    ASSERT_NE(dashboard, nullptr);
    dashboard->shortfall_button()->click();
    QApplication::processEvents();
    payments = dynamic_cast<PaymentsScreen*>(app.current_screen());
    ASSERT_NE(payments, nullptr);
    ASSERT_EQ(payments->transactions_model()->rowCount(), 2);
    QTest::keyClick(payments->due_filter_combo(), Qt::Key_Down); // overdue
    EXPECT_FALSE(payments->date_range_row()->isVisibleTo(payments));
    EXPECT_EQ(ids(payments->transactions_model()), QStringList({QString::number(before)}));
}

// Other currencies: not counted, but shown under each figure and named by the chart.
TEST_F(ForecastTest, KeyFiguresShowOtherCurrenciesUnconverted)
{
    db_->set_setting("current_balance", "500");
    build();
    for (const DashboardScreen::KpiCard* card :
         {&screen_->kpi_balance(), &screen_->kpi_net_7(), &screen_->kpi_projection()}) {
        EXPECT_FALSE(card->other_currencies_label->isVisibleTo(screen_.get()));
    }
    EXPECT_FALSE(screen_->chart_note()->isVisibleTo(screen_.get()));
    screen_.reset();

    const std::int64_t eur = add("2024-03-10", Direction::incoming, 1200, "EUR");
    db_->update_transaction_status(eur, Status::received, QStringLiteral("2024-03-11"));
    const std::int64_t usd = add("2024-03-05", Direction::outgoing, 300, "USD");
    db_->update_transaction_status(usd, Status::paid, QStringLiteral("2024-03-05"));
    add("2024-03-20", Direction::incoming, 300, "USD");
    add("2024-03-25", Direction::outgoing, 45.5, "EUR");
    add("2024-05-25", Direction::outgoing, 9, "EUR"); // outside this month
    add("2024-03-25", Direction::outgoing, 100);      // the default currency
    build();
    EXPECT_EQ(screen_->kpi_balance().value_label->text(), "500.00 din");
    // Each figure says what it is: another currency's, not part of the one above.
    const QString realized = QStringLiteral("još 1,200.00 \u20AC u EUR, nije uračunato\njoš -300.00 $ u USD, nije uračunato");
    EXPECT_EQ(screen_->kpi_balance().other_currencies_label->text(), realized);
    EXPECT_EQ(screen_->kpi_net_7().other_currencies_label->text(), realized);
    EXPECT_EQ(screen_->kpi_projection().value_label->text(), "400.00 din");
    EXPECT_EQ(screen_->kpi_projection().other_currencies_label->text(),
              QStringLiteral("još 1,154.50 \u20AC u EUR, nije uračunato\njoš 0.00 $ u USD, nije uračunato"));
    EXPECT_TRUE(screen_->kpi_projection().other_currencies_label->isVisibleTo(screen_.get()));
    // Two open ones this month: the USD receipt and the EUR payment.
    EXPECT_TRUE(screen_->chart_note()->isVisibleTo(screen_.get()));
    EXPECT_TRUE(screen_->chart_note()->text().endsWith(": 2")) << screen_->chart_note()->text().toStdString();
}

// The drawn chart is the default; the table is one click away and stays chosen.
TEST_F(ForecastTest, ChartOrTableIsRemembered)
{
    build();
    EXPECT_EQ(screen_->chart_stack()->currentWidget(), screen_->chart_plot());
    EXPECT_TRUE(screen_->chart_view_button()->isChecked());
    QTest::mouseClick(screen_->table_view_button(), Qt::LeftButton);
    EXPECT_TRUE(screen_->chart_text()->isVisibleTo(screen_.get()));
    EXPECT_FALSE(screen_->chart_plot()->isVisibleTo(screen_.get()));
    screen_.reset();

    build();
    EXPECT_TRUE(screen_->table_view_button()->isChecked());
    EXPECT_TRUE(screen_->chart_text()->isVisibleTo(screen_.get()));
    QTest::mouseClick(screen_->chart_view_button(), Qt::LeftButton);
    screen_.reset();
    build();
    EXPECT_EQ(screen_->chart_stack()->currentWidget(), screen_->chart_plot());
}

// Arrow keys walk the days from today; each day tells its balance and payments,
// and the chart's description tells the lowest point and the first day below zero.
TEST_F(ForecastTest, KeysWalkTheDaysAndTheDescriptionNamesTheLowestPoint)
{
    db_->set_setting("current_balance", "1000");
    add("2024-03-16", Direction::outgoing, 1250, "RSD", QStringLiteral("Rent"));
    add("2024-03-16", Direction::incoming, 50, "RSD", std::nullopt);
    build_english();
    choose_period(1);
    BalancePlot* plot = screen_->chart_plot();
    EXPECT_EQ(plot->accessibleDescription(),
              "Lowest balance -200.00 din on 2024-03-16. First day below zero: 2024-03-16.");

    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Right);
    ASSERT_EQ(plot->current_day(), std::optional<std::size_t>(0));
    QTest::keyClick(plot, Qt::Key_Right);
    ASSERT_EQ(plot->current_day(), std::optional<std::size_t>(1));
    EXPECT_EQ(plot->day_text(1).split(u'\n'),
              QStringList({"2024-03-16", "Balance: -200.00 din", "+ 50.00 din  IN", "\u2212 1,250.00 din  Rent"}));
    QTest::keyClick(plot, Qt::Key_End);
    EXPECT_EQ(plot->current_day(), std::optional<std::size_t>(30));
    QTest::keyClick(plot, Qt::Key_Right);
    EXPECT_EQ(plot->current_day(), std::optional<std::size_t>(30));
    QTest::keyClick(plot, Qt::Key_Home);
    QTest::keyClick(plot, Qt::Key_Left);
    EXPECT_EQ(plot->current_day(), std::optional<std::size_t>(0));

    db_->clear_all_user_data();
    EXPECT_EQ(plot->accessibleDescription(),
              "Lowest balance 0.00 din on 2024-03-15. The balance never falls below zero.");
}

// ---- painting -----------------------------------------------------------------------

ThemeColors theme(const char* name)
{
    return ThemeColors{THEMES().value(QString::fromLatin1(name)), QString::fromLatin1(name)};
}

bool overlap(const QRect& a, const QRect& b)
{
    return a.intersects(b);
}

// Rendered to an image in both themes, small and large: the zero line and the
// lowest point sit where the geometry says, in the theme's colours, and no
// label overlaps another or leaves the widget.
TEST(BalancePlotPainting, ZeroLineLowestPointAndLabelsInBothThemesAndSizes)
{
    std::vector<ChartRow> rows;
    for (int day = 0; day < 91; ++day) {
        const double balance = day < 40 ? 8000.0 - day * 100 : day < 60 ? -2500.0 + (day == 50 ? -3000 : 0) : 9000.0;
        rows.push_back({dates::to_text(QDate(2024, 3, 15).addDays(day)), money(balance)});
    }
    const std::size_t lowest = 50;

    for (const char* name : {"light", "dark"}) {
        for (const QSize size : {QSize(300, 180), QSize(1000, 520)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size.width()));
            const ThemeColors colors = theme(name);
            BalancePlot plot({"today", "Balance: {0}", "Lowest {0} on {1}", "Below zero from {0}", "Never"});
            plot.set_colours(chart_colours(&colors));
            plot.set_series({rows, "RSD", "2024-03-15", std::nullopt, {}});
            plot.resize(size);
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::magenta);
            plot.render(&image);
            const ChartColours& c = plot.colours();

            // The zero line, over a day far from zero and from every mark.
            const int zero_y = plot.y_of(0.0);
            const int x = static_cast<int>(plot.point_of(80).x());
            EXPECT_EQ(image.pixelColor(x, zero_y), c.zero_line);
            EXPECT_EQ(image.pixelColor(x, zero_y - 3), c.background);
            // The lowest point: below zero, so in the warning colour.
            const QPointF low = plot.point_of(lowest);
            EXPECT_EQ(image.pixelColor(low.toPoint()), c.warning_line);
            // The shaded dip between the zero line and the balance of a day in it.
            const QPointF dip = plot.point_of(45);
            EXPECT_EQ(image.pixelColor(static_cast<int>(dip.x()), (zero_y + static_cast<int>(dip.y())) / 2),
                      c.warning_fill);
            // Nothing spills outside the plot's right and bottom margins' labels.
            const QRect inside(QPoint(0, 0), size);
            std::vector<QRect> labels = plot.date_label_rects();
            const std::vector<QRect> amounts = plot.amount_label_rects();
            EXPECT_GE(labels.size(), 2u);
            EXPECT_GE(amounts.size(), 2u);
            labels.insert(labels.end(), amounts.begin(), amounts.end());
            for (std::size_t i = 0; i < labels.size(); ++i) {
                EXPECT_TRUE(inside.contains(labels[i])) << i;
                for (std::size_t j = i + 1; j < labels.size(); ++j) {
                    EXPECT_FALSE(overlap(labels[i], labels[j]))
                        << i << " and " << j << ": " << labels[i].x() << "," << labels[i].y() << " "
                        << labels[i].width() << "x" << labels[i].height() << " / " << labels[j].x() << ","
                        << labels[j].y() << " " << labels[j].width() << "x" << labels[j].height();
                }
            }
        }
    }
}

// The lowest point on the last day of a narrow plot, as at the first window
// size: its date and amount stay whole on the widget, moving left over the
// amount axis rather than past the right edge.
TEST(BalancePlotPainting, TheLowestPointsCaptionStaysWholeAtTheRightEdge)
{
    std::vector<ChartRow> rows;
    for (int day = 0; day < 31; ++day) {
        rows.push_back({dates::to_text(QDate(2026, 12, 1).addDays(day)), money(150000.0 - day * 560.0)});
    }
    for (const int width : {240, 280, 420}) {
        SCOPED_TRACE(width);
        BalancePlot plot({"today", "Balance: {0}", "Lowest {0} on {1}", "Below zero from {0}", "Never"});
        plot.set_series({rows, "RSD", "2026-12-17", std::nullopt, {}});
        plot.resize(width, 200);
        const QRect caption = plot.lowest_label_rect();
        ASSERT_FALSE(caption.isNull());
        EXPECT_TRUE(plot.rect().contains(caption))
            << caption.left() << ".." << caption.right() << " on a plot " << plot.width() << " wide";
    }
}

} // namespace
} // namespace tillwise::testing
