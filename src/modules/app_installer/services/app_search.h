#pragma once

// The search of the applications dialog, on the list of entries: each entry's display name and
// installer file name are lower-cased once per catalogue, so a keystroke only compares texts.

#include "modules/app_installer/services/catalog_service.h"

#include <QList>
#include <QString>
#include <QVector>

namespace app_installer {

class AppSearch {
public:
    void reset(const QList<AppEntry>& apps);

    // Indices, in catalogue order, of the entries whose display name or installer file name
    // contains the trimmed text in any case; every index when that text is empty.
    QVector<int> find(const QString& text) const;

private:
    QVector<QString> names_;
    QVector<QString> files_;
};

}  // namespace app_installer
