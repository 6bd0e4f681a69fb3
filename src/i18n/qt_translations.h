#pragma once

#include <QString>

#include <memory>

class QTranslator;

namespace tillwise {

// Qt's own texts (message-box and file-dialog buttons, the standard context
// menus) in the interface language, from the translations Debian ships with
// Qt. Installed into the running application for as long as the object lives.
class QtTranslations {
public:
    explicit QtTranslations(const QString& language);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // False when Qt has no translation of the language (Serbian), or when
    // the translation files are not installed: Qt then speaks English, and
    // the program names the buttons it shows itself.
    bool loaded() const { return translator_ != nullptr; }

    // The file stem Qt's translations use for one of our language codes.
    static QString qt_locale_name(const QString& language);

private:
    std::unique_ptr<QTranslator> translator_;
};

} // namespace tillwise
