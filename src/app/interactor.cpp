#include "app/interactor.h"

#include "app/main_window.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tillwise {

void QtInteractor::show_info(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtInteractor::show_warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void QtInteractor::show_error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

void QtInteractor::show_error_with_details(QWidget* parent, const QString& title, const QString& text,
                                           const QString& details)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

bool QtInteractor::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> QtInteractor::get_save_file_name(QWidget* parent, const QString& title,
                                                        const QString& default_suffix, const QString& filters)
{
    QFileDialog dialog(parent, title, QString(), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString suffix = default_suffix;
    if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<SaveTarget> QtInteractor::get_save_target(QWidget* parent, const QString& title,
                                                        const QString& default_suffix, const QStringList& filters,
                                                        int preselected)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (preselected >= 0 && preselected < filters.size()) {
        dialog.selectNameFilter(filters.at(preselected));
    }
    QString suffix = default_suffix;
    if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const auto chosen = filters.indexOf(dialog.selectedNameFilter());
    return SaveTarget{dialog.selectedFiles().constFirst(), chosen >= 0 ? static_cast<int>(chosen) : preselected};
}

std::optional<QString> QtInteractor::get_open_file_name(QWidget* parent, const QString& title, const QString& filters)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filters);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

Interactor& interactor_for(const QWidget* widget)
{
    if (MainWindow* main = MainWindow::of(widget)) {
        if (Interactor* injected = main->interactor()) {
            return *injected;
        }
    }
    static QtInteractor real;
    return real;
}

}  // namespace tillwise
