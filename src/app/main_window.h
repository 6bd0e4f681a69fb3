#pragma once

#include "app/screen.h"
#include "theme/theme.h"

#include <QMainWindow>

#include <functional>
#include <optional>

namespace tillwise {

class DialogOpener;
class Interactor;
class Localization;

// The program's top-level window. Screens and dialogs find the active theme
// colours, the text-styling hook, the catalogue, the message-box interactor
// and the dialog seam through it (MainWindow::of). A QMainWindow, so that
// screen readers present it as a window rather than an anonymous pane; the
// shell's content is its central widget.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Switches the window to another page with a request for it.
    using Navigator = std::function<void(ScreenKey key, const ScreenRequest& request)>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The main window `widget` belongs to: its top-level window, or for a
    // dialog or other secondary window, the main window of its parent.
    // nullptr when there is none.
    static MainWindow* of(const QWidget* widget);

    const std::optional<ThemeColors>& theme_colors() const { return theme_colors_; }
    void set_theme_colors(std::optional<ThemeColors> colors) { theme_colors_ = std::move(colors); }

    // Empty until a theme has been applied.
    const TextThemeHook& text_theme_hook() const { return text_theme_hook_; }
    void set_text_theme_hook(TextThemeHook hook) { text_theme_hook_ = std::move(hook); }

    // Not owned; nullptr until the shell has one. Dialogs opened without a
    // catalogue of their own use this one.
    Localization* localization() const { return localization_; }
    void set_localization(Localization* localization) { localization_ = localization; }

    // Not owned. nullptr (the default) means the real QtInteractor.
    Interactor* interactor() const { return interactor_; }
    void set_interactor(Interactor* interactor) { interactor_ = interactor; }

    // Not owned. nullptr (the default) means the real dialogs.
    DialogOpener* dialog_opener() const { return dialog_opener_; }
    void set_dialog_opener(DialogOpener* opener) { dialog_opener_ = opener; }

    // Empty while no shell runs in the window (a page on its own in a test).
    const Navigator& navigator() const { return navigator_; }
    void set_navigator(Navigator navigator) { navigator_ = std::move(navigator); }

protected:
    // Lets the style sheet paint the window's own background.
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ThemeColors> theme_colors_;
    TextThemeHook text_theme_hook_;
    Localization* localization_ = nullptr;
    Interactor* interactor_ = nullptr;
    DialogOpener* dialog_opener_ = nullptr;
    Navigator navigator_;
};

// Installs the theme `theme_name` for the application (see install_theme) and
// leaves its colours and text hook on `root`.
void apply_modern_theme(MainWindow& root, const QString& theme_name = QStringLiteral("light"));

} // namespace tillwise
