#pragma once

#include <QApplication>

namespace tillwise {

// QApplication whose event delivery never lets an exception unwind through the
// event loop: an escaped failure is written to standard error as one line and
// the program carries on.
class TillwiseApplication : public QApplication {
    Q_OBJECT
public:
    TillwiseApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Writes "tillwise: <message>" as one line to standard error.
void report_unhandled_error(const char* message);

}  // namespace tillwise
