// Heading clicks on the partner list, and edit acting on the row seen on top.

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/categories_partners/categories_partners_screen.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tillwise::testing {
namespace {

// Opens a fresh store in the temporary directory and routes the main window's boxes and dialogs to
// the scripted doubles. It shows the window at 1000 x 600 before each test mounts its screen.
class CatalogSorting : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"));
        window_.services().set_interactor(&boxes_);
        window_.services().set_dialog_opener(&dialogs_);
        window_.resize(1000, 600);
        window_.show();
    }
    // The screen is destroyed first, while db_ and the window it sits in still exist and before
    // the working directory is put back.
    void TearDown() override
    {
        screen_.reset();
        TempDirTest::TearDown();
    }

    // Reads the shown text of one column in view order, so the result reflects any sort the view's
    // model applies.
    static QStringList column(const QTreeView* view, int col)
    {
        QStringList out;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            out << view->model()->index(row, col).data().toString();
        }
        return out;
    }
    // Clicks the centre of a heading section in header viewport coordinates. This only hits the
    // section while it is scrolled into view.
    static void click_heading(QTreeView* view, int col)
    {
        QHeaderView* header = view->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(col) + header->sectionSize(col) / 2,
                                 header->height() / 2));
    }

    std::unique_ptr<Database> db_;
    MainWindow window_;
    ScriptedInteractor boxes_;
    ScriptedDialogOpener dialogs_;
    QWidget* top_bar_ = nullptr;
    QWidget* area_ = nullptr;
    std::optional<Localization> localization_;
    std::unique_ptr<CategoriesPartnersScreen> screen_;
};

// Borna, Ana and Cvijeta get the phones 3, 1 and 2. The phone order (Ana, Cvijeta, Borna)
// therefore differs from both name orders.
TEST_F(CatalogSorting, PartnerHeadingsSortBothWaysAndEditTakesTheRowSeenOnTop)
{
    db_->add_partner(QStringLiteral("Borna"), QStringLiteral("vendor"), QStringLiteral("3"));
    db_->add_partner(QStringLiteral("Ana"), QStringLiteral("customer"), QStringLiteral("1"));
    db_->add_partner(QStringLiteral("Cvijeta"), QStringLiteral("other"), QStringLiteral("2"));
    localization_.emplace(QStringLiteral("sr"));
    screen_ = mount_screen<CategoriesPartnersScreen>(window_, *db_, *localization_, window_.services());
    QApplication::processEvents();
    QTreeView* view = screen_->widgets().partners_view;

    EXPECT_EQ(column(view, 0), QStringList({"Ana", "Borna", "Cvijeta"})); // the store's order by name
    EXPECT_EQ(view->header()->sortIndicatorSection(), -1);

    click_heading(view, CategoriesPartnersScreen::partner_phone);
    EXPECT_EQ(column(view, 0), QStringList({"Ana", "Cvijeta", "Borna"}));
    // The second click on the same heading reverses the first, which leaves the names descending.
    click_heading(view, CategoriesPartnersScreen::partner_name);
    click_heading(view, CategoriesPartnersScreen::partner_name);
    EXPECT_EQ(column(view, 0), QStringList({"Cvijeta", "Borna", "Ana"}));

    // Selecting the top visible row and then editing must open the partner shown there, Cvijeta.
    // The store's first row, Ana, must not be the one opened.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(0, 0)).center());
    screen_->widgets().edit_partner_button->click();
    ASSERT_EQ(dialogs_.opened().size(), 1u);
    ASSERT_TRUE(dialogs_.opened().front().partner.has_value());
    EXPECT_EQ(dialogs_.opened().front().partner->name, QStringLiteral("Cvijeta"));
}

} // namespace
} // namespace tillwise::testing
