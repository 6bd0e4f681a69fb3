/*
 * Lets the top-level window paint the style sheet's background, which a QMainWindow subclass
 * otherwise leaves unpainted.
 */
#include "app/main_window.h"

#include <QPainter>
#include <QStyleOption>

namespace tillwise {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {}

MainWindow::~MainWindow() = default;

void MainWindow::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace tillwise
