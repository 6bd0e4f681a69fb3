// The top bar keys and the heading sort of the dashboard, driven through the
// real window.

#include "dashboard/dashboard_fixture.h"
#include "support/keys.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tillwise::testing {
namespace {

// ---- dashboard ---------------------------------------------------------------------------

TEST_F(DashboardFixture, CtrlNAndCtrlFWorkOnTheDashboardToo)
{
    // Ctrl+N is sent while the due list has focus. The scripted opener must record a transaction
    // dialog opened with no record, which is a new entry.
    DashboardScreen& screen = build();
    activate(window_.get());
    screen.transactions_tree()->setFocus();

    QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(opener_.opened().size(), 1u);
    EXPECT_FALSE(opener_.opened().front().transaction.has_value());

    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen.search_entry()->hasFocus());
    // The new-entry tooltip must contain the platform's native text for Ctrl+N.
    EXPECT_TRUE(screen.new_entry_button()->toolTip().contains(native(QKeySequence(Qt::CTRL | Qt::Key_N))));
}

TEST_F(DashboardFixture, TheDueListSortsByAmountAndPaidActsOnTheRowSeenOnTop)
{
    // The due dates put Big first in store order. The amounts 900, 300 and 15 put Small first once
    // the list is sorted ascending by amount.
    const std::int64_t big = add(QStringLiteral("2024-03-16"), Direction::outgoing, 900, QStringLiteral("RSD"),
                                 QStringLiteral("Big"));
    add(QStringLiteral("2024-03-18"), Direction::outgoing, 300, QStringLiteral("RSD"), QStringLiteral("Mid"));
    const std::int64_t small = add(QStringLiteral("2024-03-20"), Direction::outgoing, 15, QStringLiteral("RSD"),
                                   QStringLiteral("Small"));
    DashboardScreen& screen = build();
    QTreeView* tree = screen.transactions_tree();
    ASSERT_EQ(ids(tree->model()).front(), QString::number(big)); // the store's order: by due date
    EXPECT_EQ(tree->header()->sortIndicatorSection(), -1);

    const int amount = screen.transactions_model()->column_of(ListColumn::amount);
    QHeaderView* header = tree->header();
    const QPoint at(header->sectionViewportPosition(amount) + header->sectionSize(amount) / 2, header->height() / 2);
    // Two clicks on the amount heading give descending order (900, 300, 15), and a third click
    // flips it to ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(column_texts(tree->model(), amount), QStringList({"900.00", "300.00", "15.00"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(column_texts(tree->model(), amount), QStringList({"15.00", "300.00", "900.00"}));

    // Row 0 is now Small. Marking it paid must change Small in the store and leave Big planned, so
    // the button maps the sorted row back to its own record.
    click_row(tree, 0);
    screen.paid_button()->click();
    EXPECT_EQ(db_->get_transaction_by_id(small)->status, Status::paid);
    EXPECT_EQ(db_->get_transaction_by_id(big)->status, Status::planned);
}

} // namespace
} // namespace tillwise::testing
