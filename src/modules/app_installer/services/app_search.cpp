#include "modules/app_installer/services/app_search.h"

namespace app_installer {

void AppSearch::reset(const QList<AppEntry>& apps) {
    names_.clear();
    files_.clear();
    names_.reserve(apps.size());
    files_.reserve(apps.size());
    for (const AppEntry& app : apps) {
        names_.append(app.display_name().toLower());
        files_.append(app.installer_filename.toLower());
    }
}

QVector<int> AppSearch::find(const QString& text) const {
    const QString query = text.trimmed().toLower();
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
