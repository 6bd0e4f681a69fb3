// Keys and gestures of the payments list, sent to the real widgets; what
// they did is read back from the widgets, the scripted boxes and the store.

#include "payments/payments_fixture.h"
#include "support/keys.h"

#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tillwise::testing {
namespace {

// ---- payments screen -------------------------------------------------------------------

class PaymentsKeys : public PaymentsFixture {
protected:
    // Adds the month of sample payments before the screen is built, then activates the window so
    // key clicks sent to it reach the focused widget.
    PaymentsScreen& open()
    {
        add_month();
        PaymentsScreen& screen = build();
        activate(window_.get());
        return screen;
    }
    // Row of the list as the user sees it.
    int visible_row_of(const char* description) const
    {
        // Reads the model the tree shows, so the row found is the one on screen, whatever order
        // the rows are in; -1 means no row carries that description.
        const QAbstractItemModel* model = screen_->transactions_tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, PaymentsScreen::description_column).data().toString() == QString::fromUtf8(description)) {
                return row;
            }
        }
        return -1;
    }
    void click_visible_row(int row, bool twice = false)
    {
        QTreeView* tree = screen_->transactions_tree();
        // Aims at the centre of the description cell so the click lands on the row itself, not on
        // an edge or another column.
        const QPoint at = tree->visualRect(tree->model()->index(row, PaymentsScreen::description_column)).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // With `twice`, a plain click comes first to select the row, then the double-click follows
        // at the same point.
        if (twice) {
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
    }
};

TEST_F(PaymentsKeys, CtrlNOpensANewEntryAndCtrlFGoesToTheSearchField)
{
    PaymentsScreen& screen = open();
    click_visible_row(visible_row_of("Fuel"));
    // The tree must hold focus so the Ctrl+N that follows is pressed while a row is selected.
    ASSERT_TRUE(screen.transactions_tree()->hasFocus());

    QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(opener_.opened().size(), 1u);
    // A value-less transaction is the request for a blank entry, even though a row was chosen.
    EXPECT_FALSE(opener_.opened().front().transaction.has_value()); // a new entry, not the selected row

    screen.search_entry()->setText(QStringLiteral("old"));
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen.search_entry()->hasFocus());
    // Ctrl+F selects the text already in the field, so the next keys typed replace it.
    EXPECT_EQ(screen.search_entry()->selectedText(), QStringLiteral("old")); // typing replaces the old search

    // The tooltips must name each shortcut in the form `native` gives for it.
    EXPECT_TRUE(screen.new_entry_button()->toolTip().contains(native(QKeySequence(Qt::CTRL | Qt::Key_N))));
    EXPECT_TRUE(screen.search_entry()->toolTip().contains(native(QKeySequence(Qt::CTRL | Qt::Key_F))));
}

TEST_F(PaymentsKeys, DeleteOnTheListAsksFirstAndDeletesOnlyOnYes)
{
    PaymentsScreen& screen = open();
    EXPECT_TRUE(screen.delete_button()->toolTip().contains(native(QKeySequence(Qt::Key_Delete))));

    click_visible_row(visible_row_of("Fuel"));
    // The scripted box answers No, so the question is asked and the row must stay in the store.
    interactor_.queue_answer(false);
    QTest::keyClick(screen.transactions_tree(), Qt::Key_Delete);
    ASSERT_EQ(interactor_.calls_of(ScriptedInteractor::Kind::question).size(), 1u);
    EXPECT_TRUE(db().get_transaction_by_id(id_of("Fuel")).has_value());

    // The row is chosen again before the second attempt, so this Delete acts on it too.
    click_visible_row(visible_row_of("Fuel"));
    interactor_.queue_answer(true);
    QTest::keyClick(screen.transactions_tree(), Qt::Key_Delete);
    EXPECT_EQ(interactor_.calls_of(ScriptedInteractor::Kind::question).size(), 2u);
    // After Yes the row is gone both from the store and from the visible list.
    EXPECT_FALSE(db().get_transaction_by_id(id_of("Fuel")).has_value());
    EXPECT_EQ(visible_row_of("Fuel"), -1);
}

TEST_F(PaymentsKeys, DeleteInTheSearchFieldEditsTheTextAndDeletesNothing)
{
    PaymentsScreen& screen = open();
    click_visible_row(visible_row_of("Fuel"));
    screen.search_entry()->setFocus();
    // Typing "ab", going Home and pressing Delete removes the "a" and leaves "b", which proves the
    // key edited the field's text.
    QTest::keyClicks(screen.search_entry(), QStringLiteral("ab"));
    QTest::keyClick(screen.search_entry(), Qt::Key_Home);
    QTest::keyClick(screen.search_entry(), Qt::Key_Delete);

    EXPECT_EQ(screen.search_entry()->text(), QStringLiteral("b"));
    // Nothing was asked, so the list's delete command never ran.
    EXPECT_TRUE(interactor_.calls().empty());
    EXPECT_TRUE(db().get_transaction_by_id(id_of("Fuel")).has_value());
}

TEST_F(PaymentsKeys, EnterAndDoubleClickEditTheRowTheUserChose)
{
    // Each case is a gesture that chooses a row and asks to edit it; all three must open the same
    // editor.
    const struct {
        const char* name;
        std::function<void(int row)> gesture;
    } cases[] = {
        {"Return",
         [this](int row) {
             click_visible_row(row);
             QTest::keyClick(screen_->transactions_tree(), Qt::Key_Return);
         }},
        {"Enter (keypad)",
         [this](int row) {
             click_visible_row(row);
             QTest::keyClick(screen_->transactions_tree(), Qt::Key_Enter, Qt::KeypadModifier);
         }},
        {"double-click", [this](int row) { click_visible_row(row, true); }},
    };
    PaymentsScreen& screen = open();
    EXPECT_TRUE(screen.edit_button()->toolTip().contains(native(QKeySequence(Qt::Key_Return))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener keeps every request across cases, so each case counts only the one its own
        // gesture added.
        const std::size_t before = opener_.opened().size();
        c.gesture(visible_row_of("Fuel"));
        ASSERT_EQ(opener_.opened().size(), before + 1);
        ASSERT_TRUE(opener_.opened().back().transaction.has_value());
        // The editor must get the row that was clicked, found again by description for each case.
        EXPECT_EQ(opener_.opened().back().transaction->id, id_of("Fuel"));
    }
    // Keys typed in the search field are text, not commands.
    screen.search_entry()->setFocus();
    const std::size_t before = opener_.opened().size();
    // Return in the search field must not open an editor.
    QTest::keyClick(screen.search_entry(), Qt::Key_Return);
    EXPECT_EQ(opener_.opened().size(), before);
}

} // namespace
} // namespace tillwise::testing
