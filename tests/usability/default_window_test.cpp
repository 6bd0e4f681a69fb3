// The real shell with the real screens at the window's first-start size
// (1200 x 700): the lists stay readable in the widest languages, and every
// control has a name a screen reader can say.
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "store/database.h"
#include "support/list_widths.h"
#include "support/real_screens.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/temp_dir.h"
#include "util/clock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace tillwise {
namespace {

// Room a text needs beside it in a heading or a cell before it is cut.
constexpr int kTextRoom = 8;
// The theme's heading padding (12 on each side).
constexpr int kHeadingRoom = 24;

class DefaultWindow : public testing::TempDirTest {
protected:
    void start(const char* language)
    {
        {
            Database db(QStringLiteral("tillwise.db"));
            db.set_setting(QStringLiteral("language"), QString::fromUtf8(language));
            const std::int64_t partner = db.add_partner(QStringLiteral("Elektrodistribucija Beograd d.o.o."));
            // Ten overdue payments (the urgent list's five and more for the
            // due list), and the other statuses, at the largest amounts.
            for (int day = 1; day <= 10; ++day) {
                db.add_transaction(QStringLiteral("2024-03-%1").arg(day, 2, 10, QChar(u'0')),
                                   day % 2 ? Direction::outgoing : Direction::incoming, Money::from_real(999999999.99), "RSD",
                                   partner, std::nullopt, QStringLiteral("Račun za struju i grejanje"));
            }
            const std::int64_t paid = db.add_transaction("2024-03-20", Direction::outgoing, Money::from_real(888888888.88), "RSD", partner);
            db.update_transaction_status(paid, Status::paid, QStringLiteral("2024-03-20"));
            const std::int64_t received = db.add_transaction("2024-03-21", Direction::incoming, Money::from_real(888888888.88), "RSD", partner);
            db.update_transaction_status(received, Status::received, QStringLiteral("2024-03-21"));
            db.add_transaction("2024-03-22", Direction::incoming, Money::from_real(777777777.77), "RSD", partner);
        }
        root_.services().set_interactor(&ui_);
        root_.services().set_dialog_opener(&dialogs_);
        app_ = std::make_unique<TillwiseApp>(&root_, testing::real_screens());
        root_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root_));
        ASSERT_EQ(root_.size(), QSize(1200, 700));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        app_.reset();
        TempDirTest::TearDown();
    }

    template <typename ScreenClass> ScreenClass& show(ScreenKey key)
    {
        app_->show_screen(key);
        QApplication::processEvents();
        auto* screen = dynamic_cast<ScreenClass*>(app_->current_screen());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    clock::FixedClock clock_{QDate(2024, 3, 15)};
    MainWindow root_;
    testing::ScriptedInteractor ui_;
    testing::ScriptedDialogOpener dialogs_;
    std::unique_ptr<TillwiseApp> app_;
};

// Every heading and cell text of the listed columns fits its column, and the
// last of them ends inside the list's visible width.
void expect_columns_readable(const QTreeView* tree, const std::vector<int>& columns)
{
    const QHeaderView* header = tree->header();
    const QAbstractItemModel* model = tree->model();
    ASSERT_GT(model->rowCount(), 0);
    for (const int column : columns) {
        SCOPED_TRACE("column " + std::to_string(column));
        const int size = header->sectionSize(column);
        const QString heading = model->headerData(column, Qt::Horizontal).toString();
        // Headings are drawn bold, with the style sheet's padding on both sides.
        QFont bold = header->font();
        bold.setBold(true);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(heading), size - kHeadingRoom) << heading.toStdString();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            EXPECT_LE(tree->fontMetrics().horizontalAdvance(text), size - kTextRoom) << text.toStdString();
        }
        EXPECT_LE(header->sectionViewportPosition(column) + size, tree->viewport()->width());
    }
}

class DefaultWindowLists : public DefaultWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(DefaultWindowLists, ShortColumnsShowTheirWholeText)
{
    start(GetParam());
    auto& dashboard = show<DashboardScreen>(ScreenKey::dashboard);
    {
        SCOPED_TRACE("urgent list");
        expect_columns_readable(dashboard.urgent_tree(), {0, 2, 3, 4});
    }
    {
        SCOPED_TRACE("due list");
        expect_columns_readable(dashboard.transactions_tree(), {0, 3, 4, 5});
    }
    auto& payments = show<PaymentsScreen>(ScreenKey::payments);
    {
        SCOPED_TRACE("payments list");
        expect_columns_readable(payments.transactions_tree(), {0, 4, 5, 6});
    }
}

// The due list has the left side's whole height; the urgent list keeps its
// five rows above the chart.
TEST_P(DefaultWindowLists, TheUrgentListShowsFiveRowsAndTheDueListAtLeastEight)
{
    start(GetParam());
    auto& dashboard = show<DashboardScreen>(ScreenKey::dashboard);
    ASSERT_EQ(dashboard.urgent_tree()->model()->rowCount(), 5);
    EXPECT_EQ(testing::rows_in_full_view(dashboard.urgent_tree()), 5);
    ASSERT_GE(dashboard.transactions_tree()->model()->rowCount(), 8);
    EXPECT_GE(testing::rows_in_full_view(dashboard.transactions_tree()), 8);
}

// The chart's title, the longest of its period titles, keeps its last letter
// above the view buttons and the export button.
TEST_P(DefaultWindowLists, TheChartTitleShowsWholeBesideItsButtons)
{
    start(GetParam());
    auto& dashboard = show<DashboardScreen>(ScreenKey::dashboard);
    const QLabel* title = dashboard.chart_label();
    ASSERT_FALSE(title->text().isEmpty());
    // A title too long for one line takes a second one: every line shows.
    if (title->wordWrap()) {
        EXPECT_LE(title->heightForWidth(title->width()), title->height()) << title->text().toStdString();
    } else {
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
            << title->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DefaultWindowLists, ::testing::Values("sr", "en", "de", "es", "zh"));

// A screen reader names every control: by its own accessible name, the label
// that is its buddy, or its own text.
TEST_F(DefaultWindow, EveryControlOfEveryScreenHasANameAndTheWindowIsAWindow)
{
    start("sr");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&root_);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);

    for (const ScreenKey key : kScreenKeys) {
        app_->show_screen(key);
        QApplication::processEvents();
        QSet<const QWidget*> named_by_label;
        for (const QLabel* label : root_.findChildren<QLabel*>()) {
            if (label->buddy() != nullptr && !label->text().trimmed().isEmpty()) {
                named_by_label.insert(label->buddy());
            }
        }
        int checked = 0;
        for (QWidget* widget : root_.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                 qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                                 qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QPushButton*>(widget);
            // The pieces Qt builds inside a control (a combo box's popup list,
            // a list's headings, which speak their own texts) are named through it.
            if (!control || !widget->isVisibleTo(&root_) || qobject_cast<QComboBox*>(widget->parentWidget()) ||
                qobject_cast<QHeaderView*>(widget)) {
                continue;
            }
            ++checked;
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            const bool named = !widget->accessibleName().trimmed().isEmpty() || named_by_label.contains(widget) ||
                               (button != nullptr && !button->text().trimmed().isEmpty());
            EXPECT_TRUE(named) << screen_key_text(key).toStdString() << ": "
                               << widget->metaObject()->className() << " "
                               << widget->objectName().toStdString();
        }
        EXPECT_GT(checked, 4) << screen_key_text(key).toStdString();
    }
}

} // namespace
} // namespace tillwise
