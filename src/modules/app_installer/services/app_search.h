#pragma once

// The search of the applications dialog, on the list of entries: each entry's display name and
// installer file name are folded (case and accents) once per catalogue, so a keystroke only
// compares texts.

#include "modules/app_installer/services/catalog_service.h"

#include <QList>
#include <QString>
#include <QVector>

namespace app_installer {

// `text` without its accents and in lower case: "Impressão Fiscal" -> "impressao fiscal".
QString fold_for_search(const QString& text);

class AppSearch {
public:
    void reset(const QList<AppEntry>& apps);

    // Indices, in catalogue order, of the entries whose display name or installer file name
    // contains the trimmed text in any case and with or without accents ("impressao" finds
    // "Impressão", "IMPRESSÃO" finds "Impressao"); every index when that text is empty.
    QVector<int> find(const QString& text) const;

private:
    QVector<QString> names_;
    QVector<QString> files_;
};

}  // namespace app_installer
