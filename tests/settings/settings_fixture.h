#pragma once

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/scripted_interactor.h"
#include "support/screen_host.h"
#include "support/temp_dir.h"
#include "ui/settings/settings_screen.h"

#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tillwise::testing {

// Picks an entry of a drop-down list by its text, as the user would.
inline void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

// A settings screen on a real data file "tillwise.db" in a fresh working
// directory, inside a main window whose message boxes and file dialogs are
// answered by a ScriptedInteractor.
class SettingsScreenTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"));
        localization_.emplace(QStringLiteral("sr"));
        window_.services().set_interactor(&ui_);
        window_.resize(1200, 700);
    }

    void TearDown() override
    {
        screen_.reset();
        TempDirTest::TearDown();
    }

    SettingsScreen& open_screen()
    {
        screen_ = mount_screen<SettingsScreen>(window_, *db_, *localization_, window_.services());
        area_ = screen_->parent_area();
        top_bar_ = screen_->top_bar_area();
        return *screen_;
    }
    const SettingsScreen::Widgets& w() const { return screen_->widgets(); }
    Database& db() { return *db_; }

    static QByteArray bytes_of(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            return {};
        }
        return file.readAll();
    }

    static void write_file(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Every name in the working directory, hidden ones included: a copy or
    // import must leave no temporary file behind.
    QStringList directory_entries() const
    {
        QStringList names =
            QDir(dir_path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        return names;
    }

    MainWindow window_;
    ScriptedInteractor ui_;
    QWidget* top_bar_ = nullptr;
    QWidget* area_ = nullptr;
    std::unique_ptr<Database> db_;
    std::optional<Localization> localization_;
    std::unique_ptr<SettingsScreen> screen_;
};

} // namespace tillwise::testing
