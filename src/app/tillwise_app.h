#pragma once

#include "app/screen.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace tillwise {

class Database;
class Localization;
class MainWindow;

using ScreenFactory = std::function<std::unique_ptr<Screen>(QWidget* screen_area, QWidget* top_bar, Database& db,
                                                            Localization* localization)>;
// The class behind each key. main() passes the four real screens; tests pass their own.
using ScreenFactories = std::map<ScreenKey, ScreenFactory>;

// The application object: owns the store and the catalogue, the sidebar and
// the content areas, switches screens, runs the hourly overdue sweep and the
// refresh broadcast.
class TillwiseApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kHourlyIntervalMs = 3600000;

    // Runs the whole start-up on `root`. Throws (DatabaseError, ...) when the
    // data file cannot be opened or set up; nothing is shown then.
    TillwiseApp(MainWindow* root, ScreenFactories factories, const QString& db_path = QStringLiteral("tillwise.db"),
                int hourly_interval_ms = kHourlyIntervalMs);
    ~TillwiseApp() override;

    MainWindow* root() const { return root_; }
    Database& db() const { return *db_; }
    Localization& localization() const { return *localization_; }

    Screen* current_screen() const { return current_screen_; }
    // The last screen object built for each key, in first-insertion order.
    std::vector<std::pair<ScreenKey, Screen*>> all_screens() const;

    QWidget* sidebar() const { return sidebar_; }
    QLabel* title_label() const;
    QWidget* content_frame() const { return content_frame_; }
    QWidget* top_bar_frame() const { return top_bar_frame_; }
    QWidget* screen_frame() const { return screen_frame_; }
    QPushButton* nav_button(ScreenKey key) const;
    QTimer* hourly_timer() const { return hourly_timer_; }

    void create_ui();
    void update_navigation_text();
    void update_nav_highlight(ScreenKey active);
    void clear_screen();

    void show_screen(ScreenKey key);
    void show_dashboard() { show_screen(ScreenKey::dashboard); }
    void show_payments() { show_screen(ScreenKey::payments); }
    void show_categories_partners() { show_screen(ScreenKey::categories); }
    void show_settings() { show_screen(ScreenKey::settings); }

    // Refreshes the current screen (its failure reaches the caller), then
    // every remembered screen in map order (their failures are ignored).
    void notify_screens_refresh();
    // The hourly run: overdue sweep, refresh of the current screen, re-arm.
    // A failure of either step is written to standard error and the next run
    // is armed all the same, so one bad moment does not end the cycle.
    void periodic_update();
    void refresh_localization();

private:
    MainWindow* root_;
    ScreenFactories factories_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Localization> localization_;
    Screen* current_screen_ = nullptr;
    std::vector<std::pair<ScreenKey, std::unique_ptr<Screen>>> all_screens_;
    QPointer<QWidget> container_;
    QPointer<QWidget> sidebar_;
    QPointer<QLabel> title_label_;
    QPointer<QWidget> content_frame_;
    QPointer<QWidget> top_bar_frame_;
    QPointer<QWidget> screen_frame_;
    std::map<ScreenKey, QPointer<QPushButton>> nav_buttons_;
    QTimer* hourly_timer_ = nullptr;
    int hourly_interval_ms_;

    void start_up();
    void tear_down();
};

} // namespace tillwise
