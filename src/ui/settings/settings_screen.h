#pragma once

#include "app/screen.h"

#include <QPointer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tillwise {

// Preferences, and the backup / restore / clear actions on the data file.
// Two columns of titled cards in a vertically scrolling body.
class SettingsScreen : public ScreenBase {
public:
    SettingsScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);
    ~SettingsScreen() override;

    void refresh() override;

    // Puts the stored values into the controls.
    void load_settings();

    void save_language();
    void save_currency();
    void save_soon_days();
    void save_balance();
    void reset_balance();
    void save_theme();
    void export_database();
    void import_database();
    void clear_all_data();

    // The widgets, for the shell's neighbours and for tests that drive the screen.
    struct Widgets {
        QPointer<QWidget> body;
        QPointer<QWidget> bar;
        QPointer<QLabel> title;
        QPointer<QScrollArea> scroll;
        QPointer<QWidget> left_column;
        QPointer<QWidget> right_column;
        QPointer<QComboBox> language_combo;
        QPointer<QPushButton> save_language_button;
        QPointer<QLabel> restart_note;
        QPointer<QComboBox> currency_combo;
        QPointer<QPushButton> save_currency_button;
        QPointer<QLineEdit> soon_days_entry;
        QPointer<QPushButton> save_soon_days_button;
        QPointer<QLineEdit> balance_entry;
        QPointer<QLabel> balance_currency_label;
        QPointer<QPushButton> save_balance_button;
        QPointer<QLineEdit> tracking_start_date_entry;
        QPointer<QPushButton> reset_balance_button;
        QPointer<QComboBox> theme_combo;
        QPointer<QPushButton> save_theme_button;
        QPointer<QPushButton> export_button;
        QPointer<QPushButton> import_button;
        QPointer<QLabel> reset_all_data_warning;
        QPointer<QPushButton> reset_all_data_button;
    };
    const Widgets& widgets() const { return w_; }

private:
    void create_top_bar();
    void create_body();
    QGroupBox* create_language_card();
    QGroupBox* create_currency_card();
    QGroupBox* create_status_rules_card();
    QGroupBox* create_balance_card();
    QGroupBox* create_theme_card();
    QGroupBox* create_backup_card();
    QGroupBox* create_danger_card();

    QString restart_note_text() const;
    QString light_text() const;
    QString dark_text() const;

    Widgets w_;
};

} // namespace tillwise
