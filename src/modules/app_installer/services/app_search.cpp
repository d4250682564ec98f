/*
 * Keeps two parallel lists of folded texts, filled by reset and scanned by find, so an index from
 * find fits only the list last given to reset.
 */
#include "modules/app_installer/services/app_search.h"

namespace app_installer {

QString fold_for_search(const QString& text) {
    // Canonical decomposition puts each accent after its letter as a combining mark.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Only non-spacing marks go: "ã" arrives as "a" plus a tilde and leaves as "a".
        if (c.category() != QChar::Mark_NonSpacing) {
            folded += c;
        }
    }
    return folded.toCaseFolded();
}

void AppSearch::reset(const QList<AppEntry>& apps) {
    names_.clear();
    files_.clear();
    names_.reserve(apps.size());
    files_.reserve(apps.size());
    for (const AppEntry& app : apps) {
        names_.append(fold_for_search(app.display_name()));
        files_.append(fold_for_search(app.installer_filename));
    }
}

QVector<int> AppSearch::find(const QString& text) const {
    // Folded like the stored texts, or "É" would miss "e". A lone combining accent folds to
    // nothing and so matches every entry.
    const QString query = fold_for_search(text.trimmed());
    QVector<int> found;
    found.reserve(names_.size());
    for (int i = 0; i < names_.size(); ++i) {
        if (query.isEmpty() || names_[i].contains(query) || files_[i].contains(query)) {
            found.append(i);
        }
    }
    return found;
}

}  // namespace app_installer
