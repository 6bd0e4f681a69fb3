#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class QAbstractItemView;

namespace tillwise {

class Database;
class Localization;
class TillwiseApp;

// The four screens, in the order of the navigation buttons and of every loop over them.
enum class ScreenKey { dashboard, payments, categories, settings };

inline constexpr std::array<ScreenKey, 4> kScreenKeys{ScreenKey::dashboard, ScreenKey::payments, ScreenKey::categories,
                                                      ScreenKey::settings};

// "dashboard", "payments", "categories", "settings".
QString screen_key_text(ScreenKey key);

// What the shell knows of a screen: built into the shell's areas by its
// constructor, and able to re-read the store.
class Screen {
public:
    virtual ~Screen() = default;
    virtual void refresh() = 0;
};

// Adds `child` to the layout of one of the shell's areas (a vertical box with
// no margins is created when the area has no layout yet) and shows it.
void place_in_area(QWidget* area, QWidget* child, int stretch = 0);

// The id (the decimal text under `id_role`) of the topmost selected row of a
// list, read through the view's own model so that a sorted list gives the row
// the user sees on top; nullopt when nothing is selected.
std::optional<std::int64_t> topmost_selected_id(const QAbstractItemView* view, int id_role);

// Raised by the refresh of a screen whose widgets the shell has already destroyed.
class StaleScreenError : public std::runtime_error {
public:
    StaleScreenError() : std::runtime_error("the screen's widgets are gone") {}
};

// Shared base of the four screens. Each screen builds one root widget into the
// screen area and one into the top bar area and registers them with
// own_widgets(); once the shell clears its areas those roots are gone, and
// ensure_alive() (first thing in every refresh) fails cleanly instead of
// touching destroyed widgets. A screen destroyed while its roots still exist
// destroys them with it.
class ScreenBase : public Screen {
public:
    ~ScreenBase() override;

    // True while the screen's widgets exist.
    bool alive() const;

    Database& db() const { return db_; }
    // The catalogue the screen uses: the one given, else the application's,
    // else a Serbian one of its own.
    Localization& localization() const { return *localization_; }
    // The application object found on the main window at construction (may be null).
    TillwiseApp* app() const { return app_; }

    QWidget* parent_area() const { return parent_; }
    QWidget* top_bar_area() const { return top_bar_; }

protected:
    ScreenBase(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);

    // Both must be non-null: the root widget built into the screen area and
    // the one built into the top bar area.
    void own_widgets(QWidget* body, QWidget* bar);
    // Throws StaleScreenError when the widgets are gone.
    void ensure_alive() const;

    // Shorthand for localization().t(key, default_text).
    QString t(const QString& key, const QString& default_text) const;

private:
    QPointer<QWidget> parent_;
    QPointer<QWidget> top_bar_;
    QPointer<QWidget> body_;
    QPointer<QWidget> bar_;
    bool owns_widgets_ = false;
    Database& db_;
    std::unique_ptr<Localization> own_localization_;
    Localization* localization_ = nullptr;
    TillwiseApp* app_ = nullptr;
};

} // namespace tillwise
