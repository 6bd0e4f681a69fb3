// The real save dialog of a file that can be written in several forms: the
// form offered first is the one asked for, and the answer names the form the
// person left chosen.

#include "app/interactor.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tillwise {
namespace {

class SaveTarget : public testing::TempDirTest {};

TEST_F(SaveTarget, TheDialogOffersThePreselectedFormAndAnswersTheOneChosen)
{
    const QStringList filters{QStringLiteral("CSV, comma-separated (*.csv)"),
                              QStringLiteral("CSV for spreadsheets, semicolon-separated (*.csv)")};
    struct Case {
        int preselected;
        int chosen;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 1}}) {
        SCOPED_TRACE(QStringLiteral("preselected %1, chosen %2").arg(c.preselected).arg(c.chosen).toStdString());
        QWidget parent;
        parent.show();
        QString offered;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return; // not up yet
            }
            answer.stop();
            offered = dialog->selectedNameFilter();
            dialog->selectNameFilter(filters.at(c.chosen));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("export"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        answer.start();
        QTimer give_up; // a dialog left open would wait for a person
        give_up.setSingleShot(true);
        QObject::connect(&give_up, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the dialog was not answered";
                dialog->reject();
            }
        });
        give_up.start(5000);

        QtInteractor interactor;
        const std::optional<tillwise::SaveTarget> target =
            interactor.get_save_target(&parent, QStringLiteral("Export"), QStringLiteral(".csv"), filters, c.preselected);
        EXPECT_EQ(offered, filters.at(c.preselected));
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->filter, c.chosen);
        EXPECT_EQ(target->path, QDir(dir_path()).filePath(QStringLiteral("export.csv")));
    }
}

} // namespace
} // namespace tillwise
