#pragma once

#include "app/main_window.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "support/scripted_interactor.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <SQLiteCpp/Database.h>

#include <memory>

namespace tillwise::testing {

using Kind = ScriptedInteractor::Kind;

// A data file in a fresh working directory, a main window (without an
// application object) holding a screen area to parent dialogs on, and message
// boxes answered by a ScriptedInteractor.
class DialogTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // A short lock wait keeps the locked-file cases quick.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), 200);
        main_ = std::make_unique<MainWindow>();
        main_->services().set_interactor(&boxes_);
        area_ = new QWidget(main_.get());
    }
    void TearDown() override
    {
        main_.reset();
        db_.reset();
        TempDirTest::TearDown();
    }

    Database& db() { return *db_; }
    MainWindow& main_window() { return *main_; }
    Services& services() { return main_->services(); }
    QWidget* area() { return area_; }
    ScriptedInteractor& boxes() { return boxes_; }

    // A catalogue whose file holds no texts, so every text shown is the
    // Serbian default: the built-in Serbian table's text.
    Localization& defaults_only()
    {
        if (!defaults_) {
            QFile file(QStringLiteral("translations_sr.json"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{}");
            file.close();
            defaults_ = std::make_unique<Localization>(QStringLiteral("sr"));
            QFile::remove(QStringLiteral("translations_sr.json"));
        }
        return *defaults_;
    }

    // Holds the data file locked (as another program could) until destroyed;
    // `store` then fails on its next access once its wait runs out.
    std::unique_ptr<SQLite::Database> lock_data_file()
    {
        auto connection = std::make_unique<SQLite::Database>("tillwise.db", SQLite::OPEN_READWRITE);
        connection->exec("BEGIN EXCLUSIVE");
        return connection;
    }

    // Replaces the entry's text the way a user does: select all, type over it.
    static void retype(QLineEdit* entry, const QString& text)
    {
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
    }

private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<MainWindow> main_;
    QWidget* area_ = nullptr;
    ScriptedInteractor boxes_;
    std::unique_ptr<Localization> defaults_;
};

} // namespace tillwise::testing
