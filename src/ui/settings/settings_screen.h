/*
 * Declares the settings screen. Its constructor builds the cards and loads the stored values, and
 * refresh reloads them. Each public save or action member is what one button calls, so a test can
 * also invoke it directly. The Widgets struct holds a pointer to every control, each null until
 * the constructor's builders fill it, and widgets() exposes them read-only.
 */
#pragma once

#include "app/screen.h"


class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tillwise {

// Preferences, and the backup / restore / clear actions on the data file.
// Two columns of titled cards in a vertically scrolling body.
class SettingsScreen : public Screen {
    Q_OBJECT
public:
    SettingsScreen(Database& db, Localization& localization, Services& services, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    void refresh() override;

    // Puts the stored values into the controls.
    void load_settings();

    // Each save reads its own control; those that check their input store nothing when the check
    // fails and show an error instead.
    void save_language();
    void save_currency();
    void save_soon_days();
    void save_balance();
    void reset_balance();
    void save_minimum_balance();
    void save_theme();
    void export_database();
    void import_database();
    void clear_all_data();

    // The widgets, for the shell's neighbours and for tests that drive the screen.
    struct Widgets {
        // The parent passed to every message box; it is the same widget as scroll.
        QWidget* body = nullptr;
        QWidget* bar = nullptr;
        QLabel* title = nullptr;
        QScrollArea* scroll = nullptr;
        QWidget* left_column = nullptr;
        QWidget* right_column = nullptr;
        QComboBox* language_combo = nullptr;
        QPushButton* save_language_button = nullptr;
        QLabel* restart_note = nullptr;
        QComboBox* currency_combo = nullptr;
        QPushButton* save_currency_button = nullptr;
        QLineEdit* soon_days_entry = nullptr;
        QPushButton* save_soon_days_button = nullptr;
        QLineEdit* balance_entry = nullptr;
        QLabel* balance_currency_label = nullptr;
        QPushButton* save_balance_button = nullptr;
        QLineEdit* tracking_start_date_entry = nullptr;
        QPushButton* reset_balance_button = nullptr;
        QLineEdit* minimum_balance_entry = nullptr;
        QLabel* minimum_balance_currency_label = nullptr;
        QPushButton* save_minimum_balance_button = nullptr;
        QComboBox* theme_combo = nullptr;
        QPushButton* save_theme_button = nullptr;
        QPushButton* export_button = nullptr;
        QPushButton* import_button = nullptr;
        QLabel* reset_all_data_warning = nullptr;
        QPushButton* reset_all_data_button = nullptr;
    };
    const Widgets& widgets() const { return w_; }

private:
    // Each is called once from the constructor; the card builders return their card for
    // create_body to place in a column.
    void create_top_bar();
    void create_body();
    QGroupBox* create_language_card();
    QGroupBox* create_currency_card();
    QGroupBox* create_status_rules_card();
    QGroupBox* create_balance_card();
    QGroupBox* create_theme_card();
    QGroupBox* create_backup_card();
    QGroupBox* create_danger_card();

    // Translated texts needed both when the cards are built and when values are loaded or saved.
    QString restart_note_text() const;
    QString light_text() const;
    QString dark_text() const;

    Widgets w_;
};

} // namespace tillwise
