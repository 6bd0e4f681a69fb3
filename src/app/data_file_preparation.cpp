#include "app/data_file_preparation.h"

#include "i18n/localization.h"
#include "store/database.h"
#include "theme/theme.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>
#include <memory>

namespace tillwise {

namespace {

constexpr int kWindowWidth = 480;

// Says what is being prepared, with a bar that moves while it runs. It
// cannot be closed: the work is one unit in the file, and leaving halfway
// would only have the next start do it again from the beginning.
class PreparingWindow final : public QWidget {
public:
    PreparingWindow(const Localization& localization, const QString& file_name)
    {
        setObjectName(QLatin1String(kPreparingWindowName));
        setWindowTitle(localization.t(QStringLiteral("app_title")));
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(12);
        auto* title = new QLabel(localization.t(QStringLiteral("preparing_title")), this);
        title->setObjectName(QStringLiteral("preparing_title"));
        set_style_role(title, QStringLiteral("CardTitle"));
        auto* text = new QLabel(localization.t(QStringLiteral("preparing_text"), file_name), this);
        text->setObjectName(QLatin1String(kPreparingTextName));
        text->setWordWrap(true);
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("preparing_progress"));
        // How far the count has come cannot be told: the bar only shows that it runs.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        layout->addWidget(title);
        layout->addWidget(text);
        layout->addWidget(bar);
        setFixedWidth(kWindowWidth);
        adjustSize();
    }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

void prepare_data_file(const QString& db_path, int busy_timeout_ms)
{
    if (!Database::needs_preparation(db_path)) {
        return;
    }
    install_theme(Database::peek_setting(db_path, QStringLiteral("ui_theme"), QStringLiteral("light")));
    const Localization localization(Database::peek_setting(db_path, QStringLiteral("language"), QStringLiteral("sr")));
    PreparingWindow window(localization, QFileInfo(db_path).fileName());
    window.show();

    // Opening the file sets it up; the store used afterwards opens it again
    // and finds it ready.
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            const Database prepared(db_path, busy_timeout_ms);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tillwise
