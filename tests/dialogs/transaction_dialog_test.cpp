/*
 * Tests the transaction form for new entries and edits, using the fixture's store and its recorder
 * of message boxes. Each test opens a dialog, drives its widgets with QTest, and checks the
 * recorded boxes, result_flag, visibility and the rows written. A parameterised suite runs a table
 * of Save attempts through one path. It fixes the order of the date, amount and description
 * checks, the sign flip on negative amounts, and what reaches the store. Other tests cover
 * trimming, currency, loading and updating, references deleted while open, a row changed by
 * another writer, a locked data file, and catalogue texts.
 */
#include "dialog_fixture.h"

#include "dialogs/dialog_text_edit.h"
#include "dialogs/transaction_dialog.h"
#include "util/clock.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <ostream>

namespace tillwise::testing {
namespace {

// The fixed "today". A due date before it makes a new row overdue, and a new form's date starts
// here.
const QDate kToday(2024, 3, 15);

class TransactionDialogTest : public DialogTest {
protected:
    // Always uses the built-in texts. With no record the form is a new entry.
    std::unique_ptr<TransactionDialog> open(std::optional<TransactionRecord> record = std::nullopt)
    {
        auto dialog =
            std::make_unique<TransactionDialog>(area(), services(), db(), std::move(record), &defaults_only());
        dialog->show();
        return dialog;
    }

    // value() throws if the id has no row, which fails the test at once.
    TransactionRecord stored(std::int64_t id) { return db().get_transaction_by_id(id).value(); }

    clock::FixedClock clock_{kToday};
};

TEST_F(TransactionDialogTest, NewDialogStartsReadyForQuickEntry)
{
    db().add_partner(QStringLiteral("Ana"));
    auto dialog = open();
    // Makes the dialog the active window so that focusWidget reports real keyboard focus.
    QApplication::setActiveWindow(dialog.get());

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Novi unos"));
    EXPECT_EQ(dialog->size(), QSize(550, 650));
    EXPECT_EQ(dialog->minimumSize(), QSize(500, 600));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->direction_choice(), Direction::outgoing);
    EXPECT_TRUE(dialog->outflow_button()->isChecked());
    EXPECT_EQ(dialog->due_date_edit()->text(), QStringLiteral("2024-03-15"));
    EXPECT_TRUE(dialog->amount_edit()->text().isEmpty());
    EXPECT_EQ(dialog->focusWidget(), dialog->amount_edit());
    EXPECT_EQ(dialog->currency_label()->text(), QStringLiteral("RSD"));
    EXPECT_TRUE(dialog->partner_combo()->currentText().isEmpty());
    EXPECT_TRUE(dialog->category_combo()->currentText().isEmpty());
    // An empty entry first (no partner), then the store's names.
    ASSERT_EQ(dialog->partner_combo()->count(), 2);
    EXPECT_EQ(dialog->partner_combo()->itemText(1), QStringLiteral("Ana"));
    // One empty entry plus every category the store holds.
    EXPECT_EQ(dialog->category_combo()->count(), 1 + static_cast<int>(db().get_categories().size()));
    EXPECT_EQ(dialog->inflow_button()->text(), QStringLiteral("ULAZ (novac dolazi)"));
    EXPECT_EQ(dialog->outflow_button()->text(), QStringLiteral("IZLAZ (novac odlazi)"));

    // The date defaults to today, so the empty amount is the first check to fail.
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, QStringLiteral("Greška"));
    EXPECT_EQ(call.text, QStringLiteral("Unesite iznos."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->result_flag());
}

// One Save attempt: what the user typed, the boxes it shows (in order), and
// what reaches the store.
struct SaveCase {
    // Used both as the generated test name and by PrintTo. It must be unique and contain only
    // letters and digits.
    const char* name;
    const char* due_date;
    const char* amount;
    const char* direction; // selected before Save
    const char* partner;   // chosen in the list ("" for none)
    const char* description;
    // The boxes expected, in the order shown. An empty list means Save passes without any box.
    std::vector<std::pair<Kind, QString>> boxes;
    // Whether a row is written. This also decides whether the form is expected to close.
    bool stored;
    // Left empty, with stored_amount 0, when nothing is stored. These two are only read for stored
    // cases.
    const char* stored_direction;
    // Compared through Money::from_real, so 1234.5 must equal the parsed "-1234.5" with its sign
    // removed.
    double stored_amount;
    const char* direction_after; // the form's choice after Save
};

// Gives gtest a readable parameter in failure output instead of a raw byte dump of the struct.
void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

// The case appends the amount without its sign, with two decimals and thousands separators: -250
// reads 250.00 and -1234.5 reads 1,234.50.
const QString kNegative = QStringLiteral("Negativan iznos detektovan. Tip je automatski promenjen. Iznos: ");

std::vector<SaveCase> save_cases()
{
    // error takes UTF-8 literals. info takes a QString so kNegative can be joined with the
    // formatted amount.
    const auto error = [](const char* text) { return std::pair{Kind::error, QString::fromUtf8(text)}; };
    const auto info = [](const QString& text) { return std::pair{Kind::info, text}; };
    // The cases follow the form's check order: date, then amount, then description or partner. The
    // date must be exactly YYYY-MM-DD and a real day. The amount may have surrounding blanks, an
    // exponent or a trailing point, but no comma. In NegativeWithoutDescriptionOrPartner, the sign
    // flip and its info box come before the description check fails. Its direction_after is
    // therefore IN although nothing is stored.
    return {
        {"EmptyDate", "", "100", "OUT", "", "Rent", {error("Unesite datum dospeća.")}, false, "", 0, "OUT"},
        {"DayOutsideMonth",
         "2024-02-30",
         "100",
         "OUT",
         "",
         "Rent",
         {error("Nevalidan format datuma")},
         false,
         "",
         0,
         "OUT"},
        {"UnpaddedDate",
         "2024-2-5",
         "100",
         "OUT",
         "",
         "Rent",
         {error("Nevalidan format datuma")},
         false,
         "",
         0,
         "OUT"},
        {"DateWithBlank",
         "2024-03-20 ",
         "100",
         "OUT",
         "",
         "Rent",
         {error("Nevalidan format datuma")},
         false,
         "",
         0,
         "OUT"},
        {"LeapDay", "2024-02-29", "100", "OUT", "", "Rent", {}, true, "OUT", 100, "OUT"},
        {"EmptyAmount", "2024-03-20", "", "OUT", "", "Rent", {error("Unesite iznos.")}, false, "", 0, "OUT"},
        {"BlanksAreNoNumber",
         "2024-03-20",
         "   ",
         "OUT",
         "",
         "Rent",
         {error("Unesite validan iznos")},
         false,
         "",
         0,
         "OUT"},
        {"DecimalComma",
         "2024-03-20",
         "1,5",
         "OUT",
         "",
         "Rent",
         {error("Unesite validan iznos")},
         false,
         "",
         0,
         "OUT"},
        {"ThousandsSeparator",
         "2024-03-20",
         "1,000.50",
         "OUT",
         "",
         "Rent",
         {error("Unesite validan iznos")},
         false,
         "",
         0,
         "OUT"},
        {"Zero",
         "2024-03-20",
         "0",
         "OUT",
         "",
         "Rent",
         {error("Iznos mora biti različit od nule.")},
         false,
         "",
         0,
         "OUT"},
        {"NegativeZero",
         "2024-03-20",
         "-0.0",
         "OUT",
         "",
         "Rent",
         {error("Iznos mora biti različit od nule.")},
         false,
         "",
         0,
         "OUT"},
        {"ExponentAndBlanks", "2024-03-20", " 1.5e3 ", "IN", "", "Rent", {}, true, "IN", 1500, "IN"},
        {"PointWithoutFraction", "2024-03-20", "12.", "OUT", "", "Rent", {}, true, "OUT", 12, "OUT"},
        {"NegativeOutBecomesIn",
         "2024-03-20",
         "-250",
         "OUT",
         "",
         "Rent",
         {info(kNegative + "250.00")},
         true,
         "IN",
         250,
         "IN"},
        {"NegativeInBecomesOut",
         "2024-03-20",
         "-1234.5",
         "IN",
         "",
         "Rent",
         {info(kNegative + "1,234.50")},
         true,
         "OUT",
         1234.5,
         "OUT"},
        {"NegativeWithoutDescriptionOrPartner",
         "2024-03-20",
         "-250",
         "OUT",
         "",
         "",
         {info(kNegative + "250.00"), error("Unesite opis ili izaberite partnera.")},
         false,
         "",
         0,
         "IN"},
        {"BlankDescriptionNoPartner",
         "2024-03-20",
         "100",
         "OUT",
         "",
         "   ",
         {error("Unesite opis ili izaberite partnera.")},
         false,
         "",
         0,
         "OUT"},
        {"PartnerAloneIsEnough", "2024-03-20", "100", "OUT", "Ana", "", {}, true, "OUT", 100, "OUT"},
        // The date comes first: nothing after it is looked at.
        {"DateCheckedBeforeAmount",
         "2024-13-01",
         "abc",
         "OUT",
         "",
         "",
         {error("Nevalidan format datuma")},
         false,
         "",
         0,
         "OUT"},
    };
}

// Shares TransactionDialogTest's clock and open() helper, with one SaveCase per instance.
class TransactionSaveTest : public TransactionDialogTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(TransactionSaveTest, ChecksInOrderThenWrites)
{
    const SaveCase& c = GetParam();
    // Needed only by PartnerAloneIsEnough, but added in every case so the partner list is the same
    // for all.
    db().add_partner(QStringLiteral("Ana"));
    auto dialog = open();

    // Replaces the default date. An empty due_date leaves the field empty.
    retype(dialog->due_date_edit(), QString::fromUtf8(c.due_date));
    QTest::keyClicks(dialog->amount_edit(), QString::fromUtf8(c.amount));
    QTest::mouseClick(QString::fromUtf8(c.direction) == QLatin1String("IN") ? dialog->inflow_button()
                                                                            : dialog->outflow_button(),
                      Qt::LeftButton);
    // An empty name selects the list's empty entry, meaning no partner.
    dialog->partner_combo()->setCurrentText(QString::fromUtf8(c.partner));
    QTest::keyClicks(dialog->description_edit(), QString::fromUtf8(c.description));
    // Return in the amount field must trigger the same save as the Save button.
    QTest::keyClick(dialog->amount_edit(), Qt::Key_Return);

    std::vector<std::pair<Kind, QString>> shown;
    for (const auto& call : boxes().calls()) {
        shown.emplace_back(call.kind, call.text);
        // The box title follows its kind.
        EXPECT_EQ(call.title, call.kind == Kind::info ? QStringLiteral("Info") : QStringLiteral("Greška"));
    }
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(dialog->direction_choice(), direction_from_code(c.direction_after));
    // The amount entry keeps what was typed, even after a sign was turned.
    EXPECT_EQ(dialog->amount_edit()->text(), QString::fromUtf8(c.amount));

    const auto rows = db().get_transactions();
    EXPECT_EQ(dialog->result_flag(), c.stored);
    // The form closes only when a row was stored.
    EXPECT_EQ(dialog->isVisible(), !c.stored);
    if (!c.stored) {
        EXPECT_TRUE(rows.empty());
        return;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].due_date, QString::fromUtf8(c.due_date));
    EXPECT_EQ(rows[0].direction, direction_from_code(c.stored_direction));
    EXPECT_EQ(rows[0].amount, Money::from_real(c.stored_amount));
    // No partner is stored as nullopt, which compares equal to the case's empty name.
    EXPECT_EQ(rows[0].partner_name.value_or(QString()), QString::fromUtf8(c.partner));
}

// Names each instance after its case, as Cases/ChecksInOrderThenWrites/<name>.
INSTANTIATE_TEST_SUITE_P(Cases, TransactionSaveTest, ::testing::ValuesIn(save_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransactionDialogTest, NewTransactionStoresEveryFieldTrimmed)
{
    const auto partner = db().add_partner(QStringLiteral("Ana"));
    auto dialog = open();

    retype(dialog->due_date_edit(), QStringLiteral("2024-03-01"));
    QTest::keyClicks(dialog->amount_edit(), QStringLiteral("1500"));
    QTest::mouseClick(dialog->inflow_button(), Qt::LeftButton);
    dialog->partner_combo()->setCurrentText(QStringLiteral("Ana"));
    dialog->category_combo()->setCurrentText(QStringLiteral("Plata"));
    // Only the outer whitespace is trimmed. The inner line break and the text on both sides of it
    // are kept.
    dialog->description_edit()->setPlainText(QStringLiteral("  March salary\nsecond line \n"));
    // A note of only blanks is stored as no note at all.
    QTest::keyClicks(dialog->note_edit(), QStringLiteral("   "));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    EXPECT_TRUE(boxes().calls().empty());
    EXPECT_TRUE(dialog->result_flag());
    const auto rows = db().get_transactions();
    ASSERT_EQ(rows.size(), 1u);
    const TransactionRecord& row = rows[0];
    EXPECT_EQ(row.direction, Direction::incoming);
    EXPECT_EQ(row.amount, Money::from_real(1500.0));
    EXPECT_EQ(row.currency, QStringLiteral("RSD"));
    EXPECT_EQ(row.partner_id, partner);
    EXPECT_EQ(row.category_name, QStringLiteral("Plata"));
    EXPECT_EQ(row.description, QStringLiteral("March salary\nsecond line"));
    EXPECT_EQ(row.note, std::nullopt);
    // Due before today.
    EXPECT_EQ(row.status, Status::overdue);
}

TEST_F(TransactionDialogTest, NewTransactionTakesTheDefaultCurrencyAndAnEditKeepsItsOwn)
{
    // The old row is written explicitly in RSD, so it differs from the new default.
    db().set_setting(QStringLiteral("default_currency"), QStringLiteral("EUR"));
    const auto old_id = db().add_transaction(QStringLiteral("2024-03-20"), Direction::outgoing, Money::from_real(80.0),
                                             QStringLiteral("RSD"), std::nullopt, std::nullopt, QStringLiteral("Old"));

    auto fresh = open();
    EXPECT_EQ(fresh->currency_label()->text(), QStringLiteral("EUR"));
    QTest::keyClicks(fresh->amount_edit(), QStringLiteral("10"));
    QTest::keyClicks(fresh->description_edit(), QStringLiteral("New"));
    QTest::mouseClick(fresh->save_button(), Qt::LeftButton);
    ASSERT_TRUE(fresh->result_flag());

    auto edit = open(stored(old_id));
    // The label shows the default here too. The loop below checks that the save still keeps the
    // row's RSD while changing its amount.
    EXPECT_EQ(edit->currency_label()->text(), QStringLiteral("EUR"));
    retype(edit->amount_edit(), QStringLiteral("90"));
    QTest::mouseClick(edit->save_button(), Qt::LeftButton);
    ASSERT_TRUE(edit->result_flag());

    EXPECT_TRUE(boxes().calls().empty());
    const auto rows = db().get_transactions();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        if (row.id == old_id) {
            EXPECT_EQ(row.currency, QStringLiteral("RSD"));
            EXPECT_EQ(row.amount, Money::from_real(90.0));
        } else {
            EXPECT_EQ(row.currency, QStringLiteral("EUR"));
        }
    }
}

TEST_F(TransactionDialogTest, EditLoadsTheRecordAndUpdatesIt)
{
    const auto partner = db().add_partner(QStringLiteral("Ana"));
    const auto id =
        db().add_transaction(QStringLiteral("2024-04-01"), Direction::incoming, Money::from_real(1500.0), QStringLiteral("RSD"), partner,
                             std::nullopt, QStringLiteral("Invoice 7"), QStringLiteral("call first"));
    // Settles the row on 10 March before the form opens.
    db().update_transaction_status(id, Status::received, QStringLiteral("2024-03-10"));
    auto dialog = open(stored(id));

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Izmena transakcije"));
    EXPECT_EQ(dialog->due_date_edit()->text(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(dialog->direction_choice(), Direction::incoming);
    // The stored amount comes back in the form's edit text, with one decimal.
    EXPECT_EQ(dialog->amount_edit()->text(), QStringLiteral("1500.0"));
    EXPECT_EQ(dialog->partner_combo()->currentText(), QStringLiteral("Ana"));
    EXPECT_TRUE(dialog->category_combo()->currentText().isEmpty());
    EXPECT_EQ(dialog->description_edit()->toPlainText(), QStringLiteral("Invoice 7"));
    EXPECT_EQ(dialog->note_edit()->toPlainText(), QStringLiteral("call first"));

    // A settled transaction stays settled whatever its new due date.
    retype(dialog->due_date_edit(), QStringLiteral("2024-01-05"));
    dialog->category_combo()->setCurrentText(QStringLiteral("Prodaja"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    EXPECT_TRUE(boxes().calls().empty());
    EXPECT_TRUE(dialog->result_flag());
    const TransactionRecord row = stored(id);
    EXPECT_EQ(db().get_transactions().size(), 1u);
    EXPECT_EQ(row.due_date, QStringLiteral("2024-01-05"));
    EXPECT_EQ(row.status, Status::received);
    EXPECT_EQ(row.category_name, QStringLiteral("Prodaja"));
    EXPECT_EQ(row.partner_id, partner);
    // Fields not touched in the form keep their stored values.
    EXPECT_EQ(row.note, QStringLiteral("call first"));
}

TEST_F(TransactionDialogTest, PartnerAndCategoryDeletedWhileTheFormIsOpenAreLeftOut)
{
    const auto partner = db().add_partner(QStringLiteral("Ana"));
    auto dialog = open();
    QTest::keyClicks(dialog->amount_edit(), QStringLiteral("100"));
    dialog->partner_combo()->setCurrentText(QStringLiteral("Ana"));
    dialog->category_combo()->setCurrentText(QStringLiteral("Gorivo"));
    QTest::keyClicks(dialog->description_edit(), QStringLiteral("Fuel"));

    // The partner and category are removed from the store after being chosen, while the form is
    // still open.
    db().delete_partner(partner);
    for (const auto& category : db().get_categories()) {
        if (category.name == QLatin1String("Gorivo")) {
            db().delete_category(category.id);
        }
    }
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    // No box is shown. The row is written without the vanished references, and the description
    // alone satisfies the description-or-partner check.
    EXPECT_TRUE(boxes().calls().empty());
    const auto rows = db().get_transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].partner_id, std::nullopt);
    EXPECT_EQ(rows[0].category_id, std::nullopt);
    EXPECT_EQ(rows[0].description, QStringLiteral("Fuel"));
}

// Someone else changes the row while the form shows it: Save is refused with
// one message naming what changed, nothing is written, and the form shows the
// row as it is now; saved again from there, the edit goes through.
TEST_F(TransactionDialogTest, ARowChangedWhileTheFormIsOpenIsShownAnewInsteadOfOverwritten)
{
    const auto id = db().add_transaction(QStringLiteral("2024-04-01"), Direction::outgoing, Money::from_real(100.0),
                                         QStringLiteral("RSD"), std::nullopt, std::nullopt,
                                         QStringLiteral("Rent"));
    auto dialog = open(stored(id));
    // A second connection to the same data file, so the change bypasses the dialog's store. It
    // changes the amount and adds a note.
    Database(QStringLiteral("tillwise.db"))
        .update_transaction(id, QStringLiteral("2024-04-01"), Direction::outgoing, Money::from_real(120.0),
                            std::nullopt, std::nullopt, QStringLiteral("Rent"), QStringLiteral("raised"));
    // The row as the other writer left it, including its version.
    const TransactionRecord theirs = stored(id);

    dialog->description_edit()->setPlainText(QStringLiteral("Rent, April"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, QStringLiteral("Greška"));
    // The message names the fields that differ, here the amount and the note.
    EXPECT_EQ(call.text, QStringLiteral("Neko drugi je u međuvremenu izmenio ovu transakciju (Iznos, Napomena). "
                                        "Sada je prikazana onakva kakva je trenutno; ništa nije promenjeno."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->result_flag());
    const TransactionRecord kept = stored(id);
    // An unchanged version proves nothing was written.
    EXPECT_EQ(kept.version, theirs.version);
    EXPECT_EQ(kept.description, QStringLiteral("Rent"));
    EXPECT_EQ(kept.amount, Money::from_real(120.0));
    // The form is reloaded from the row as it is now, and the user's edit is discarded.
    EXPECT_EQ(dialog->amount_edit()->text(), theirs.amount.edit_text());
    EXPECT_EQ(dialog->description_edit()->toPlainText(), QStringLiteral("Rent"));
    EXPECT_EQ(dialog->note_edit()->toPlainText(), QStringLiteral("raised"));

    // Clears the recorded boxes so that the second attempt is checked on its own.
    boxes().clear();
    // Reapplied because the reload threw the first edit away.
    dialog->description_edit()->setPlainText(QStringLiteral("Rent, April"));
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
    EXPECT_TRUE(boxes().calls().empty());
    EXPECT_TRUE(dialog->result_flag());
    const TransactionRecord saved = stored(id);
    EXPECT_EQ(saved.description, QStringLiteral("Rent, April"));
    EXPECT_EQ(saved.amount, Money::from_real(120.0));
    EXPECT_EQ(saved.note, QStringLiteral("raised"));
    // A successful write raises the version by exactly one.
    EXPECT_EQ(saved.version, theirs.version + 1);
}

TEST_F(TransactionDialogTest, LockedDataFileIsReportedAndTheFormStaysUsable)
{
    // The dialog writes through this separate store, built with 50 as its second argument. Reads
    // below still go through db() on the same file.
    Database impatient(QStringLiteral("tillwise.db"), 50);
    auto dialog = std::make_unique<TransactionDialog>(area(), services(), impatient, std::nullopt, &defaults_only());
    dialog->show();
    QTest::keyClicks(dialog->amount_edit(), QStringLiteral("100"));
    QTest::keyClicks(dialog->description_edit(), QStringLiteral("Rent"));

    {
        // The lock is held only inside this block, so the first Return meets a locked file and the
        // second does not.
        auto lock = lock_data_file();
        QTest::keyClick(dialog->amount_edit(), Qt::Key_Return);
    }
    const auto call = boxes().single_call();
    EXPECT_EQ(call.kind, Kind::error);
    EXPECT_EQ(call.title, QStringLiteral("Greška"));
    EXPECT_EQ(call.text, QStringLiteral("Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->result_flag());
    // A refused save keeps what the user typed.
    EXPECT_EQ(dialog->amount_edit()->text(), QStringLiteral("100"));
    EXPECT_TRUE(db().get_transactions().empty());

    // Once the file is free, the same form saves.
    QTest::keyClick(dialog->amount_edit(), Qt::Key_Return);
    // The form closes with its result set only once a row is really stored.
    EXPECT_TRUE(dialog->result_flag());
    EXPECT_EQ(db().get_transactions().size(), 1u);
}

TEST_F(TransactionDialogTest, CatalogueTextsWinOverTheDefaults)
{
    Localization english(QStringLiteral("en"));
    TransactionDialog dialog(area(), services(), db(), std::nullopt, &english);
    dialog.show();
    // An amount of -5 with no description or partner raises two boxes. The sign-flip info comes
    // first and the description error second, both taken from the English catalogue.
    QTest::keyClicks(dialog.amount_edit(), QStringLiteral("-5"));
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);

    ASSERT_EQ(boxes().calls().size(), 2u);
    EXPECT_EQ(boxes().calls()[0].text,
              QStringLiteral("Negative amount detected. Type automatically changed. Amount: 5.00"));
    EXPECT_EQ(boxes().calls()[1].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes().calls()[1].text, QStringLiteral("Enter description or select partner."));
}

} // namespace
} // namespace tillwise::testing
