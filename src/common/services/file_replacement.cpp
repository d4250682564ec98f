#include "common/services/file_replacement.h"

#include "common/feature_module.h"
#include "platform/error_text.h"
#include "platform/regular_file.h"

#include <QFileInfo>
#include <QStorageInfo>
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

// Why writing beside `target` failed: Qt reports no cause ("Unknown error") for a write that
// filled the disk.
QString write_cause(const QFileInfo& target, const QString& reason) {
    if (no_room_left(target.absolutePath())) {
        return no_room_cause();
    }
    return reason;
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

// Writes the new content to a new file beside `target`; its name, or empty text with the reason
// in `error`. The file is closed on return: a QTemporaryFile keeps its file open on Windows until
// it is destroyed, and Windows renames no open file.
QString write_staged(const QFileInfo& target,
                     const std::function<bool(QFileDevice&, QString&)>& write, QString* error) {
    // A new file of a name nobody else has: never a link, never another program's file.
    QTemporaryFile staged(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                          QStringLiteral(".XXXXXX"));
    staged.setAutoRemove(false);
    if (!staged.open()) {
        fail(error, user_error_text(staged.errorString()));
        return {};
    }
    QString reason;
    if (!write(staged, reason)) {
        fail(error, write_cause(target, reason));
        staged.remove();
        return {};
    }
    if (!staged.flush() || !staged.setPermissions(permissions_for(target))) {
        fail(error, write_cause(target, user_error_text(staged.errorString())));
        staged.remove();
        return {};
    }
    return staged.fileName();
}

}  // namespace

bool replace(const QString& path, const std::function<bool(QFileDevice&, QString&)>& write,
             QString* error) {
    const QString staged = write_staged(QFileInfo(path), write, error);
    if (staged.isEmpty()) {
        return false;
    }
    std::string sync_error;
    if (!platform::regular_file::sync_to_disk(native(staged), &sync_error)) {
        QFile::remove(staged);
        return fail(error, QString::fromStdString(sync_error));
    }
    // A rename replaces whatever has the name, a link included, and follows nothing.
    std::error_code ec;
    std::filesystem::rename(native(staged), native(path), ec);
    if (ec) {
        QFile::remove(staged);
        return fail(error, QString::fromStdString(platform::error_text(ec)));
    }
    return true;
}

bool no_room_left(const QString& folder) {
    constexpr qint64 ROOM_FOR_A_WRITE = 65536;
    const QStorageInfo volume(folder);
    return volume.isValid() && volume.bytesAvailable() < ROOM_FOR_A_WRITE;
}

QString no_room_cause() {
    return QString::fromStdString(
        platform::error_text(std::make_error_code(std::errc::no_space_on_device)));
}

}  // namespace file_replacement
