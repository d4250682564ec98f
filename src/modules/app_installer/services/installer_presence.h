#pragma once

// Which entries' installers are in the applications folder, for the dialog's count. The folder
// is listed once and each entry looked up in that listing; the answers are kept while the
// folder is unchanged (creating, removing or renaming a file there changes the folder's
// modification time). Right after a change, within the file system's time resolution, nothing
// is kept, so a change is never missed.

#include "modules/app_installer/services/catalog_service.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

namespace app_installer {

class InstallerPresence {
public:
    // A new list of entries: nothing is known about it yet.
    void reset(const QList<AppEntry>& apps);

    // How many of these entries of `apps` (the list given to reset) have their installer
    // present now.
    int count_present(const QList<AppEntry>& apps, const QVector<int>& indices);

private:
    void _list_folder_if_changed();
    bool _is_present(const AppEntry& app, int index) const;

    QVector<QString> loose_names_;  // per entry: its file name as a loose key (see .cpp)
    QVector<qint8> known_;          // per entry: -1 not looked up yet, 0 absent, 1 present
    QSet<QString> names_;           // the folder's entries, as listed
    QSet<QString> loose_;           // the same as loose keys
    QDateTime stamp_;               // the folder's modification time when the answers were given
};

}  // namespace app_installer
