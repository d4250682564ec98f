#pragma once

// Which entries' installers are in the applications folder. The folder is listed once and each
// entry looked up in that listing, instead of asking the file system for every entry.

#include "modules/app_installer/services/catalog_service.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

namespace app_installer {

// The names in a folder at the moment it was listed.
class InstallerListing {
public:
    InstallerListing() = default;
    // Lists `folder` now; a folder that cannot be listed has no names.
    explicit InstallerListing(const QString& folder);

    // The entry's installer was in the folder. A listed name that matches the entry's file name
    // only without case or trailing dots and blanks (which some file systems ignore) is
    // confirmed by asking for the file itself.
    bool contains(const AppEntry& app) const;

private:
    QSet<QString> names_;  // the folder's entries, as listed
    QSet<QString> loose_;  // the same without case and trailing dots and blanks
};

// The listing for the dialog's count. The answers are kept while the folder is unchanged
// (creating, removing or renaming a file there changes the folder's modification time). Right
// after a change, within the file system's time resolution, nothing is kept, so a change is
// never missed.
class InstallerPresence {
public:
    // A new list of entries: nothing is known about it yet.
    void reset(const QList<AppEntry>& apps);

    // How many of these entries of `apps` (the list given to reset) have their installer
    // present now.
    int count_present(const QList<AppEntry>& apps, const QVector<int>& indices);

private:
    void _list_folder_if_changed();

    QVector<qint8> known_;  // per entry: -1 not looked up yet, 0 absent, 1 present
    InstallerListing listing_;
    QDateTime stamp_;  // the folder's modification time when the answers were given
};

}  // namespace app_installer
