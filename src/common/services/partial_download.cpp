#include "common/services/partial_download.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace github_assets::detail {
namespace {

QString beside(const QString& dest, const char* suffix) {
    const QFileInfo target(dest);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1String(suffix);
}

// The meta file is a few hundred bytes; anything larger is not ours.
constexpr qint64 MAX_META_BYTES = 16384;

}  // namespace

PartialDownload::PartialDownload(const QString& dest, const QString& url)
    : dest_(dest),
      url_(url),
      part_(beside(dest, ".part")),
      meta_path_(beside(dest, ".part.meta")),
      lock_(beside(dest, ".part.lock")) {}

PartialDownload::~PartialDownload() {
    part_.close();
    if (locked_) {
        lock_.unlock();
    }
}

bool PartialDownload::lock() {
    // A download takes minutes; only a lock whose process has gone is stale, never an old one.
    lock_.setStaleLockTime(0);
    locked_ = lock_.tryLock(0);
    return locked_;
}

bool PartialDownload::open() {
    read_meta();
    if (validator_.isEmpty()) {
        QFile::remove(part_.fileName());
        QFile::remove(meta_path_);
    }
    if (!part_.open(QIODevice::ReadWrite)) {
        return false;
    }
    return part_.seek(part_.size());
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
    part_.close();
    if (validator_.isEmpty() || part_.error() != QFileDevice::NoError || part_.size() == 0) {
        discard();
    }
}

void PartialDownload::discard() {
    part_.close();
    QFile::remove(part_.fileName());
    QFile::remove(meta_path_);
}

bool PartialDownload::finish() {
    part_.close();
    if (part_.error() != QFileDevice::NoError) {
        return false;
    }
    if (!part_.rename(dest_)) {
        // Only a file left by an earlier download can stand in the way.
        QFile::remove(dest_);
        if (!part_.rename(dest_)) {
            return false;
        }
    }
    QFile::remove(meta_path_);
    return true;
}

bool PartialDownload::write_meta() const {
    QJsonObject meta;
    meta.insert(QStringLiteral("url"), url_);
    meta.insert(QStringLiteral("validator"), QString::fromLatin1(validator_));
    QSaveFile file(meta_path_);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(meta).toJson(QJsonDocument::Compact)) > 0 && file.commit();
}

void PartialDownload::read_meta() {
    validator_.clear();
    QFile file(meta_path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_META_BYTES) {
        return;
    }
    const QJsonObject meta = QJsonDocument::fromJson(file.readAll()).object();
    if (meta.value(QStringLiteral("url")).toString() == url_) {
        validator_ = meta.value(QStringLiteral("validator")).toString().toLatin1();
    }
}

}  // namespace github_assets::detail
