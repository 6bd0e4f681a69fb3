#pragma once

#include "app/screen.h"

namespace tillwise {

// The first screen: key figures for a period, the urgent and due lists with
// their status actions, and the day-by-day balance chart.
class DashboardScreen : public ScreenBase {
public:
    DashboardScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);
    ~DashboardScreen() override;

    void refresh() override;
};

}  // namespace tillwise
