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

void apply_modern_theme(MainWindow& root, const QString& theme_name)
{
    ThemeColors colors = install_theme(theme_name);
    root.set_text_theme_hook(text_theme_hook(colors));
    root.set_theme_colors(std::move(colors));
}

} // namespace tillwise
