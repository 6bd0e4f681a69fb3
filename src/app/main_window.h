#pragma once

#include "app/services.h"

#include <QMainWindow>

namespace tillwise {

// The program's top-level window. It holds the services its screens and
// dialogs are handed (see Services). A QMainWindow, so that screen readers
// present it as a window rather than an anonymous pane; the shell's content
// is its central widget.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Services& services() { return services_; }
    const Services& services() const { return services_; }

protected:
    // Lets the style sheet paint the window's own background.
    void paintEvent(QPaintEvent* event) override;

private:
    Services services_;
};

} // namespace tillwise
