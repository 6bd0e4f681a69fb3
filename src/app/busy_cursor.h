#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace tillwise {

// The wait cursor for as long as it lives: a store call may wait up to its
// busy timeout for another program's lock, and a frozen arrow looks like a hang.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace tillwise
