#pragma once

#include "app/screen.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace tillwise {

class SeriesListModel;

// Every recurring series with its rule, next due date and what remains, and
// the actions on the selected one.
class RecurringScreen : public Screen {
    Q_OBJECT
public:
    RecurringScreen(Database& db, Localization& localization, Services& services, QWidget* parent = nullptr);
    ~RecurringScreen() override;

    void refresh() override;

    // Each acts on the selected series; without one it says so.
    void edit_series();
    void skip_next();
    void end_after_chosen();
    void delete_series();

    struct Widgets {
        QLabel* title = nullptr;
        QLabel* empty_hint = nullptr;
        QTreeView* view = nullptr;
        QPushButton* edit_button = nullptr;
        QPushButton* skip_button = nullptr;
        QPushButton* delete_button = nullptr;
        // The occurrences still to come of the selected series (item data:
        // the nominal date) and the button that ends the series after one.
        QComboBox* end_choice = nullptr;
        QPushButton* end_button = nullptr;
    };
    const Widgets& widgets() const { return w_; }

private:
    void create_top_bar();
    void create_body();
    std::optional<std::int64_t> selected_series() const;
    // The selected series, or nullopt after telling the user to pick one.
    std::optional<std::int64_t> series_or_hint();
    void fill_end_choice();
    void select_series(std::int64_t id);

    Widgets w_;
    SeriesListModel* model_ = nullptr;
};

}  // namespace tillwise
