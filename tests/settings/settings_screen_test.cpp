#include "settings_fixture.h"
#include "support/real_screens.h"

#include "app/tillwise_app.h"
#include "util/clock.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>

using tillwise::testing::ScriptedInteractor;
using Kind = ScriptedInteractor::Kind;

namespace tillwise {
namespace {

// Only group boxes that are direct children count, so a box nested inside a card is not listed.
// The titles come in the order findChildren returns them.
QStringList card_titles(QWidget* column)
{
    QStringList titles;
    for (QGroupBox* card : column->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        titles << card->title();
    }
    return titles;
}

// Collects the texts of all entries in list order, so whole drop-down contents can be compared.
QStringList entries_of(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

using SettingsScreenTest = testing::SettingsScreenTest;
using testing::choose;

TEST_F(SettingsScreenTest, FreshDataFileShowsTheDefaultsOnTwoColumnsOfCards)
{
    // Fixes today's date, which the screen shows as the tracking start on a file that does not
    // store one.
    clock::FixedClock fixed(QDate(2026, 3, 14));
    // A fresh file in the same directory, so nothing stored earlier affects the defaults shown.
    db_ = std::make_unique<Database>(QStringLiteral("fresh.db"));
    open_screen();

    EXPECT_EQ(w().title->text(), "Podešavanja");
    EXPECT_EQ(card_titles(w().left_column), (QStringList{"Jezik", "Valuta", "Pravila statusa"}));
    EXPECT_EQ(card_titles(w().right_column), (QStringList{"Početno stanje", "Tema", "Backup", "Obriši sve podatke"}));
    EXPECT_FALSE(w().scroll->widgetResizable()) << "the cards keep their natural width";

    EXPECT_EQ(entries_of(w().language_combo),
              (QStringList{"Srpski (sr)", "English (en)", "Deutsch (de)", "Español (es)", "中文 (zh)"}));
    const QStringList currencies = entries_of(w().currency_combo);
    // There are ten currencies; only the first, second and last are pinned here.
    ASSERT_EQ(currencies.size(), 10);
    EXPECT_EQ(currencies.front(), "Američki dolar (USD)");
    EXPECT_EQ(currencies.at(1), "Evro (EUR)");
    EXPECT_EQ(currencies.back(), "Ruski rublja (RUB)");
    EXPECT_EQ(entries_of(w().theme_combo), (QStringList{"Svetla", "Tamna"}));

    EXPECT_EQ(w().language_combo->currentText(), "Srpski (sr)");
    EXPECT_EQ(w().currency_combo->currentText(), "Srpski dinar (RSD)");
    EXPECT_EQ(w().soon_days_entry->text(), "3");
    EXPECT_EQ(w().balance_entry->text(), "0.0");
    EXPECT_EQ(w().balance_currency_label->text(), "RSD");
    EXPECT_EQ(w().tracking_start_date_entry->text(), "2026-03-14");
    EXPECT_EQ(w().theme_combo->currentText(), "Svetla");

    EXPECT_EQ(w().restart_note->text(), "Napomena: jezik će biti primenjen nakon restarta aplikacije.");
    EXPECT_EQ(w().save_language_button->text(), "Sačuvaj");
    EXPECT_EQ(w().reset_balance_button->text(), "Reset početno stanje");
    EXPECT_EQ(w().export_button->text(), "Export baze");
    EXPECT_EQ(w().import_button->text(), "Import baze");
    EXPECT_EQ(w().reset_all_data_button->text(), "Obriši sve podatke");
    // The warning text is capped at 380 pixels wide and wraps instead of widening its card.
    EXPECT_LE(w().reset_all_data_warning->maximumWidth(), 380);
    EXPECT_TRUE(w().reset_all_data_warning->wordWrap());
    EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(SettingsScreenTest, LoadShowsStoredValuesAndMarksValuesOutsideTheLists)
{
    // Every stored value is either unusual in form or outside the offered lists.
    db().set_setting("current_balance", "-500");
    db().set_setting("soon_days", "14");
    db().set_setting("ui_theme", "dark");
    db().set_setting("language", "fr");
    db().set_setting("default_currency", "XYZ");
    db().set_setting("tracking_start_date", "2020-01-31");
    open_screen();

    // The balance is shown as a decimal, so the stored -500 appears as -500.0.
    EXPECT_EQ(w().balance_entry->text(), "-500.0");
    EXPECT_EQ(w().soon_days_entry->text(), "14");
    EXPECT_EQ(w().theme_combo->currentText(), "Tamna");
    // An unknown code gets an entry of its own, with the code in parentheses, and the currency XYZ
    // likewise shows as XYZ (XYZ).
    EXPECT_EQ(w().language_combo->currentText(), "Srpski (fr)");
    EXPECT_EQ(w().currency_combo->currentText(), "XYZ (XYZ)");
    EXPECT_EQ(w().balance_currency_label->text(), "XYZ");
    EXPECT_EQ(w().tracking_start_date_entry->text(), "2020-01-31");

    // Codes outside the tables cannot be saved back.
    w().save_language_button->click();
    w().save_currency_button->click();
    // Both clicks are refused with one error each, and nothing is written to the file.
    ASSERT_EQ(ui_.calls().size(), 2u);
    EXPECT_EQ(ui_.calls()[0].kind, Kind::error);
    EXPECT_EQ(ui_.calls()[0].title, "Greška");
    EXPECT_EQ(ui_.calls()[0].text, "Nevalidan jezik.");
    EXPECT_EQ(ui_.calls()[1].kind, Kind::error);
    EXPECT_EQ(ui_.calls()[1].text, "Nevalidna valuta.");
    EXPECT_EQ(db().get_setting("language"), "fr");
    EXPECT_EQ(db().get_setting("default_currency"), "XYZ");

    // Once valid values are stored, a refresh leaves only the real entries.
    db().set_setting("language", "de");
    db().set_setting("default_currency", "CHF");
    // refresh re-reads the settings. Once both codes are valid, the extra entries are gone and the
    // lists hold only their five and ten real entries.
    screen_->refresh();
    EXPECT_EQ(w().language_combo->currentText(), "Deutsch (de)");
    EXPECT_EQ(w().language_combo->count(), 5);
    EXPECT_EQ(w().currency_combo->currentText(), "Švajcarski franak (CHF)");
    EXPECT_EQ(w().currency_combo->count(), 10);
}

TEST_F(SettingsScreenTest, SaveLanguageStoresTheCodeAndKeepsTheRunningTexts)
{
    open_screen();
    choose(w().language_combo, "English (en)");
    w().save_language_button->click();

    EXPECT_EQ(db().get_setting("language"), "en");
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::info);
    EXPECT_EQ(call.title, "Uspešno");
    EXPECT_EQ(call.text, "Napomena: jezik će biti primenjen nakon restarta aplikacije.");
    // The language takes effect only after a restart, so the running localization and the screen's
    // texts stay Serbian.
    EXPECT_EQ(localization_->get_language(), "sr");
    EXPECT_EQ(w().title->text(), "Podešavanja");
}

TEST_F(SettingsScreenTest, SaveCurrencyChangesTheBalanceLabelAtOnce)
{
    open_screen();
    choose(w().currency_combo, "Evro (EUR)");
    w().save_currency_button->click();

    EXPECT_EQ(db().get_setting("default_currency"), "EUR");
    // The label beside the balance follows the new currency at once, without a refresh.
    EXPECT_EQ(w().balance_currency_label->text(), "EUR");
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::info);
    EXPECT_EQ(call.title, "Uspešno");
    EXPECT_EQ(call.text, "Valuta je sačuvana.");
}

TEST_F(SettingsScreenTest, SaveSoonDaysAcceptsOnlyWholeNumbersFromOne)
{
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused
    };
    // Accepted input is trimmed and may have leading zeros or a plus sign, and it is stored
    // normalized, so 007 becomes 7. Refused input covers zero, negatives, fractions, empty text,
    // inner spaces and numbers too large: 2147483648 is one past the largest 32-bit int.
    const Case cases[] = {
        {"14", "14"},
        {"007", "7"},
        {" 5 ", "5"},
        {"+2", "2"},
        {"1", "1"},
        {"0", nullptr},
        {"-2", nullptr},
        {"2.5", nullptr},
        {"abc", nullptr},
        {"", nullptr},
        {"1 0", nullptr},
        {"99999999999999999999", nullptr},
        {"2147483648", nullptr},
    };
    open_screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Resetting the stored value and the recorded calls on each round keeps one case from
        // affecting the next.
        db().set_setting("soon_days", "3");
        ui_.clear();
        w().soon_days_entry->setText(QString::fromUtf8(c.typed));
        w().save_soon_days_button->click();

        // Each save, whether it succeeds or is refused, is expected to show exactly one message.
        const auto call = ui_.single_call();
        if (c.stored != nullptr) {
            EXPECT_EQ(call.kind, Kind::info);
            EXPECT_EQ(call.title, "Uspešno");
            EXPECT_EQ(call.text, "Podešavanje je sačuvano.");
            EXPECT_EQ(db().get_setting("soon_days"), c.stored);
        } else {
            EXPECT_EQ(call.kind, Kind::error);
            EXPECT_EQ(call.title, "Greška");
            EXPECT_EQ(call.text, "Unesite validan broj dana (od 1 do 3650).");
            EXPECT_EQ(db().get_setting("soon_days"), "3");
        }
    }
}

TEST_F(SettingsScreenTest, SaveBalanceStoresTheShortestDecimalAndRefusesOtherForms)
{
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused
    };
    // Accepted forms include trimmed input, exponents and a bare fraction after a sign. The stored
    // text is the shortest decimal with at least one fractional digit, so 1e3 is stored as 1000.0
    // and 0.1 stays 0.1. Refused forms include a decimal comma, digit separators, infinity, NaN
    // and 1e999, which overflows a double.
    const Case cases[] = {
        {"-500", "-500.0"}, {"1500", "1500.0"}, {" 0.1 ", "0.1"},   {"1e3", "1000.0"},
        {"+.5", "0.5"},     {"1,5", nullptr},   {"abc", nullptr},   {"", nullptr},
        {"inf", nullptr},   {"nan", nullptr},   {"1e999", nullptr}, {"1_000", nullptr},
    };
    open_screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        db().set_setting("current_balance", "7");
        ui_.clear();
        w().balance_entry->setText(QString::fromUtf8(c.typed));
        w().save_balance_button->click();

        const auto call = ui_.single_call();
        if (c.stored != nullptr) {
            EXPECT_EQ(call.kind, Kind::info);
            EXPECT_EQ(call.text, "Stanje je sačuvano.");
            EXPECT_EQ(db().get_setting("current_balance"), c.stored);
        } else {
            EXPECT_EQ(call.kind, Kind::error);
            EXPECT_EQ(call.title, "Greška");
            EXPECT_EQ(call.text, "Unesite validan iznos");
            EXPECT_EQ(db().get_setting("current_balance"), "7");
        }
    }
    // After the loop the stored value is 7, from the last refused case. Saving -500 and refreshing
    // shows it back as -500.0.
    w().balance_entry->setText("-500");
    w().save_balance_button->click();
    screen_->refresh();
    EXPECT_EQ(w().balance_entry->text(), "-500.0");
}

TEST_F(SettingsScreenTest, ResetBalanceAsksFirstThenZeroesItFromToday)
{
    // Today is fixed so that the tracking start written by the reset can be checked.
    clock::FixedClock fixed(QDate(2025, 12, 31));
    db().set_setting("current_balance", "250.5");
    db().set_setting("tracking_start_date", "2025-01-01");
    open_screen();

    w().reset_balance_button->click(); // no answer queued: "no"
    const auto question = ui_.single_call();
    EXPECT_EQ(question.kind, Kind::question);
    EXPECT_EQ(question.title, "Potvrda");
    EXPECT_EQ(question.text, "Da li ste sigurni da želite da resetujete početno stanje?");
    EXPECT_EQ(db().get_setting("current_balance"), "250.5");
    EXPECT_EQ(w().balance_entry->text(), "250.5");

    ui_.clear();
    ui_.queue_answer(true);
    w().reset_balance_button->click();
    // The reset stores the balance as a plain 0 and moves the tracking start to today, while the
    // field shows the balance as 0.0.
    EXPECT_EQ(db().get_setting("current_balance"), "0");
    EXPECT_EQ(db().get_setting("tracking_start_date"), "2025-12-31");
    EXPECT_EQ(w().balance_entry->text(), "0.0");
    EXPECT_EQ(w().tracking_start_date_entry->text(), "2025-12-31");
    // There are two calls: the confirming question and then the success message.
    ASSERT_EQ(ui_.calls().size(), 2u);
    EXPECT_EQ(ui_.calls()[1].kind, Kind::info);
    EXPECT_EQ(ui_.calls()[1].title, "Uspešno");
    EXPECT_EQ(ui_.calls()[1].text, "Početno stanje je resetovano.");
}

TEST_F(SettingsScreenTest, TrackingStartDateIsOnlyShown)
{
    open_screen();
    EXPECT_TRUE(w().tracking_start_date_entry->isReadOnly());
    EXPECT_EQ(w().soon_days_entry->isReadOnly(), false);
}

// Choices are read from their item data: a stored code the lists do not
// offer is shown as an entry of its own and refused on save, whatever its text.
TEST_F(SettingsScreenTest, AStoredCodeTheListsDoNotOfferIsShownAndRefused)
{
    db().set_setting("default_currency", "XYZ");
    open_screen();
    // The item data holds the code, and a save reads the code from there.
    EXPECT_EQ(w().currency_combo->currentData().toString(), "XYZ");
    EXPECT_TRUE(w().currency_combo->currentText().endsWith("(XYZ)"));
    w().save_currency_button->click();
    EXPECT_EQ(ui_.single_call().text, "Nevalidna valuta.");
    EXPECT_EQ(db().get_setting("default_currency"), "XYZ");
}

// ---- the theme, through the real shell -------------------------------------------

// Stands in for the screens this test does not look at.
class QuietScreen : public Screen {
public:
    // Passes everything on to Screen and only counts how often refresh is called.
    QuietScreen(Database& db, Localization& localization, Services& services, QWidget* parent)
        : Screen(db, localization, services, parent)
    {
    }
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

class SettingsInShellTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        window_.services().set_interactor(&ui_);
        // Each factory call builds a new QuietScreen, so the settings screen is the only real
        // screen.
        auto quiet = [](Database& db, Localization& localization, Services& services, QWidget* parent) -> Screen* {
            return new QuietScreen(db, localization, services, parent);
        };
        ScreenFactories factories{
            {ScreenKey::dashboard, quiet},
            {ScreenKey::payments, quiet},
            {ScreenKey::categories, quiet},
            {ScreenKey::settings, testing::real_screen<SettingsScreen>()},
        };
        // The app opens tillwise.db in the test's working directory and places its screens in the
        // window.
        app_ = std::make_unique<TillwiseApp>(&window_, std::move(factories), QStringLiteral("tillwise.db"));
        window_.show();
        // Switches to the settings screen, which the tests then reach through current_screen.
        app_->show_settings();
    }
    void TearDown() override
    {
        app_.reset();
        TempDirTest::TearDown();
    }

    // The cast holds only while settings is the current screen, which the first test asserts
    // before it uses this.
    SettingsScreen& screen() { return *dynamic_cast<SettingsScreen*>(app_->current_screen()); }
    // Grabs the whole window as an image and reads the single pixel at x 3, y 300.
    QRgb window_background_pixel()
    {
        // The strip left of the sidebar shows the window's own background.
        return window_.grab().toImage().pixel(3, 300);
    }

    MainWindow window_;
    testing::ScriptedInteractor ui_;
    std::unique_ptr<TillwiseApp> app_;
};

TEST_F(SettingsInShellTest, SavingTheDarkThemeRepaintsAtOnceAndRefreshesTheCurrentScreen)
{
    ASSERT_NE(dynamic_cast<SettingsScreen*>(app_->current_screen()), nullptr);
    // The window starts in the light theme, whose background is #F8F9FA.
    EXPECT_EQ(QColor(window_background_pixel()), QColor("#F8F9FA"));

    // Typed but not saved: the refresh after the theme change puts the stored value back.
    screen().widgets().balance_entry->setText("12345");
    testing::choose(screen().widgets().theme_combo, "Tamna");
    // Saving stores dark, sets the services' theme colors and repaints the window. It also
    // refreshes the screen, which replaces the unsaved balance text with the stored 0.0.
    screen().widgets().save_theme_button->click();

    EXPECT_EQ(app_->db().get_setting("ui_theme"), "dark");
    ASSERT_TRUE(window_.services().theme_colors().has_value());
    EXPECT_EQ(window_.services().theme_colors()->theme_name, "dark");
    EXPECT_EQ(QColor(window_background_pixel()), QColor("#0D1117"));
    EXPECT_EQ(screen().widgets().balance_entry->text(), "0.0");
    // The combo keeps the chosen theme through the refresh.
    EXPECT_EQ(screen().widgets().theme_combo->currentText(), "Tamna");
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::info);
    EXPECT_EQ(call.title, "Tema");
    EXPECT_EQ(call.text, "Tema je primenjena.");

    ui_.clear();
    // Switching back restores the light background, so the repaint works in both directions.
    testing::choose(screen().widgets().theme_combo, "Svetla");
    screen().widgets().save_theme_button->click();
    EXPECT_EQ(app_->db().get_setting("ui_theme"), "light");
    EXPECT_EQ(window_.services().theme_colors()->theme_name, "light");
    EXPECT_EQ(QColor(window_background_pixel()), QColor("#F8F9FA"));
    EXPECT_EQ(ui_.single_call().text, "Tema je primenjena.");
}

// A start balance the program cannot read no longer fails the refresh that
// follows a new theme: the theme is applied and the balance shows as stored,
// ready to be corrected.
TEST_F(SettingsInShellTest, AnUnreadableStartBalanceDoesNotStopTheThemeAndShowsAsStored)
{
    // A stored balance that does not parse as a number.
    app_->db().set_setting("current_balance", "not a number");
    testing::choose(screen().widgets().theme_combo, "Tamna");
    screen().widgets().save_theme_button->click();

    EXPECT_EQ(app_->db().get_setting("ui_theme"), "dark");
    const auto call = ui_.single_call();
    EXPECT_EQ(call.kind, Kind::info);
    EXPECT_EQ(call.text, "Tema je primenjena.");
    // The refresh shows the raw stored text in the field instead of failing.
    EXPECT_EQ(screen().widgets().balance_entry->text(), "not a number");
}

} // namespace
} // namespace tillwise
