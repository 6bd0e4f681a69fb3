#pragma once

// Puts a screen page into a test's main window the way the shell does: as
// the window's one stretching child.

#include <QBoxLayout>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <utility>

namespace tillwise::testing {

// A window layout with no margins, made on first use; in a main window it is
// the layout of its central widget.
inline QBoxLayout* host_layout(QWidget& window)
{
    QWidget* host = &window;
    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        if (main->centralWidget() == nullptr) {
            main->setCentralWidget(new QWidget);
        }
        host = main->centralWidget();
    }
    if (auto* layout = qobject_cast<QBoxLayout*>(host->layout())) {
        return layout;
    }
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Builds ScreenClass(args..., &window) and shows it in the window.
template <typename ScreenClass, typename... Args>
std::unique_ptr<ScreenClass> mount_screen(QWidget& window, Args&&... args)
{
    auto screen = std::make_unique<ScreenClass>(std::forward<Args>(args)..., &window);
    host_layout(window)->addWidget(screen.get(), 1);
    screen->show();
    return screen;
}

} // namespace tillwise::testing
