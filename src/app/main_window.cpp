#include "app/main_window.h"

namespace tillwise {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {}

MainWindow::~MainWindow() = default;

MainWindow* MainWindow::of(const QWidget* widget)
{
    while (widget != nullptr) {
        QWidget* top = widget->window();
        if (auto* main = qobject_cast<MainWindow*>(top)) {
            return main;
        }
        widget = top->parentWidget();
    }
    return nullptr;
}

}  // namespace tillwise
