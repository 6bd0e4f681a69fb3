#pragma once

#include "i18n/localization.h"

#include <QDialog>
#include <QString>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QButtonGroup;
class QLineEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tillwise {

class Database;
class Interactor;
class Services;

// What the three data-entry dialogs share: the modal window, the form body
// (scrollable or plain), the Save/Cancel row, Enter and Escape, and the
// colours the style sheet does not reach. Subclasses build their form in
// their constructor and implement save_form(); the caller runs exec().
class DialogFrame : public QDialog {
    Q_OBJECT
public:
    ~DialogFrame() override;

    // True only after a Save that reached the store. (QDialog::result is the
    // accept/reject code, hence the different name.)
    bool result_flag() const { return result_; }

    // Validates and writes; closes the window on success. Re-entrant calls
    // (Enter pressed while a message box of this Save is up) are ignored.
    void save();
    // Closes without writing.
    void cancel();

    Localization& localization() const { return *localization_; }

    void apply_theme_to_dialog();
    void apply_theme_to_canvas(QScrollArea* canvas);
    void apply_theme_to_text(QAbstractScrollArea* text);

    // The scroll area of a scrollable body, else nullptr.
    QScrollArea* canvas() const { return canvas_; }
    QWidget* form() const { return form_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

protected:
    // Keeps the services, the store and the catalogue: the one given, else
    // the services' (the application's), else a Serbian one of the dialog's own.
    DialogFrame(QWidget* parent, Services& services, Database& db, Localization* localization);

    // One Save attempt. Store failures may escape: save() tells the user.
    virtual void save_form() = 0;

    Database& db() const { return db_; }
    Services& services() const { return services_; }
    // The catalogue's text for `key`, its placeholders filled with `args`.
    QString t(const QString& key) const;
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    QString t(const QString& key, const Args&... args) const
    {
        return localization_->t(key, args...);
    }
    Interactor& interactor() const;

    void set_result(bool value) { result_ = value; }

    void setup_window(const QString& title, int width, int height, int min_width, int min_height);
    // The body goes above the button row; the returned layout takes the fields.
    QVBoxLayout* create_scrollable_body();
    QVBoxLayout* create_plain_body();
    void create_button_row();
    // Tab walks `fields` in this order and then Cancel and Save, left to right
    // as they sit. Called after create_button_row().
    void set_tab_order(const std::vector<QWidget*>& fields);

    // A caption above a field: the translation followed by " *:" or ":".
    QLabel* add_caption(QVBoxLayout* fields, const QString& text, bool required, QWidget* buddy = nullptr);
    // Makes room for `widget` once the form's layout has settled: the window
    // grows toward the form's height as far as its screen allows (Save and
    // Cancel stay below the form), then the form scrolls to the widget.
    void bring_into_view(QWidget* widget);
    // An error box titled `error`.
    void show_error(const QString& text);
    // The message for a store failure that ended a Save.
    QString failure_text(const std::exception& failure) const;

    // A row of radio buttons side by side, one per (label, stored code), none selected.
    QButtonGroup* add_choice_row(QVBoxLayout* fields, const std::vector<std::pair<QString, QString>>& options);
    // The stored code of the selected button; empty when none is selected.
    static QString choice_of(const QButtonGroup* group);
    // Selects the button of `code`; an unknown code leaves none selected.
    static void select_choice(QButtonGroup* group, const QString& code);

    // Width of `chars` average digits in the widget's font.
    static int text_width(const QWidget* widget, int chars);
    static void set_entry_width(QLineEdit* entry, int chars);

    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_style_sheet();

    Services& services_;
    Database& db_;
    std::unique_ptr<Localization> own_localization_;
    Localization* localization_ = nullptr;
    bool result_ = false;
    bool saving_ = false;
    QVBoxLayout* window_layout_ = nullptr;
    QVBoxLayout* fields_ = nullptr;
    QScrollArea* canvas_ = nullptr;
    QWidget* form_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QString dialog_background_;
    QString canvas_background_;
};

} // namespace tillwise
