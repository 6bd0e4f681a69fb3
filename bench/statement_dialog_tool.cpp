// Chooses a statement file as a person would and times what follows: from
// the choice to the preview on screen, then (with --import) from the choice
// to the reading done by Import; for a file read with no preview (camt.053,
// OFX), from the choice to the statement read. The date order is picked as a person would
// when the preview asks for it. Run it under /usr/bin/time -v for the peak
// memory; it prints its own peak at each step too.
//
//   statement_dialog FILE [--import]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// data file is a fresh one in a temporary folder.

#include "app/interactor.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "ui/statements/statement_reading_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <string>

using namespace tillwise;

namespace {

long long peak_kb()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            long long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// Answers the file chooser with the file given; reports every message.
class ChosenFile final : public Interactor {
public:
    explicit ChosenFile(QString path) : path_(std::move(path)) {}
    void show_info(QWidget*, const QString&, const QString& text) override { report("info", text); }
    void show_warning(QWidget*, const QString&, const QString& text) override { report("warning", text); }
    void show_error(QWidget*, const QString&, const QString& text) override { report("error", text); }
    void show_error_with_details(QWidget*, const QString&, const QString& text, const QString&) override
    {
        report("error", text);
    }
    bool ask_yes_no(QWidget*, const QString&, const QString& text) override
    {
        report("question", text);
        return false;
    }
    std::optional<QString> get_save_file_name(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> get_open_file_name(QWidget*, const QString&, const QString&) override
    {
        chosen_.start();
        return path_;
    }
    std::optional<SaveTarget> get_save_target(QWidget*, const QString&, const QString&, const QStringList&,
                                              int) override
    {
        return std::nullopt;
    }
    qint64 since_choice() const { return chosen_.elapsed(); }

private:
    static void report(const char* kind, const QString& text)
    {
        std::fprintf(stderr, "%s: %s\n", kind, qPrintable(text));
    }
    QString path_;
    QElapsedTimer chosen_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: statement_dialog FILE [--import]\n");
        return 2;
    }
    const QString file = QDir::current().absoluteFilePath(args.at(1));
    const bool import = args.contains(QStringLiteral("--import"));

    QTemporaryDir dir;
    Database database(dir.filePath(QStringLiteral("tillwise.db")));
    const Localization loc(QStringLiteral("en"));
    ChosenFile interactor(file);
    QWidget window;
    window.resize(1200, 700);
    window.show();

    bool previewed = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<StatementReadingDialog*>();
        if (previewed || dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        previewed = true;
        std::printf("preview: %lld ms, peak %lld MB, status \"%s\"\n",
                    static_cast<long long>(interactor.since_choice()), peak_kb() / 1024,
                    qPrintable(dialog->status_label()->text()));
        std::fflush(stdout);
        if (!import) {
            dialog->reject();
            return;
        }
        if (dialog->date_order_box()->isEnabled() && dialog->date_order_box()->currentIndex() == 0) {
            // Asked for the order: the file's dates are day first.
            dialog->date_order_box()->setCurrentIndex(1);
        }
        // Queued, so that this timer's slot returns before the reading starts.
        QTimer::singleShot(0, dialog->save_button(), &QPushButton::click);
    });
    watch.start();
    const std::optional<bank::ReadStatement> statement = read_statement(&window, interactor, database, loc);
    if (import || (!previewed && statement)) {
        // A camt.053 or OFX file is read whole at once, with no preview.
        std::printf("%s: %lld ms, peak %lld MB, %zu lines\n", previewed ? "import" : "read",
                    static_cast<long long>(interactor.since_choice()), peak_kb() / 1024,
                    statement ? statement->lines.size() : std::size_t{0});
    }
    return statement || (previewed && !import) ? 0 : 1;
}
