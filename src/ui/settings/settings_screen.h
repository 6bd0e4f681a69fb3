#pragma once

#include "app/screen.h"

namespace tillwise {

// Preferences, and the backup / restore / clear actions on the data file.
class SettingsScreen : public ScreenBase {
public:
    SettingsScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);
    ~SettingsScreen() override;

    void refresh() override;
};

}  // namespace tillwise
