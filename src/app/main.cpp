// The composition root: the real screens and dialogs wired into the shell.
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "app/tillwise_application.h"
#include "ui/categories_partners/categories_partners_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/payments/payments_screen.h"
#include "ui/settings/settings_screen.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Wraps a screen class as a ScreenFactory that builds a new page of that class each time the shell
// calls it.
template <typename ScreenClass>
tillwise::ScreenFactory factory()
{
    return [](tillwise::Database& db, tillwise::Localization& localization, QWidget* parent) -> tillwise::Screen* {
        return new ScreenClass(db, localization, parent);
    };
}

}  // namespace

int main(int argc, char** argv)
{
    tillwise::TillwiseApplication application(argc, argv);

    tillwise::MainWindow root;
    std::unique_ptr<tillwise::TillwiseApp> app;
    // A failure while the shell is built (no window, or a data file that cannot be prepared or
    // opened) ends the program with one line on standard error and status 1, before any event loop
    // runs.
    try {
        app = std::make_unique<tillwise::TillwiseApp>(
            &root, tillwise::ScreenFactories{
                       {tillwise::ScreenKey::dashboard, factory<tillwise::DashboardScreen>()},
                       {tillwise::ScreenKey::payments, factory<tillwise::PaymentsScreen>()},
                       {tillwise::ScreenKey::categories, factory<tillwise::CategoriesPartnersScreen>()},
                       {tillwise::ScreenKey::settings, factory<tillwise::SettingsScreen>()},
                   });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tillwise: cannot start: %s\n", error.what());
        return 1;
    }
    root.show();
    // Runs until the application quits; its status is returned only after the shell below has been
    // torn down.
    const int status = application.exec();
    app.reset();  // screens and store go before the window they live in
    return status;
}
