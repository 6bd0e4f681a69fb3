// The composition root: the real screens and dialogs wired into the shell.
#include "app/interactor.h"
#include "app/main_window.h"
#include "app/start_failure.h"
#include "app/tillwise_app.h"
#include "app/tillwise_application.h"
#include "i18n/localization.h"
#include "store/data_file_maintenance.h"
#include "store/database.h"
#include "store/errors.h"
#include "ui/categories_partners/categories_partners_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/payments/payments_screen.h"
#include "ui/recurring/recurring_screen.h"
#include "ui/settings/settings_screen.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

template <typename ScreenClass>
tillwise::ScreenFactory factory()
{
    return [](tillwise::Database& db, tillwise::Localization& localization, tillwise::Services& services,
              QWidget* parent) -> tillwise::Screen* { return new ScreenClass(db, localization, services, parent); };
}

// Started from a menu, standard error goes nowhere anyone looks: a null
// device, a closed descriptor, the session log's socket, or a session log
// file such as ~/.xsession-errors. So wherever a window can be seen, a
// refusal is shown in one as well; only without a display (a headless run)
// does the line on standard error have to do, unless even that goes nowhere.
bool display_available()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool nobody_reads_stderr()
{
    if (::isatty(STDERR_FILENO)) {
        return false;
    }
    struct stat info {};
    if (::fstat(STDERR_FILENO, &info) != 0) {
        return true;
    }
    if (S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode)) {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything else: safety copies left by an earlier run are told
    // apart from ones a run started later is making.
    const QDateTime started = QDateTime::currentDateTime();

    tillwise::TillwiseApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TILLWISE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Norvale Tillwise: a cash-flow tracker."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The data file to open (created if missing), or a shared "
                                                "database on a PostgreSQL server: a postgresql:// URI or a "
                                                "libpq connection string. "
                                                "Default: tillwise.db in the working directory."),
                                 QStringLiteral("[file|postgresql://user@host/database]"));
    parser.process(application);  // --help and --version print and exit here
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "tillwise: one data file at a time\n");
        return 2;
    }
    const QString db_path = files.isEmpty() ? QStringLiteral("tillwise.db") : files.front();
    const bool on_server = tillwise::Database::is_server_target(db_path);

    tillwise::MainWindow root;
    std::unique_ptr<tillwise::TillwiseApp> app;
    try {
        if (!on_server) {
            tillwise::refuse_foreign_database(db_path);
        }
        app = std::make_unique<tillwise::TillwiseApp>(
            &root,
            tillwise::ScreenFactories{
                {tillwise::ScreenKey::dashboard, factory<tillwise::DashboardScreen>()},
                {tillwise::ScreenKey::payments, factory<tillwise::PaymentsScreen>()},
                {tillwise::ScreenKey::categories, factory<tillwise::CategoriesPartnersScreen>()},
                {tillwise::ScreenKey::settings, factory<tillwise::SettingsScreen>()},
                {tillwise::ScreenKey::recurring, factory<tillwise::RecurringScreen>()},
            },
            db_path);
    } catch (const std::exception& error) {
        if (dynamic_cast<const tillwise::ForeignDatabaseError*>(&error) != nullptr) {
            std::fprintf(stderr, "tillwise: cannot start: %s: %s\n",
                         QFile::encodeName(on_server ? tillwise::Database::target_name(db_path) : db_path).constData(),
                         error.what());
        } else {
            std::fprintf(stderr, "tillwise: cannot start: %s\n", error.what());
        }
        if (display_available() || nobody_reads_stderr()) {
            // The file could not be read, so neither could its language: the
            // default one speaks.
            const tillwise::Localization localization;
            tillwise::QtInteractor().show_error(nullptr, localization.t(QStringLiteral("error")),
                                                tillwise::start_failure_text(db_path, error, localization));
        }
        return 1;
    }
    // The data file is ours and open: what a killed export or import left
    // beside it can go.
    if (!on_server) {
        tillwise::remove_stale_temporaries(db_path, started);
    }

    root.show();
    const int status = application.exec();
    app.reset();  // screens and store go before the window they live in
    return status;
}
