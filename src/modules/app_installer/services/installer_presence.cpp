#include "modules/app_installer/services/installer_presence.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace app_installer {
namespace {

// Longer than the coarsest time resolution of a file system the folder may live on.
constexpr qint64 kSettleMs = 2000;

// A key under which every name that may open the same file meets: without case and without
// trailing dots and blanks.
QString loose_key(QString name) {
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) {
        name.chop(1);
    }
    return name.toCaseFolded();
}

}  // namespace

InstallerListing::InstallerListing(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        names_.insert(name);
        loose_.insert(loose_key(name));
    }
}

bool InstallerListing::contains(const AppEntry& app) const {
    if (names_.contains(app.installer_filename)) {
        return true;
    }
    return loose_.contains(loose_key(app.installer_filename)) && app.is_available();
}

void InstallerPresence::reset(const QList<AppEntry>& apps) {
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
    listing_ = InstallerListing(folder);
}

int InstallerPresence::count_present(const QList<AppEntry>& apps, const QVector<int>& indices) {
    _list_folder_if_changed();
    int present = 0;
    for (const int index : indices) {
        qint8& known = known_[index];
        if (known < 0) {
            known = listing_.contains(apps[index]) ? 1 : 0;
        }
        present += known;
    }
    return present;
}

}  // namespace app_installer
