/*
 * Checks the payments screen against the fixture's seeded month: the Serbian catalogue texts and
 * column layout, status colours in the light and dark themes, filter combinations on the listed
 * descriptions, the filter object get_filters builds, totals in the default currency, and the
 * details pane's text and formatting. Most tests call add_month, then build, then drive the combos
 * and the search box the way a user does. Expected lists are descriptions in store order, which
 * for March runs by due date, 03-01 through 03-22.
 */
#include "payments_fixture.h"

#include "i18n/currency_manager.h"

#include <QHeaderView>
#include <QAbstractItemModelTester>
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>

#include "support/list_widths.h"
#include "support/raw_sqlite.h"

namespace tillwise::testing {
namespace {

// Item texts in combo order.
QStringList options(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// ---- layout and texts -----------------------------------------------------------------

class PaymentsLayoutTest : public PaymentsFixture {};

TEST_F(PaymentsLayoutTest, BuildsFiltersListActionsAndDetailsWithTheCatalogueTexts)
{
    // Zeta is added before Acme, so the expected order Acme, Zeta shows the partner list does not
    // follow insertion order.
    db().add_partner(QStringLiteral("Zeta"));
    db().add_partner(QStringLiteral("Acme"));
    PaymentsScreen& screen = build();

    EXPECT_EQ(screen.filters_title()->text(), "Filteri");
    EXPECT_EQ(options(screen.type_combo()), QStringList({"Svi", "Ulazi", "Izlazi"}));
    EXPECT_EQ(options(screen.status_combo()),
              QStringList({"Svi", "Planirano", "Plaćeno", "Naplaćeno", "Neplaćeno", "Nenaplaćeno", "Kasni"}));
    EXPECT_EQ(options(screen.due_filter_combo()), QStringList({"Svi", "Kasni", "Danas", "7 dana", "30 dana"}));
    // Categories have their own "all", agreeing with the word (Serbian "Sve").
    EXPECT_EQ(options(screen.category_combo()),
              QStringList({"Sve", "Gorivo", "Kirija", "Nabavka", "Ostalo", "Plata", "Porez", "Prodaja", "Troškovi"}));
    EXPECT_EQ(options(screen.partner_combo()), QStringList({"Svi", "Acme", "Zeta"}));
    EXPECT_EQ(options(screen.period_combo()), QStringList({"Ovaj mesec", "30 dana", "90 dana", "Custom"}));
    // Every filter combo offers fixed choices only and starts on its first item.
    for (QComboBox* combo : {screen.type_combo(), screen.status_combo(), screen.due_filter_combo(),
                             screen.category_combo(), screen.partner_combo(), screen.period_combo()}) {
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->currentIndex(), 0);
    }
    EXPECT_TRUE(screen.search_entry()->text().isEmpty());

    const QTreeView* tree = screen.transactions_tree();
    QStringList headings;
    std::vector<int> widths;
    for (int col = 0; col < PaymentsScreen::column_count; ++col) {
        headings << tree->model()->headerData(col, Qt::Horizontal).toString();
        widths.push_back(tree->header()->sectionSize(col));
    }
    EXPECT_EQ(headings, QStringList({"Datum dospeća", "Partner", "Opis", "Kategorija", "Tip", "Iznos", "Status"}));
    // The short columns show their heading and every value whole and take no
    // more than that; partner, description and category share what is left.
    for (const int column : {0, 4, 5, 6}) {
        EXPECT_GE(widths[static_cast<std::size_t>(column)], testing::column_need(tree, column)) << column;
        EXPECT_LE(widths[static_cast<std::size_t>(column)], testing::column_need(tree, column) + 24) << column;
    }
    // Partner, description and category stretch to share the remaining width.
    for (const int sharing : {1, 2, 3}) {
        EXPECT_EQ(tree->header()->sectionResizeMode(sharing), QHeaderView::Stretch);
    }
    EXPECT_EQ(screen.transactions_model()->columns(),
              (std::vector<ListColumn>{ListColumn::date, ListColumn::partner, ListColumn::description,
                                       ListColumn::category, ListColumn::direction, ListColumn::amount,
                                       ListColumn::status}));
    // Both bars are visible even though no transaction was added here.
    EXPECT_TRUE(tree->verticalScrollBar()->isVisible());
    EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(tree->rootIsDecorated());

    EXPECT_EQ(screen.paid_button()->text(), QStringLiteral("✅ Plaćeno"));
    EXPECT_EQ(screen.received_button()->text(), QStringLiteral("💰 Naplaćeno"));
    EXPECT_EQ(screen.planned_button()->text(), QStringLiteral("📋 Planirano"));
    EXPECT_EQ(screen.edit_button()->text(), QStringLiteral("✏️ Izmeni"));
    EXPECT_EQ(screen.delete_button()->text(), QStringLiteral("🗑 Obriši"));
    EXPECT_EQ(style_role(screen.paid_button()), "Primary");
    EXPECT_EQ(style_role(screen.received_button()), "Primary");
    EXPECT_TRUE(style_role(screen.edit_button()).isEmpty());

    EXPECT_EQ(screen.details_title()->text(), "Detalji");
    EXPECT_EQ(screen.details_pane()->width(), 300);
    EXPECT_EQ(style_role(screen.details_pane()), "Card");
    EXPECT_TRUE(screen.details_text()->isReadOnly());
    EXPECT_EQ(screen.details_text()->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(screen.details_text()->wordWrapMode(), QTextOption::WordWrap);
    EXPECT_EQ(screen.details_title()->buddy(), screen.details_text());

    EXPECT_EQ(screen.new_entry_button()->text(), "+ Novi unos");
    EXPECT_EQ(screen.currency_label()->text(), "RSD");
}

TEST_F(PaymentsLayoutTest, EveryAllEntryShowsTheSerbianDefaultWhenTheCatalogueLacksIt)
{
    // The file is written before build, which is the first call to create the localization. The
    // file holds only "planned", so every "all" entry has to use its default.
    QFile file(path(QStringLiteral("translations_sr.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"planned": "Planirano"})");
    file.close();
    PaymentsScreen& screen = build();

    for (QComboBox* combo : {screen.type_combo(), screen.status_combo(), screen.due_filter_combo(),
                             screen.partner_combo()}) {
        EXPECT_EQ(combo->itemText(0), "Svi");
    }
    EXPECT_EQ(screen.category_combo()->itemText(0), "Sve");
}

TEST_F(PaymentsLayoutTest, TheCategoryListSaysAllAsEachLanguageAgreesItWithCategories)
{
    struct Case {
        const char* language;
        const char* all;
        const char* all_categories;
    };
    // Spanish agrees the word with categories, while German and English use one word for both.
    const Case cases[] = {{"es", "Todos", "Todas"}, {"de", "Alle", "Alle"}, {"en", "All", "All"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The same localization object switches language, and each build replaces the previous
        // screen.
        localization().set_language(QString::fromUtf8(c.language));
        PaymentsScreen& screen = build();
        EXPECT_EQ(screen.type_combo()->itemText(0), c.all);
        EXPECT_EQ(screen.category_combo()->itemText(0), c.all_categories);
    }
}

TEST_F(PaymentsLayoutTest, RowsCarryCellTextsTagsAndStatusColours)
{
    add_month();
    PaymentsScreen& screen = build();
    // Model consistency problems are reported as warnings, not test failures.
    QAbstractItemModelTester tester(screen.transactions_model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    // Supplies is row 0 because it is due first in March. On screen the amounts carry a thousands
    // separator, and a missing partner or category shows as "-".
    const QStringList first = {"2025-03-01", "Beta", "Supplies", "Nabavka", "IZLAZ", "80.00", "Plaćeno"};
    const QStringList alpha = {"2025-03-10", "Acme", "Invoice alpha", "Prodaja", "ULAZ", "1,234.50", "Naplaćeno"};
    const QStringList fuel = {"2025-03-20", "-", "Fuel", "Gorivo", "IZLAZ", "60.00", "Planirano"};
    const QStringList fee = {"2025-03-16", "Acme", "Tomorrow fee", "-", "IZLAZ", "20.00", "Planirano"};
    auto* model = screen.transactions_model();
    auto row_cells = [&](int row) {
        QStringList cells;
        for (int col = 0; col < PaymentsScreen::column_count; ++col) {
            cells << model->index(row, col).data().toString();
        }
        return cells;
    };
    EXPECT_EQ(row_cells(0), first);
    EXPECT_EQ(row_cells(row_of("Invoice alpha")), alpha);
    EXPECT_EQ(row_cells(row_of("Fuel")), fuel);
    EXPECT_EQ(row_cells(row_of("Tomorrow fee")), fee);

    const QModelIndex rent = model->index(row_of("Rent march"), 0);
    EXPECT_EQ(rent.data(TransactionTableModel::IdRole).toString(), QString::number(id_of("Rent march")));
    // Rent march is due on 03-05, before today, and is unsettled, so it is tagged OVERDUE.
    EXPECT_EQ(rent.data(TransactionTableModel::StatusTagRole).toString(), "OVERDUE");
    // The zebra tag alternates by row parity, starting with even at row 0.
    EXPECT_EQ(model->index(0, 0).data(TransactionTableModel::ZebraTagRole).toString(), "even");
    EXPECT_EQ(model->index(1, 0).data(TransactionTableModel::ZebraTagRole).toString(), "odd");
    // No theme on the window: the light status colours.
    EXPECT_EQ(rent.data(Qt::BackgroundRole).value<QColor>(), QColor("#FEE2E2"));
    EXPECT_EQ(rent.data(Qt::ForegroundRole).value<QColor>(), QColor("#991B1B"));

    // A dark theme applied later reaches the status colours at the next refresh.
    window_->services().set_theme_colors(ThemeColors{THEMES().value(QStringLiteral("dark")), QStringLiteral("dark")});
    screen.refresh();
    // The index is fetched again after the refresh instead of reusing rent.
    const QModelIndex rent_dark = model->index(row_of("Rent march"), 0);
    EXPECT_EQ(rent_dark.data(Qt::BackgroundRole).value<QColor>(), QColor("#7F1D1D"));
    EXPECT_EQ(rent_dark.data(Qt::ForegroundRole).value<QColor>(), QColor("#FCA5A5"));
}

TEST_F(PaymentsLayoutTest, DetailsPaneGoesThroughTheTextHookAndFallsBackToFixedColours)
{
    std::vector<QAbstractScrollArea*> styled;
    window_->services().set_text_theme_hook([&styled](QAbstractScrollArea* text) { styled.push_back(text); });
    PaymentsScreen& screen = build();
    // The hook is called once, at build, with the details text, and while a hook runs no
    // stylesheet is set.
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(styled.front(), screen.details_text());
    EXPECT_TRUE(screen.details_text()->styleSheet().isEmpty());

    // A throwing hook must not escape apply_text_theme; the test expects it to fall back to a
    // stylesheet with fixed colours.
    window_->services().set_text_theme_hook([](QAbstractScrollArea*) { throw std::runtime_error("no tokens"); });
    screen.apply_text_theme();
    EXPECT_TRUE(screen.details_text()->styleSheet().contains("#FFFFFF"));
    EXPECT_TRUE(screen.details_text()->styleSheet().contains("#111827"));
}

// ---- filters --------------------------------------------------------------------------------

struct FilterCase {
    // Name of the case, used as the test name and by PrintTo. A null field leaves that control at
    // its default, and the texts are Serbian option labels.
    const char* name;
    const char* type = nullptr;
    const char* status = nullptr;
    const char* due = nullptr;
    const char* period = nullptr;
    const char* category = nullptr;
    const char* partner = nullptr;
    const char* search = nullptr;
    const char* soon_days = nullptr;
    QStringList expected;
};

// Lets gtest print a case by its name.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

const QStringList kThisMonth = {"Supplies",     "Rent march", "Invoice alpha", "Invoice beta",
                                "Tomorrow fee", "Fuel",       "Week end"};

// Seen from 15 March: the due filter "Kasni" overrides both status and period, reaching back to
// Old debt from 2024. "7 dana" covers 03-15 to 03-22 inclusive, and "30 dana" reaches Tax on
// 04-10. The "30 dana" period looks back to Late invoice on 02-20 and stops before Tomorrow fee on
// 03-16. "90 dana" reaches January sale but not Old debt. Custom with soon_days 3 spans 03-15 to
// 03-18. "Ulazi" with "Neplaćeno" lists outgoing rows because the status choice sets the
// direction. The trailing space in "alpha " is not trimmed, so nothing matches.
const FilterCase kFilterCases[] = {
    {.name = "defaults_this_month", .expected = kThisMonth},
    {.name = "incomes", .type = "Ulazi", .expected = {"Invoice alpha", "Invoice beta"}},
    {.name = "outcomes", .type = "Izlazi", .expected = {"Supplies", "Rent march", "Tomorrow fee", "Fuel", "Week end"}},
    {.name = "planned", .status = "Planirano", .expected = {"Invoice beta", "Tomorrow fee", "Fuel", "Week end"}},
    {.name = "paid", .status = "Plaćeno", .expected = {"Supplies"}},
    {.name = "received", .status = "Naplaćeno", .expected = {"Invoice alpha"}},
    {.name = "overdue_status_stays_in_period", .status = "Kasni", .expected = {"Rent march"}},
    {.name = "overdue_status_in_90_days",
     .status = "Kasni",
     .period = "90 dana",
     .expected = {"Late invoice", "Rent march"}},
    {.name = "not_paid", .status = "Neplaćeno", .expected = {"Rent march", "Tomorrow fee", "Fuel", "Week end"}},
    {.name = "not_received", .status = "Nenaplaćeno", .expected = {"Invoice beta"}},
    {.name = "incomes_not_received", .type = "Ulazi", .status = "Nenaplaćeno", .expected = {"Invoice beta"}},
    {.name = "incomes_not_paid_lists_outgoing",
     .type = "Ulazi",
     .status = "Neplaćeno",
     .expected = {"Rent march", "Tomorrow fee", "Fuel", "Week end"}},
    {.name = "due_overdue_overrides_status_and_period",
     .status = "Plaćeno",
     .due = "Kasni",
     .expected = {"Old debt", "Late invoice", "Rent march"}},
    {.name = "due_today", .due = "Danas", .expected = {"Invoice beta"}},
    {.name = "due_today_ignores_period", .due = "Danas", .period = "90 dana", .expected = {"Invoice beta"}},
    {.name = "due_7_days_inclusive", .due = "7 dana", .expected = {"Invoice beta", "Tomorrow fee", "Fuel", "Week end"}},
    {.name = "due_30_days_ahead",
     .due = "30 dana",
     .expected = {"Invoice beta", "Tomorrow fee", "Fuel", "Week end", "Tax"}},
    {.name = "period_30_days_looks_back",
     .period = "30 dana",
     .expected = {"Late invoice", "Supplies", "Rent march", "Invoice alpha", "Invoice beta"}},
    {.name = "period_90_days_looks_back",
     .period = "90 dana",
     .expected = {"January sale", "Late invoice", "Supplies", "Rent march", "Invoice alpha", "Invoice beta"}},
    {.name = "period_custom_uses_soon_days",
     .period = "Custom",
     .soon_days = "3",
     .expected = {"Invoice beta", "Tomorrow fee"}},
    {.name = "category", .category = "Kirija", .expected = {"Rent march"}},
    {.name = "category_in_90_days",
     .period = "90 dana",
     .category = "Prodaja",
     .expected = {"January sale", "Invoice alpha", "Invoice beta"}},
    {.name = "partner", .partner = "Beta", .expected = {"Supplies", "Rent march"}},
    {.name = "partner_and_direction", .type = "Izlazi", .partner = "Acme", .expected = {"Tomorrow fee"}},
    {.name = "search_ignores_ascii_case", .search = "invoice", .expected = {"Invoice alpha", "Invoice beta"}},
    {.name = "search_matches_partner_name",
     .search = "acme",
     .expected = {"Invoice alpha", "Invoice beta", "Tomorrow fee"}},
    {.name = "search_with_due_overdue", .due = "Kasni", .search = "invoice", .expected = {"Late invoice"}},
    {.name = "search_with_spaces_is_used_as_typed", .search = "alpha ", .expected = {}},
};

class PaymentsFilterTest : public PaymentsFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(PaymentsFilterTest, ListsTheMatchingTransactionsInStoreOrder)
{
    const FilterCase& c = GetParam();
    add_month();
    // The setting is written before build, so the first query already sees it.
    if (c.soon_days) {
        db().set_setting(QStringLiteral("soon_days"), QString::fromUtf8(c.soon_days));
    }
    PaymentsScreen& screen = build();
    // The period is chosen first and the rest in this order, and every choice re-queries the list.
    const std::pair<QComboBox*, const char*> choices[] = {
        {screen.period_combo(), c.period},  {screen.type_combo(), c.type},         {screen.status_combo(), c.status},
        {screen.due_filter_combo(), c.due}, {screen.category_combo(), c.category}, {screen.partner_combo(), c.partner},
    };
    for (const auto& [combo, text] : choices) {
        if (text) {
            choose(combo, QString::fromUtf8(text));
        }
    }
    if (c.search) {
        // Typed one key at a time, as a user would.
        QTest::keyClicks(screen.search_entry(), QString::fromUtf8(c.search));
    }
    EXPECT_EQ(descriptions(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Choices, PaymentsFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(PaymentsFixture, FilterFollowsTheChoicesInItsFixedOrder)
{
    add_month();
    PaymentsScreen& screen = build();
    const QString today = QStringLiteral("2025-03-15");

    TransactionFilter filter = screen.get_filters();
    // By default the period is the current month, from its first to its last day.
    EXPECT_EQ(filter.date_from, "2025-03-01");
    EXPECT_EQ(filter.date_to, "2025-03-31");
    EXPECT_FALSE(filter.direction || filter.status || filter.status_not || filter.search);

    choose(screen.type_combo(), "Izlazi");
    choose(screen.status_combo(), "Nenaplaćeno");
    // "7 dana" replaces the period range with today up to today plus seven, 03-15 to 03-22.
    choose(screen.due_filter_combo(), "7 dana");
    choose(screen.partner_combo(), "Acme");
    // The leading space reaches the filter unchanged.
    QTest::keyClicks(screen.search_entry(), " fee");
    filter = screen.get_filters();
    EXPECT_EQ(filter.direction, Direction::incoming); // the status choice overwrote the direction
    EXPECT_EQ(filter.status_not, Status::received);
    EXPECT_FALSE(filter.status.has_value());
    EXPECT_EQ(filter.date_from, today);
    EXPECT_EQ(filter.date_to, "2025-03-22");
    EXPECT_EQ(filter.partner_id, acme_);
    EXPECT_FALSE(filter.category_id.has_value());
    EXPECT_EQ(filter.search, " fee");
}

TEST_F(PaymentsFixture, ThisMonthEndsOnTheLastDayOfDecember)
{
    clock::FixedClock december(QDate(2024, 12, 31), QTime(23, 59));
    PaymentsScreen& screen = build();
    // On 31 December the month still runs from the 1st to the 31st and does not roll into the next
    // year.
    const TransactionFilter filter = screen.get_filters();
    EXPECT_EQ(filter.date_from, "2024-12-01");
    EXPECT_EQ(filter.date_to, "2024-12-31");
}

// A translation may spell two options alike; each still filters as itself.
TEST_F(PaymentsFixture, TwoEqualStatusTranslationsStillFilterAsThemselves)
{
    QFile file(path(QStringLiteral("translations_sr.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "planned" and "overdue" get the same text.
    file.write(R"({"planned": "Otvoreno", "overdue": "Otvoreno", "all": "Sve"})");
    file.close();
    add_month();
    PaymentsScreen& screen = build();
    QComboBox* status = screen.status_combo();
    // Indices 1 and 6 are the planned and overdue options in the status list's order.
    ASSERT_EQ(status->itemText(1), "Otvoreno");
    ASSERT_EQ(status->itemText(6), "Otvoreno");

    // choose_index is used because findText would land on index 1 for both texts.
    choose_index(status, 6);
    EXPECT_EQ(screen.get_filters().status, Status::overdue);
    EXPECT_EQ(descriptions(), QStringList({"Rent march"}));

    choose_index(status, 1);
    EXPECT_EQ(screen.get_filters().status, Status::planned);
    const QStringList planned = descriptions();
    EXPECT_FALSE(planned.isEmpty());
    EXPECT_FALSE(planned.contains("Rent march"));
}

TEST_F(PaymentsFixture, ADeletedCategoryOrPartnerNoLongerNarrowsTheList)
{
    add_month();
    PaymentsScreen& screen = build();
    choose(screen.category_combo(), "Kirija");
    choose(screen.partner_combo(), "Beta");
    ASSERT_EQ(descriptions(), QStringList({"Rent march"}));

    // After the category and partner are deleted, the combo keeps showing "Kirija" but the filter
    // no longer narrows, so the whole month returns.
    db().delete_category(category_id("Kirija"));
    db().delete_partner(beta_);
    screen.refresh();
    EXPECT_EQ(screen.category_combo()->currentText(), "Kirija");
    EXPECT_EQ(descriptions(), kThisMonth);
}

TEST_F(PaymentsFixture, CustomPeriodFailsOnASoonDaysThatIsNoWholeNumber)
{
    PaymentsScreen& screen = build();
    db().set_setting(QStringLiteral("soon_days"), QStringLiteral("soon"));
    // Index 3 is "Custom", the period whose range reads soon_days.
    screen.period_combo()->setCurrentIndex(3);
    EXPECT_THROW(screen.refresh(), ConversionError);
}

// ---- totals ------------------------------------------------------------------------------------

TEST_F(PaymentsFixture, TotalsAddDefaultCurrencyVolumeAndCountIt)
{
    // 1200.25 in and 34.25 out are added together to 1234.50, not netted. The EUR row is left out
    // of both the total and the count.
    add("2025-03-10", Direction::incoming, 1200.25, "Sale");
    add("2025-03-11", Direction::outgoing, 34.25, "Fee");
    add("2025-03-12", Direction::incoming, 999, "Export", std::nullopt, nullptr, std::nullopt, nullptr, "EUR");
    PaymentsScreen& screen = build();

    EXPECT_EQ(descriptions(), QStringList({"Sale", "Fee", "Export"}));
    EXPECT_EQ(screen.total_label()->text(), "1,234.50 din"); // both directions add up
    EXPECT_EQ(screen.count_label()->text(), "(2)");
    EXPECT_TRUE(screen.total_label()->font().bold());
    EXPECT_EQ(style_role(screen.count_label()), "Subtle");

    // The totals follow the setting at each refresh; the top bar keeps what it was built with.
    db().set_setting(QStringLiteral("default_currency"), QStringLiteral("EUR"));
    screen.refresh();
    EXPECT_EQ(screen.total_label()->text(), QStringLiteral("999.00 \u20AC"));
    EXPECT_EQ(screen.count_label()->text(), "(1)");
    EXPECT_EQ(screen.currency_label()->text(), "RSD");

    QTest::keyClicks(screen.search_entry(), "nothing like this");
    EXPECT_TRUE(descriptions().isEmpty());
    // An empty list shows a zero total with the current currency's symbol.
    EXPECT_EQ(screen.total_label()->text(), QStringLiteral("0.00 \u20AC"));
    EXPECT_EQ(screen.count_label()->text(), "(0)");
}

TEST_F(PaymentsFixture, AFailedTotalKeepsTheOldTextsAndTheListStillRefreshes)
{
    add("2025-03-10", Direction::incoming, 100, "Sale");
    PaymentsScreen& screen = build();
    const QString total = screen.total_label()->text();
    ASSERT_EQ(screen.count_label()->text(), "(1)");

    // Without a settings table the default currency cannot be read.
    RawFile(path(QStringLiteral("tillwise.db"))).exec("DROP TABLE settings");
    add("2025-03-11", Direction::outgoing, 40, "Fee");

    screen.refresh();
    EXPECT_EQ(descriptions(), QStringList({"Sale", "Fee"}));
    EXPECT_EQ(screen.total_label()->text(), total);
    // The count still says one although two rows are listed, because the old texts were kept.
    EXPECT_EQ(screen.count_label()->text(), "(1)");
}

// ---- details ------------------------------------------------------------------------------------

struct DetailsCase {
    // The description of the row to click, and the details text expected in plain form.
    const char* row;
    const char* expected;
};

class PaymentsDetailsTest : public PaymentsFixture, public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(PaymentsDetailsTest, SelectingARowWritesTheDetailsLineByLine)
{
    add_month();
    build();
    click_row(GetParam().row);
    EXPECT_EQ(details(), QString::fromUtf8(GetParam().expected));
}

// The partner block and the transaction block are separated by blank lines. Without contacts an
// empty line remains, a missing partner shows "N/A", and the paid date and note lines appear only
// when present.
INSTANTIATE_TEST_SUITE_P(
    Transactions, PaymentsDetailsTest,
    ::testing::Values(
        // partner with contacts, paid date and note
        DetailsCase{"Invoice alpha", "Partner\nAcme\n\nTelefon: 011 123\nEmail: acme@example.com\n\nNapomena:\nKey "
                                     "account\n\nTransakcija\nOpis: Invoice alpha\nTip: ULAZ\nIznos: 1,234.50 RSD\n"
                                     "Datum dospeća: 2025-03-10\nStatus: Naplaćeno\nDatum plaćanja: 2025-03-10\n\n"
                                     "Napomena:\nFirst half\n"},
        // partner without contacts, no paid date, no note
        DetailsCase{"Rent march", "Partner\nBeta\n\n\nTransakcija\nOpis: Rent march\nTip: IZLAZ\nIznos: 500.00 RSD\n"
                                  "Datum dospeća: 2025-03-05\nStatus: Kasni\n"},
        // no partner at all
        DetailsCase{"Fuel", "Partner\nN/A\n\n\nTransakcija\nOpis: Fuel\nTip: IZLAZ\nIznos: 60.00 RSD\n"
                            "Datum dospeća: 2025-03-20\nStatus: Planirano\n"}));

TEST_F(PaymentsFixture, DetailHeadingsCarryTheHeadingTagAndFont)
{
    add_month();
    PaymentsScreen& screen = build();
    click_row("Invoice alpha");

    const QTextDocument* document = screen.details_text()->document();
    std::vector<QString> headings;
    // Walks every text fragment. Fragments tagged as heading must be bold Arial at 10 points, and
    // every other fragment must not be bold.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.property(PaymentsScreen::kTextTagProperty).toString() == "heading") {
                headings.push_back(it.fragment().text());
                EXPECT_TRUE(format.font().bold());
                EXPECT_EQ(format.font().pointSize(), 10);
                EXPECT_EQ(format.font().families().value(0), "Arial");
            } else {
                EXPECT_FALSE(format.font().bold()) << it.fragment().text().toStdString();
            }
        }
    }
    EXPECT_EQ(headings, (std::vector<QString>{"Partner", "Transakcija"}));
}

TEST_F(PaymentsFixture, RefreshEmptiesTheDetailsAndTheSelection)
{
    add_month();
    PaymentsScreen& screen = build();
    click_row("Fuel");
    ASSERT_FALSE(details().isEmpty());

    // Deselecting leaves the pane as it was.
    click_row("Fuel", true);
    ASSERT_TRUE(nothing_selected());
    EXPECT_FALSE(details().isEmpty());

    click_row("Fuel");
    // keyClick sends a press and a release. The refresh that follows clears both the selection and
    // the pane, and the list stays the full month because the search text is still empty.
    QTest::keyClick(screen.search_entry(), Qt::Key_Shift); // a key release alone re-queries
    EXPECT_TRUE(nothing_selected());
    EXPECT_TRUE(details().isEmpty());
    EXPECT_EQ(descriptions(), kThisMonth);
}

} // namespace
} // namespace tillwise::testing
