#pragma once

// Which entries' installers are in the applications folder, for the dialog's count. Each entry
// is asked once and the answer kept while the folder is unchanged: creating, removing or
// renaming a file there changes the folder's modification time. Right after a change (within
// the file system's time resolution) nothing is kept, so a change is never missed.

#include "modules/app_installer/services/catalog_service.h"

#include <QDateTime>
#include <QList>
#include <QVector>

namespace app_installer {

class InstallerPresence {
public:
    // A new list of entries: nothing is known about it yet.
    void reset(int entries);

    // How many of these entries of `apps` have their installer present now.
    int count_present(const QList<AppEntry>& apps, const QVector<int>& indices);

private:
    void _forget_if_changed();

    QVector<qint8> known_;  // per entry: -1 not asked yet, 0 absent, 1 present
    QDateTime stamp_;       // the folder's modification time when the answers were given
};

}  // namespace app_installer
