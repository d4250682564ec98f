#include "common/services/partial_download.h"

#include "common/services/file_replacement.h"
#include "common/services/part_meta.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace github_assets::detail {
namespace {

using platform::regular_file::FileLock;
using platform::regular_file::Found;

// ".{name}" and one of these: the bytes, what describes them, the lock.
constexpr const char* PART_SUFFIX = ".part";
constexpr const char* META_SUFFIX = ".part.meta";
constexpr const char* LOCK_SUFFIX = ".part.lock";

QString beside(const QString& dest, const char* suffix) {
    const QFileInfo target(dest);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1String(suffix);
}

std::filesystem::path native(const QString& path) {
    return std::filesystem::u8path(path.toStdString());
}

// The meta file is a few hundred bytes; anything larger is not ours.
constexpr std::size_t MAX_META_BYTES = 16384;

// Clearing what stands in the way, then opening again, settles it; more tries mean that
// something keeps putting it back.
constexpr int OPEN_TRIES = 3;

}  // namespace

PartialDownload::PartialDownload(const QString& dest, const QString& url)
    : dest_(dest),
      url_(url),
      part_path_(beside(dest, PART_SUFFIX)),
      meta_path_(beside(dest, META_SUFFIX)),
      lock_path_(beside(dest, LOCK_SUFFIX)) {}

bool PartialDownload::is_working_file_name(const QString& file_name) {
    if (!file_name.startsWith(QLatin1Char('.'))) {
        return false;
    }
    for (const char* suffix : {PART_SUFFIX, META_SUFFIX, LOCK_SUFFIX}) {
        const QLatin1String ending(suffix);
        if (file_name.size() > ending.size() + 1 &&
            file_name.endsWith(ending, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

PartialDownload::~PartialDownload() {
    part_.close();
    lock_.reset();
}

bool PartialDownload::lock() {
    busy_ = false;
    for (int attempt = 0; attempt < OPEN_TRIES; ++attempt) {
        FileLock::Outcome outcome = FileLock::Outcome::NotOwn;
        Found found = Found::Failed;
        std::string error;
        lock_ = FileLock::take(native(lock_path_), &outcome, &found, &error);
        if (outcome == FileLock::Outcome::Held) {
            return true;
        }
        if (outcome == FileLock::Outcome::Busy) {
            busy_ = true;
            return false;
        }
        if (!clear(lock_path_, found, error)) {
            return false;
        }
    }
    return clear(lock_path_, Found::Failed, {});
}

bool PartialDownload::open() {
    read_meta();
    descriptor_ = open_own(part_path_);
    if (descriptor_ < 0) {
        return false;
    }
    if (!part_.open(descriptor_, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        problem_ = part_.errorString();
        return false;
    }
    if (validator_.isEmpty()) {
        if (!QFile::remove(meta_path_)) {
            QDir().rmdir(meta_path_);  // an empty folder in its place would refuse the new one
        }
        if (!part_.resize(0)) {
            problem_ = part_.errorString();
            return false;
        }
    }
    return part_.seek(part_.size());
}

int PartialDownload::open_own(const QString& path) {
    for (int attempt = 0; attempt < OPEN_TRIES; ++attempt) {
        const platform::regular_file::OwnFile own = platform::regular_file::open_own(native(path));
        if (own.found == Found::Own) {
            return own.descriptor;
        }
        // Whatever stood there held none of our bytes.
        validator_.clear();
        if (!clear(path, own.found, own.error)) {
            return -1;
        }
    }
    clear(path, Found::Failed, {});
    return -1;
}

bool PartialDownload::clear(const QString& path, Found found, const std::string& error) {
    const QString shown = QDir::toNativeSeparators(path);
    switch (found) {
        case Found::Link:
        case Found::Other:
            // Only the name goes: what a link points to, or a file's other name, stays as it is.
            if (QFile::remove(path) || QDir().rmdir(path)) {
                return true;
            }
            break;
        case Found::Folder:
            if (QDir().rmdir(path)) {  // only an empty one
                return true;
            }
            problem_ =
                QStringLiteral("a pasta %1 ocupa o lugar de um arquivo do download").arg(shown);
            return false;
        case Found::Own:
        case Found::Failed:
            break;
    }
    problem_ = QStringLiteral("não foi possível criar %1").arg(shown);
    if (!error.empty()) {
        problem_ += QStringLiteral(": ") + QString::fromStdString(error);
    }
    return false;
}

std::int64_t PartialDownload::resumable_size() const {
    return validator_.isEmpty() ? 0 : part_.size();
}

bool PartialDownload::restart(const QByteArray& validator) {
    validator_ = validator;
    if (!part_.resize(0) || !part_.seek(0)) {
        return false;
    }
    if (validator_.isEmpty()) {
        QFile::remove(meta_path_);
        return true;
    }
    return write_meta();
}

void PartialDownload::keep_if_resumable() {
    const qint64 size = part_.isOpen() ? part_.size() : 0;
    const bool broken = part_.error() != QFileDevice::NoError;
    part_.close();
    if (validator_.isEmpty() || broken || size == 0) {
        discard();
    }
}

void PartialDownload::discard() {
    part_.close();
    QFile::remove(part_path_);
    QFile::remove(meta_path_);
}

bool PartialDownload::finish() {
    // The name must still give the file that was written, not something put there meanwhile.
    const bool ours =
        part_.isOpen() && platform::regular_file::still_at(descriptor_, native(part_path_));
    part_.close();
    if (!ours || part_.error() != QFileDevice::NoError) {
        return false;
    }
    if (!QFile::rename(part_path_, dest_)) {
        // Only a file left by an earlier download can stand in the way.
        QFile::remove(dest_);
        if (!QFile::rename(part_path_, dest_)) {
            return false;
        }
    }
    QFile::remove(meta_path_);
    return true;
}

bool PartialDownload::write_meta() const {
    // Written beside and renamed over: a link at the meta file's place is replaced, not followed.
    const QByteArray meta = encode_part_meta(url_, validator_);
    return file_replacement::replace(
        meta_path_, [&](QFileDevice& file, QString&) { return file.write(meta) == meta.size(); },
        nullptr);
}

void PartialDownload::read_meta() {
    validator_.clear();
    // A FIFO, a link or anything that is not a small file of our own describes nothing.
    std::string error;
    const std::optional<std::string> content = platform::regular_file::read(
        native(meta_path_), MAX_META_BYTES, platform::regular_file::Larger::Refuse, &error,
        platform::regular_file::Links::Refuse);
    if (content) {
        validator_ = decode_part_meta(QByteArray::fromStdString(*content), url_);
    }
}

}  // namespace github_assets::detail
