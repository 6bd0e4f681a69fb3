#pragma once

#include "app/screen.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tillwise {

class Database;
class Localization;
class MainWindow;
class QtTranslations;
class Services;

// Builds one screen page as a child of `parent`.
using ScreenFactory =
    std::function<Screen*(Database& db, Localization& localization, Services& services, QWidget* parent)>;
// The class behind each key. main() passes the four real screens; tests pass their own.
using ScreenFactories = std::map<ScreenKey, ScreenFactory>;

// The application object: owns the store and the catalogue, the sidebar and
// the content area, switches screens and runs the hourly overdue sweep. The
// page on show refreshes itself from the data file's change signal.
class TillwiseApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kHourlyIntervalMs = 3600000;
    // The window's size at the first start; later starts take the size,
    // place and maximised state it had when the program last ended.
    static constexpr QSize kDefaultWindowSize{1200, 700};

    // Runs the whole start-up on `root`. Throws (DatabaseError, ...) when the
    // data file cannot be opened or set up; nothing is shown then (but the
    // window that said what was being prepared, when the file needed that;
    // see prepare_data_file). `lock_wait_ms`
    // is how long a store call waits for another program's lock on the file
    // (the store's own wait when not given).
    TillwiseApp(MainWindow* root, ScreenFactories factories, const QString& db_path = QStringLiteral("tillwise.db"),
                int hourly_interval_ms = kHourlyIntervalMs, std::optional<int> lock_wait_ms = std::nullopt);
    ~TillwiseApp() override;

    MainWindow* root() const { return root_; }
    Database& db() const { return *db_; }
    Localization& localization() const { return *localization_; }

    // The page on show; nullptr before the first.
    Screen* current_screen() const { return current_screen_; }
    // True once the start-up work that follows the first paint (the fresh
    // stamp on rows that were overdue already) has run, or failed and been
    // reported: from then on the data file changes only by the user's hand
    // or the hourly run.
    bool start_up_settled() const { return start_up_settled_; }
    ScreenKey current_key() const { return current_key_; }

    QWidget* sidebar() const { return sidebar_; }
    QLabel* title_label() const;
    // The frame that holds the page on show (in a stack of pages).
    QWidget* content_frame() const { return content_frame_; }
    // The current page's top bar and body areas (nullptr before the first page).
    QWidget* top_bar_frame() const;
    QWidget* screen_frame() const;
    QPushButton* nav_button(ScreenKey key) const;
    QTimer* hourly_timer() const { return hourly_timer_; }

    void create_ui();
    void update_navigation_text();
    void update_nav_highlight(ScreenKey active);

    // Builds a fresh page for `key`; a request is handed to it once it is built.
    void show_screen(ScreenKey key, const ScreenRequest& request = {});
    void show_dashboard() { show_screen(ScreenKey::dashboard); }
    void show_payments() { show_screen(ScreenKey::payments); }
    void show_categories_partners() { show_screen(ScreenKey::categories); }
    void show_settings() { show_screen(ScreenKey::settings); }

    // The hourly run: overdue sweep, announced as a change of the data file
    // (which refreshes the page on show), then re-arm.
    // A failure of either step is written to standard error and the next run
    // is armed all the same, so one bad moment does not end the cycle.
    void periodic_update();
    void refresh_localization();

private:
    MainWindow* root_;
    ScreenFactories factories_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Localization> localization_;
    std::unique_ptr<QtTranslations> qt_translations_;
    QPointer<Screen> current_screen_;
    ScreenKey current_key_ = ScreenKey::dashboard;
    QPointer<QWidget> container_;
    QPointer<QWidget> sidebar_;
    QPointer<QLabel> title_label_;
    QPointer<QWidget> content_frame_;
    // The page on show, and for a moment the pages left behind while one of
    // their handlers may still be running (see let_left_pages_go).
    QPointer<QStackedWidget> pages_;
    std::map<ScreenKey, QPointer<QPushButton>> nav_buttons_;
    QTimer* hourly_timer_ = nullptr;
    int hourly_interval_ms_;

    bool started_ = false;
    bool start_up_settled_ = false;

    void start_up();
    void tear_down();
    void restore_window_placement();
    void save_window_placement() const;
    // The page on show stops following the data file and leaves the window.
    void leave_current_screen();
    // Deletes (deleteLater) every page in the stack but the one on show, once
    // no handler of theirs can still be running.
    void let_left_pages_go();
};

} // namespace tillwise
