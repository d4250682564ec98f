#include "modules/app_installer/services/installer_presence.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace app_installer {
namespace {

// Longer than the coarsest time resolution of a file system the folder may live on.
constexpr qint64 kSettleMs = 2000;

// A key under which every name that may open the same file meets: without case and without
// trailing dots and blanks (which some file systems ignore). A listed name that meets an
// entry's key only this way is confirmed by asking for the file itself.
QString loose_key(QString name) {
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) {
        name.chop(1);
    }
    return name.toCaseFolded();
}

}  // namespace

void InstallerPresence::reset(const QList<AppEntry>& apps) {
    loose_names_.clear();
    loose_names_.reserve(apps.size());
    for (const AppEntry& app : apps) {
        loose_names_.append(loose_key(app.installer_filename));
    }
    known_.fill(-1, apps.size());
    stamp_ = QDateTime();
}

void InstallerPresence::_list_folder_if_changed() {
    const QString folder = INSTALLERS_DIR();
    const QDateTime stamp = QFileInfo(folder).lastModified();
    const bool settled =
        stamp.isValid() && stamp.msecsTo(QDateTime::currentDateTime()) >= kSettleMs;
    const bool unchanged = stamp_.isValid() && stamp == stamp_;
    stamp_ = settled ? stamp : QDateTime();
    if (unchanged) {
        return;
    }
    known_.fill(-1);
    names_.clear();
    loose_.clear();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names_.insert(it.fileName());
        loose_.insert(loose_key(it.fileName()));
    }
}

bool InstallerPresence::_is_present(const AppEntry& app, int index) const {
    if (names_.contains(app.installer_filename)) {
        return true;
    }
    return loose_.contains(loose_names_[index]) && app.is_available();
}

int InstallerPresence::count_present(const QList<AppEntry>& apps, const QVector<int>& indices) {
    _list_folder_if_changed();
    int present = 0;
    for (const int index : indices) {
        qint8& known = known_[index];
        if (known < 0) {
            known = _is_present(apps[index], index) ? 1 : 0;
        }
        present += known;
    }
    return present;
}

}  // namespace app_installer
