#pragma once

#include "app/interactor.h"
#include "app/screen.h"
#include "theme/theme.h"

#include <functional>
#include <optional>

class QString;

namespace tillwise {

class DialogOpener;
class Localization;

// What screens and dialogs use besides the data file and their catalogue:
// the message boxes and file dialogs, the data-entry dialogs, the theme and
// the way to another page. The window's owner makes one (the main window
// holds it; the shell fills it in) and hands it to every screen and dialog
// it builds. They keep the reference, so that a theme applied later, or an
// interactor a test installs, reaches them too.
class Services {
public:
    // Switches the window to another page with a request for it.
    using Navigator = std::function<void(ScreenKey key, const ScreenRequest& request)>;

    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Every message box and file dialog: the interactor installed, else the
    // real one (QtInteractor, with the program's words on its buttons).
    Interactor& interactor() const;
    // Not owned; nullptr puts the real one back.
    void set_interactor(Interactor* interactor) { interactor_ = interactor; }

    // The data-entry dialogs: the opener installed, or nullptr for the real
    // dialogs (see dialog_opener_for). Not owned.
    DialogOpener* dialog_opener() const { return dialog_opener_; }
    void set_dialog_opener(DialogOpener* opener) { dialog_opener_ = opener; }

    // The program's catalogue: message boxes name their buttons with it, and
    // a dialog opened without a catalogue of its own uses it. Not owned;
    // nullptr until the shell has one.
    Localization* localization() const { return localization_; }
    void set_localization(Localization* localization);

    // The theme applied last; empty until one is.
    const std::optional<ThemeColors>& theme_colors() const { return theme_colors_; }
    // The same, or nullptr when none has been applied.
    const ThemeColors* applied_theme() const { return theme_colors_ ? &*theme_colors_ : nullptr; }
    void set_theme_colors(std::optional<ThemeColors> colors) { theme_colors_ = std::move(colors); }
    // Styles a multi-line text the style sheet cannot reach; empty until a
    // theme has been applied.
    const TextThemeHook& text_theme_hook() const { return text_theme_hook_; }
    void set_text_theme_hook(TextThemeHook hook) { text_theme_hook_ = std::move(hook); }
    // Installs the theme `theme_name` for the application (see install_theme)
    // and keeps its colours and text hook here.
    void apply_theme(const QString& theme_name);

    // Empty while no shell runs in the window (a page on its own in a test).
    const Navigator& navigator() const { return navigator_; }
    void set_navigator(Navigator navigator) { navigator_ = std::move(navigator); }

private:
    mutable QtInteractor real_interactor_;
    Interactor* interactor_ = nullptr;
    DialogOpener* dialog_opener_ = nullptr;
    Localization* localization_ = nullptr;
    std::optional<ThemeColors> theme_colors_;
    TextThemeHook text_theme_hook_;
    Navigator navigator_;
};

} // namespace tillwise
