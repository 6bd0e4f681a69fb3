#pragma once

#include "app/screen.h"

namespace tillwise {

// The full, filterable list of transactions with totals, a details pane and
// the five row actions.
class PaymentsScreen : public ScreenBase {
public:
    PaymentsScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);
    ~PaymentsScreen() override;

    void refresh() override;
};

}  // namespace tillwise
