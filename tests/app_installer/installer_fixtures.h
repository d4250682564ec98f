#pragma once

// Helpers shared by the catalogue and dialog tests.

#include "support/test_env.h"

#include "config.h"
#include "modules/app_installer/services/catalog_service.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

inline QString sample_installer(const QString& name) {
    return QStringLiteral(TARVO_SOURCE_DIR "/sample-assets/") + name;
}

inline QString test_pe(const QString& name) {
    return QStringLiteral(TARVO_TEST_DATA_DIR "/data/") + name;
}

inline void write_catalog(const std::string& text) {
    config::load();
    QFile file(app_installer::CATALOG_PATH());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Puts a copy of `source` into the applications folder as `name`.
inline void place_installer(const QString& source, const QString& name) {
    config::load();
    const QString dest = QDir(app_installer::INSTALLERS_DIR()).filePath(name);
    QFile::remove(dest);
    QFile::copy(source, dest);
    // Never executable: nothing here may start a Windows program through a binfmt handler.
    QFile::setPermissions(dest, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

inline std::string log_text() {
    return test_env::read_file(config::LOG_CONFIG().file.toStdString());
}
