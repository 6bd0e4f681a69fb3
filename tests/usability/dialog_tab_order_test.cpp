// Tab through each data-entry dialog from its first field: the focus must
// visit the fields top to bottom, then Cancel and Save as they sit, and come
// back to the first field. A row of radio buttons is one stop (arrows move
// within it), as Qt makes every exclusive group.

#include "dialogs/category_dialog.h"
#include "dialogs/dialog_text_edit.h"
#include "dialogs/partner_dialog.h"
#include "dialogs/repeat_section.h"
#include "dialogs/transaction_dialog.h"
#include "dialogs/dialog_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <QCheckBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tillwise::testing {
namespace {

class DialogTabOrder : public DialogTest {
protected:
    // Presses Tab from `chain.front()` once per stop, plus one to wrap around,
    // and returns the widgets that got the focus.
    std::vector<QWidget*> walk(DialogFrame& dialog, const std::vector<QWidget*>& chain)
    {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        chain.front()->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> seen{QApplication::focusWidget()};
        for (std::size_t step = 0; step < chain.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget());
        }
        return seen;
    }

    static std::vector<QWidget*> with_wrap(std::vector<QWidget*> chain)
    {
        chain.push_back(chain.front());
        return chain;
    }

    static std::vector<QWidget*> radios(const QWidget* dialog)
    {
        std::vector<QWidget*> out;
        for (QRadioButton* button : dialog->findChildren<QRadioButton*>()) {
            out.push_back(button);
        }
        return out;
    }
};

std::vector<std::string> names(const std::vector<QWidget*>& widgets)
{
    std::vector<std::string> out;
    for (const QWidget* widget : widgets) {
        out.push_back(widget == nullptr ? "(none)"
                                        : (widget->objectName().isEmpty() ? widget->accessibleName()
                                                                          : widget->objectName())
                                              .toStdString());
    }
    return out;
}

TEST_F(DialogTabOrder, TransactionDialog)
{
    TransactionDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
    const std::vector<QWidget*> directions = radios(&dialog);
    ASSERT_EQ(directions.size(), 2u);
    std::vector<QWidget*> chain{directions.front()};
    chain.insert(chain.end(), {dialog.amount_edit(), dialog.due_date_edit(), dialog.partner_combo(),
                               dialog.description_edit(), dialog.category_combo(), dialog.note_edit(),
                               // collapsed, the repeat section is one stop after the fields it follows
                               dialog.repeat_section()->toggle(), dialog.cancel_button(), dialog.save_button()});
    EXPECT_EQ(names(walk(dialog, chain)), names(with_wrap(chain)));
    EXPECT_TRUE(dialog.description_edit()->toPlainText().isEmpty()); // Tab moved on, it typed nothing
}

TEST_F(DialogTabOrder, PartnerDialog)
{
    PartnerDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
    std::vector<QWidget*> chain{dialog.name_edit()};
    const std::vector<QWidget*> types = radios(&dialog);
    ASSERT_EQ(types.size(), 3u);
    chain.push_back(types.front());
    chain.insert(chain.end(),
                 {dialog.phone_edit(), dialog.email_edit(), dialog.note_edit(), dialog.cancel_button(),
                  dialog.save_button()});
    EXPECT_EQ(names(walk(dialog, chain)), names(with_wrap(chain)));
}

TEST_F(DialogTabOrder, CategoryDialog)
{
    CategoryDialog dialog(area(), services(), db(), std::nullopt, &defaults_only());
    std::vector<QWidget*> chain{dialog.name_edit()};
    const std::vector<QWidget*> scopes = radios(&dialog);
    ASSERT_EQ(scopes.size(), 3u);
    chain.push_back(scopes.front());
    chain.insert(chain.end(), {dialog.cancel_button(), dialog.save_button()});
    EXPECT_EQ(names(walk(dialog, chain)), names(with_wrap(chain)));
}

} // namespace
} // namespace tillwise::testing
