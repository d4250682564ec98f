/*
 * Counts the present installers among chosen entries, asking each entry at most once while the
 * folder's time stamp holds still. reset() must come first and size `known_` beyond the largest
 * index that count_present() is given.
 */
#include "modules/app_installer/views/installer_presence.h"

#include <QFileInfo>

namespace app_installer {
namespace {

// Longer than the coarsest time resolution of a file system the folder may live on.
constexpr qint64 kSettleMs = 2000;

}  // namespace

void InstallerPresence::reset(int entries) {
    known_.fill(-1, entries);
    stamp_ = QDateTime();
}

void InstallerPresence::_forget_if_changed() {
    const QDateTime stamp = QFileInfo(INSTALLERS_DIR()).lastModified();
    const bool settled =
        stamp.isValid() && stamp.msecsTo(QDateTime::currentDateTime()) >= kSettleMs;
    // A folder changed 1500 ms ago is under kSettleMs, so the answers are cleared and a null stamp
    // is stored, which makes the next settled call clear them again.
    if (stamp != stamp_ || !settled) {
        known_.fill(-1);
    }
    stamp_ = settled ? stamp : QDateTime();
}

int InstallerPresence::count_present(const QList<AppEntry>& apps, const QVector<int>& indices) {
    _forget_if_changed();
    int present = 0;
    for (const int index : indices) {
        qint8& known = known_[index];
        if (known < 0) {
            known = apps[index].is_available() ? 1 : 0;
        }
        present += known;
    }
    return present;
}

}  // namespace app_installer
