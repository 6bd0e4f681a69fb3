#include "app/main_window.h"

#include <QPainter>
#include <QStyleOption>

namespace tillwise {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {}

MainWindow::~MainWindow() = default;

void MainWindow::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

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

} // namespace tillwise
