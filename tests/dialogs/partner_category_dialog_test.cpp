/*
 * Drives the partner and category dialogs against the real database. It covers default choices and
 * focus, validation messages, how typed values are stored (trimming, absent fields), edits, and
 * how duplicate-name and locked-file failures are reported while the dialog stays open for another
 * try. Each fixture's open() builds and shows a dialog with the defaults-only catalogue. A
 * matching *_named helper then looks up the saved row by exact name. Message boxes are read from
 * the fixture's recorder, and database wording is captured from standard error.
 */
#include "dialog_fixture.h"

#include "dialogs/category_dialog.h"
#include "dialogs/dialog_text_edit.h"
#include "dialogs/partner_dialog.h"
#include "support/stderr_capture.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

class PartnerDialogTest : public DialogTest {
protected:
    // With no record the dialog opens as new, otherwise as an edit of that record. The caller owns
    // the returned dialog.
    std::unique_ptr<PartnerDialog> open(std::optional<PartnerRecord> record = std::nullopt)
    {
        auto dialog = std::make_unique<PartnerDialog>(area(), services(), db(), std::move(record), &defaults_only());
        dialog->show();
        return dialog;
    }

    // Linear search by exact, case-sensitive name. Returns nullopt when no row matches, for
    // example after a refused save.
    std::optional<PartnerRecord> partner_named(const QString& name)
    {
        for (const auto& partner : db().get_partners()) {
            if (partner.name == name) {
                return partner;
            }
        }
        return std::nullopt;
    }
};

TEST_F(PartnerDialogTest, NewPartnerStartsAsOtherWithTheFocusOnTheName)
{
    auto dialog = open();
    EXPECT_EQ(dialog->type_choice(), QStringLiteral("other"));
    EXPECT_EQ(dialog->focusWidget(), dialog->name_edit());
    EXPECT_EQ(dialog->type_button(QStringLiteral("customer"))->text(), QStringLiteral("Kupac"));
    EXPECT_EQ(dialog->type_button(QStringLiteral("vendor"))->text(), QStringLiteral("Dobavljač"));
    EXPECT_EQ(dialog->type_button(QStringLiteral("other"))->text(), QStringLiteral("Ostalo"));

    // Save with an empty name is refused: one error box, the dialog stays open and nothing is
    // stored.
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, QStringLiteral("Greška"));
    EXPECT_EQ(call.text, QStringLiteral("Unesite naziv partnera."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(db().get_partners().empty());
}

TEST_F(PartnerDialogTest, NameKeptAsTypedOtherFieldsTrimmedToAbsent)
{
    auto dialog = open();
    // The name keeps its spaces. Phone and note are all blanks, and a value that trims to nothing
    // is stored as absent.
    QTest::keyClicks(dialog->name_edit(), QStringLiteral(" Ana "));
    QTest::mouseClick(dialog->type_button(QStringLiteral("customer")), Qt::LeftButton);
    QTest::keyClicks(dialog->phone_edit(), QStringLiteral("   "));
    QTest::keyClicks(dialog->note_edit(), QStringLiteral("  \t "));
    // Return in the name field runs Save.
    QTest::keyClick(dialog->name_edit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->result_flag());
    EXPECT_FALSE(dialog->isVisible());

    // The second dialog keeps the default type and checks that non-blank values are trimmed.
    auto second = open();
    QTest::keyClicks(second->name_edit(), QStringLiteral("Firma"));
    QTest::keyClicks(second->phone_edit(), QStringLiteral(" 064 123 "));
    QTest::keyClicks(second->email_edit(), QStringLiteral("  a@b.rs"));
    QTest::keyClicks(second->note_edit(), QStringLiteral("  pays late  "));
    QTest::mouseClick(second->save_button(), Qt::LeftButton);
    EXPECT_TRUE(second->result_flag());

    EXPECT_TRUE(boxes().calls().empty());
    // Finding it with its surrounding spaces shows the name was stored untrimmed.
    const auto ana = partner_named(QStringLiteral(" Ana "));
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->type, QStringLiteral("customer"));
    EXPECT_EQ(ana->phone, std::nullopt);
    EXPECT_EQ(ana->email, std::nullopt);
    EXPECT_EQ(ana->note, std::nullopt);
    const auto firm = partner_named(QStringLiteral("Firma"));
    ASSERT_TRUE(firm);
    EXPECT_EQ(firm->type, QStringLiteral("other"));
    EXPECT_EQ(firm->phone, QStringLiteral("064 123"));
    EXPECT_EQ(firm->email, QStringLiteral("a@b.rs"));
    EXPECT_EQ(firm->note, QStringLiteral("pays late"));
}

TEST_F(PartnerDialogTest, EditLoadsThePartnerAndWritesAllFiveValuesBack)
{
    // Arguments are name, type, phone, no email and note. The returned id must survive the edit.
    const auto id = db().add_partner(QStringLiteral("Ana"), QStringLiteral("customer"), QStringLiteral("011 22"),
                                     std::nullopt, QStringLiteral("old friend"));
    auto dialog = open(partner_named(QStringLiteral("Ana")));

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Izmeni partnera"));
    EXPECT_EQ(dialog->name_edit()->text(), QStringLiteral("Ana"));
    EXPECT_EQ(dialog->type_choice(), QStringLiteral("customer"));
    EXPECT_EQ(dialog->phone_edit()->text(), QStringLiteral("011 22"));
    EXPECT_TRUE(dialog->email_edit()->text().isEmpty());
    EXPECT_EQ(dialog->note_edit()->toPlainText(), QStringLiteral("old friend"));

    // Only the type changes. Name, phone, the absent email and note must be written back unchanged
    // under the same id.
    QTest::mouseClick(dialog->type_button(QStringLiteral("vendor")), Qt::LeftButton);
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    EXPECT_TRUE(dialog->result_flag());
    const auto partners = db().get_partners();
    ASSERT_EQ(partners.size(), 1u);
    EXPECT_EQ(partners[0].id, id);
    EXPECT_EQ(partners[0].name, QStringLiteral("Ana"));
    EXPECT_EQ(partners[0].type, QStringLiteral("vendor"));
    EXPECT_EQ(partners[0].phone, QStringLiteral("011 22"));
    EXPECT_EQ(partners[0].email, std::nullopt);
    EXPECT_EQ(partners[0].note, QStringLiteral("old friend"));
}

TEST_F(PartnerDialogTest, TakenNameIsReportedAndTheDialogStaysUsable)
{
    db().add_partner(QStringLiteral("Ana"));
    db().add_partner(QStringLiteral("Bora"), QStringLiteral("vendor"));
    const auto before = db().get_partners();

    // A new partner with a taken name, and a rename onto a taken name.
    StderrCapture err;
    auto fresh = open();
    QTest::keyClicks(fresh->name_edit(), QStringLiteral("Ana"));
    QTest::keyClick(fresh->name_edit(), Qt::Key_Return);
    auto rename = open(partner_named(QStringLiteral("Bora")));
    // retype replaces the renamed partner's existing name with the taken one.
    retype(rename->name_edit(), QStringLiteral("Ana"));
    QTest::mouseClick(rename->save_button(), Qt::LeftButton);

    // The user reads a sentence; SQLite's own words go to standard error only.
    ASSERT_EQ(boxes().calls().size(), 2u);
    for (const auto& call : boxes().calls()) {
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.title, QStringLiteral("Greška"));
        EXPECT_EQ(call.text, QStringLiteral("Partner sa tim imenom već postoji."));
    }
    // Each refused save writes one line prefixed "tillwise: ", so two saves give two identical
    // lines.
    EXPECT_EQ(err.lines(), (std::vector<std::string>(2, "tillwise: UNIQUE constraint failed: partners.name")));
    // Both dialogs stay open and unaccepted, still holding the typed name.
    for (PartnerDialog* dialog : {fresh.get(), rename.get()}) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->result_flag());
        EXPECT_EQ(dialog->name_edit()->text(), QStringLiteral("Ana"));
    }
    const auto after = db().get_partners();
    ASSERT_EQ(after.size(), before.size());
    // Names and types are compared row by row, so the refused rename left Bora untouched.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].type, before[i].type);
    }

    // After a new name, the same dialog saves, which shows it stayed usable.
    retype(fresh->name_edit(), QStringLiteral("Ana 2"));
    QTest::keyClick(fresh->name_edit(), Qt::Key_Return);
    EXPECT_TRUE(fresh->result_flag());
    EXPECT_TRUE(partner_named(QStringLiteral("Ana 2")));
}

class CategoryDialogTest : public DialogTest {
protected:
    // With no record the dialog opens as new, otherwise as an edit of that record. The caller owns
    // the returned dialog.
    std::unique_ptr<CategoryDialog> open(std::optional<CategoryRecord> record = std::nullopt)
    {
        auto dialog = std::make_unique<CategoryDialog>(area(), services(), db(), std::move(record), &defaults_only());
        dialog->show();
        return dialog;
    }

    std::optional<CategoryRecord> category_named(const QString& name)
    {
        for (const auto& category : db().get_categories()) {
            if (category.name == name) {
                return category;
            }
        }
        return std::nullopt;
    }
};

TEST_F(CategoryDialogTest, NewCategoryStartsAsBothAndRefusesAnEmptyName)
{
    auto dialog = open();
    // A new category defaults to the "both" scope, with focus on the name.
    EXPECT_EQ(dialog->scope_choice(), QStringLiteral("both"));
    EXPECT_EQ(dialog->focusWidget(), dialog->name_edit());
    EXPECT_EQ(dialog->scope_button(QStringLiteral("income"))->text(), QStringLiteral("Prihod"));
    EXPECT_EQ(dialog->scope_button(QStringLiteral("expense"))->text(), QStringLiteral("Rashod"));
    EXPECT_EQ(dialog->scope_button(QStringLiteral("both"))->text(), QStringLiteral("Oba"));
    const auto count = db().get_categories().size();

    // Return on the empty name shows one error and adds no row.
    QTest::keyClick(dialog->name_edit(), Qt::Key_Return);
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, QStringLiteral("Greška"));
    EXPECT_EQ(call.text, QStringLiteral("Unesite naziv kategorije."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(db().get_categories().size(), count);
}

TEST_F(CategoryDialogTest, ExistingNameIsRefusedAndADifferentOneIsAdded)
{
    auto dialog = open();
    QTest::keyClicks(dialog->name_edit(), QStringLiteral("Gorivo"));
    QTest::mouseClick(dialog->scope_button(QStringLiteral("expense")), Qt::LeftButton);
    // The refusal shows "Gorivo" is already present in the fixture's data.
    QTest::keyClick(dialog->name_edit(), Qt::Key_Return);

    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, QStringLiteral("Greška"));
    EXPECT_EQ(call.text, QStringLiteral("Kategorija sa tim nazivom već postoji."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->result_flag());
    // The typed name and the chosen scope survive the refusal.
    EXPECT_EQ(dialog->name_edit()->text(), QStringLiteral("Gorivo"));
    EXPECT_EQ(dialog->scope_choice(), QStringLiteral("expense"));

    // Letter case makes another name.
    retype(dialog->name_edit(), QStringLiteral("gorivo"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog->result_flag());
    EXPECT_FALSE(dialog->isVisible());
    const auto added = category_named(QStringLiteral("gorivo"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->type_scope, QStringLiteral("expense"));
    // Still only the single box from the first attempt.
    EXPECT_EQ(boxes().calls().size(), 1u);
}

TEST_F(CategoryDialogTest, EditShowsTheCategoryButOnlyExplainsOnSave)
{
    // "Plata" is expected among the fixture's existing categories, with the income scope.
    const auto plata = category_named(QStringLiteral("Plata"));
    ASSERT_TRUE(plata);
    const auto before = db().get_categories();
    auto dialog = open(plata);

    EXPECT_EQ(dialog->name_edit()->text(), QStringLiteral("Plata"));
    EXPECT_EQ(dialog->scope_choice(), QStringLiteral("income"));
    retype(dialog->name_edit(), QStringLiteral("Plata 2"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    // Save in edit mode shows an info box and closes without accepting. The stored names stay as
    // they were.
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::info);
    EXPECT_EQ(call.title, QStringLiteral("Info"));
    EXPECT_EQ(call.text, QStringLiteral("Izmena kategorija nije podržana. Obrišite i kreirajte novu."));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->result_flag());
    const auto after = db().get_categories();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
    }
}

TEST_F(CategoryDialogTest, LockedDataFileIsReportedAndNotTakenForADuplicate)
{
    // A separate Database on the same data file, built with 50 as its second argument. The dialog
    // writes through it rather than through db().
    Database impatient(QStringLiteral("tillwise.db"), 50);
    CategoryDialog dialog(area(), services(), impatient, std::nullopt, &defaults_only());
    dialog.show();
    QTest::keyClicks(dialog.name_edit(), QStringLiteral("Hrana"));
    {
        // The lock is held only inside this block. The save tried here must report the locked
        // file, not a duplicate name.
        auto lock = lock_data_file();
        QTest::keyClick(dialog.name_edit(), Qt::Key_Return);
    }
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.text, QStringLiteral("Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi."));
    EXPECT_TRUE(dialog.isVisible());
    // Nothing was stored under the lock.
    EXPECT_FALSE(category_named(QStringLiteral("Hrana")));

    // With the lock released, the same dialog saves on the next Return.
    QTest::keyClick(dialog.name_edit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.result_flag());
    EXPECT_TRUE(category_named(QStringLiteral("Hrana")));
}

} // namespace
} // namespace tillwise::testing
