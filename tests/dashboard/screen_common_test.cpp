/*
 * Checks the screen helpers that turn the services' theme into table colours, the table model that
 * serves rows by role, and the helpers that read the selection and the period choice. The colour
 * tests build a Services object per case and compare the background names. The model test sets
 * zebra and status colours around set_rows and reads them back through data(). The last tests
 * drive a tree view's selection and a period combo loaded from a catalogue file written into the
 * temporary directory.
 */
#include "app/services.h"
#include "i18n/localization.h"
#include "support/temp_dir.h"
#include "theme/theme.h"
#include "ui/common/screen_common.h"

#include <QComboBox>
#include <QFile>

#include <QAbstractItemModelTester>
#include <QTreeView>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

// Gives nullopt when the tag is absent or has no background. Otherwise it gives the uppercase
// #RRGGBB name, so it can be compared with the uppercase literals below.
template <typename Key>
std::optional<QString> background_of(const std::map<Key, RowColours>& colours, const Key& tag)
{
    const auto it = colours.find(tag);
    if (it == colours.end() || !it->second.background) {
        return std::nullopt;
    }
    return it->second.background->name(QColor::HexRgb).toUpper();
}

// Zebra colours for each way the services can carry a theme.
TEST(ScreenCommon, ZebraColoursPerThemeCase)
{
    // ocean is the light theme with its CARD token replaced, and broken is the dark theme with a
    // CARD value that does not parse.
    TokenMap ocean = THEMES().value("light");
    ocean.insert("CARD", "#123456");
    TokenMap broken = THEMES().value("dark");
    broken.insert("CARD", "not a colour");
    struct Case {
        const char* name;
        std::optional<ThemeColors> colors;
        std::optional<QString> odd;
        std::optional<QString> even;
    };
    // The odd stripe takes CARD when it parses and falls back to #FFFFFF when CARD is missing or
    // unparsable. Only the dark name gives the dark even stripe; a theme named ocean still gets
    // #F9FAFB. When no theme is set, neither tag has a background.
    const Case cases[] = {
        {"dark", ThemeColors{THEMES().value("dark"), "dark"}, "#161B22", "#152030"},
        {"other name", ThemeColors{ocean, "ocean"}, "#123456", "#F9FAFB"},
        {"missing token", ThemeColors{TokenMap{}, "dark"}, "#FFFFFF", "#F9FAFB"},
        {"not a colour", ThemeColors{broken, "dark"}, "#FFFFFF", "#F9FAFB"},
        {"no theme", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Services services;
        services.set_theme_colors(c.colors);
        const auto zebra = zebra_colours_for(services);
        EXPECT_EQ(background_of(zebra, QString("odd")), c.odd);
        EXPECT_EQ(background_of(zebra, QString("even")), c.even);
        // No zebra entry sets a foreground, whatever the case.
        for (const auto& entry : zebra) {
            EXPECT_FALSE(entry.second.foreground.has_value());
        }
    }
    // With no theme at all the zebra map is empty, yet status colours still give overdue a
    // background.
    const Services none; // no theme applied at all
    EXPECT_TRUE(zebra_colours_for(none).empty());
    EXPECT_EQ(background_of(status_colours_for(none), Status::overdue), QString("#FEE2E2"));
}

// The status background wins over the stripe; the stripe shows where the
// status has no colour.
TEST(ScreenCommon, ModelColoursTagsAndIds)
{
    TransactionTableModel model({ListColumn::date, ListColumn::status}, {"Date", "State"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.set_zebra_colours({{"even", {QColor("#111111"), std::nullopt}}, {"odd", {QColor("#222222"), std::nullopt}}});
    model.set_rows({{"7", {"2024-03-01", "a"}, Status::overdue},
                    {"8", {"2024-03-02", "b"}, Status::paid},
                    {"9", {"2024-03-03", "c"}, Status::planned}});
    // The status colours arrive after the rows and still colour them when read.
    model.set_status_colours({{Status::overdue, {QColor("#FEE2E2"), QColor("#991B1B")}}});

    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "State");
    // IdRole on a header gives the column's id rather than its caption.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, TransactionTableModel::IdRole).toString(), "status");
    const auto at = [&](int row, int role) { return model.index(row, 1).data(role); };
    EXPECT_EQ(at(0, Qt::DisplayRole).toString(), "a");
    EXPECT_EQ(at(2, TransactionTableModel::IdRole).toString(), "9");
    EXPECT_EQ(at(1, TransactionTableModel::StatusTagRole).toString(), "PAID");
    // Tags follow the zero-based row index: row 0 is even and row 1 is odd.
    EXPECT_EQ(at(0, TransactionTableModel::ZebraTagRole).toString(), "even");
    EXPECT_EQ(at(1, TransactionTableModel::ZebraTagRole).toString(), "odd");
    // The overdue row 0 shows its status background instead of the even stripe. Paid row 1 has no
    // status colour, so it shows the odd stripe and no foreground. Planned row 2 shows the even
    // stripe.
    EXPECT_EQ(at(0, Qt::BackgroundRole).value<QColor>(), QColor("#FEE2E2"));
    EXPECT_EQ(at(0, Qt::ForegroundRole).value<QColor>(), QColor("#991B1B"));
    EXPECT_EQ(at(1, Qt::BackgroundRole).value<QColor>(), QColor("#222222"));
    EXPECT_FALSE(at(1, Qt::ForegroundRole).isValid());
    EXPECT_EQ(at(2, Qt::BackgroundRole).value<QColor>(), QColor("#111111"));

    model.set_rows({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ScreenCommon, TopmostSelectedIdIsTheSmallestSelectedRow)
{
    TransactionTableModel model({ListColumn::date}, {"Date"});
    model.set_rows({{"10", {"a"}, Status::planned}, {"20", {"b"}, Status::planned}, {"30", {"c"}, Status::planned}});
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // With nothing selected the helper gives nullopt.
    EXPECT_EQ(topmost_selected_id(&view), std::nullopt);
    auto* selection = view.selectionModel();
    // Rows 2 then 1 are selected. The answer is row 1's id, 20: the smallest row wins over the
    // first selected.
    selection->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(topmost_selected_id(&view), std::optional<std::int64_t>(20));
}

class ScreenCommonFiles : public TempDirTest {
protected:
    void write_file(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// The period list carries each option as its item data, so two options that
// a translation spells alike are still told apart.
TEST_F(ScreenCommonFiles, PeriodChoiceCarriesItsOptionWhateverItsText)
{
    // All three named options share one spelling, so only the item data can tell them apart.
    write_file(path("translations_sr.json"), R"({"days_30": "Mesec", "days_90": "Mesec", "this_month": "Mesec"})");
    const Localization alike(QStringLiteral("sr"));
    QComboBox combo;
    fill_period_choice(&combo, alike);
    ASSERT_EQ(combo.count(), 4);
    // The combo lists the options in this order, with custom last.
    const PeriodOption expected[] = {PeriodOption::this_month, PeriodOption::days_30, PeriodOption::days_90,
                                     PeriodOption::custom};
    for (int i = 0; i < combo.count(); ++i) {
        combo.setCurrentIndex(i);
        EXPECT_EQ(chosen_period(&combo), expected[i]) << i;
    }
    EXPECT_EQ(combo.itemText(2), "Mesec");
    // With no current item the choice reads as none.
    combo.setCurrentIndex(-1);
    EXPECT_EQ(chosen_period(&combo), PeriodOption::none);
}

} // namespace
} // namespace tillwise::testing
