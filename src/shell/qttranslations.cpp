/*
 * Fixes the default locale to Chinese (China) and installs Qt's qtbase translation for that locale
 * from Qt's installed translations folder.
 */
#include "shell/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tv {

void useChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

bool installQtTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // Owned by the application object, so an installed translator lives as long as the
    // application; a failed load deletes it at once.
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace tv
