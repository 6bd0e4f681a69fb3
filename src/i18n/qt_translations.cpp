/*
 * Loads Qt's qtbase catalogue for the interface language from Qt's installed translations folder.
 * It installs that catalogue into the running application for as long as the object lives. The
 * translator is kept only when both loading and installing succeed, so the destructor removes only
 * one it installed.
 */
#include "i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tillwise {

QString QtTranslations::qt_locale_name(const QString& language)
{
    // Simplified characters: the interface's Chinese is that of the mainland.
    if (language == QLatin1String("zh")) {
        // "zh" looks for the stem qtbase_zh_CN; other codes pass through unchanged, so "de" looks
        // for qtbase_de.
        return QStringLiteral("zh_CN");
    }
    return language;
}

QtTranslations::QtTranslations(const QString& language)
{
    // English is Qt's own language; nothing to load.
    if (language.isEmpty() || language == QLatin1String("en") || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QStringLiteral("qtbase_") + qt_locale_name(language), folder) &&
        QCoreApplication::installTranslator(translator.get())) {
        // Ownership moves only on success; otherwise the unique_ptr deletes the translator here,
        // and loaded() reports false.
        translator_ = std::move(translator);
    }
}

QtTranslations::~QtTranslations()
{
    // The application may already be gone when this object is destroyed, and removing a translator
    // needs it.
    if (translator_ != nullptr && QCoreApplication::instance() != nullptr) {
        QCoreApplication::removeTranslator(translator_.get());
    }
}

} // namespace tillwise
