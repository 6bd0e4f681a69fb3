#include "app/screen.h"

#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "i18n/localization.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <algorithm>

namespace tillwise {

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
    }
    return QString();
}

void place_in_area(QWidget* area, QWidget* child, int stretch)
{
    if (area->layout() == nullptr) {
        auto* column = new QVBoxLayout(area);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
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
    const auto topmost = std::min_element(selected.begin(), selected.end(),
                                          [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    bool ok = false;
    const qlonglong id = topmost->data(id_role).toString().toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(id);
}

ScreenBase::ScreenBase(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization)
    : parent_(parent), top_bar_(top_bar), db_(db)
{
    if (MainWindow* main = MainWindow::of(parent)) {
        app_ = main->app();
    }
    if (localization == nullptr && app_ != nullptr) {
        localization = &app_->localization();
    }
    if (localization == nullptr) {
        own_localization_ = std::make_unique<Localization>(QStringLiteral("sr"));
        localization = own_localization_.get();
    }
    localization_ = localization;
}

ScreenBase::~ScreenBase()
{
    // A screen that goes while its widgets are still shown (the application
    // closing) takes them along, so no widget outlives the object its
    // handlers call into.
    delete body_.data();
    delete bar_.data();
}

void ScreenBase::own_widgets(QWidget* body, QWidget* bar)
{
    Q_ASSERT(body != nullptr && bar != nullptr);
    body_ = body;
    bar_ = bar;
    owns_widgets_ = true;
}

bool ScreenBase::alive() const
{
    // Both roots are registered non-null; a null pointer now means destroyed.
    return owns_widgets_ && !body_.isNull() && !bar_.isNull();
}

void ScreenBase::ensure_alive() const
{
    if (!alive()) {
        throw StaleScreenError();
    }
}

QString ScreenBase::t(const QString& key, const QString& default_text) const
{
    return localization_->t(key, default_text);
}

} // namespace tillwise
