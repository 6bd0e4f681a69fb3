// The translation file loader: any bytes in "translations_sr.json" give a
// catalogue whose lookups always answer text.
#include "i18n/localization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const bool entered = QDir::setCurrent(dir.path());
    if (!entered) {
        std::abort();
    }
    {
        QFile file(QStringLiteral("translations_sr.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    tillwise::Localization localization(QStringLiteral("sr"));
    // Every lookup returns text: the catalogue's, the built-in Serbian one, or the key.
    const QString serbian_default = tillwise::builtin_translations(QStringLiteral("sr")).value(QStringLiteral("save"));
    if (!localization.translations().contains(QStringLiteral("save")) &&
        localization.t(QStringLiteral("save")) != serbian_default) {
        std::abort();
    }
    const QString bare = localization.t(QStringLiteral("another_missing_key"));
    if (!localization.translations().contains(QStringLiteral("another_missing_key")) &&
        bare != QStringLiteral("another_missing_key")) {
        std::abort();
    }
    for (auto it = localization.translations().cbegin(); it != localization.translations().cend(); ++it) {
        if (localization.t(it.key()) != it.value()) {
            std::abort();
        }
    }
    return 0;
}
