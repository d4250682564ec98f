#include "common/services/file_replacement.h"

#include "common/feature_module.h"
#include "platform/error_text.h"
#include "platform/regular_file.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace file_replacement {
namespace {

std::filesystem::path native(const QString& path) {
    return std::filesystem::u8path(path.toStdString());
}

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

// The permissions of the file being replaced (not of what a link at its name points to), or the
// usual ones for a new file.
QFileDevice::Permissions permissions_for(const QFileInfo& target) {
    if (target.exists() && !target.isSymLink()) {
        return target.permissions();
    }
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
           QFileDevice::ReadOther;
}

}  // namespace

bool replace(const QString& path, const std::function<bool(QFileDevice&, QString&)>& write,
             QString* error) {
    const QFileInfo target(path);
    // A new file of a name nobody else has: never a link, never another program's file.
    QTemporaryFile staged(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                          QStringLiteral(".XXXXXX"));
    if (!staged.open()) {
        return fail(error, user_error_text(staged.errorString()));
    }
    QString reason;
    if (!write(staged, reason)) {
        return fail(error, reason);
    }
    if (!staged.flush() || !staged.setPermissions(permissions_for(target))) {
        return fail(error, user_error_text(staged.errorString()));
    }
    // Closed before the rename, which Windows refuses for a file still open.
    const QString staged_path = staged.fileName();
    staged.close();
    std::string sync_error;
    if (!platform::regular_file::sync_to_disk(native(staged_path), &sync_error)) {
        return fail(error, QString::fromStdString(sync_error));
    }
    // A rename replaces whatever has the name, a link included, and follows nothing.
    std::error_code ec;
    std::filesystem::rename(native(staged_path), native(path), ec);
    if (ec) {
        return fail(error, QString::fromStdString(platform::error_text(ec)));
    }
    staged.setAutoRemove(false);
    return true;
}

}  // namespace file_replacement
