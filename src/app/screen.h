#pragma once

#include "i18n/localization.h"

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>

class QAbstractItemView;
class QLabel;

namespace tillwise {

class Database;
class Services;

// The program's own sentence for a failure every action can meet, when
// `error` is one: a data file another program holds locked
// (`database_locked`), a shared database whose connection was lost
// (`connection_lost`), or one this role may only read (`read_only_database`);
// nullopt for any other failure. Every place that reports a failed action
// words these through this, never with the engine's English.
std::optional<QString> known_failure_text(const std::exception& error, const Localization& localization);

// What a person is told when the data file could not be read or written:
// the "locked" text when another program holds it, otherwise a sentence of
// ours followed by the store's own message.
QString data_file_failure_text(const std::exception& error, const Localization& localization);

// The screens, in the order of the navigation buttons and of every loop over
// them. The recurring payments came last so that the first four keep their
// places and shortcuts.
enum class ScreenKey { dashboard, payments, categories, settings, recurring };

inline constexpr std::array<ScreenKey, 5> kScreenKeys{ScreenKey::dashboard, ScreenKey::payments, ScreenKey::categories,
                                                      ScreenKey::settings, ScreenKey::recurring};

// "dashboard", "payments", "categories", "settings", "recurring".
QString screen_key_text(ScreenKey key);

// Adds `child` to the layout of `area` (a vertical box with no margins is
// created when the area has no layout yet) and shows it.
void place_in_area(QWidget* area, QWidget* child, int stretch = 0);

// The id (the decimal text under `id_role`) of the topmost selected row of a
// list, read through the view's own model so that a sorted list gives the row
// the user sees on top; nullopt when nothing is selected.
std::optional<std::int64_t> topmost_selected_id(const QAbstractItemView* view, int id_role);

// The record id a list of partners or categories has chosen (its item data),
// while that record still exists in `read_fresh()`: one deleted since the list
// was filled counts as none. The store is read only when an id is chosen.
template <typename ReadRecords>
std::optional<std::int64_t> chosen_existing_id(const QComboBox* combo, const ReadRecords& read_fresh)
{
    const QVariant value = combo->currentData();
    if (!value.isValid()) {
        return std::nullopt;
    }
    const std::int64_t id = value.toLongLong();
    for (const auto& record : read_fresh()) {
        if (record.id == id) {
            return id;
        }
    }
    return std::nullopt;
}

// What a page shows first when another page sends the person to it, for
// example the dashboard's warning opening the payments of a stretch of days.
// Empty fields ask for nothing; a page ignores what it does not offer.
struct ScreenRequest {
    std::optional<QString> date_from; // due dates, both inclusive
    std::optional<QString> date_to;

    bool empty() const { return !date_from && !date_to; }
};

// A screen is one page of the content area: its top bar above its body, 10
// apart. Its widgets are its children and go with it. It follows the data
// file: every announced change refreshes it once (the shell stops that when
// the page is left).
class Screen : public QWidget {
    Q_OBJECT
public:
    ~Screen() override;

    // Re-reads the data file into the screen.
    virtual void refresh() = 0;

    // Takes a request from the page that sent the person here; the page has
    // been built and shows its defaults. Most pages offer nothing to ask.
    virtual void open_with(const ScreenRequest& request) { (void)request; }

    // refresh(), never throwing: a failure puts the page into its error state
    // (see error_label) and a later success takes it out again. Answers
    // whether the refresh worked.
    bool refresh_or_show_error();
    // The line at the top of the page that tells why it shows no data;
    // hidden while the page is up to date.
    QLabel* error_label() const { return error_label_; }
    void show_error_state(const QString& text);

    Database& db() const { return db_; }
    Localization& localization() const { return localization_; }
    // What the page uses besides the data file and its catalogue.
    Services& services() const { return services_; }

    // The card row above the body ("top_bar_frame") and the body ("screen_frame").
    QWidget* top_bar_area() const { return top_bar_area_; }
    QWidget* parent_area() const { return body_area_; }

    // How many times a data file change has refreshed this screen.
    int change_refreshes() const { return change_refreshes_; }

protected:
    Screen(Database& db, Localization& localization, Services& services, QWidget* parent);

    // The catalogue's text for `key`, its placeholders filled with `args`.
    QString t(const QString& key) const;
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    QString t(const QString& key, const Args&... args) const
    {
        return localization_.t(key, args...);
    }

    // Reports a refresh that failed (the page already shows its error
    // state): by default one line on standard error, as the event loop does.
    virtual void refresh_failed(const QString& message);

    // Runs an action of the page that reads or writes the data file; a
    // failure is told in the error box every other action uses, and the
    // event loop never sees it.
    template <typename Action> void run_data_action(Action&& action)
    {
        try {
            action();
        } catch (const std::exception& error) {
            report_action_failure(error);
        }
    }
    void report_action_failure(const std::exception& error);

private:
    void on_data_changed();

    Database& db_;
    Localization& localization_;
    Services& services_;
    QWidget* top_bar_area_ = nullptr;
    QWidget* body_area_ = nullptr;
    QLabel* error_label_ = nullptr;
    int change_refreshes_ = 0;
};

} // namespace tillwise
