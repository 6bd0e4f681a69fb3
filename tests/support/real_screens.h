/*
 * Builds the table of screen factories a test hands to the shell. Each screen key maps to a lambda
 * that constructs the matching screen class on the given store, localization, services and parent.
 */
#pragma once

// The program's own screens, as main() wires them into the shell.

#include "app/tillwise_app.h"
#include "ui/categories_partners/categories_partners_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/payments/payments_screen.h"
#include "ui/recurring/recurring_screen.h"
#include "ui/settings/settings_screen.h"

namespace tillwise::testing {

// ScreenClass must have a constructor taking (Database&, Localization&, Services&, QWidget*) in
// this order, or this lambda fails to compile.
template <typename ScreenClass> ScreenFactory real_screen()
{
    return [](Database& db, Localization& localization, Services& services, QWidget* parent) -> Screen* {
        return new ScreenClass(db, localization, services, parent);
    };
}

inline ScreenFactories real_screens()
{
    return {
        {ScreenKey::dashboard, real_screen<DashboardScreen>()},
        {ScreenKey::payments, real_screen<PaymentsScreen>()},
        {ScreenKey::categories, real_screen<CategoriesPartnersScreen>()},
        {ScreenKey::settings, real_screen<SettingsScreen>()},
        {ScreenKey::recurring, real_screen<RecurringScreen>()},
    };
}

} // namespace tillwise::testing
