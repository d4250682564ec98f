/*
 * Sets the icon for all the application's windows, or changes nothing when the icon file is not
 * there.
 */
#include "common/window_icon.h"

#include "config.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

void set_window_icon() {
    const QString icon = QDir(config::ASSETS_DIR()).filePath(QStringLiteral("images/icon.ico"));
    if (QFileInfo(icon).isFile()) {
        QGuiApplication::setWindowIcon(QIcon(icon));
    }
}
