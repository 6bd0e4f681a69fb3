// Every button and list action of every screen and dialog, pressed while the
// data file cannot be opened: the program lives on, the user sees the box the
// action owes them (or the event loop writes one line to standard error where
// no box is owed), and the data file is exactly as it was.
#include "reliability/shell_fixture.h"

#include "dialogs/category_dialog.h"
#include "dialogs/partner_dialog.h"
#include "dialogs/transaction_dialog.h"
#include "support/timer_runs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tillwise::testing {
namespace {

// A failure that goes to the event loop unwinds through Qt's own frames,
// which are built without exception support and so cannot free what they
// hold for the event being delivered (its points, guards, copies of texts
// made long before). That is the price of the last-resort net; the leak
// checker looks away for the test that runs those actions, and only for it.
// (Run once without this, what it reported came from Qt's frames alone.)
class EscapeThroughQt {
public:
    EscapeThroughQt()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~EscapeThroughQt()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    EscapeThroughQt(const EscapeThroughQt&) = delete;
    EscapeThroughQt& operator=(const EscapeThroughQt&) = delete;
};

using Kind = ScriptedInteractor::Kind;

// What SQLite says when the data file's name leads to a folder.
const QString kCannotOpen = QStringLiteral("unable to open database file");

const QString kStatusFailure = QStringLiteral("Greška pri ažuriranju statusa: ") + kCannotOpen;
const QString kDialogFailure = QStringLiteral("Greška:\n") + kCannotOpen;

// What the user is owed when the store fails under an action.
struct Owed {
    enum What { error_box, stderr_line, nothing } what;
    QString box_text; // error_box: the whole text, or its start when `prefix`
    bool prefix = false;
};

Owed box(const QString& text)
{
    return {Owed::error_box, text, false};
}
Owed box_starting(const QString& text)
{
    return {Owed::error_box, text, true};
}
const Owed kStderrLine{Owed::stderr_line, {}, false};
const Owed kNothing{Owed::nothing, {}, false};
// The actions that read or write the data file say so in the error box.
const Owed kUnreachableBox{Owed::error_box,
                           QStringLiteral("Datoteka sa podacima trenutno ne može da se pročita ni da se upiše. (") +
                               kCannotOpen + QLatin1Char(')'),
                           false};

class EventLoopSafety : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        {
            Database seed(QString::fromLatin1(kDataFile));
            const auto elektro = seed.add_partner(QStringLiteral("Elektro"), QStringLiteral("vendor"));
            seed.add_partner(QStringLiteral("Kupac"), QStringLiteral("customer"));
            seed.add_transaction(QStringLiteral("2026-03-17"), Direction::outgoing, Money::from_real(120.0), QStringLiteral("RSD"),
                                 elektro, std::nullopt, QStringLiteral("Struja"));
            seed.add_transaction(QStringLiteral("2026-03-20"), Direction::incoming, Money::from_real(900.0), QStringLiteral("RSD"),
                                 std::nullopt, std::nullopt, QStringLiteral("Faktura"));
            seed.add_transaction(QStringLiteral("2026-03-10"), Direction::outgoing, Money::from_real(50.0), QStringLiteral("RSD"),
                                 std::nullopt, std::nullopt, QStringLiteral("Zakup"));
        }
        write_bytes(path(QStringLiteral("other.db")), bytes_of(QString::fromLatin1(kDataFile)));
        start_program();
    }

    DashboardScreen& dashboard() { return *dynamic_cast<DashboardScreen*>(app_->current_screen()); }
    PaymentsScreen& payments() { return *dynamic_cast<PaymentsScreen*>(app_->current_screen()); }
    CategoriesPartnersScreen& catalogs() { return *dynamic_cast<CategoriesPartnersScreen*>(app_->current_screen()); }
    SettingsScreen& settings() { return *dynamic_cast<SettingsScreen*>(app_->current_screen()); }

    // Breaks the store; the data file comes back at the end of the action.
    void break_store()
    {
        if (!outage_) {
            outage_.emplace(data_file());
            ASSERT_TRUE(outage_->started());
        }
    }

    // One action: `prepare` runs on a freshly built `screen` with the store
    // working (selecting rows, queueing answers); `trigger` runs with the
    // store broken, unless `breaks_inside` says the trigger breaks it itself
    // (a dialog must be built on a working store before its Save can fail).
    struct Action {
        const char* name;
        ScreenKey screen;
        std::function<void()> prepare;
        std::function<void()> trigger;
        Owed owed;
        bool breaks_inside = false;
    };

    void run(const Action& action)
    {
        SCOPED_TRACE(action.name);
        switch (action.screen) {
        case ScreenKey::dashboard:
            go_to<DashboardScreen>(action.screen);
            break;
        case ScreenKey::payments:
            go_to<PaymentsScreen>(action.screen);
            break;
        case ScreenKey::categories:
            go_to<CategoriesPartnersScreen>(action.screen);
            break;
        case ScreenKey::settings:
            go_to<SettingsScreen>(action.screen);
            break;
        }
        ui_.clear();
        if (action.prepare) {
            action.prepare();
        }
        const QByteArray before = hash_of(data_file());
        std::vector<std::string> lines;
        {
            // A dialog that comes up where none should would wait for a person.
            QTimer watchdog;
            watchdog.setInterval(3000);
            QObject::connect(&watchdog, &QTimer::timeout, [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "a dialog stayed open";
                    dialog->reject();
                }
            });
            watchdog.start();
            StderrCapture err;
            if (!action.breaks_inside) {
                break_store();
            }
            action.trigger();
            lines = err.lines();
        }
        ASSERT_TRUE(outage_.has_value()) << "the store was never broken";
        EXPECT_TRUE(outage_->restore()) << "something was written where the data file belongs";
        outage_.reset();
        EXPECT_EQ(hash_of(data_file()), before) << "the data file changed";
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_EQ(ui_.unused_answers(), 0u) << "a question that should have been asked was not";

        const auto errors = ui_.calls_of(Kind::error);
        EXPECT_TRUE(ui_.calls_of(Kind::info).empty()) << "a failed action reported success";
        switch (action.owed.what) {
        case Owed::error_box:
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].title, QStringLiteral("Greška"));
            if (action.owed.prefix) {
                EXPECT_TRUE(errors[0].text.startsWith(action.owed.box_text)) << errors[0].text.toStdString();
            } else {
                EXPECT_EQ(errors[0].text, action.owed.box_text);
            }
            EXPECT_TRUE(lines.empty()) << "an error the action handled also reached the event loop";
            break;
        case Owed::stderr_line:
            EXPECT_TRUE(errors.empty()) << errors[0].text.toStdString();
            EXPECT_EQ(lines, std::vector<std::string>{"tillwise: error: " + kCannotOpen.toStdString()});
            break;
        case Owed::nothing:
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(lines.empty());
            break;
        }
    }

    // A Save in the dialog that `open` brings up fails on the broken store:
    // an error box, the window stays open with what was typed, and Cancel
    // then closes it.
    template <typename Dialog>
    void failing_save(const std::function<void()>& open, const std::function<void(Dialog&)>& fill,
                      bool press_enter = false)
    {
        bool stayed_open = false;
        bool cancelled = false;
        const bool shown = with_modal<Dialog>(open, [&](Dialog& dialog) {
            fill(dialog);
            break_store();
            if (press_enter) {
                QWidget* focused = dialog.focusWidget();
                QTest::keyClick(focused != nullptr ? focused : &dialog, Qt::Key_Return);
            } else {
                QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            }
            stayed_open = dialog.isVisible() && !dialog.result_flag();
            QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
            cancelled = !dialog.isVisible();
        });
        EXPECT_TRUE(shown) << "the dialog did not come up";
        EXPECT_TRUE(stayed_open) << "the dialog closed on a failed Save";
        EXPECT_TRUE(cancelled);
    }

    // The program after the faults: every screen builds, shows the data and
    // takes a write.
    void expect_program_works()
    {
        ui_.clear();
        go_to<CategoriesPartnersScreen>(ScreenKey::categories);
        go_to<SettingsScreen>(ScreenKey::settings);
        auto& list = go_to<PaymentsScreen>(ScreenKey::payments);
        EXPECT_EQ(list.transactions_model()->rowCount(), 3);
        auto& home = go_to<DashboardScreen>(ScreenKey::dashboard);
        click_row(home.transactions_tree(), QStringLiteral("Struja"));
        click(home.paid_button());
        EXPECT_TRUE(ui_.calls().empty());
        bool paid = false;
        for (const auto& row : db().get_transactions()) {
            paid = paid || (row.description == QStringLiteral("Struja") && row.status == Status::paid);
        }
        EXPECT_TRUE(paid);
    }

    // Every button and list action of every screen and dialog.
    std::vector<Action> every_action();

    std::optional<DataFileOutage> outage_;
};

std::vector<EventLoopSafety::Action> EventLoopSafety::every_action()
{
    const auto yes = [this] { ui_.queue_answer(true); };
    const auto no = [this] { ui_.queue_answer(false); };
    const auto type_a_letter = [](QLineEdit* entry) { QTest::keyClick(entry, Qt::Key_A); };
    const auto next_choice = [](QComboBox* combo) { QTest::keyClick(combo, Qt::Key_Down); };
    const auto fill_transaction = [](TransactionDialog& dialog) {
        QTest::keyClicks(dialog.amount_edit(), QStringLiteral("75"));
        QTest::keyClicks(dialog.description_edit(), QStringLiteral("Voda"));
    };

    const Action actions[] = {
        // ---- the shell ----
        {"sidebar: dashboard",
         ScreenKey::settings,
         {},
         [=, this] { click(app_->nav_button(ScreenKey::dashboard)); },
         kStderrLine},
        {"sidebar: payments",
         ScreenKey::dashboard,
         {},
         [=, this] { click(app_->nav_button(ScreenKey::payments)); },
         kStderrLine},
        {"sidebar: categories and partners",
         ScreenKey::dashboard,
         {},
         [=, this] { click(app_->nav_button(ScreenKey::categories)); },
         kStderrLine},
        {"sidebar: settings",
         ScreenKey::dashboard,
         {},
         [=, this] { click(app_->nav_button(ScreenKey::settings)); },
         kStderrLine},
        {"hourly run",
         ScreenKey::dashboard,
         {},
         [=, this] {
             const TimerRuns runs(app_->hourly_timer());
             app_->hourly_timer()->start(0);
             EXPECT_TRUE(QTest::qWaitFor([&runs] { return runs.count() >= 1; }, 5000)) << "the hourly run never came";
         },
         kStderrLine},

        // ---- dashboard ----
        {"dashboard: search key release",
         ScreenKey::dashboard,
         {},
         [=, this] { type_a_letter(dashboard().search_entry()); },
         kStderrLine},
        {"dashboard: period choice",
         ScreenKey::dashboard,
         {},
         [=, this] { next_choice(dashboard().period_combo()); },
         kStderrLine},
        {"dashboard: new entry",
         ScreenKey::dashboard,
         {},
         [=, this] { click(dashboard().new_entry_button()); },
         kUnreachableBox},
        {"dashboard: click in the urgent list",
         ScreenKey::dashboard,
         {},
         [=, this] { click_row(dashboard().urgent_tree(), QStringLiteral("Zakup")); },
         kNothing},
        {"dashboard: click in the due list",
         ScreenKey::dashboard,
         {},
         [=, this] { click_row(dashboard().transactions_tree(), QStringLiteral("Struja")); },
         kNothing},
        {"dashboard: paid without a selection",
         ScreenKey::dashboard,
         {},
         [=, this] { click(dashboard().paid_button()); },
         kNothing},
        {"dashboard: paid", ScreenKey::dashboard,
         [=, this] { click_row(dashboard().transactions_tree(), QStringLiteral("Struja")); },
         [=, this] { click(dashboard().paid_button()); }, box(kStatusFailure)},
        {"dashboard: received", ScreenKey::dashboard,
         [=, this] { click_row(dashboard().transactions_tree(), QStringLiteral("Faktura")); },
         [=, this] { click(dashboard().received_button()); }, box(kStatusFailure)},
        {"dashboard: planned, yes", ScreenKey::dashboard,
         [=, this] {
             click_row(dashboard().transactions_tree(), QStringLiteral("Struja"));
             yes();
         },
         [=, this] { click(dashboard().planned_button()); }, kUnreachableBox},
        {"dashboard: planned, no", ScreenKey::dashboard,
         [=, this] {
             click_row(dashboard().transactions_tree(), QStringLiteral("Struja"));
             no();
         },
         [=, this] { click(dashboard().planned_button()); }, kNothing},

        // ---- payments ----
        {"payments: search key release",
         ScreenKey::payments,
         {},
         [=, this] { type_a_letter(payments().search_entry()); },
         kStderrLine},
        {"payments: period choice",
         ScreenKey::payments,
         {},
         [=, this] { next_choice(payments().period_combo()); },
         kStderrLine},
        {"payments: type filter",
         ScreenKey::payments,
         {},
         [=, this] { next_choice(payments().type_combo()); },
         kStderrLine},
        {"payments: status filter",
         ScreenKey::payments,
         {},
         [=, this] { next_choice(payments().status_combo()); },
         kStderrLine},
        {"payments: due filter",
         ScreenKey::payments,
         {},
         [=, this] { next_choice(payments().due_filter_combo()); },
         kStderrLine},
        {"payments: category filter",
         ScreenKey::payments,
         {},
         [=, this] { next_choice(payments().category_combo()); },
         kStderrLine},
        {"payments: partner filter",
         ScreenKey::payments,
         {},
         [=, this] { next_choice(payments().partner_combo()); },
         kStderrLine},
        {"payments: row click shows details",
         ScreenKey::payments,
         {},
         [=, this] {
             QTreeView* tree = payments().transactions_tree();
             const int row = row_showing(tree->model(), QStringLiteral("Struja"));
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                               tree->visualRect(tree->model()->index(row, 0)).center());
         },
         kStderrLine},
        {"payments: new entry",
         ScreenKey::payments,
         {},
         [=, this] { click(payments().new_entry_button()); },
         kUnreachableBox},
        {"payments: paid", ScreenKey::payments,
         [=, this] { click_row(payments().transactions_tree(), QStringLiteral("Struja")); },
         [=, this] { click(payments().paid_button()); }, box(kStatusFailure)},
        {"payments: received", ScreenKey::payments,
         [=, this] { click_row(payments().transactions_tree(), QStringLiteral("Faktura")); },
         [=, this] { click(payments().received_button()); }, box(kStatusFailure)},
        {"payments: planned, yes", ScreenKey::payments,
         [=, this] {
             click_row(payments().transactions_tree(), QStringLiteral("Struja"));
             yes();
         },
         [=, this] { click(payments().planned_button()); }, kUnreachableBox},
        {"payments: edit", ScreenKey::payments,
         [=, this] { click_row(payments().transactions_tree(), QStringLiteral("Struja")); },
         [=, this] { click(payments().edit_button()); }, kUnreachableBox},
        {"payments: delete, yes", ScreenKey::payments,
         [=, this] {
             click_row(payments().transactions_tree(), QStringLiteral("Struja"));
             yes();
         },
         [=, this] { click(payments().delete_button()); }, kUnreachableBox},
        {"payments: delete, no", ScreenKey::payments,
         [=, this] {
             click_row(payments().transactions_tree(), QStringLiteral("Struja"));
             no();
         },
         [=, this] { click(payments().delete_button()); }, kNothing},

        // ---- categories and partners ----
        {"catalogs: click in the partner list",
         ScreenKey::categories,
         {},
         [=, this] { click_row(catalogs().widgets().partners_view, QStringLiteral("Elektro")); },
         kNothing},
        {"catalogs: switch to the categories tab",
         ScreenKey::categories,
         {},
         [=, this] {
             QTabBar* bar = catalogs().widgets().tabs->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
         },
         kNothing},
        {"catalogs: new partner, Save",
         ScreenKey::categories,
         {},
         [=, this] {
             failing_save<PartnerDialog>(
                 [=, this] { click(catalogs().widgets().new_partner_button); },
                 [](PartnerDialog& dialog) { QTest::keyClicks(dialog.name_edit(), QStringLiteral("Vodovod")); });
         },
         box(kDialogFailure)},
        {"catalogs: edit partner", ScreenKey::categories,
         [=, this] { click_row(catalogs().widgets().partners_view, QStringLiteral("Elektro")); },
         [=, this] { click(catalogs().widgets().edit_partner_button); }, kStderrLine},
        // The question names how many payments lose the partner, so the
        // unreadable file stops the action before it asks.
        {"catalogs: delete partner", ScreenKey::categories,
         [=, this] { click_row(catalogs().widgets().partners_view, QStringLiteral("Elektro")); },
         [=, this] { click(catalogs().widgets().delete_partner_button); }, kStderrLine},
        {"catalogs: new category, Save",
         ScreenKey::categories,
         {},
         [=, this] {
             failing_save<CategoryDialog>(
                 [=, this] { click(catalogs().widgets().new_category_button); },
                 [](CategoryDialog& dialog) { QTest::keyClicks(dialog.name_edit(), QStringLiteral("Voda")); });
         },
         box(kDialogFailure)},
        {"catalogs: delete category", ScreenKey::categories,
         [=, this] {
             catalogs().widgets().tabs->setCurrentIndex(1);
             click_row(catalogs().widgets().categories_view, QStringLiteral("Gorivo"));
         },
         [=, this] { click(catalogs().widgets().delete_category_button); }, kStderrLine},

        // ---- settings ----
        {"settings: save language",
         ScreenKey::settings,
         {},
         [=, this] { click(settings().widgets().save_language_button); },
         kStderrLine},
        {"settings: save currency",
         ScreenKey::settings,
         {},
         [=, this] { click(settings().widgets().save_currency_button); },
         kStderrLine},
        {"settings: save soon days",
         ScreenKey::settings,
         {},
         [=, this] { click(settings().widgets().save_soon_days_button); },
         kStderrLine},
        {"settings: save balance",
         ScreenKey::settings,
         {},
         [=, this] { click(settings().widgets().save_balance_button); },
         kStderrLine},
        {"settings: reset balance, yes", ScreenKey::settings, yes,
         [=, this] { click(settings().widgets().reset_balance_button); }, kStderrLine},
        {"settings: save theme",
         ScreenKey::settings,
         {},
         [=, this] { click(settings().widgets().save_theme_button); },
         kStderrLine},
        {"settings: export", ScreenKey::settings, [=, this] { ui_.queue_file(path(QStringLiteral("export.db"))); },
         [=, this] { click(settings().widgets().export_button); },
         box_starting(QStringLiteral("Greška pri eksportu:\n"))},
        {"settings: import", ScreenKey::settings,
         [=, this] {
             yes();
             ui_.queue_file(path(QStringLiteral("other.db")));
         },
         [=, this] { click(settings().widgets().import_button); },
         box_starting(QStringLiteral("Greška pri importu:\n"))},
        {"settings: clear all data, yes, yes", ScreenKey::settings,
         [=, this] {
             yes();
             yes();
         },
         [=, this] { click(settings().widgets().reset_all_data_button); },
         box(QStringLiteral("Greška: ") + kCannotOpen)},

        // ---- dialogs whose Save meets the broken store ----
        {"transaction dialog: new, Save",
         ScreenKey::dashboard,
         {},
         [=, this] {
             failing_save<TransactionDialog>([=, this] { click(dashboard().new_entry_button()); }, fill_transaction);
         },
         box(kDialogFailure),
         true},
        {"transaction dialog: new, Enter",
         ScreenKey::payments,
         {},
         [=, this] {
             failing_save<TransactionDialog>([=, this] { click(payments().new_entry_button()); }, fill_transaction,
                                             true);
         },
         box(kDialogFailure),
         true},
        {"transaction dialog: edit, Save", ScreenKey::payments,
         [=, this] { click_row(payments().transactions_tree(), QStringLiteral("Struja")); },
         [=, this] {
             failing_save<TransactionDialog>([=, this] { click(payments().edit_button()); },
                                             [](TransactionDialog& dialog) {
                                                 dialog.amount_edit()->selectAll();
                                                 QTest::keyClicks(dialog.amount_edit(), QStringLiteral("130"));
                                             });
         },
         box(kDialogFailure), true},
        {"partner dialog: edit, Save", ScreenKey::categories,
         [=, this] { click_row(catalogs().widgets().partners_view, QStringLiteral("Elektro")); },
         [=, this] {
             failing_save<PartnerDialog>(
                 [=, this] { click(catalogs().widgets().edit_partner_button); },
                 [](PartnerDialog& dialog) { QTest::keyClicks(dialog.phone_edit(), QStringLiteral("011 123")); });
         },
         box(kDialogFailure), true},
    };

    return std::vector<Action>(std::begin(actions), std::end(actions));
}

// How many rows of the table above owe each answer: a row dropped or moved
// to another answer by mistake shows here. (Six actions that once owed only a
// line now owe the error box: new entry and planned on both screens, edit and
// delete on the payments screen.)
constexpr int kActionsOwingABoxOrNothing = 26;
constexpr int kActionsOwingALine = 24;

// Failures the user is owed a box for, and actions that owe nothing: run
// under every sanitizer, the leak checker included.
TEST_F(EventLoopSafety, ActionsOwingABoxShowItAndTheOthersStayQuiet)
{
    int count = 0;
    for (const Action& action : every_action()) {
        if (action.owed.what != Owed::stderr_line) {
            run(action);
            ++count;
        }
    }
    EXPECT_EQ(count, kActionsOwingABoxOrNothing) << "an action went missing from the table";
    expect_program_works();
}

// The dialog the "new entry" buttons open reads the store while it builds its
// form; on a store that fails there, the failure reaches the caller as the
// store's own error and the half-built form goes with it (the leak checker
// of the sanitizer build watches this one).
TEST_F(EventLoopSafety, ATransactionDialogThatCannotReadTheStoreLeavesNothingBehind)
{
    TransactionRecord record;
    record.id = 1;
    record.due_date = QStringLiteral("2026-03-17");
    record.direction = Direction::outgoing;
    record.amount = Money::from_real(120.0);
    for (const std::optional<TransactionRecord>& transaction :
         {std::optional<TransactionRecord>(), std::optional(record)}) {
        break_store();
        EXPECT_THROW(TransactionDialog(app_->screen_frame(), window_->services(), db(), transaction, nullptr),
                     DatabaseError);
        EXPECT_TRUE(outage_->restore());
        outage_.reset();
    }
    EXPECT_TRUE(ui_.calls().empty());
}

class EscapesToTheEventLoop : public EventLoopSafety {
protected:
    EscapeThroughQt escape_; // from before the program starts until it is gone
};

TEST_F(EscapesToTheEventLoop, EachFailureIsOneLineOnStandardErrorAndTheProgramGoesOn)
{
    int count = 0;
    for (const Action& action : every_action()) {
        if (action.owed.what == Owed::stderr_line) {
            run(action);
            ++count;
        }
    }
    EXPECT_EQ(count, kActionsOwingALine) << "an action went missing from the table";
    expect_program_works();
}

} // namespace
} // namespace tillwise::testing
