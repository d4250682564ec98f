/*
 * Installs the first translation file that loads; the application object must already exist, since
 * the first folder comes from its path and it owns the translator.
 */
#include "common/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

void install_qt_translations(QCoreApplication& app) {
    const QString name = QStringLiteral("qtbase_pt_BR");
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::location(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
        // A translator that loaded nothing would otherwise stay attached to the application until
        // exit.
        delete translator;
    }
}
