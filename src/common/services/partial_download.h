#pragma once

// The bytes of an installer download on their way, kept beside the destination so that a broken
// download can later ask for the rest:
//   .{name}.part       the bytes received so far (never the destination itself)
//   .{name}.part.meta  the address they came from and the answer's validator (ETag or
//                      Last-Modified), without which they are never kept
//   .{name}.part.lock  keeps two downloads of the same file apart

#include <QByteArray>
#include <QFile>
#include <QLockFile>
#include <QString>

#include <cstdint>

namespace github_assets::detail {

class PartialDownload {
public:
    PartialDownload(const QString& dest, const QString& url);
    ~PartialDownload();

    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;

    // Takes the lock; false when another download of the same file holds it.
    bool lock();
    // Opens the part file for appending; false when it cannot be opened. Bytes left by an
    // earlier answer for another address, or without a validator, are dropped.
    bool open();

    // Bytes that a resumed request can build on (0: start from the beginning).
    std::int64_t resumable_size() const;
    const QByteArray& validator() const { return validator_; }

    // Starts the file afresh for an answer with `validator` (empty: the data cannot be resumed).
    bool restart(const QByteArray& validator);

    QFile& file() { return part_; }

    // After a failure: keeps the bytes when they can be resumed, removes them otherwise.
    void keep_if_resumable();
    // Removes the part file and what describes it.
    void discard();
    // Moves the complete file to the destination; false when it cannot be moved.
    bool finish();

private:
    bool write_meta() const;
    void read_meta();

    QString dest_;
    QString url_;
    QFile part_;
    QString meta_path_;
    QLockFile lock_;
    QByteArray validator_;
    bool locked_ = false;
};

}  // namespace github_assets::detail
