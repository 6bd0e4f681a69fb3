/*
 * Tests read_statement and its StatementReadingDialog, from the file chooser to the returned
 * statement. They check which choices the preview guesses, how changing a choice rereads the
 * preview and names the first bad line, how Import reads the whole file, and which files are
 * refused before any preview. The fixture's read queues the file in boxes(), then polls from a
 * timer for the preview while read_statement runs. Each drive callback therefore acts on the open
 * dialog, and whatever it leaves open is rejected. Reading never writes a setting: the layout
 * comes back through layout_to_keep and is saved only when a test saves it itself, as a confirmed
 * import would.
 */
#include "dialogs/dialog_fixture.h"

#include "support/printers.h"
#include "theme/theme.h"
#include "ui/statements/statement_reading_dialog.h"

#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tillwise::testing {
namespace {

using bank::DateOrder;
using bank::ReadStatement;

// A January and a February statement of one bank, in Windows-1250: every day
// is 12 or less, so the date order cannot be told, and the second column
// (the kind of payment) is one the guess leaves out.
const QByteArray kJanuary("Datum;Vrsta;Primalac;Iznos\n"
                          "02.01.2027;Ra\xE8un br. 5;Zakup d.o.o.;-100,00\n"
                          "05.01.2027;Uplata;Kupac a.d.;250,00\n");
// It has the same header line as kJanuary, so the profile kept from January is found for February.
// Its second line has an empty payee column.
const QByteArray kFebruary("Datum;Vrsta;Primalac;Iznos\n"
                           "03.02.2027;Ra\xE8un br. 6;Zakup d.o.o.;-100,00\n"
                           "11.02.2027;Provizija;;-3,50\n");

class StatementReadingTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Created here and released in TearDown before the base fixture's own teardown, so the
        // texts are Serbian for the whole test.
        loc_ = std::make_unique<Localization>(QStringLiteral("sr"));
    }
    void TearDown() override
    {
        loc_.reset();
        DialogTest::TearDown();
    }

    const Localization& loc() const { return *loc_; }
    // Looks a key up in the same localization that read_statement is given, so expected messages
    // match what the dialog shows.
    QString t(const char* key) const { return loc_->t(QString::fromUtf8(key)); }

    // Writes under the fixture's path and returns that path. The QFile closes when it leaves
    // scope, so the file is complete before the chooser hands it over.
    QString write_file(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // Chooses `name` in the file dialog and runs the reading; `drive` acts on
    // the preview while it is open, as a person would, and whatever it leaves
    // open is cancelled.
    std::optional<ReadStatement> read(const QString& name, const QByteArray& bytes,
                                      const std::function<void(StatementReadingDialog&)>& drive,
                                      std::optional<bank::PendingProfile>* layout_to_keep = nullptr)
    {
        // The chooser answers with this file when read_statement opens it.
        boxes().queue_file(write_file(name, bytes));
        bool seen = false;
        // The file is read in the background first: the preview comes after.
        // Timers still pending when this returns die with `guard`.
        QObject guard;
        // Polls every 10 ms, up to 1000 times (about ten seconds), for a visible preview, because
        // the background read comes first. Once the preview is found, it runs drive and then
        // rejects the dialog if drive left it open.
        std::function<void(int)> when_open = [&](int tries) {
            auto* dialog = area()->findChild<StatementReadingDialog*>();
            if (dialog == nullptr || !dialog->isVisible()) {
                if (tries > 0) {
                    QTimer::singleShot(10, &guard, [&when_open, tries] { when_open(tries - 1); });
                }
                return;
            }
            seen = true;
            drive(*dialog);
            if (dialog->isVisible()) {
                dialog->reject();
            }
        };
        // Queued before read_statement, which does not return until the reading ends, so the first
        // poll runs inside that call's event loop.
        QTimer::singleShot(0, &guard, [&] { when_open(1000); });
        // When given, layout_to_keep receives the pending layout on a successful Import and stays
        // empty otherwise.
        std::optional<ReadStatement> result = read_statement(area(), services(), db(), loc(), layout_to_keep);
        EXPECT_TRUE(seen) << "the preview never opened";
        return result;
    }

    // A reading that must end before any preview opens.
    std::optional<ReadStatement> read_without_preview(const QString& name, const QByteArray& bytes)
    {
        // No poll is set up here, so nothing acts on a dialog. This fits files refused before any
        // preview and CAMT files read directly.
        boxes().queue_file(write_file(name, bytes));
        return read_statement(area(), services(), db(), loc());
    }

    // Selects the entry whose data equals data. A failed ASSERT ends only this helper, printing
    // the missing value, so the caller goes on with the choice unchanged.
    static void choose(QComboBox* box, const QVariant& data)
    {
        ASSERT_NE(box, nullptr);
        // findData gives -1 when no entry carries the value.
        const int index = box->findData(data);
        ASSERT_GE(index, 0) << data.toString().toStdString();
        box->setCurrentIndex(index);
    }

    static void click_import(StatementReadingDialog& dialog)
    {
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    }

private:
    std::unique_ptr<Localization> loc_;
};

TEST_F(StatementReadingTest, AmbiguousDatesAreAskedAndTheChoicesAreKeptForTheNextStatement)
{
    // Filled by the January import and saved by hand below, so the February read finds the
    // profile.
    std::optional<bank::PendingProfile> layout_to_keep;
    const std::optional<ReadStatement> january = read(
        "jan.csv", kJanuary,
        [&](StatementReadingDialog& dialog) {
            EXPECT_EQ(dialog.encoding_box()->currentText(), "Windows-1250");
            EXPECT_EQ(dialog.delimiter_box()->currentText(), ";");
            EXPECT_EQ(dialog.header_box()->currentData().toInt(), 0);
            // Header data 0 means the first line is the header; the entry text joins that line's
            // cells with " | ".
            EXPECT_EQ(dialog.header_box()->currentText(), "Red 1: Datum | Vrsta | Primalac | Iznos");
            EXPECT_EQ(dialog.preview()->item(2, 1)->text(), QString::fromUtf8("Ra\xC4\x8Dun br. 5"));
            // Nothing is guessed: the order is empty and Import waits for it.
            EXPECT_EQ(dialog.date_order_box()->currentText(), t("statement_choose"));
            EXPECT_TRUE(dialog.date_order_box()->isEnabled());
            EXPECT_FALSE(dialog.save_button()->isEnabled());
            EXPECT_EQ(dialog.status_label()->text(), t("statement_choose_date_order"));

            choose(dialog.date_order_box(), static_cast<int>(DateOrder::day_first));
            // The guess leaves column 1 (Vrsta) out; giving it the description role is the second
            // choice the profile keeps.
            choose(dialog.role_box(1), QStringLiteral("description"));
            EXPECT_TRUE(dialog.save_button()->isEnabled());
            // The ready message takes the count of lines read, here the two data lines.
            EXPECT_EQ(dialog.status_label()->text(), t("statement_ready").replace("{0}", "2"));
            click_import(dialog);
        },
        &layout_to_keep);
    ASSERT_TRUE(january.has_value());
    // Reading keeps nothing; the import, once confirmed, keeps what it hands over.
    EXPECT_TRUE(db().get_setting(bank::prepare_csv(kJanuary, db()).profile_key).isEmpty());
    ASSERT_TRUE(layout_to_keep.has_value());
    // Saved here as a confirmed import would save it, so the February read can find it.
    bank::save_profile(db(), *layout_to_keep);
    EXPECT_EQ(january->file_name, "jan.csv");
    ASSERT_EQ(january->lines.size(), 2u);
    // Day first turns 02.01.2027 into 2 January, written 2027-01-02.
    EXPECT_EQ(january->lines[0].booking_date, "2027-01-02");
    EXPECT_EQ(january->lines[0].description, QString::fromUtf8("Ra\xC4\x8Dun br. 5"));
    // The positive 250,00 line comes out incoming.
    EXPECT_EQ(january->lines[1].direction, Direction::incoming);

    // February: the same bank's header. One click, nothing to change.
    const std::optional<ReadStatement> february = read("feb.csv", kFebruary, [&](StatementReadingDialog& dialog) {
        // Both choices come from the saved profile rather than a guess, and the profile note says
        // so.
        EXPECT_EQ(dialog.date_order_box()->currentData().toInt(), static_cast<int>(DateOrder::day_first));
        EXPECT_EQ(dialog.role_box(1)->currentData().toString(), "description");
        const auto* note = dialog.findChild<QLabel*>(QStringLiteral("statementProfileNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), t("statement_profile_used"));
        EXPECT_TRUE(dialog.save_button()->isEnabled());
        click_import(dialog);
    });
    ASSERT_TRUE(february.has_value());
    ASSERT_EQ(february->lines.size(), 2u);
    // With day first kept, 11.02.2027 is 11 February.
    EXPECT_EQ(february->lines[1].booking_date, "2027-02-11");
    EXPECT_EQ(february->lines[1].description, "Provizija");
    // Only the two file choosers were shown, with no error or question between them.
    EXPECT_TRUE(boxes().calls().size() == 2u) << "only the two file dialogs";
}

TEST_F(StatementReadingTest, EnterBeforeTheDateOrderIsChosenSaysWhatIsMissing)
{
    const std::optional<ReadStatement> result = read("jan.csv", kJanuary, [&](StatementReadingDialog& dialog) {
        // Cleared so that the only recorded call is the one Enter causes.
        boxes().clear();
        // Enter reaches the dialog while Import is disabled; the dialog answers with an error
        // naming the missing date order and stays open.
        QTest::keyClick(&dialog, Qt::Key_Return);
        const auto call = boxes().single_call();
        EXPECT_EQ(call.kind, Kind::error);
        EXPECT_EQ(call.text, t("statement_choose_date_order"));
        EXPECT_TRUE(dialog.isVisible());
        // Escape closes it as a cancel, so read returns nothing.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(db().get_setting(bank::prepare_csv(kJanuary, db()).profile_key).isEmpty()) << "nothing kept";
}

TEST_F(StatementReadingTest, ChangingTheChoicesRereadsThePreviewAndNamesTheFirstBadLine)
{
    const QByteArray bytes("Izvod za januar\n"
                           "Datum;Opis;Iznos\n"
                           "13.01.2027;Ra\xE8un;-1.250,00\n"
                           "14.01.2027;Uplata;300,00\n"
                           "Ukupno;;-950,00\n");
    read("jan.csv", bytes, [&](StatementReadingDialog& dialog) {
        EXPECT_EQ(dialog.header_box()->currentData().toInt(), 1);
        EXPECT_TRUE(dialog.save_button()->isEnabled());
        EXPECT_EQ(dialog.status_label()->text(), t("statement_ready").replace("{0}", "2"));
        // The title above the table and the total under it are shown muted.
        const QColor muted(role_colour(ColourRole::hint_text));
        const auto colour_of = [&](int row) { return dialog.preview()->item(row, 0)->data(Qt::ForegroundRole); };
        EXPECT_EQ(colour_of(1), QVariant(muted));
        EXPECT_FALSE(colour_of(2).isValid());
        EXPECT_FALSE(colour_of(3).isValid());
        EXPECT_FALSE(colour_of(4).isValid());
        EXPECT_EQ(colour_of(5), QVariant(muted));

        // Windows-1252 reads the same byte as another letter; the preview is reread on every
        // change of encoding.
        choose(dialog.encoding_box(), static_cast<int>(bank::Encoding::windows_1252));
        EXPECT_EQ(dialog.preview()->item(3, 1)->text(), QString::fromUtf8("Ra\xC3\xA8un"));

        choose(dialog.encoding_box(), static_cast<int>(bank::Encoding::utf8));
        EXPECT_FALSE(dialog.save_button()->isEnabled());
        EXPECT_EQ(dialog.status_label()->text(), "Red 3: tekst nije u kodnom rasporedu UTF-8");

        choose(dialog.encoding_box(), static_cast<int>(bank::Encoding::windows_1250));
        EXPECT_TRUE(dialog.save_button()->isEnabled());
        // The wrong decimal mark makes "1.250,00" unreadable on its own line.
        choose(dialog.decimal_box(), QStringLiteral("."));
        EXPECT_FALSE(dialog.save_button()->isEnabled());
        EXPECT_EQ(dialog.status_label()->text(), "Red 3: iznos ne može da se pročita: -1.250,00");
        choose(dialog.decimal_box(), QStringLiteral(","));
        // No date column: nothing to read.
        choose(dialog.role_box(0), QStringLiteral("ignore"));
        EXPECT_FALSE(dialog.save_button()->isEnabled());
        EXPECT_TRUE(dialog.status_label()->text().endsWith(t("statement_error_missing_roles")));
        choose(dialog.role_box(0), QStringLiteral("date"));
        // Taking the title line for the header puts the real header inside the table.
        choose(dialog.header_box(), 0);
        EXPECT_FALSE(dialog.save_button()->isEnabled());
        EXPECT_EQ(dialog.status_label()->text(), "Red 2: datum ne može da se pročita: Datum");
    });
}

// Import in the preview writes nothing: another program holding the data
// file does not stop it, and nothing is kept before the statement is in.
TEST_F(StatementReadingTest, ImportInThePreviewWritesNothingSoALockDoesNotStopIt)
{
    // One data line, so the preview already holds the whole file.
    const QByteArray bytes("Datum;Opis;Iznos\n13.01.2027;Kafa;-1,00\n");
    std::optional<bank::PendingProfile> layout_to_keep;
    const std::optional<ReadStatement> result = read(
        "jan.csv", bytes,
        [&](StatementReadingDialog& dialog) {
            boxes().clear();
            // The lock is held while Import is clicked. No message and a closed dialog show that
            // Import went ahead without writing.
            const auto lock = lock_data_file();
            click_import(dialog);
            EXPECT_TRUE(boxes().calls().empty());
            EXPECT_FALSE(dialog.isVisible());
        },
        &layout_to_keep);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->lines.size(), 1u);
    // The layout is still handed over, yet no setting holds it.
    EXPECT_TRUE(layout_to_keep.has_value());
    EXPECT_TRUE(db().get_setting(bank::prepare_csv(bytes, db()).profile_key).isEmpty());
}

TEST_F(StatementReadingTest, EveryChoiceHasAnAccessibleName)
{
    read("jan.csv", kJanuary, [&](StatementReadingDialog& dialog) {
        const auto boxes_in_dialog = dialog.findChildren<QComboBox*>();
        // The five choice boxes the tests reach (encoding, delimiter, header, date order,
        // decimal), plus one role box for each of kJanuary's four columns.
        EXPECT_EQ(boxes_in_dialog.size(), 5 + 4); // five choices, four columns
        for (const QComboBox* box : boxes_in_dialog) {
            EXPECT_FALSE(box->accessibleName().isEmpty()) << box->objectName().toStdString();
        }
        // role_box takes a zero-based index, while the name counts from one and adds the header
        // cell: index 2 reads as column 3 (Primalac).
        EXPECT_EQ(dialog.role_box(2)->accessibleName(), "Sadržaj kolone 3 (Primalac)");
        EXPECT_EQ(dialog.header_box()->accessibleName(), t("statement_header_row"));
        EXPECT_FALSE(dialog.preview()->accessibleName().isEmpty());
    });
}

TEST_F(StatementReadingTest, CancellingALongReadReturnsNothingAndKeepsNothing)
{
    // 30000 rows, more than the preview holds, so Import has a long read left to do.
    QByteArray bytes("Datum;Opis;Iznos\n");
    for (int i = 0; i < 30000; ++i) {
        bytes += "15.01.2027;Kafa;-1,00\n";
    }
    bool progress_seen = false;
    const std::optional<ReadStatement> result = read("big.csv", bytes, [&](StatementReadingDialog& dialog) {
        // The partial message takes the preview row limit, because only the first rows are held.
        EXPECT_EQ(dialog.status_label()->text(),
                  t("statement_ready_partial").replace("{0}", QString::number(bank::kPreviewRowLimit)));
        // The person presses Cancel in the progress window once it is running.
        QTimer::singleShot(0, [&] {
            auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("statementProgress"));
            ASSERT_NE(progress, nullptr);
            progress_seen = true;
            progress->cancel();
        });
        click_import(dialog);
        // After the cancel, the dialog reports that it was cancelled and closes, so read returns
        // nothing.
        EXPECT_TRUE(dialog.cancelled());
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(progress_seen);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(db().get_setting(bank::prepare_csv(bytes, db()).profile_key).isEmpty());
}

TEST_F(StatementReadingTest, ABigFileIsReadWholeOnImport)
{
    QByteArray bytes("Datum;Opis;Iznos\n");
    // 25000 rows: the preview holds only the first of them, and Import must read them all.
    for (int i = 0; i < 25000; ++i) {
        bytes += "15.01.2027;Kafa;-1,00\n";
    }
    const std::optional<ReadStatement> result =
        read("big.csv", bytes, [&](StatementReadingDialog& dialog) { click_import(dialog); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->lines.size(), 25000u);
    EXPECT_EQ(result->lines.back().source_line, 25001);
}

// The preview holds the file's first rows only. Import reads the rest against
// the choices made on them: a row far down that they cannot read stops it at
// its line, with nothing read and nothing kept, and the choices stay open.
TEST_F(StatementReadingTest, ARowFarPastThePreviewIsRefusedOnImportWithItsLine)
{
    QByteArray bytes("Datum;Opis;Iznos\n");
    for (int i = 0; i < 5000; ++i) {
        bytes += i == 4000 ? "15.01.2027;Kafa;-1.50\n" : "15.01.2027;Kafa;-1,50\n";
    }
    std::optional<bank::PendingProfile> layout_to_keep;
    const std::optional<ReadStatement> result = read(
        "big.csv", bytes,
        [&](StatementReadingDialog& dialog) {
            EXPECT_EQ(dialog.status_label()->text(),
                      t("statement_ready_partial").replace("{0}", QString::number(bank::kPreviewRowLimit)));
            EXPECT_TRUE(dialog.save_button()->isEnabled());
            boxes().clear();
            click_import(dialog);
            const auto call = boxes().single_call();
            EXPECT_EQ(call.kind, Kind::error);
            // The error gives the line and the raw amount. The dialog stays open with no
            // statement, so the choices can still be changed.
            EXPECT_EQ(call.text, t("statement_unreadable") + ":\nRed 4002: iznos ne može da se pročita: -1.50");
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.statement().has_value());
        },
        &layout_to_keep);
    EXPECT_FALSE(result.has_value());
    // A refused Import hands back no layout.
    EXPECT_FALSE(layout_to_keep.has_value());
    EXPECT_TRUE(db().get_setting(bank::prepare_csv(bytes, db()).profile_key).isEmpty());
}

// Rows held that all start with the year need no date order; a date with its
// year last further down is read by no order nobody chose: Import asks it.
TEST_F(StatementReadingTest, ADateWithTheYearLastBelowThePreviewAsksTheOrderOnImport)
{
    QByteArray bytes("Datum;Opis;Iznos\n");
    for (int i = 0; i < 1500; ++i) {
        // The preview's rows all start with the year, so no order is asked and the box starts
        // disabled.
        bytes += "2027-01-13;Kafa;-1,50\n";
    }
    bytes += "03.04.2027;Zakup;-2,00\n";
    const std::optional<ReadStatement> result = read("iso.csv", bytes, [&](StatementReadingDialog& dialog) {
        EXPECT_FALSE(dialog.date_order_box()->isEnabled());
        boxes().clear();
        click_import(dialog);
        EXPECT_EQ(boxes().single_call().text,
                  t("statement_unreadable") + ":\nRed 1502: " + t("statement_choose_date_order"));
        // The refusal turns the box on at its empty prompt and keeps Import disabled until an
        // order is chosen.
        EXPECT_TRUE(dialog.date_order_box()->isEnabled());
        EXPECT_EQ(dialog.date_order_box()->currentText(), t("statement_choose"));
        EXPECT_FALSE(dialog.save_button()->isEnabled());
        choose(dialog.date_order_box(), static_cast<int>(DateOrder::month_first));
        EXPECT_TRUE(dialog.date_order_box()->isEnabled()) << "the rows held alone would not ask it";
        EXPECT_TRUE(dialog.save_button()->isEnabled());
        click_import(dialog);
        EXPECT_FALSE(dialog.isVisible());
    });
    ASSERT_TRUE(result.has_value());
    // The 1500 year-first rows plus the late one.
    ASSERT_EQ(result->lines.size(), 1501u);
    // Month first reads 03.04.2027 as 4 March, written 2027-03-04.
    EXPECT_EQ(result->lines.back().booking_date, "2027-03-04");
}

TEST_F(StatementReadingTest, FilesThatCannotBeReadAreExplainedWithTheirLine)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"open.csv",
         QByteArray("Datum;Opis;Iznos\n13.01.2027;Kafa;-1,00\n14.01.2027;\"Zakup;-5,00\n15.01.2027;X;1,00\n"),
         "Red 3: navodnici otvoreni u ovom redu nisu zatvoreni"},
        {"broken.xml",
         QByteArray("<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n"
                    "<BkToCstmrStmt><Stmt>\n<Ntry>\n</Stmt>\n"),
         nullptr},
        {"dtd.xml",
         QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE Document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                    "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">&x;</Document>\n"),
         "Red 2: XML sa deklaracijom DOCTYPE se ne prihvata"},
    };
    // SCOPED_TRACE names the case in any failure, and the boxes are cleared so that the single
    // error counted belongs to this case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes().clear();
        EXPECT_FALSE(read_without_preview(QString::fromUtf8(c.name), c.bytes).has_value());
        const auto errors = boxes().calls_of(Kind::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, t("error"));
        const QString lead = t("statement_unreadable") + ":\n";
        ASSERT_TRUE(errors[0].text.startsWith(lead)) << errors[0].text.toStdString();
        if (c.message != nullptr) {
            EXPECT_EQ(errors[0].text.mid(lead.size()), QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(errors[0].text.mid(lead.size()).startsWith("Red 5: XML nije ispravan: "));
        }
        // No preview dialog remains after a refusal.
        EXPECT_TRUE(area()->findChildren<StatementReadingDialog*>().isEmpty());
    }

    boxes().clear();
    // A path that was never written; the error gives the unreadable-file message followed by the
    // path.
    boxes().queue_file(path("missing.csv"));
    EXPECT_FALSE(read_statement(area(), services(), db(), loc()).has_value());
    ASSERT_EQ(boxes().calls_of(Kind::error).size(), 1u);
    EXPECT_EQ(boxes().calls_of(Kind::error)[0].text, t("statement_file_unreadable") + ":\n" + path("missing.csv"));
}

// Files no bank writes are refused before any preview: one message naming the
// line and the limit, no widget built for their columns, and no progress
// window left over the message.
TEST_F(StatementReadingTest, HostileFilesAreRefusedBeforeAnyPreviewWithTheLimitTheyBreak)
{
    const QByteArray camt_head("<?xml version=\"1.0\"?>\n"
                               "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
                               "<BkToCstmrStmt><Stmt>\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"columns.csv",
         "Datum;Opis;Iznos" + QByteArray(";x").repeated(10000) + "\n14.12.2026;a;-1,00" +
             QByteArray(";y").repeated(10000) + "\n",
         "Red 1: red ima više od 200 kolona"},
        {"field.csv", "Datum;Opis;Iznos\n14.12.2026;" + QByteArray(2 * 1024 * 1024, 'a') + ";-1,00\n",
         "Red 2: polje je duže od 10000 znakova"},
        {"nested.xml", camt_head + QByteArray("<Ntry>").repeated(30000) + QByteArray("</Ntry>").repeated(30000),
         "Red 3: elementi su ugnježdeni dublje od 64 nivoa"},
        {"text.xml", camt_head + "<Ntry><AddtlNtryInf>" + QByteArray(2 * 1024 * 1024, 'a') + "</AddtlNtryInf>",
         "Red 3: polje je duže od 10000 znakova"},
        {"empty.csv", QByteArray(), "fajl je prazan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes().clear();
        boxes().queue_file(write_file(QString::fromUtf8(c.name), c.bytes));
        // Stays -1 unless the message's call runs, so a final 0 shows that the count was taken and
        // found no progress window.
        qsizetype progress_windows_at_the_message = -1;
        // The first call is the file chooser. Inside it, the hook for the next call, the error
        // message, is set, so the count is taken while the message is up.
        boxes().during_next_call([&] { // the file chooser; then the message
            boxes().during_next_call(
                [&] { progress_windows_at_the_message = area()->findChildren<QProgressDialog*>().size(); });
        });
        EXPECT_FALSE(read_statement(area(), services(), db(), loc()).has_value());
        const auto errors = boxes().calls_of(Kind::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, t("statement_unreadable") + ":\n" + QString::fromUtf8(c.message));
        EXPECT_EQ(progress_windows_at_the_message, 0);
        EXPECT_TRUE(area()->findChildren<StatementReadingDialog*>().isEmpty());
        // No combo box exists, so no role widget was built for the thousands of columns.
        EXPECT_TRUE(area()->findChildren<QComboBox*>().isEmpty()) << "no widget per column";
    }

    // Past the size limit the file is not even read: a sparse file of 50 MB and one byte.
    boxes().clear();
    {
        QFile big(path("big.csv"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize sets the size to 50 MB plus one byte without writing data. Being one byte over
        // the limit, the file is refused with the size message alone.
        ASSERT_TRUE(big.resize(50LL * 1024 * 1024 + 1));
    }
    boxes().queue_file(path("big.csv"));
    EXPECT_FALSE(read_statement(area(), services(), db(), loc()).has_value());
    ASSERT_EQ(boxes().calls_of(Kind::error).size(), 1u);
    EXPECT_EQ(boxes().calls_of(Kind::error)[0].text, t("statement_unreadable") + ":\nfajl je veći od 50 MB");
}

TEST_F(StatementReadingTest, ACamtStatementIsReadWithoutAPreviewAndTheChooserOffersStatements)
{
    // A single debit entry with a booking date and a reference; a CAMT file goes straight to
    // lines, with no preview.
    const QByteArray camt("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt>\n"
                          "<Ntry><Amt Ccy=\"RSD\">4520.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
                          "<BookgDt><Dt>2027-01-05</Dt></BookgDt><AcctSvcrRef>R-1</AcctSvcrRef></Ntry>\n"
                          "</Stmt></BkToCstmrStmt></Document>\n");
    const std::optional<ReadStatement> result = read_without_preview("jan.xml", camt);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->lines.size(), 1u);
    EXPECT_EQ(result->lines[0].reference, "R-1");
    // DBIT gives an outgoing line.
    EXPECT_EQ(result->lines[0].direction, Direction::outgoing);
    // The only call is the chooser, whose title and filter text are checked.
    const auto chooser = boxes().single_call();
    EXPECT_EQ(chooser.kind, Kind::open_file);
    EXPECT_EQ(chooser.title, t("statement_open_title"));
    EXPECT_EQ(chooser.text, t("statement_file_filter"));

    boxes().clear();
    // No file is queued this time, so the chooser answers as cancelled and nothing is read or
    // reported.
    EXPECT_FALSE(read_statement(area(), services(), db(), loc()).has_value()) << "the chooser was cancelled";
    EXPECT_EQ(boxes().single_call().kind, Kind::open_file);
}

} // namespace
} // namespace tillwise::testing
