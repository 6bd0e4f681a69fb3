#include "app/tillwise_app.h"

#include "app/busy_cursor.h"
#include "app/data_file_preparation.h"
#include "app/interactor.h"
#include "app/main_window.h"
#include "app/tillwise_application.h"
#include "i18n/localization.h"
#include "i18n/qt_translations.h"
#include "store/database.h"
#include "store/errors.h"
#include "theme/theme.h"
#include "theme/widget_sheets.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>

namespace tillwise {

namespace {

constexpr int kSidebarWidth = 220;

struct NavEntry {
    const char16_t* icon; // one pictograph and a space
    const char* text_key;
    const char* object_name;
};

// Where the window's size and place are kept for the user, apart from the
// data file: they belong to the desktop, not to the books.
QSettings window_settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvale"), QStringLiteral("Tillwise"));
}

NavEntry nav_entry(ScreenKey key)
{
    switch (key) {
    case ScreenKey::dashboard:
        return {u"\U0001F4CA ", "dashboard", "btn_dashboard"};
    case ScreenKey::payments:
        return {u"\U0001F4B0 ", "payments", "btn_payments"};
    case ScreenKey::categories:
        return {u"\U0001F4C1 ", "categories_partners", "btn_categories"};
    case ScreenKey::recurring:
        return {u"\U0001F501 ", "recurring", "btn_recurring"};
    case ScreenKey::settings:
        break;
    }
    return {u"\u2699\uFE0F ", "settings", "btn_settings"};
}

// Ctrl+1 .. Ctrl+5 in the sidebar's order.
QKeySequence nav_sequence(ScreenKey key)
{
    const auto position = std::find(std::begin(kScreenKeys), std::end(kScreenKeys), key) - std::begin(kScreenKeys);
    return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + position));
}

QFrame* new_frame(QWidget* parent, const char* object_name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(object_name));
    return frame;
}

// Runs a command of the interface; a failure is reported and the event loop goes on.
template <typename Command> void run_reporting_failure(Command&& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        report_unhandled_error(error.what());
    } catch (...) {
        report_unhandled_error("unknown error");
    }
}

// Stands in for a page that could not be built (the data file locked or
// unreadable while it read its first data), so that the content area never
// stands empty: it says why, and its next refresh (F5, an announced change)
// tries the real page again.
class UnavailableScreen final : public Screen {
public:
    UnavailableScreen(Database& db, Localization& localization, Services& services, QWidget* parent,
                      std::function<void()> retry)
        : Screen(db, localization, services, parent), retry_(std::move(retry))
    {
    }
    void refresh() override { retry_(); }

private:
    std::function<void()> retry_;
};

// The stored settings start-up reads as numbers; one that cannot be read
// gives a sentence naming it (under its label in Settings) and its text.
QString unreadable_settings_text(const Database& db, const Localization& localization)
{
    QStringList sentences;
    const auto check = [&](const char* key, const char* label, const auto& read) {
        try {
            read();
        } catch (const ConversionError&) {
            const QString name = QStringLiteral("%1 (\"%2\")").arg(localization.t(QLatin1String(label)),
                                                                   db.get_setting(QLatin1String(key)));
            sentences << localization.t(QStringLiteral("setting_unreadable"), name);
        }
    };
    check("current_balance", "start_balance", [&] { db.get_current_balance(); });
    check("soon_days", "soon_days", [&] { db.get_soon_days(); });
    return sentences.join(QLatin1Char('\n'));
}

// Runs `work` once, as soon as the event loop is free after the first paint
// of `window` (or after a second, should the window never be painted). It
// lives as long as `owner`, so the work never outlives what it uses.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, QObject* owner, std::function<void()> work)
        : QObject(owner), window_(window), work_(std::move(work))
    {
        window_->installEventFilter(this);
        QTimer::singleShot(kFallbackMs, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kFallbackMs = 1000;

    void run()
    {
        if (done_) {
            return;
        }
        done_ = true;
        window_->removeEventFilter(this);
        work_();
    }

    QWidget* window_;
    std::function<void()> work_;
    bool done_ = false;
};

} // namespace

TillwiseApp::TillwiseApp(MainWindow* root, ScreenFactories factories, const QString& db_path, int hourly_interval_ms,
                         std::optional<int> lock_wait_ms)
    : root_(root), factories_(std::move(factories)), hourly_interval_ms_(hourly_interval_ms)
{
    if (root_ == nullptr) {
        throw std::invalid_argument("TillwiseApp needs a main window");
    }
    try {
        const int lock_wait = lock_wait_ms.value_or(Database::kDefaultBusyTimeoutMs);
        // A file that needs setting up at length says so in a window of its own first.
        prepare_data_file(db_path, lock_wait);
        db_ = std::make_unique<Database>(db_path, lock_wait);
        start_up();
    } catch (...) {
        // Leave the window as it was: no application object, no widgets of ours.
        tear_down();
        throw;
    }
}

TillwiseApp::~TillwiseApp()
{
    tear_down();
}

void TillwiseApp::start_up()
{
    // The two settings the window is built with are read first; then the
    // store catches up on a thread of its own while the window is built.
    // Everything the catch-up writes is committed before the first screen
    // reads the store, so it already shows swept statuses: the dashboard's
    // first read waits for it. Occurrences come first, so those due while the
    // program was closed are swept with the rest. The other half of the sweep,
    // the fresh stamp on every row that was overdue already, changes nothing on
    // screen: it follows the first paint, so that the window does not wait for
    // a rewrite of every overdue row.
    const QString theme = db_->get_setting(QStringLiteral("ui_theme"), QStringLiteral("light"));
    const QString language = db_->get_setting(QStringLiteral("language"), QStringLiteral("sr"));
    db_->start_catch_up();

    // The theme comes first: nothing of the shell exists yet to be restyled.
    root_->services().apply_theme(theme);

    localization_ = std::make_unique<Localization>(language);
    qt_translations_ = std::make_unique<QtTranslations>(language);

    root_->setWindowTitle(
        localization_->t(QStringLiteral("app_title")));
    root_->setMinimumSize(1000, 600);
    restore_window_placement();

    root_->services().set_localization(localization_.get());
    // A page asks for another through the window, as a navigation button
    // does; the page that asks is let go, not deleted, under its handler.
    root_->services().set_navigator([this](ScreenKey key, const ScreenRequest& request) {
        run_reporting_failure([&] { show_screen(key, request); });
    });

    create_ui();
    update_navigation_text();
    show_dashboard();
    // A catch-up that failed fails the start, as it did before the window
    // was built.
    db_->finish_catch_up();
    new AfterFirstPaint(root_, this, [this] {
        run_reporting_failure([this] { db_->renew_overdue(); });
        start_up_settled_ = true;
    });

    hourly_timer_ = new QTimer(this);
    hourly_timer_->setSingleShot(true);
    connect(hourly_timer_, &QTimer::timeout, this, &TillwiseApp::periodic_update);
    hourly_timer_->start(hourly_interval_ms_);
    started_ = true;

    // A setting that cannot be read does not keep the program from starting:
    // the window comes up and, once it shows, says what to correct in Settings.
    QTimer::singleShot(0, this, [this] {
        run_reporting_failure([this] {
            const QString problems = unreadable_settings_text(*db_, *localization_);
            if (!problems.isEmpty()) {
                root_->services().interactor().show_error(root_, localization_->t(QStringLiteral("error")), problems);
            }
        });
    });
}

void TillwiseApp::restore_window_placement()
{
    QSettings settings = window_settings();
    const QRect saved = settings.value(QStringLiteral("window/geometry")).toRect();
    const bool maximized = settings.value(QStringLiteral("window/maximized"), false).toBool();
    if (!saved.isValid()) {
        root_->resize(kDefaultWindowSize);
    } else {
        // A place that no screen shows any more (a monitor unplugged since)
        // would put the window out of reach: then only its size is kept.
        bool visible_somewhere = false;
        for (const QScreen* screen : QGuiApplication::screens()) {
            visible_somewhere = visible_somewhere || screen->availableGeometry().intersects(saved);
        }
        if (visible_somewhere) {
            root_->setGeometry(saved);
        } else {
            root_->resize(saved.size());
        }
    }
    if (maximized) {
        // Taken on at the first show.
        root_->setWindowState(root_->windowState() | Qt::WindowMaximized);
    }
}

void TillwiseApp::save_window_placement() const
{
    QSettings settings = window_settings();
    // The size to return to from a maximised window, not the screen's.
    settings.setValue(QStringLiteral("window/geometry"), root_->normalGeometry());
    settings.setValue(QStringLiteral("window/maximized"), root_->isMaximized());
    settings.sync();
}

void TillwiseApp::tear_down()
{
    if (started_ && root_ != nullptr) {
        save_window_placement();
        started_ = false;
    }
    if (hourly_timer_ != nullptr) {
        hourly_timer_->stop();
    }
    // The pages follow the store's change signal; they go before the store.
    delete container_;
    nav_buttons_.clear();
    if (root_ != nullptr && localization_ != nullptr && root_->services().localization() == localization_.get()) {
        root_->services().set_localization(nullptr);
    }
    if (root_ != nullptr) {
        root_->services().set_navigator({});
    }
}

QWidget* TillwiseApp::top_bar_frame() const
{
    return current_screen_ != nullptr ? current_screen_->top_bar_area() : nullptr;
}

QWidget* TillwiseApp::screen_frame() const
{
    return current_screen_ != nullptr ? current_screen_->parent_area() : nullptr;
}

QLabel* TillwiseApp::title_label() const
{
    return title_label_;
}

QPushButton* TillwiseApp::nav_button(ScreenKey key) const
{
    const auto it = nav_buttons_.find(key);
    return it != nav_buttons_.end() ? it->second.data() : nullptr;
}

void TillwiseApp::create_ui()
{
    container_ = new_frame(root_, "main_container");
    root_->setCentralWidget(container_);
    auto* row = new QHBoxLayout(container_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Sidebar: 10 left, 5 right, 10 above and below; 220 wide whatever its texts need.
    sidebar_ = new_frame(container_, "sidebar");
    set_style_role(sidebar_, QStringLiteral("Card"));
    sidebar_->setFixedWidth(kSidebarWidth);
    auto* sidebar_box = new QVBoxLayout;
    sidebar_box->setContentsMargins(10, 10, 5, 10);
    sidebar_box->addWidget(sidebar_);
    row->addLayout(sidebar_box);

    auto* sidebar_layout = new QVBoxLayout(sidebar_);
    sidebar_layout->setContentsMargins(0, 0, 0, 0);
    sidebar_layout->setSpacing(0);
    sidebar_layout->addSpacing(15);
    title_label_ = new QLabel(QStringLiteral("Norvale Tillwise"), sidebar_);
    title_label_->setObjectName(QStringLiteral("sidebar_title"));
    set_style_role(title_label_, QStringLiteral("CardTitle"));
    // Its own font over the role's: only a sheet of its own outranks the role.
    title_label_->setStyleSheet(own_font_sheet(FontFace::interface, 14, true));
    sidebar_layout->addWidget(title_label_, 0, Qt::AlignHCenter);
    sidebar_layout->addSpacing(20);
    sidebar_layout->addStretch(1);

    nav_buttons_.clear();

    // Content area: 5 on every side; it holds one page at a time.
    content_frame_ = new_frame(container_, "content_frame");
    auto* content_box = new QVBoxLayout;
    content_box->setContentsMargins(5, 5, 5, 5);
    content_box->addWidget(content_frame_);
    row->addLayout(content_box, 1);

    auto* content_layout = new QVBoxLayout(content_frame_);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    pages_ = new QStackedWidget(content_frame_);
    pages_->setObjectName(QStringLiteral("pages"));
    content_layout->addWidget(pages_, 1);

    // Window-wide keys, owned by the container so that they go with the shell.
    for (const ScreenKey key : kScreenKeys) {
        auto* shortcut = new QShortcut(nav_sequence(key), container_);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, key] { run_reporting_failure([&] { show_screen(key); }); });
    }
    auto* refresh_key = new QShortcut(QKeySequence(Qt::Key_F5), container_);
    refresh_key->setContext(Qt::WindowShortcut);
    connect(refresh_key, &QShortcut::activated, this, [this] {
        run_reporting_failure([this] {
            if (current_screen_ != nullptr) {
                const BusyCursor busy;
                current_screen_->refresh_or_show_error();
            }
        });
    });
}

void TillwiseApp::update_navigation_text()
{
    auto* layout = qobject_cast<QVBoxLayout*>(sidebar_ != nullptr ? sidebar_->layout() : nullptr);
    if (layout == nullptr) {
        throw std::logic_error("the navigation needs the sidebar (create_ui first)");
    }
    for (auto& [key, button] : nav_buttons_) {
        delete button.data();
    }
    nav_buttons_.clear();

    // Everything below the title block (the spacing around the old buttons
    // and the closing stretch) goes too; the new buttons take its place.
    const int first_nav_item = layout->indexOf(title_label_) + 2;
    while (layout->count() > first_nav_item) {
        delete layout->takeAt(first_nav_item);
    }

    for (const ScreenKey key : kScreenKeys) {
        const NavEntry entry = nav_entry(key);
        const QString text = QString::fromUtf16(entry.icon) +
                             localization_->t(QLatin1String(entry.text_key));
        // "&&": an ampersand in a translation is text, not a keyboard mnemonic.
        auto* button = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")), sidebar_);
        button->setAccessibleName(text);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(
            localization_->t(QLatin1String(entry.text_key)),
            nav_sequence(key).toString(QKeySequence::NativeText)));
        button->setObjectName(QLatin1String(entry.object_name));
        // Fills the sidebar's width and never widens it.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        set_style_role(button, QStringLiteral("Nav"));
        connect(button, &QPushButton::clicked, this, [this, key] { run_reporting_failure([&] { show_screen(key); }); });
        layout->addSpacing(5);
        layout->addWidget(button);
        layout->addSpacing(5);
        nav_buttons_[key] = button;
    }
    layout->addStretch(1);
}

void TillwiseApp::update_nav_highlight(ScreenKey active)
{
    for (const ScreenKey key : kScreenKeys) {
        if (QPushButton* button = nav_button(key)) {
            set_style_role(button, key == active ? QStringLiteral("NavActive") : QStringLiteral("Nav"));
        }
    }
}

void TillwiseApp::leave_current_screen()
{
    if (current_screen_ == nullptr) {
        return;
    }
    Screen* old = current_screen_;
    current_screen_ = nullptr;
    // It never refreshes again, and leaves the window at once; it goes from
    // the stack once none of its handlers can still be running.
    disconnect(&db_->data_file(), nullptr, old, nullptr);
    old->hide();
    let_left_pages_go();
}

void TillwiseApp::let_left_pages_go()
{
    if (pages_ == nullptr) {
        return;
    }
    // A page's handler may have opened a box or a dialog (a nested event
    // loop) in which a navigation button was pressed: deleted now, or by a
    // deleteLater posted from inside that loop, the page would go with its
    // handler still waiting below the box. The pages wait for the box to go.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        connect(modal, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &TillwiseApp::let_left_pages_go); });
        return;
    }
    if (QThread::currentThread()->loopLevel() > 1) {
        return; // the next switch or box lets them go
    }
    for (int i = pages_->count() - 1; i >= 0; --i) {
        QWidget* page = pages_->widget(i);
        if (page != current_screen_) {
            pages_->removeWidget(page);
            page->deleteLater();
        }
    }
}

void TillwiseApp::show_screen(ScreenKey key, const ScreenRequest& request)
{
    const auto factory = factories_.find(key);
    if (factory == factories_.end() || !factory->second) {
        throw std::logic_error("no screen class for \"" + screen_key_text(key).toStdString() + "\"");
    }
    leave_current_screen();
    Screen* screen = nullptr;
    try {
        const BusyCursor busy;
        screen = factory->second(*db_, *localization_, root_->services(), pages_);
    } catch (const DatabaseError& error) {
        // The data file could not be read (locked, gone, damaged) or a stored
        // setting could not: both can pass, so the page stands in and says
        // why. Anything else is a fault of the program and ends the start.
        report_unhandled_error(error.what());
        screen =
            new UnavailableScreen(*db_, *localization_, root_->services(), pages_, [this, key] { show_screen(key); });
        screen->show_error_state(data_file_failure_text(error, *localization_));
    } catch (const ConversionError& error) {
        report_unhandled_error(error.what());
        screen =
            new UnavailableScreen(*db_, *localization_, root_->services(), pages_, [this, key] { show_screen(key); });
        screen->show_error_state(data_file_failure_text(error, *localization_));
    }
    if (screen == nullptr) {
        throw std::logic_error("the screen \"" + screen_key_text(key).toStdString() + "\" was not built");
    }
    screen->setObjectName(QStringLiteral("screen_") + screen_key_text(key));
    pages_->addWidget(screen);
    pages_->setCurrentWidget(screen);
    screen->show();
    current_screen_ = screen;
    current_key_ = key;
    update_nav_highlight(key);
    if (!request.empty()) {
        screen->open_with(request);
    }
}

void TillwiseApp::periodic_update()
{
    run_reporting_failure([this] {
        const int announced = db_->data_file().changes_announced();
        {
            // One run, one change: the page refreshes once for both writes.
            const DataFile::Batch one_change(db_->data_file());
            db_->create_due_occurrences();
            db_->update_overdue_status();
        }
        // With nothing written the page still follows the clock: the day
        // may have turned since it was built.
        if (db_->data_file().changes_announced() == announced && current_screen_ != nullptr) {
            current_screen_->refresh_or_show_error();
        }
    });
    if (hourly_timer_ != nullptr) {
        hourly_timer_->start(hourly_interval_ms_);
    }
}

void TillwiseApp::refresh_localization()
{
    update_navigation_text();
    if (current_screen_ != nullptr) {
        current_screen_->refresh();
    }
}

} // namespace tillwise
