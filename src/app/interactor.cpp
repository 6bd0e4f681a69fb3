/*
 * Shows Qt message boxes and file dialogs for QtInteractor, putting the program's own translated
 * words on buttons and captions whenever a Localization is set. Each show_ and ask_ method runs
 * one modal box through run_box. The file methods build a QFileDialog, name its parts and strip a
 * leading dot from the default suffix. A cancelled dialog, or one with no selected file, answers
 * nullopt.
 */
#include "app/interactor.h"

#include "i18n/localization.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace tillwise {

namespace {

// The program's own words on the buttons: Qt has no Serbian translation,
// and in the other languages the words then match the rest of the window.
void name_buttons(QMessageBox& box, const Localization* localization)
{
    // Without a localization the boxes keep Qt's own button texts.
    if (localization == nullptr) {
        return;
    }
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Ok, "button_ok"}, {QMessageBox::Yes, "button_yes"}, {QMessageBox::No, "button_no"}};
    for (const auto& [which, key] : names) {
        // button() gives null for a standard button the box does not hold, so only the buttons
        // present are renamed.
        if (QAbstractButton* button = box.button(which)) {
            button->setText(localization->t(QString::fromLatin1(key)));
        }
    }
}

QMessageBox::StandardButton run_box(const Localization* localization, QWidget* parent, QMessageBox::Icon icon,
                                    const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button, const QString& details = {})
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(default_button);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    name_buttons(box, localization);
    const int answer = box.exec();
    // The answer comes from the clicked button when there is one; when the box is closed without a
    // click, clickedButton is null and exec's return value is cast to a standard button instead.
    return box.clickedButton() != nullptr ? box.standardButton(box.clickedButton())
                                          : static_cast<QMessageBox::StandardButton>(answer);
}

// The accept and cancel buttons and the field captions in the program's
// words, for the language Qt has no translation of.
void name_file_dialog(QFileDialog& dialog, const Localization* localization, bool saving)
{
    if (localization == nullptr) {
        return;
    }
    dialog.setLabelText(QFileDialog::Accept,
                        localization->t(saving ? QStringLiteral("save") : QStringLiteral("button_open")));
    dialog.setLabelText(QFileDialog::Reject, localization->t(QStringLiteral("cancel")));
    // The colon is added here, so the translated caption texts hold none.
    const QString colon = QStringLiteral(":");
    dialog.setLabelText(QFileDialog::LookIn, localization->t(QStringLiteral("file_dialog_look_in")) + colon);
    dialog.setLabelText(QFileDialog::FileName, localization->t(QStringLiteral("file_dialog_name")) + colon);
    dialog.setLabelText(QFileDialog::FileType, localization->t(QStringLiteral("file_dialog_type")) + colon);
}

}  // namespace

// Info, warning and error boxes differ only in their icon, and each has just an OK button.
void QtInteractor::show_info(QWidget* parent, const QString& title, const QString& text)
{
    run_box(localization_, parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtInteractor::show_warning(QWidget* parent, const QString& title, const QString& text)
{
    run_box(localization_, parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtInteractor::show_error(QWidget* parent, const QString& title, const QString& text)
{
    run_box(localization_, parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtInteractor::show_error_with_details(QWidget* parent, const QString& title, const QString& text,
                                           const QString& details)
{
    // The details go into the box's expandable text; empty details add none.
    run_box(localization_, parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

bool QtInteractor::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    // Only an explicit Yes counts. No is the default button, so pressing Enter, or any answer
    // other than Yes, gives false.
    return run_box(localization_, parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtInteractor::get_save_file_name(QWidget* parent, const QString& title,
                                                        const QString& default_suffix, const QString& filters)
{
    // Here filters is one string whose filters are separated by ";;", whereas get_save_target
    // takes them as a list.
    QFileDialog dialog(parent, title, QString(), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    name_file_dialog(dialog, localization_, true);
    QString suffix = default_suffix;
    // The default suffix is set without its dot, so ".csv" becomes "csv", and a name typed without
    // an extension gets ".csv" added to it.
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
    name_file_dialog(dialog, localization_, true);
    // An index outside the list leaves the choice of filter to the dialog.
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
    // The answer carries the filter the user ended on. When that filter's text is not among
    // filters, the preselected index is returned as it was passed in.
    const auto chosen = filters.indexOf(dialog.selectedNameFilter());
    return SaveTarget{dialog.selectedFiles().constFirst(), chosen >= 0 ? static_cast<int>(chosen) : preselected};
}

std::optional<QString> QtInteractor::get_open_file_name(QWidget* parent, const QString& title, const QString& filters)
{
    QFileDialog dialog(parent, title, QString(), filters);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile accepts only a file that already exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    name_file_dialog(dialog, localization_, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace tillwise
