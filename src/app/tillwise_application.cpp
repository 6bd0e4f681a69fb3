#include "app/tillwise_application.h"

#include <cstdio>
#include <exception>
#include <string>

namespace tillwise {

TillwiseApplication::TillwiseApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tillwise"));
    setOrganizationName(QStringLiteral("Norvale"));
}

bool TillwiseApplication::notify(QObject* receiver, QEvent* event)
{
    // An exception must never unwind through Qt's event loop: that ends the
    // program. Report it and let the loop carry on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report_unhandled_error(error.what());
    } catch (...) {
        report_unhandled_error("unknown error");
    }
    return false;
}

void report_unhandled_error(const char* message)
{
    std::string line(message != nullptr ? message : "");
    // One line, whatever the message holds.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "tillwise: error: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace tillwise
