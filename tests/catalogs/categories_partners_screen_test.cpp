/*
 * Exercises the partners-and-categories catalog screen by mounting it into a shown main window
 * whose interactor and dialog opener are replaced by scripted doubles. Each test seeds the store,
 * calls open_screen, drives buttons and mouse clicks, and reads the visible rows back through the
 * views' models. A scripted dialog receives the store and returns whether it saved, which decides
 * whether the screen reads its list again. A second Database opened on the same path stands for
 * another program changing the file behind the screen.
 */
#include "ui/categories_partners/categories_partners_screen.h"

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/scripted_dialog_opener.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/categories_partners/catalog_list_model.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tillwise {
namespace {

using testing::ScriptedDialogOpener;
using testing::ScriptedInteractor;

// Fixture on TempDirTest; the store is opened by the relative name tillwise.db, which one test
// deletes and recreates between its cases.
class CategoriesPartnersScreenTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Opened only after the base SetUp has run, and before any screen exists, because the
        // screen is mounted over this store.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"));
        // Both doubles are installed before open_screen passes window_.services() to the screen,
        // so every question and dialog of a test goes to them.
        window_.services().set_interactor(&ui_);
        window_.services().set_dialog_opener(&dialogs_);
        // The window is sized and shown so that views lay out rows and clicks reach their
        // viewports; click_row fails on a row with no valid visual rectangle.
        window_.resize(1000, 600);
        window_.show();
    }
    void TearDown() override
    {
        // The screen is dropped before the base teardown while the store and localization it was
        // mounted with are still alive.
        screen_.reset();
        TempDirTest::TearDown();
    }

    CategoriesPartnersScreen& open_screen()
    {
        // The localization is built here, not in SetUp, so a translation file a test writes
        // beforehand is read; it always starts in "sr", and tests switch language afterwards with
        // set_language.
        localization_.emplace(QStringLiteral("sr"));
        screen_ = testing::mount_screen<CategoriesPartnersScreen>(window_, *db_, *localization_, window_.services());
        area_ = screen_->parent_area();
        top_bar_ = screen_->top_bar_area();
        QApplication::processEvents(); // lays the new widgets out, as the event loop would
        return *screen_;
    }
    // Reads the widgets of the current screen, so it may be used only after open_screen.
    const CategoriesPartnersScreen::Widgets& w() const { return screen_->widgets(); }
    Database& db() { return *db_; }

    // Collects the display text of every cell from the view's model, so row order is the model's
    // order, not what happens to be painted.
    static std::vector<QStringList> rows_of(const QTreeView* view)
    {
        std::vector<QStringList> rows;
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c) {
                cells << model->index(r, c).data().toString();
            }
            rows.push_back(cells);
        }
        return rows;
    }
    static QStringList headings_of(const QTreeView* view)
    {
        QStringList headings;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            headings << view->model()->headerData(c, Qt::Horizontal).toString();
        }
        return headings;
    }
    // Clicks a row as the user would; with Ctrl it is added to the selection.
    static void click_row(QTreeView* view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Uses the cell in column 0; an ASSERT failing inside this void helper ends only the
        // helper, and the calling test carries on.
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid()) << "row " << row << " is not on screen";
        // Clicks the centre of the cell; under the views' extended selection, Ctrl adds the row
        // and keeps the rows already selected.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    MainWindow window_;
    ScriptedInteractor ui_;
    ScriptedDialogOpener dialogs_;
    // Set by open_screen from the mounted screen and not owned here.
    QWidget* top_bar_ = nullptr;
    QWidget* area_ = nullptr;
    std::unique_ptr<Database> db_;
    // Optional so that open_screen can build it late and replace it on each call; the looping test
    // resets screen_ before that happens.
    std::optional<Localization> localization_;
    // Declared last, so it is destroyed before the localization and store it was mounted with.
    std::unique_ptr<CategoriesPartnersScreen> screen_;
};

// A new file holds no partners and a seeded set of eight categories, with labels in Serbian.
TEST_F(CategoriesPartnersScreenTest, AFreshFileShowsNoPartnersAndTheSeededCategoriesInNameOrder)
{
    open_screen();
    EXPECT_EQ(w().title->text(), "Šifrarnici");
    ASSERT_EQ(w().tabs->count(), 2);
    EXPECT_EQ(w().tabs->tabText(0), "Partneri");
    EXPECT_EQ(w().tabs->tabText(1), "Kategorije");
    EXPECT_EQ(w().tabs->currentIndex(), 0);
    EXPECT_EQ(w().new_partner_button->text(), "+ Novi partner");
    EXPECT_EQ(w().edit_partner_button->text(), "✏️ Izmeni");
    EXPECT_EQ(w().delete_partner_button->text(), "🗑 Obriši");
    EXPECT_EQ(w().new_category_button->text(), "+ Nova kategorija");
    EXPECT_EQ(w().delete_category_button->text(), "🗑 Obriši");

    EXPECT_EQ(headings_of(w().partners_view), (QStringList{"Naziv", "Tip", "Telefon", "Email", "Napomena"}));
    EXPECT_EQ(headings_of(w().categories_view), (QStringList{"Naziv", "Tip"}));
    // Each column as wide as its heading and longest entry, the last taking the rest.
    const QHeaderView* header = w().partners_view->header();
    // Columns 0 to 3 of the five are sized to their contents, and column 4 stretches to fill the
    // rest.
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
    }
    EXPECT_TRUE(header->stretchLastSection());
    const QTreeView* category_list = w().categories_view;
    ASSERT_GT(category_list->model()->rowCount(), 0);
    for (int row = 0; row < category_list->model()->rowCount(); ++row) {
        const QString name = category_list->model()->index(row, 0).data().toString();
        // The name column must be at least as wide as each name's rendered text, so no seeded name
        // is cut off.
        EXPECT_GE(category_list->header()->sectionSize(0), category_list->fontMetrics().horizontalAdvance(name))
            << name.toStdString();
    }
    EXPECT_EQ(w().partners_view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(w().partners_view->rootIsDecorated());

    EXPECT_TRUE(rows_of(w().partners_view).empty());
    const std::vector<QStringList> expected{
        {"Gorivo", "Rashod"}, {"Kirija", "Rashod"}, {"Nabavka", "Rashod"}, {"Ostalo", "Oba"},
        {"Plata", "Prihod"},  {"Porez", "Rashod"},  {"Prodaja", "Prihod"}, {"Troškovi", "Rashod"},
    };
    // Rows are sorted by name and show the scope as a label, not as the stored code.
    EXPECT_EQ(rows_of(w().categories_view), expected);

    // Row identity is the record's id.
    const auto categories = db().get_categories();
    const QAbstractItemModel* model = w().categories_view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        EXPECT_EQ(model->index(r, 0).data(CatalogListModel::IdRole).toString(),
                  QString::number(categories.at(static_cast<std::size_t>(r)).id));
    }
}

// Missing optional fields and an empty string both show as "-"; known type codes get labels, while
// an unknown code such as "wholesale" is shown as stored.
TEST_F(CategoriesPartnersScreenTest, PartnerRowsShowADashForEmptyCellsAndLabelsForKnownCodes)
{
    db().add_partner("Acme", "customer", "011 222", "acme@example.com", "pays late");
    db().add_partner("Bare", "vendor", std::nullopt, QString(""), std::nullopt);
    db().add_partner("Cosmo", "other");
    db().add_partner("Dyna", "wholesale");
    db().add_category("Odd scope", "sometimes");
    open_screen();

    const std::vector<QStringList> expected{
        {"Acme", "Kupac", "011 222", "acme@example.com", "pays late"},
        {"Bare", "Dobavljač", "-", "-", "-"},
        {"Cosmo", "Ostalo", "-", "-", "-"},
        {"Dyna", "wholesale", "-", "-", "-"},
    };
    EXPECT_EQ(rows_of(w().partners_view), expected);
    // Index 3 because "Odd scope" sorts between Nabavka and Ostalo ("d" before "s"), and its
    // unknown scope appears raw.
    EXPECT_EQ(rows_of(w().categories_view).at(3), (QStringList{"Odd scope", "sometimes"}));
}

TEST_F(CategoriesPartnersScreenTest, CodeLabelsFallBackWhenATranslationFileLacksTheCode)
{
    // A translation file replaces the built-in table: "customer" is translated
    // there, the other codes are not.
    QFile file("translations_sr.json");
    // Written before open_screen, so the localization built there reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"customer": "Mušterija", "income": "Ulaz"})");
    file.close();
    open_screen();

    struct Case {
        const char* code;
        const char* label;
    };
    // Lookup order shown by the cases: the file's label if it has the code ("customer"), else the
    // built-in label ("vendor"), else the code itself ("retail"); empty stays empty.
    const Case partner_types[] = {
        {"customer", "Mušterija"}, {"vendor", "Dobavljač"}, {"other", "Ostalo"}, {"retail", "retail"}, {"", ""}};
    for (const Case& c : partner_types) {
        EXPECT_EQ(screen_->partner_type_label(QString::fromUtf8(c.code)), QString::fromUtf8(c.label)) << c.code;
    }
    // "Income" differs from "income" only by case and is not matched, so the lookup is
    // case-sensitive.
    const Case scopes[] = {{"income", "Ulaz"}, {"expense", "Rashod"}, {"both", "Oba"}, {"Income", "Income"}};
    for (const Case& c : scopes) {
        EXPECT_EQ(screen_->category_scope_label(QString::fromUtf8(c.code)), QString::fromUtf8(c.label)) << c.code;
    }
}

TEST_F(CategoriesPartnersScreenTest, TheListModelPassesQtsModelChecks)
{
    db().add_partner("Acme");
    open_screen();
    // Fatal mode aborts on any breach of the model contract; both testers stay attached while
    // refresh inserts a row, so the signals emitted then are checked as well.
    QAbstractItemModelTester partners(w().partners_view->model(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester categories(w().categories_view->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    db().add_partner("Beta");
    screen_->refresh();
    EXPECT_EQ(w().partners_view->model()->rowCount(), 2);
}

TEST_F(CategoriesPartnersScreenTest, NewPartnerAndCategoryRefillTheirListOnlyAfterASave)
{
    open_screen();
    // A dialog closed without a save, while another program added a
    // partner: the list is not read again.
    dialogs_.queue([](Database& db) {
        Database(db.db_path()).add_partner("Unsaved");
        return false;
    });
    w().new_partner_button->click();
    EXPECT_TRUE(rows_of(w().partners_view).empty());

    dialogs_.queue([](Database& db) {
        db.add_partner("Saved", "vendor");
        return true;
    });
    // After a saved dialog the list is read again, so both partners appear and "Saved" sorts
    // before "Unsaved".
    w().new_partner_button->click();
    ASSERT_EQ(rows_of(w().partners_view).size(), 2u);
    EXPECT_EQ(rows_of(w().partners_view).at(0).at(0), "Saved");

    dialogs_.queue([](Database& db) {
        db.add_category("Alati", "expense");
        return true;
    });
    w().new_category_button->click();
    // "Alati" sorts ahead of "Gorivo", so the new category becomes row 0.
    EXPECT_EQ(rows_of(w().categories_view).at(0), (QStringList{"Alati", "Rashod"}));

    // New-record dialogs carry no partner or category and receive the screen's own localization
    // object, compared by address.
    ASSERT_EQ(dialogs_.opened().size(), 3u);
    for (const auto& opened : dialogs_.opened()) {
        EXPECT_FALSE(opened.partner.has_value());
        EXPECT_FALSE(opened.category.has_value());
        EXPECT_EQ(opened.localization, &*localization_);
    }
    EXPECT_EQ(dialogs_.opened()[2].kind, ScriptedDialogOpener::Kind::category);
    EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(CategoriesPartnersScreenTest, EditOpensTheTopmostSelectedPartnerAsTheStoreHasItNow)
{
    db().add_partner("Alpha", "customer");
    const auto beta = db().add_partner("Beta", "vendor", "555");
    db().add_partner("Gamma");
    open_screen();

    // With no selection the edit button opens nothing.
    w().edit_partner_button->click();
    EXPECT_TRUE(dialogs_.opened().empty()) << "nothing selected, nothing opened";

    // Gamma first, then Beta added: Beta stands higher in the list.
    click_row(w().partners_view, 2);
    click_row(w().partners_view, 1, Qt::ControlModifier);
    // The phone changes from 555 to 666 after the screen has read its rows; the dialog gets 666,
    // so the record is fetched from the store at the click.
    Database(db().db_path()).update_partner(beta, "Beta", "vendor", "666", std::nullopt, std::nullopt);
    dialogs_.queue([beta](Database& db) {
        db.update_partner(beta, "Beta Renamed", "vendor", "666", std::nullopt, std::nullopt);
        return true;
    });
    w().edit_partner_button->click();

    ASSERT_EQ(dialogs_.opened().size(), 1u);
    ASSERT_TRUE(dialogs_.opened()[0].partner.has_value());
    EXPECT_EQ(dialogs_.opened()[0].partner->id, beta);
    EXPECT_EQ(dialogs_.opened()[0].partner->phone, QString("666"));
    // The saved rename is visible, so a true result refreshes the partner list.
    EXPECT_EQ(rows_of(w().partners_view).at(1).at(0), "Beta Renamed");

    // A partner another program deleted meanwhile: nothing opens.
    click_row(w().partners_view, 0);
    // Deletes the first partner through another connection while row 0 still shows it; the click
    // then opens no dialog and shows no message.
    Database(db().db_path()).delete_partner(db().get_partners().at(0).id);
    w().edit_partner_button->click();
    EXPECT_EQ(dialogs_.opened().size(), 1u);
    EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(CategoriesPartnersScreenTest, DeletingAPartnerAsksFirstAndKeepsItsTransactions)
{
    db().add_partner("Alpha");
    const auto beta = db().add_partner("Beta");
    const auto transaction = db().add_transaction("2026-01-10", Direction::outgoing, Money::from_real(50.0), "RSD", beta);
    open_screen();

    // With nothing selected the delete button asks no question.
    w().delete_partner_button->click();
    EXPECT_TRUE(ui_.calls().empty()) << "no selection: no question";

    click_row(w().partners_view, 1);
    // No answer is queued, and the partner count staying at 2 shows the question was declined.
    w().delete_partner_button->click(); // answered no
    const auto question = ui_.single_call();
    EXPECT_EQ(question.kind, ScriptedInteractor::Kind::question);
    EXPECT_EQ(question.title, "Potvrda");
    // The second paragraph counts the one payment that references Beta.
    EXPECT_EQ(question.text, "Da li ste sigurni da želite da obrišete ovog partnera?\n\n"
                             "1 plaćanje će ostati bez ovog partnera.");
    EXPECT_EQ(db().get_partners().size(), 2u);

    // Recorded calls are cleared so that single_call sees only the next question.
    ui_.clear();
    click_row(w().partners_view, 1);
    ui_.queue_answer(true);
    w().delete_partner_button->click();
    ASSERT_EQ(rows_of(w().partners_view).size(), 1u);
    EXPECT_EQ(rows_of(w().partners_view).at(0).at(0), "Alpha");
    // The payment survives the deletion, with its partner id and partner name both cleared.
    const auto kept = db().get_transaction_by_id(transaction);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->partner_id.has_value());
    EXPECT_FALSE(kept->partner_name.has_value());
}

TEST_F(CategoriesPartnersScreenTest, DeletingCategoriesActsOnTheTopmostSelectedRow)
{
    open_screen();
    // Switching to the categories tab and processing events lays that view out before click_row
    // needs its rows on screen.
    w().tabs->setCurrentIndex(1);
    QApplication::processEvents();
    // Kirija (row 1) and Ostalo (row 3) selected, the lower one first.
    click_row(w().categories_view, 3);
    click_row(w().categories_view, 1, Qt::ControlModifier);
    ui_.queue_answer(true);
    w().delete_category_button->click();

    const auto question = ui_.single_call();
    EXPECT_EQ(question.title, "Potvrda");
    EXPECT_EQ(question.text, "Da li ste sigurni da želite da obrišete ovu kategoriju?");
    QStringList names;
    for (const auto& row : rows_of(w().categories_view)) {
        names << row.at(0);
    }
    // Kirija, the higher of the two selected rows, is gone while Ostalo stays.
    EXPECT_EQ(names, (QStringList{"Gorivo", "Nabavka", "Ostalo", "Plata", "Porez", "Prodaja", "Troškovi"}));
}

// The question counts the payments of the chosen row only, in the words and
// plural form of the language.
TEST_F(CategoriesPartnersScreenTest, DeletingACategoryInUseSaysHowManyPaymentsLoseIt)
{
    struct Case {
        int payments;
        const char* language;
        const char* text;
    };
    // With no payments the text ends after the question; Serbian uses a different plural form for
    // 3 ("plaćanja") than for 21 ("plaćanje").
    const Case cases[] = {
        {0, "sr", "Da li ste sigurni da želite da obrišete ovu kategoriju?"},
        {3, "sr", "Da li ste sigurni da želite da obrišete ovu kategoriju?\n\n3 plaćanja će ostati bez ove kategorije."},
        {21, "sr", "Da li ste sigurni da želite da obrišete ovu kategoriju?\n\n21 plaćanje će ostati bez ove kategorije."},
        {3, "en", "Are you sure you want to delete this category?\n\n3 payments will lose this category."},
        {1, "de", "Möchten Sie diese Kategorie wirklich löschen?\n\nBei 1 Zahlung wird diese Kategorie entfernt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.payments) + " " + c.language);
        // The screen goes first because it was mounted over the store; the file is then deleted so
        // that each case starts again from the seeded categories.
        screen_.reset();
        db_.reset();
        ASSERT_TRUE(QFile::remove(QStringLiteral("tillwise.db")));
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"));
        std::int64_t kirija = 0;
        std::int64_t gorivo = 0;
        // Ids are found by name; the conditional keeps the earlier value on every other row.
        for (const CategoryRecord& category : db().get_categories()) {
            kirija = category.name == "Kirija" ? category.id : kirija;
            gorivo = category.name == "Gorivo" ? category.id : gorivo;
        }
        for (int i = 0; i < c.payments; ++i) {
            db().add_transaction("2026-01-10", Direction::outgoing, Money::from_real(10.0 + i), "RSD", std::nullopt, kirija);
        }
        // One payment on Gorivo checks that only payments of the chosen row are counted.
        db().add_transaction("2026-01-11", Direction::outgoing, Money::from_real(99.0), "RSD", std::nullopt, gorivo); // another category's
        open_screen();
        // The language changes after the screen is open, so the question is worded at the time of
        // the click.
        localization_->set_language(QString::fromUtf8(c.language));
        w().tabs->setCurrentIndex(1);
        QApplication::processEvents();
        ui_.clear();
        click_row(w().categories_view, 1); // Kirija
        w().delete_category_button->click(); // answered no
        EXPECT_EQ(ui_.single_call().text.toStdString(), c.text);
        // Eight categories remain because the question was declined.
        EXPECT_EQ(db().get_categories().size(), 8u);
    }
}

// A change committed by anyone (another screen's dialog, an import) shows in both lists.
TEST_F(CategoriesPartnersScreenTest, AnAnnouncedChangeRefreshesBothLists)
{
    open_screen();
    const int partners = w().partners_view->model()->rowCount();
    const int categories = w().categories_view->model()->rowCount();
    {
        // Writes made while the batch is alive are announced together when it ends, so inside it
        // the lists still show the old counts.
        const DataFile::Batch one_action(db().data_file());
        db().add_partner(QStringLiteral("Nova firma"));
        db().add_category(QStringLiteral("Hrana"), QStringLiteral("expense"));
        EXPECT_EQ(w().partners_view->model()->rowCount(), partners);
    }
    // After the batch ends both lists have been read again, each one row longer.
    EXPECT_EQ(w().partners_view->model()->rowCount(), partners + 1);
    EXPECT_EQ(w().categories_view->model()->rowCount(), categories + 1);
}

} // namespace
} // namespace tillwise
