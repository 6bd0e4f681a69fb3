/*
 * Tests the dashboard screen through the shared fixture. They cover the widgets it builds, the key
 * figures and titles of each period, and the urgent and due lists with their order, status tags
 * and colours. They also cover the search box, the new-entry dialog and the refreshes after
 * writes. Tests reach a period by key presses on the period list, read figures from label texts
 * and list contents from the item models, and rebuild the screen per case after changing the clock
 * or stored data. Several write their own translation catalogue into the temporary directory
 * before creating a localization.
 */
#include "dashboard_fixture.h"

#include "app/screen.h"
#include "store/errors.h"
#include "support/list_widths.h"
#include "theme/theme.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

using DashboardScreenTest = DashboardFixture;

// Heading texts of every column, compared with the translated titles.
QStringList headings(const QAbstractItemModel* model)
{
    QStringList out;
    for (int column = 0; column < model->columnCount(); ++column) {
        out << model->headerData(column, Qt::Horizontal).toString();
    }
    return out;
}

// The column identifiers the model returns in IdRole of its horizontal header, which do not depend
// on the language.
QStringList column_ids(const QAbstractItemModel* model)
{
    QStringList out;
    for (int column = 0; column < model->columnCount(); ++column) {
        out << model->headerData(column, Qt::Horizontal, TransactionTableModel::IdRole).toString();
    }
    return out;
}

QList<int> widths(const QTreeView* tree)
{
    QList<int> out;
    for (int column = 0; column < tree->model()->columnCount(); ++column) {
        out << tree->header()->sectionSize(column);
    }
    return out;
}

// Writes a catalogue for a test that constructs its own Localization afterwards. ASSERT_TRUE here
// returns from this helper only, so the calling test carries on after a failed open.
void write_catalogue(const QString& path, const QByteArray& json)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

TEST_F(DashboardScreenTest, BuildsTopBarKeyFiguresListsAndChart)
{
    DashboardScreen& screen = build();

    // Top bar.
    QComboBox* period = screen.period_combo();
    EXPECT_FALSE(period->isEditable());
    // Four options in order: this month, 30 days, 90 days and custom. The custom one reads Custom
    // even in Serbian.
    ASSERT_EQ(period->count(), 4);
    EXPECT_EQ(period->itemText(0), "Ovaj mesec");
    EXPECT_EQ(period->itemText(1), "30 dana");
    EXPECT_EQ(period->itemText(2), "90 dana");
    EXPECT_EQ(period->itemText(3), "Custom");
    EXPECT_EQ(screen.period_var(), PeriodOption::this_month);
    EXPECT_TRUE(screen.search_entry()->text().isEmpty());
    EXPECT_EQ(screen.currency_label()->text(), "RSD");
    EXPECT_TRUE(screen.currency_label()->font().bold());
    EXPECT_EQ(screen.new_entry_button()->text(), "+ Novi unos");
    EXPECT_EQ(style_role(screen.new_entry_button()), "Primary");
    EXPECT_EQ(style_role(screen.top_bar_frame()), "Card");

    // Key-figure cards.
    EXPECT_EQ(screen.kpi_balance().title_label->text(), "Stanje danas");
    for (const auto* kpi : {&screen.kpi_balance(), &screen.kpi_net_7(), &screen.kpi_projection()}) {
        EXPECT_EQ(style_role(kpi->card), "Card");
        EXPECT_EQ(style_role(kpi->title_label), "Subtle");
        EXPECT_EQ(style_role(kpi->value_label), "KPI");
    }

    // Lists: identifiers, headings, widths, headings only, several rows selectable.
    EXPECT_EQ(column_ids(screen.urgent_tree()->model()), QStringList({"date", "partner", "direction", "amount", "status"}));
    EXPECT_EQ(headings(screen.urgent_tree()->model()),
              QStringList({"Datum", "Partner/Opis", "Tip", "Iznos", "Status"}));
    // The short columns show their heading and every value whole and take no
    // more than that (the widest digits and texts they can hold); the
    // partner and description columns share what is left.
    const QList<int> urgent_widths = widths(screen.urgent_tree());
    // Columns 0, 2, 3 and 4 are date, type, amount and status. Each must be at least its need and
    // at most 24 pixels over it.
    for (const int column : {0, 2, 3, 4}) {
        EXPECT_GE(urgent_widths[column], testing::column_need(screen.urgent_tree(), column)) << column;
        EXPECT_LE(urgent_widths[column], testing::column_need(screen.urgent_tree(), column) + 24) << column;
    }
    EXPECT_EQ(screen.urgent_tree()->header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(column_ids(screen.transactions_tree()->model()),
              QStringList({"date", "partner", "description", "direction", "amount", "status"}));
    EXPECT_EQ(headings(screen.transactions_tree()->model()),
              QStringList({"Datum", "Partner", "Opis", "Tip", "Iznos", "Status"}));
    const QList<int> due_widths = widths(screen.transactions_tree());
    // The due list adds description as a column, so its short columns are 0, 3, 4 and 5, and both
    // partner and description stretch.
    for (const int column : {0, 3, 4, 5}) {
        EXPECT_GE(due_widths[column], testing::column_need(screen.transactions_tree(), column)) << column;
        EXPECT_LE(due_widths[column], testing::column_need(screen.transactions_tree(), column) + 24) << column;
    }
    EXPECT_EQ(screen.transactions_tree()->header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(screen.transactions_tree()->header()->sectionResizeMode(2), QHeaderView::Stretch);
    for (QTreeView* tree : {screen.urgent_tree(), screen.transactions_tree()}) {
        EXPECT_FALSE(tree->rootIsDecorated());
        EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    }
    // The urgent list never shows a vertical scroll bar, while the due list always does.
    EXPECT_EQ(screen.urgent_tree()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(screen.transactions_tree()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The three status buttons.
    EXPECT_EQ(screen.paid_button()->text(), QString::fromUtf8("\u2705 Označi plaćeno"));
    EXPECT_EQ(screen.received_button()->text(), QString::fromUtf8("\U0001F4B0 Naplaćeno"));
    EXPECT_EQ(screen.planned_button()->text(), QString::fromUtf8("\U0001F4CB Planirano"));
    EXPECT_EQ(style_role(screen.paid_button()), "Primary");
    EXPECT_EQ(style_role(screen.received_button()), "Primary");
    // The planned button has no style role, unlike the two settling buttons.
    EXPECT_EQ(style_role(screen.planned_button()), "");

    // Chart: read-only, unwrapped, titled at the first refresh.
    EXPECT_TRUE(screen.chart_text()->isReadOnly());
    EXPECT_EQ(screen.chart_text()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(style_role(screen.chart_label()), "CardTitle");
    EXPECT_EQ(screen.chart_label()->text(), "Projekcija ovog meseca");
}

// Key figures and titles of every period, through the real period list.
TEST_F(DashboardScreenTest, KeyFiguresAndTitlesFollowThePeriod)
{
    db_->set_setting("current_balance", "1000");
    const auto received = add("2024-03-05", Direction::incoming, 500);
    db_->update_transaction_status(received, Status::received, QStringLiteral("2024-03-05"));
    const auto paid = add("2024-03-20", Direction::outgoing, 200);
    db_->update_transaction_status(paid, Status::paid, QStringLiteral("2024-03-10"));
    add("2024-03-25", Direction::incoming, 300);
    add("2024-03-20", Direction::outgoing, 100, "EUR"); // another currency counts nowhere
    add("2024-03-18", Direction::incoming, 40);          // last day of the seeded 3-day custom period
    add("2024-04-10", Direction::incoming, 1000);
    add("2024-04-14", Direction::outgoing, 50); // today + 30
    add("2024-04-15", Direction::outgoing, 70); // today + 31

    DashboardScreen& screen = build();
    const Localization& l = *localization_;
    struct Case {
        int option;
        QString net;
        QString projection;
        QString net_title;
        QString projection_title;
        QString chart_title;
        int chart_days;
    };
    // Projection is 1000 plus every RSD row due in the period, whatever its status. This month:
    // 500 - 200 + 300 + 40 = 640, giving 1640. 30 days: -200 + 300 + 40 + 1000 - 50 = 1090, giving
    // 2090. 90 days adds the -70. Custom keeps only the 40.
    const Case cases[] = {
        {0, "300.00 din", "1,640.00 din", "Neto ovog meseca", "Projekcija ovog meseca", "Projekcija ovog meseca", 31},
        {1, "-200.00 din", "2,090.00 din", l.t("net_30_days"), l.t("projection_30_days"), l.t("projection_30_days"),
         31},
        {2, "-200.00 din", "2,020.00 din", l.t("net_90_days"), l.t("projection_90_days"), l.t("projection_90_days"),
         91},
        {3, "0.00 din", "1,040.00 din", "Neto (3 dana)", "Projekcija (3 dana)", "Projekcija (3 dana)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        choose_period(c.option);
        // The balance is 1000 plus the settled 500 minus the settled 200. Net sums the settled
        // rows due in the period: this month 500 - 200 = 300, the 30 and 90 days only the -200 due
        // 03-20, and the custom three days none.
        EXPECT_EQ(screen.kpi_balance().value_label->text(), "1,300.00 din");
        EXPECT_EQ(screen.kpi_net_7().value_label->text(), c.net);
        EXPECT_EQ(screen.kpi_projection().value_label->text(), c.projection);
        EXPECT_EQ(screen.kpi_net_7().title_label->text(), c.net_title);
        EXPECT_EQ(screen.kpi_projection().title_label->text(), c.projection_title);
        EXPECT_EQ(screen.chart_label()->text(), c.chart_title);
        EXPECT_EQ(chart_lines().size(), c.chart_days + 3); // heading, rule, days, and the final line break
    }
}

// Each call site has its own default text; an empty catalogue shows them.
TEST_F(DashboardScreenTest, TitlesUseTheirOwnDefaultsWithoutACatalogueText)
{
    // An empty catalogue makes every lookup miss, so each title falls back to the default written
    // where it is asked for.
    write_catalogue(path("translations_sr.json"), "{}");
    Localization empty(QStringLiteral("sr"));
    DashboardScreen& screen = build(&empty);

    struct Case {
        PeriodOption period;
        int days;
        QString net;
        QString projection;
        QString chart;
    };
    // The defaults differ by call site: the 90-day net and projection are worded differently. With
    // no period option, net and projection use the day count, while the chart title falls back to
    // the 30-day one.
    const Case cases[] = {
        {PeriodOption::this_month, 31, "Neto ovog meseca", "Projekcija ovog meseca", "Projekcija ovog meseca"},
        {PeriodOption::days_30, 30, "Neto u narednih 30 dana", "Projekcija narednih 30 dana",
         "Projekcija narednih 30 dana"},
        {PeriodOption::days_90, 90, "Neto u narednih 90 dana", "Projekcija za 90 dana", "Projekcija za 90 dana"},
        {PeriodOption::custom, 3, "Neto (3 dana)", "Projekcija (3 dana)", "Projekcija (3 dana)"},
        {PeriodOption::none, 7, "Neto (7 dana)", "Projekcija (7 dana)", "Projekcija narednih 30 dana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.period));
        EXPECT_EQ(screen.get_net_title_for_period(c.period, c.days), c.net);
        EXPECT_EQ(screen.get_projection_title_for_period(c.period, c.days), c.projection);
        EXPECT_EQ(screen.get_chart_title_for_period(c.period, c.days), c.chart);
    }
}

TEST_F(DashboardScreenTest, CustomPeriodReadsSoonDaysInEnglishToo)
{
    // With the English catalogue the custom period still takes its length from soon_days, three
    // days here, giving day lines from 03-15 to 03-18.
    Localization english(QStringLiteral("en"));
    DashboardScreen& screen = build(&english);
    choose_period(3);
    EXPECT_EQ(screen.kpi_net_7().title_label->text(), "Net (3 days)");
    EXPECT_EQ(screen.kpi_projection().title_label->text(), "Projection (3 days)");
    const QStringList lines = chart_lines();
    EXPECT_EQ(lines.at(2).left(10), "2024-03-15");
    EXPECT_EQ(lines.at(5).left(10), "2024-03-18");
    // Heading, rule, four day lines and the empty last item.
    EXPECT_EQ(lines.size(), 4 + 3);
}

// This month runs over the whole calendar month wherever today is in it.
TEST_F(DashboardScreenTest, ThisMonthCoversTheWholeCalendarMonth)
{
    struct Case {
        QDate today;
        QString first;
        QString last;
        QString after;
        int days;
    };
    // Months of 31 days, of 29 in a leap February, and of 28 when today is the last day. The first
    // and last days' rows count (1 + 10 = 11); the next month's 100 does not.
    const Case cases[] = {
        {QDate(2023, 12, 10), "2023-12-01", "2023-12-31", "2024-01-01", 31},
        {QDate(2024, 2, 10), "2024-02-01", "2024-02-29", "2024-03-01", 29},
        {QDate(2023, 2, 28), "2023-02-01", "2023-02-28", "2023-03-01", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        set_clock(c.today);
        db_->clear_all_user_data();
        add(c.first, Direction::incoming, 1);
        add(c.last, Direction::incoming, 10);
        add(c.after, Direction::incoming, 100);
        DashboardScreen& screen = build();
        const DashboardPeriod range = screen.period_for(screen.period_var(), c.today);
        EXPECT_EQ(range.period_days, c.days);
        EXPECT_EQ(screen.kpi_projection().value_label->text(), "11.00 din");
        const QStringList lines = chart_lines();
        ASSERT_EQ(lines.size(), c.days + 3);
        EXPECT_TRUE(lines.at(2).startsWith(c.first + " | "));
        // Day lines start at index 2, so line days + 1 is the month's last day.
        EXPECT_TRUE(lines.at(c.days + 1).startsWith(c.last + " | "));
        EXPECT_TRUE(lines.at(c.days + 1).contains("11.00 din"));
        screen_.reset();
    }
}

// The chosen period is the list's item data, not its text: a catalogue
// changed under an open screen keeps the period, and its titles follow the
// new catalogue.
TEST_F(DashboardScreenTest, ACatalogueChangedUnderTheScreenKeepsTheChosenPeriod)
{
    add("2024-03-22", Direction::incoming, 10); // this month
    add("2024-04-02", Direction::incoming, 20); // next month
    DashboardScreen& screen = build();
    // The shared localization switches language under the open screen. The period stays this month
    // because it is read from the item data, and the titles take the English texts at the refresh.
    localization_->set_language(QStringLiteral("en"));
    screen.refresh();

    EXPECT_EQ(screen.period_var(), PeriodOption::this_month);
    EXPECT_EQ(screen.kpi_net_7().title_label->text(), "Net This Month");
    EXPECT_EQ(screen.kpi_projection().title_label->text(), "Projection This Month");
    // Only the row due 03-22 is inside March; the April row stays out.
    EXPECT_EQ(screen.kpi_projection().value_label->text(), "10.00 din");
    ASSERT_EQ(chart_lines().size(), 31 + 3);
}

// Two options with the same text are still two options: each gives its own period.
TEST_F(DashboardScreenTest, EqualOptionTextsStillGiveTheirOwnPeriods)
{
    // Only the two option texts are overridden, so the net titles keep their defaults.
    write_catalogue(path("translations_sr.json"), R"({"days_30": "Isto", "days_90": "Isto"})");
    Localization same(QStringLiteral("sr"));
    add("2024-04-14", Direction::incoming, 5); // inside 30 days
    add("2024-05-01", Direction::incoming, 7); // inside 90 days only
    DashboardScreen& screen = build(&same);
    choose_period(1);
    EXPECT_EQ(screen.period_var(), PeriodOption::days_30);
    EXPECT_EQ(screen.kpi_net_7().title_label->text(), "Neto u narednih 30 dana");
    EXPECT_EQ(screen.kpi_projection().value_label->text(), "5.00 din");
    EXPECT_EQ(chart_lines().size(), 31 + 3);

    choose_period(2);
    // The shown text is the same for both options, yet the stored period is 90 days: 5 + 7 = 12
    // and 91 day lines.
    EXPECT_EQ(screen.period_combo()->currentText(), "Isto");
    EXPECT_EQ(screen.period_var(), PeriodOption::days_90);
    EXPECT_EQ(screen.kpi_net_7().title_label->text(), "Neto u narednih 90 dana");
    EXPECT_EQ(screen.kpi_projection().value_label->text(), "12.00 din");
    EXPECT_EQ(chart_lines().size(), 91 + 3);
}

TEST_F(DashboardScreenTest, EmptyFileShowsStartBalanceAndZeroNet)
{
    // With no transactions the projection equals the start balance, shown with two decimals.
    db_->set_setting("current_balance", "-250.5");
    DashboardScreen& screen = build();
    EXPECT_EQ(screen.kpi_balance().value_label->text(), "-250.50 din");
    EXPECT_EQ(screen.kpi_net_7().value_label->text(), "0.00 din");
    EXPECT_EQ(screen.kpi_projection().value_label->text(), "-250.50 din");
    EXPECT_EQ(screen.urgent_tree()->model()->rowCount(), 0);
    EXPECT_EQ(screen.transactions_tree()->model()->rowCount(), 0);
}

TEST_F(DashboardScreenTest, UrgentListShowsFiveOpenItemsOverdueFirst)
{
    const auto acme = db_->add_partner("Acme");
    add("2024-02-01", Direction::outgoing, 5);
    add("2024-03-01", Direction::outgoing, 1234567.891, "RSD", std::nullopt, acme);
    add("2024-03-10", Direction::incoming, 50, "EUR", QStringLiteral("Invoice 7"));
    add("2024-03-15", Direction::incoming, 10, "RSD", QStringLiteral(""));
    add("2024-03-16", Direction::outgoing, 16);
    add("2024-03-17", Direction::outgoing, 17);
    add("2024-03-18", Direction::outgoing, 18); // today + 3: urgent, but the sixth
    add("2024-03-19", Direction::outgoing, 19); // today + 4: not urgent
    const auto settled = add("2024-03-16", Direction::outgoing, 40);
    db_->update_transaction_status(settled, Status::paid, QStringLiteral("2024-03-15"));

    DashboardScreen& screen = build();
    const QAbstractItemModel* urgent = screen.urgent_tree()->model();
    // Open rows due up to today + 3 are urgent, overdue ones first, and only five are kept. So the
    // row due 03-18 is cut, while the paid row and the 03-19 row never qualify. A row in another
    // currency is still listed.
    ASSERT_EQ(urgent->rowCount(), 5);
    EXPECT_EQ(column_texts(urgent, 0),
              QStringList({"2024-02-01", "2024-03-01", "2024-03-10", "2024-03-15", "2024-03-16"}));
    // Amounts are grouped and rounded to two decimals. The partner/description column shows the
    // partner for row 1 and the description for row 2. An empty description shows a dash, past-due
    // rows read Kasni and today's row Uskoro.
    EXPECT_EQ(cells(urgent, 1), QStringList({"2024-03-01", "Acme", "IZLAZ", "1,234,567.89", "Kasni"}));
    EXPECT_EQ(cells(urgent, 2), QStringList({"2024-03-10", "Invoice 7", "ULAZ", "50.00", "Kasni"}));
    EXPECT_EQ(cells(urgent, 3), QStringList({"2024-03-15", "-", "ULAZ", "10.00", "Uskoro"}));

    const QStringList statuses = {"OVERDUE", "OVERDUE", "OVERDUE", "PLANNED", "PLANNED"};
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = urgent->index(row, 0);
        EXPECT_EQ(index.data(TransactionTableModel::StatusTagRole).toString(), statuses.at(row));
        // Zebra tags alternate from even at row 0 whatever the status.
        EXPECT_EQ(index.data(TransactionTableModel::ZebraTagRole).toString(), row % 2 == 0 ? "even" : "odd");
        const bool overdue = statuses.at(row) == "OVERDUE";
        // Background and text colours follow the status tag, not the row parity.
        EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), QColor(overdue ? "#FEE2E2" : "#FEF3C7"));
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(overdue ? "#991B1B" : "#92400E"));
    }
}

// The due list: the period's transactions of every status, then overdue ones
// up to 90 days back, each once.
TEST_F(DashboardScreenTest, DueListMergesPeriodAndRecentOverdue)
{
    const auto acme = db_->add_partner("Acme");
    const QDate today(2024, 3, 15);
    // Due 03-02 is both inside this month and overdue, yet it is listed once.
    const auto in_both = add("2024-03-02", Direction::outgoing, 100);
    const auto paid = add("2024-03-20", Direction::outgoing, 200);
    db_->update_transaction_status(paid, Status::paid, QStringLiteral("2024-03-14"));
    const auto received = add("2024-03-25", Direction::incoming, 300);
    db_->update_transaction_status(received, Status::received, QStringLiteral("2024-03-14"));
    const auto foreign = add("2024-03-28", Direction::incoming, 400, "EUR", QStringLiteral("Consulting"), acme);
    add("2024-04-02", Direction::outgoing, 500); // after the period
    // At 10:00, 89 days back is inside the overdue window; the 90-day row below is not.
    const auto back_89 = add(today.addDays(-89).toString(Qt::ISODate), Direction::outgoing, 10);
    add(today.addDays(-90).toString(Qt::ISODate), Direction::outgoing, 20);
    // Overdue although due after the period (its date was moved on later).
    const auto late_overdue = add("2024-04-05", Direction::outgoing, 600);
    db_->update_transaction_status(late_overdue, Status::overdue);

    DashboardScreen& screen = build();
    const QAbstractItemModel* due = screen.transactions_tree()->model();
    // Warning mode reports any broken model rule as a Qt warning instead of failing the test. The
    // tester needs a non-const model, hence the cast.
    QAbstractItemModelTester tester(const_cast<QAbstractItemModel*>(due),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    // Period rows come first by due date, then the overdue rows from outside the period.
    EXPECT_EQ(ids(due), QStringList({QString::number(in_both), QString::number(paid), QString::number(received),
                                     QString::number(foreign), QString::number(back_89),
                                     QString::number(late_overdue)}));
    EXPECT_EQ(cells(due, 0), QStringList({"2024-03-02", "-", "-", "IZLAZ", "100.00", "Kasni"}));
    EXPECT_EQ(cells(due, 1), QStringList({"2024-03-20", "-", "-", "IZLAZ", "200.00", "Plaćeno"}));
    EXPECT_EQ(cells(due, 2), QStringList({"2024-03-25", "-", "-", "ULAZ", "300.00", "Naplaćeno"}));
    EXPECT_EQ(cells(due, 3), QStringList({"2024-03-28", "Acme", "Consulting", "ULAZ", "400.00", "Planirano"}));

    const QStringList statuses = {"OVERDUE", "PAID", "RECEIVED", "PLANNED", "OVERDUE", "OVERDUE"};
    const QStringList backgrounds = {"#FEE2E2", "#D1FAE5", "#D1FAE5", "#FEF3C7", "#FEE2E2", "#FEE2E2"};
    const QStringList foregrounds = {"#991B1B", "#065F46", "#065F46", "#92400E", "#991B1B", "#991B1B"};
    for (int row = 0; row < due->rowCount(); ++row) {
        // Tags and colours are read from column 2, so they hold beyond the first cell; paid and
        // received share one colour pair.
        const QModelIndex index = due->index(row, 2);
        EXPECT_EQ(index.data(TransactionTableModel::StatusTagRole).toString(), statuses.at(row));
        EXPECT_EQ(index.data(TransactionTableModel::ZebraTagRole).toString(), row % 2 == 0 ? "even" : "odd");
        EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), QColor(backgrounds.at(row)));
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(foregrounds.at(row)));
    }
    // A paid transaction never reaches the urgent list.
    EXPECT_FALSE(ids(screen.urgent_tree()->model()).contains(QString::number(paid)));
}

// The 90-day window is measured from the moment of the refresh.
TEST_F(DashboardScreenTest, OverdueWindowIsMeasuredFromNow)
{
    const QDate today(2024, 3, 15);
    struct Case {
        QTime time;
        int days_back;
        bool listed;
    };
    // At 10:00 a date 90 days back, taken at midnight, lies more than 90 days before now and drops
    // out. At midnight it lies exactly 90 days back and stays, while 91 days drops.
    const Case cases[] = {
        {QTime(10, 0), 89, true},
        {QTime(10, 0), 90, false},
        {QTime(0, 0), 90, true},
        {QTime(0, 0), 91, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString() + " " + std::to_string(c.days_back));
        set_clock(today, c.time);
        db_->clear_all_user_data();
        const auto id = add(today.addDays(-c.days_back).toString(Qt::ISODate), Direction::outgoing, 1);
        DashboardScreen& screen = build();
        EXPECT_EQ(ids(screen.transactions_tree()->model()).contains(QString::number(id)), c.listed);
        screen_.reset();
    }
}

// Typing narrows the due list only; every key release refreshes.
TEST_F(DashboardScreenTest, SearchNarrowsTheDueListOnly)
{
    const auto acme = db_->add_partner("Acme");
    const auto acme_row = add("2024-03-16", Direction::outgoing, 10, "RSD", QStringLiteral("Rent"), acme);
    add("2024-03-17", Direction::incoming, 20, "RSD", QStringLiteral("Salary"));
    add("2024-02-20", Direction::outgoing, 30, "RSD", QStringLiteral("Old bill"));

    DashboardScreen& screen = build();
    const QString balance = screen.kpi_balance().value_label->text();
    const QString projection = screen.kpi_projection().value_label->text();
    const QString chart = screen.chart_text()->toPlainText();
    const QStringList urgent = ids(screen.urgent_tree()->model());
    ASSERT_EQ(screen.transactions_tree()->model()->rowCount(), 3);

    // keyClicks sends a press and a release per character, so the list is filtered again after
    // each one; lower-case acm matches Acme.
    QTest::keyClicks(screen.search_entry(), "acm");
    EXPECT_EQ(ids(screen.transactions_tree()->model()), QStringList({QString::number(acme_row)}));
    EXPECT_EQ(screen.kpi_balance().value_label->text(), balance);
    EXPECT_EQ(screen.kpi_projection().value_label->text(), projection);
    EXPECT_EQ(screen.chart_text()->toPlainText(), chart);
    EXPECT_EQ(ids(screen.urgent_tree()->model()), urgent);

    // An overdue row before the period is searched as well.
    screen.search_entry()->clear();
    QTest::keyClicks(screen.search_entry(), "old");
    // Column 2 of the due list is the description; the 02-20 row, overdue before the period, is
    // found.
    EXPECT_EQ(column_texts(screen.transactions_tree()->model(), 2), QStringList({"Old bill"}));
    QTest::keyClick(screen.search_entry(), Qt::Key_Backspace);
    QTest::keyClick(screen.search_entry(), Qt::Key_Backspace);
    QTest::keyClick(screen.search_entry(), Qt::Key_Backspace);
    // Three backspaces empty the box, and all three rows return.
    EXPECT_EQ(screen.transactions_tree()->model()->rowCount(), 3);
}

// Dark status colours; a theme change reaches them at the next refresh.
TEST_F(DashboardScreenTest, StatusColoursFollowTheThemeAtEveryRefresh)
{
    add("2024-03-01", Direction::outgoing, 1);
    const auto paid = add("2024-03-20", Direction::outgoing, 2);
    db_->update_transaction_status(paid, Status::paid, QStringLiteral("2024-03-15"));
    add("2024-03-21", Direction::incoming, 3);
    // The dark palette under the name dark gives the dark status colours.
    window_->services().set_theme_colors(ThemeColors{THEMES().value("dark"), QStringLiteral("dark")});

    DashboardScreen& screen = build();
    const QAbstractItemModel* due = screen.transactions_tree()->model();
    const auto colours = [&](int row) {
        const QModelIndex index = due->index(row, 0);
        return std::make_pair(index.data(Qt::BackgroundRole).value<QColor>().name(QColor::HexRgb).toUpper(),
                              index.data(Qt::ForegroundRole).value<QColor>().name(QColor::HexRgb).toUpper());
    };
    EXPECT_EQ(colours(0), std::make_pair(QString("#7F1D1D"), QString("#FCA5A5")));
    EXPECT_EQ(colours(1), std::make_pair(QString("#064E3B"), QString("#6EE7B7")));
    EXPECT_EQ(colours(2), std::make_pair(QString("#78350F"), QString("#FCD34D")));

    // The same palette under the name Dark gives the light colours again. So the status colours go
    // by the theme name as written, and they are read at each refresh.
    window_->services().set_theme_colors(ThemeColors{THEMES().value("dark"), QStringLiteral("Dark")});
    screen.refresh();
    EXPECT_EQ(colours(0), std::make_pair(QString("#FEE2E2"), QString("#991B1B")));
    EXPECT_EQ(colours(1), std::make_pair(QString("#D1FAE5"), QString("#065F46")));
    EXPECT_EQ(colours(2), std::make_pair(QString("#FEF3C7"), QString("#92400E")));
}

TEST_F(DashboardScreenTest, NewEntryOpensTheDialogAndRefreshesOnlyAfterASave)
{
    DashboardScreen& screen = build();
    // Cancelled: a row another program wrote meanwhile stays unseen.
    Database(db_->db_path()).add_transaction("2024-03-20", Direction::outgoing, Money::from_real(1.0));
    // Nothing is queued on the opener, so this dialog ends without a save and the list stays
    // empty.
    QTest::mouseClick(screen.new_entry_button(), Qt::LeftButton);
    ASSERT_EQ(opener_.opened().size(), 1u);
    EXPECT_EQ(opener_.opened().at(0).kind, ScriptedDialogOpener::Kind::transaction);
    EXPECT_FALSE(opener_.opened().at(0).transaction.has_value());
    // The dialog is handed the very localization object the screen was built with.
    EXPECT_EQ(opener_.opened().at(0).localization, &*localization_);
    EXPECT_EQ(screen.transactions_tree()->model()->rowCount(), 0);

    // Saved: the dashboard refreshes.
    opener_.queue([](Database& db) {
        db.add_transaction("2024-03-21", Direction::incoming, Money::from_real(99.5));
        return true;
    });
    QTest::mouseClick(screen.new_entry_button(), Qt::LeftButton);
    EXPECT_EQ(screen.transactions_tree()->model()->rowCount(), 2);
    // The start balance is 0; minus the other program's 1.00 plus 99.50 gives 98.50, so both rows
    // count after the refresh.
    EXPECT_EQ(screen.kpi_projection().value_label->text(), "98.50 din");
}

// Every committed write refreshes the page once.
TEST_F(DashboardScreenTest, EachCommittedWriteRefreshesThePageOnce)
{
    DashboardScreen& screen = build();
    // Writes through the fixture's own connection reach the screen without an explicit refresh
    // call, and change_refreshes counts one per write.
    add("2024-03-16", Direction::incoming, 100.0, "RSD", QStringLiteral("Invoice"));
    EXPECT_EQ(screen.transactions_tree()->model()->rowCount(), 1);
    EXPECT_EQ(screen.change_refreshes(), 1);
    add("2024-03-17", Direction::incoming, 50.0, "RSD", QStringLiteral("Second invoice"));
    EXPECT_EQ(screen.transactions_tree()->model()->rowCount(), 2);
    EXPECT_EQ(screen.change_refreshes(), 2);
}

// A soon_days that is no whole number stops the refresh with a conversion failure.
TEST_F(DashboardScreenTest, CustomPeriodWithBrokenSoonDaysFails)
{
    DashboardScreen& screen = build();
    // Stored after building. The index is set directly rather than by keys, and refresh is called
    // explicitly so its exception reaches EXPECT_THROW.
    db_->set_setting("soon_days", "3.5");
    screen.period_combo()->setCurrentIndex(3);
    EXPECT_THROW(screen.refresh(), ConversionError);
}

} // namespace
} // namespace tillwise::testing
