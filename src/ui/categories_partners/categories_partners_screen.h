#pragma once

#include "app/screen.h"

namespace tillwise {

// Partners and categories on two tabbed pages.
class CategoriesPartnersScreen : public ScreenBase {
public:
    CategoriesPartnersScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);
    ~CategoriesPartnersScreen() override;

    void refresh() override;
};

}  // namespace tillwise
