/*
 * Holds what every page shares: helpers that word store failures for a person, place widgets in an
 * area and read a list's selection, and the Screen base with its error line, top bar and body. A
 * Screen listens for the data file's changed signal, and each change is counted and then refreshes
 * the page through refresh_or_show_error. That method turns any exception into the visible error
 * line plus a report, and a later success hides the line again. Actions that read or write go
 * through run_data_action, whose failures reach the interactor's error box.
 */
#include "app/screen.h"

#include "app/services.h"
#include "app/tillwise_application.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace tillwise {

std::optional<QString> known_failure_text(const std::exception& error, const Localization& localization)
{
    // Only the store's own error type can carry the three known cases; any other exception, and a
    // store error of any other kind, gives nullopt.
    const auto* database_error = dynamic_cast<const DatabaseError*>(&error);
    if (database_error == nullptr) {
        return std::nullopt;
    }
    if (database_error->is_connection_lost()) {
        return localization.t(QStringLiteral("connection_lost"));
    }
    if (database_error->is_read_only_server()) {
        return localization.t(QStringLiteral("read_only_database"));
    }
    if (database_error->is_locked()) {
        return localization.t(QStringLiteral("database_locked"));
    }
    return std::nullopt;
}

QString data_file_failure_text(const std::exception& error, const Localization& localization)
{
    if (std::optional<QString> known = known_failure_text(error, localization)) {
        return *known;
    }
    // The store's message is kept in brackets after our sentence, so the reader gets a translated
    // account and a helper still gets the exact engine text.
    return localization.t(QStringLiteral("data_file_unavailable")) + QStringLiteral(" (") +
           QString::fromUtf8(error.what()) + QLatin1Char(')');
}

QString screen_key_text(ScreenKey key)
{
    switch (key) {
    case ScreenKey::dashboard:
        return QStringLiteral("dashboard");
    case ScreenKey::payments:
        return QStringLiteral("payments");
    case ScreenKey::categories:
        return QStringLiteral("categories");
    case ScreenKey::settings:
        return QStringLiteral("settings");
    case ScreenKey::recurring:
        return QStringLiteral("recurring");
    }
    // Reached only by a value outside the five named keys, such as one cast from an int; it gives
    // an empty text.
    return QString();
}

void place_in_area(QWidget* area, QWidget* child, int stretch)
{
    if (area->layout() == nullptr) {
        auto* column = new QVBoxLayout(area);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // A layout already set on the area that is not a box cannot take a stretch, so the child is
    // added there without one.
    if (auto* box = qobject_cast<QBoxLayout*>(area->layout())) {
        box->addWidget(child, stretch);
    } else {
        area->layout()->addWidget(child);
    }
    child->show();
}

std::optional<std::int64_t> topmost_selected_id(const QAbstractItemView* view, int id_role)
{
    const QItemSelectionModel* selection = view != nullptr ? view->selectionModel() : nullptr;
    if (selection == nullptr) {
        return std::nullopt;
    }
    const QModelIndexList selected = selection->selectedIndexes();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    // selectedIndexes has one entry per selected cell, so a row appears once per column; the
    // lowest row number is the row shown on top, and on a tie min_element keeps the first.
    const auto topmost = std::min_element(selected.begin(), selected.end(),
                                          [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    bool ok = false;
    // The id is parsed from text, so an empty or non-numeric value gives nullopt rather than a
    // zero id.
    const qlonglong id = topmost->data(id_role).toString().toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(id);
}

Screen::Screen(Database& db, Localization& localization, Services& services, QWidget* parent)
    : QWidget(parent), db_(db), localization_(localization), services_(services)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Above everything else, so that a page that could not read its data
    // says so where the eye lands first instead of standing empty.
    error_label_ = new QLabel(this);
    error_label_->setObjectName(QStringLiteral("screen_error"));
    error_label_->setWordWrap(true);
    error_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_label_->hide();
    column->addWidget(error_label_);
    top_bar_area_ = new QFrame(this);
    top_bar_area_->setObjectName(QStringLiteral("top_bar_frame"));
    body_area_ = new QFrame(this);
    body_area_->setObjectName(QStringLiteral("screen_frame"));
    column->addWidget(top_bar_area_);
    column->addSpacing(10);
    // Stretch 1 gives the body all spare height, while the error line and top bar keep their
    // natural size.
    column->addWidget(body_area_, 1);

    // The shell disconnects a page it leaves, so only the page on show refreshes on a change.
    connect(&db_.data_file(), &DataFile::changed, this, &Screen::on_data_changed);
}

Screen::~Screen() = default;

QString Screen::t(const QString& key) const
{
    return localization_.t(key);
}

void Screen::refresh_failed(const QString& message)
{
    report_unhandled_error(message.toUtf8().constData());
}

void Screen::show_error_state(const QString& text)
{
    error_label_->setText(text);
    error_label_->show();
}

bool Screen::refresh_or_show_error()
{
    try {
        refresh();
    } catch (const std::exception& error) {
        // The error line gets the worded sentence; the report keeps the engine's raw message.
        show_error_state(data_file_failure_text(error, localization_));
        refresh_failed(QString::fromUtf8(error.what()));
        return false;
    } catch (...) {
        // An exception of a non-standard type has no message, so the generic sentence stands
        // alone.
        show_error_state(t(QStringLiteral("data_file_unavailable")));
        refresh_failed(QStringLiteral("unknown error"));
        return false;
    }
    // Hidden only after success, so a page that recovers drops the line left by an earlier
    // failure.
    error_label_->hide();
    return true;
}

void Screen::report_action_failure(const std::exception& error)
{
    services_.interactor().show_error(this, t(QStringLiteral("error")), data_file_failure_text(error, localization_));
}

void Screen::on_data_changed()
{
    // Counted before the refresh, so a change whose refresh fails still counts.
    ++change_refreshes_;
    // The write has happened; a screen that cannot show it yet must not turn
    // the writer's action into a failure, nor let the failure into the signal.
    refresh_or_show_error();
}

} // namespace tillwise
