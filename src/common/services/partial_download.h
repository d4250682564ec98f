#pragma once

// The bytes of an installer download on their way, kept beside the destination so that a broken
// download can later ask for the rest:
//   .{name}.part       the bytes received so far (never the destination itself)
//   .{name}.part.meta  the address they came from and the answer's validator (ETag or
//                      Last-Modified), without which they are never kept
//   .{name}.part.lock  keeps two downloads of the same file apart: a lock of the system's on
//                      the open file, which ends with the process however it ends
// All three are opened without following links: a link, a second name, a FIFO or an empty
// folder at their place is removed (never what it points to) and the file made afresh.

#include "platform/regular_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

namespace github_assets::detail {

class PartialDownload {
public:
    PartialDownload(const QString& dest, const QString& url);
    ~PartialDownload();

    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;

    // Whether `file_name` (without folders) is that of one of the three files above, for any
    // destination; letter case aside, as Windows compares names.
    static bool is_working_file_name(const QString& file_name);

    // Takes the lock; false when another download of the same file holds it (busy()) or when
    // the lock file cannot be made (problem()).
    bool lock();
    bool busy() const { return busy_; }
    // Opens the part file for appending; false when it cannot be opened (problem()). Bytes left
    // by an earlier answer for another address, or without a validator, are dropped.
    bool open();
    // Why lock() or open() failed, for the user (what stands in the way, or the system's cause).
    const QString& problem() const { return problem_; }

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
    // Opens `path` as a file of our own, clearing what may stand in its way; -1 on failure.
    int open_own(const QString& path);
    // Removes what open_own found at `path` when that is safe; false (with problem_) otherwise.
    bool clear(const QString& path, platform::regular_file::Found found, const std::string& error);
    bool write_meta() const;
    void read_meta();

    QString dest_;
    QString url_;
    QString part_path_;
    QString meta_path_;
    QString lock_path_;
    QFile part_;
    int descriptor_ = -1;
    std::unique_ptr<platform::regular_file::FileLock> lock_;
    QByteArray validator_;
    QString problem_;
    bool busy_ = false;
};

}  // namespace github_assets::detail
