#pragma once

// Helpers shared by the shell and theme tests: screens written for the tests,
// a capture of standard error, and colours read back from rendered widgets.

#include "app/screen.h"
#include "app/tillwise_app.h"
#include "support/printers.h"
#include "support/stderr_capture.h"

#include <QBoxLayout>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <ostream>

namespace tillwise::testing {

// What the probe screens did, in order: "build dashboard#1", "refresh payments#2", ...
struct ScreenLog {
    std::vector<std::string> events;
    int next_serial = 1;
    // Called from a probe's refresh before it does anything; may throw.
    std::function<void(ScreenKey, int serial)> on_refresh;
    // Called at construction after the widgets exist; may throw.
    std::function<void(ScreenKey, int serial)> on_build;
    // The store the last probe was built with, for a hook that reads as a
    // real screen does.
    Database* store = nullptr;
};

inline std::string key_name(ScreenKey key)
{
    return screen_key_text(key).toStdString();
}

// A page built the way the real ones are: a bar into its top bar area and a
// body into its body area.
class ProbeScreen : public Screen {
public:
    ProbeScreen(Database& db, Localization& localization, Services& services, QWidget* parent, ScreenKey key,
                ScreenLog& log)
        : Screen(db, localization, services, parent), key_(key), log_(log), serial_(log.next_serial++)
    {
        body_ = new QLabel(QString::fromStdString(name()), parent_area());
        body_->setObjectName(QStringLiteral("probe_body"));
        bar_ = new QLabel(QString::fromStdString(name()), top_bar_area());
        place_in_area(parent_area(), body_);
        place_in_area(top_bar_area(), bar_);
        log_.events.push_back("build " + name());
        log_.store = &db;
        if (log_.on_build) {
            log_.on_build(key_, serial_);
        }
    }

    void refresh() override
    {
        if (log_.on_refresh) {
            log_.on_refresh(key_, serial_);
        }
        ++refreshes_;
        body_->setText(QString::fromStdString(name()) + QStringLiteral(" refreshed ") + QString::number(refreshes_));
        log_.events.push_back("refresh " + name());
    }

    std::string name() const { return key_name(key_) + "#" + std::to_string(serial_); }
    int serial() const { return serial_; }
    int refreshes() const { return refreshes_; }
    QLabel* body() const { return body_; }

private:
    ScreenKey key_;
    ScreenLog& log_;
    int serial_;
    int refreshes_ = 0;
    QLabel* body_ = nullptr;
    QLabel* bar_ = nullptr;
};

inline ScreenFactories probe_factories(ScreenLog& log)
{
    ScreenFactories factories;
    for (const ScreenKey key : kScreenKeys) {
        factories[key] = [&log, key](Database& db, Localization& localization, Services& services,
                                     QWidget* parent) -> Screen* {
            return new ProbeScreen(db, localization, services, parent, key, log);
        };
    }
    return factories;
}

// Every line of a capture, the Qt and QTest remarks included.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// The colour actually drawn at `point` of `widget`, read from a rendering of
// its whole window, so transparency and parents' backgrounds count.
inline QString drawn_colour(QWidget* widget, QPoint point)
{
    QWidget* window = widget->window();
    const QImage image = window->grab().toImage();
    return image.pixelColor(widget->mapTo(window, point)).name(QColor::HexRgb).toUpper();
}

inline QString drawn_colour(QWidget* widget)
{
    return drawn_colour(widget, QPoint(2, 2));
}

} // namespace tillwise::testing
