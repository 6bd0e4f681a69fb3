// Heading clicks on the payments list: the order by value, the order before
// any click, and the row actions after a sort.

#include "payments/payments_fixture.h"

#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tillwise::testing {
namespace {

// Same fixture as the key tests, but the window is not activated, since only mouse clicks are
// sent.
class PaymentsSorting : public PaymentsFixture {
protected:
    PaymentsScreen& open()
    {
        add_month();
        return build();
    }

    QTreeView* tree() const { return screen_->transactions_tree(); }

    void click_heading(int column)
    {
        QHeaderView* header = tree()->header();
        // Clicks the middle of the section, measured in viewport coordinates so a scrolled header
        // still gets the right column.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Ids of the rows as the user sees them, top to bottom.
    std::vector<std::int64_t> visible_ids() const
    {
        std::vector<std::int64_t> ids;
        const QAbstractItemModel* model = tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Column 0 carries the row's id under IdRole; reading through the view's model gives
            // the ids in their visible order.
            ids.push_back(model->index(row, 0).data(TransactionTableModel::IdRole).toLongLong());
        }
        return ids;
    }

    std::vector<std::int64_t> store_ids() const
    {
        std::vector<std::int64_t> ids;
        // The store is asked with the screen's current filters, so both lists cover the same rows.
        for (const TransactionRecord& record : db_->get_transactions(screen_->get_filters())) {
            ids.push_back(record.id);
        }
        return ids;
    }

    void click_visible_row(int row)
    {
        const QPoint at = tree()->visualRect(tree()->model()->index(row, PaymentsScreen::description_column)).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(PaymentsSorting, BeforeAnyClickTheListKeepsTheStoresOrder)
{
    open();
    // Section -1 means no sort indicator is set, so the proxy has not reordered anything yet.
    EXPECT_EQ(tree()->header()->sortIndicatorSection(), -1);
    // At least five rows, so keeping the store's order is a check that can actually fail.
    ASSERT_GE(store_ids().size(), 5u);
    EXPECT_EQ(visible_ids(), store_ids());
}

TEST_F(PaymentsSorting, AHeadingClickSortsByValueAndASecondClickReverses)
{
    // Amounts are listed as grouped text ("1,234.50" sorts before "20.00" as
    // text); dates are text that sorts as dates.
    using Key = std::function<QVariant(const TransactionRecord&)>;
    const struct {
        const char* name;
        int column;
        // The key is the stored value, not the shown text, so the test can check the sort by
        // numeric amount and by real date.
        Key key;
    } cases[] = {
        {"amount", PaymentsScreen::amount_column, [](const TransactionRecord& r) { return QVariant(r.amount.to_real()); }},
        {"due date", PaymentsScreen::date_column, [](const TransactionRecord& r) { return QVariant(r.due_date); }},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Maps the visible ids back to stored records in the order shown, and yields their sort
        // keys.
        auto keys = [&] {
            std::vector<QVariant> out;
            for (const std::int64_t id : visible_ids()) {
                out.push_back(c.key(*db_->get_transaction_by_id(id)));
            }
            return out;
        };
        auto less = [](const QVariant& a, const QVariant& b) {
            // QVariant::compare gives a partial order; only Less counts as "before", so equal keys
            // are allowed next to each other.
            return QVariant::compare(a, b) == QPartialOrdering::Less;
        };
        click_heading(c.column);
        std::vector<QVariant> ascending = keys();
        EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end(), less));
        EXPECT_EQ(tree()->header()->sortIndicatorOrder(), Qt::AscendingOrder);

        // The second click on the same heading flips the order; reversing the keys read after it
        // must give an ascending list again.
        click_heading(c.column);
        std::vector<QVariant> descending = keys();
        std::reverse(descending.begin(), descending.end());
        EXPECT_TRUE(std::is_sorted(descending.begin(), descending.end(), less));
        // The two orders must differ, so a sort that did nothing cannot pass both checks.
        EXPECT_NE(ascending, keys());
    }
    // Fixed expectations for the amount column, so a wrong comparison cannot
    // hide behind a wrong key.
    click_heading(PaymentsScreen::amount_column);
    // After the loop another column was sorted last, so this click may leave the amount column in
    // either order; a second click then makes it ascending.
    if (tree()->header()->sortIndicatorOrder() != Qt::AscendingOrder) {
        click_heading(PaymentsScreen::amount_column);
    }
    QStringList amounts;
    for (int row = 0; row < tree()->model()->rowCount(); ++row) {
        amounts << tree()->model()->index(row, PaymentsScreen::amount_column).data().toString();
    }
    // Expects seven amounts, ordered by value: 250.00 comes before 1,234.50, which plain text
    // order would put first.
    EXPECT_EQ(amounts,
              QStringList({"20.00", "45.00", "60.00", "80.00", "250.00", "500.00", "1,234.50"}));
}

TEST_F(PaymentsSorting, StatusActionsAndEditActOnTheRowSeenOnTopAfterASort)
{
    open();
    // The store's first row is noted so the test can prove the actions below did not fall on it.
    const std::int64_t store_top = store_ids().front();
    const Status store_top_status = db_->get_transaction_by_id(store_top)->status;
    click_heading(PaymentsScreen::amount_column); // ascending: the 20.00 fee on top
    const std::int64_t top = visible_ids().front();
    ASSERT_EQ(top, id_of("Tomorrow fee"));
    // The sort must have moved another row to the top, or the check would not tell the two rows
    // apart.
    ASSERT_NE(top, store_top);

    // Row 0 is the top row as seen, so Paid must act on "Tomorrow fee" and leave the store's first
    // row's status as it was.
    click_visible_row(0);
    screen_->paid_button()->click();
    EXPECT_EQ(stored("Tomorrow fee").status, Status::paid);
    const auto other = db_->get_transaction_by_id(store_top);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->status, store_top_status);

    // The refresh that followed kept the sort.
    EXPECT_EQ(tree()->header()->sortIndicatorSection(), int(PaymentsScreen::amount_column));
    EXPECT_EQ(visible_ids().front(), id_of("Tomorrow fee"));

    click_visible_row(1);
    screen_->edit_button()->click();
    ASSERT_EQ(opener_.opened().size(), 1u);
    // Edit opens the second visible row, read after the refresh, not the second row in the store.
    EXPECT_EQ(opener_.opened().front().transaction->id, visible_ids().at(1));
}

TEST_F(PaymentsSorting, ZebraStripesFollowTheVisiblePosition)
{
    open();
    click_heading(PaymentsScreen::amount_column);
    const QAbstractItemModel* model = tree()->model();
    // Four rows at least, so a sort can move some rows onto the other parity.
    ASSERT_GE(model->rowCount(), 4);
    bool moved = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The stripe tag goes by visible row: row 0 even, row 1 odd, and so on, whatever source
        // row it shows.
        EXPECT_EQ(index.data(TransactionTableModel::ZebraTagRole).toString(),
                  row % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd"));
        // Maps back to the source row; a row whose source parity differs from its visible parity
        // proves the stripes follow the view.
        const QModelIndex source = static_cast<const QSortFilterProxyModel*>(model)->mapToSource(index);
        moved = moved || source.row() % 2 != row % 2;
    }
    EXPECT_TRUE(moved) << "the sort left every row on its parity; the check proves nothing";
}

} // namespace
} // namespace tillwise::testing
