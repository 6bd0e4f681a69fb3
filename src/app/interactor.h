#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tillwise {

// Where to save a file that can be written in several forms, and the form.
struct SaveTarget {
    QString path;
    int filter = 0;  // index into the filters offered
};

// Every message box and file dialog the program shows goes through this
// interface, so that tests can answer them without a person.
class Interactor {
public:
    virtual ~Interactor() = default;

    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    // An error whose full account (`details`: a checker's findings, say) may
    // run to many lines: `text` stays a short sentence and the details wait
    // behind a button, so the box never grows taller than the screen.
    virtual void show_error_with_details(QWidget* parent, const QString& title, const QString& text,
                                         const QString& details) = 0;
    // Yes/no question; closing the box counts as no.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // `filters` in Qt's form: "Database files (*.db);;All files (*.*)".
    // nullopt when the user cancels.
    virtual std::optional<QString> get_save_file_name(QWidget* parent, const QString& title,
                                                      const QString& default_suffix, const QString& filters) = 0;
    virtual std::optional<QString> get_open_file_name(QWidget* parent, const QString& title,
                                                      const QString& filters) = 0;
    // A save dialog whose file-type choice is also the form the file is
    // written in: one filter per form, `preselected` chosen at the start.
    // nullopt when the user cancels.
    virtual std::optional<SaveTarget> get_save_target(QWidget* parent, const QString& title,
                                                      const QString& default_suffix, const QStringList& filters,
                                                      int preselected) = 0;
};

class Localization;

// The real thing: QMessageBox and QFileDialog.
class QtInteractor final : public Interactor {
public:
    // `localization` (not owned) names the buttons in the program's words;
    // without one they keep Qt's.
    explicit QtInteractor(const Localization* localization = nullptr) : localization_(localization) {}
    void set_localization(const Localization* localization) { localization_ = localization; }

    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_error_with_details(QWidget* parent, const QString& title, const QString& text,
                                 const QString& details) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> get_save_file_name(QWidget* parent, const QString& title, const QString& default_suffix,
                                              const QString& filters) override;
    std::optional<QString> get_open_file_name(QWidget* parent, const QString& title, const QString& filters) override;
    std::optional<SaveTarget> get_save_target(QWidget* parent, const QString& title, const QString& default_suffix,
                                              const QStringList& filters, int preselected) override;

private:
    const Localization* localization_ = nullptr;
};

}  // namespace tillwise
