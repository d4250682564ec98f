#pragma once

// Downloads of the application catalogue and of installers from the organisation's asset
// repository. Both functions block and are meant for worker threads; they keep no state, so
// several may run at once.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace github_assets {

// Raw-file address of the repository branch, without a trailing "/". The build sets it
// (TARVO_ASSETS_BASE); in a build with test hooks, TARVO_OMBRAL_ASSETS_BASE, when set, replaces
// it (tests and benchmarks point it at a local server).
QString GITHUB_RAW_BASE();

inline const QString CATALOG_FILENAME = QStringLiteral("catalog.csv");
inline const QString USER_AGENT = QStringLiteral("tarvo-ombral/1.0");
// The catalogue is a short list; a larger answer is refused rather than held in memory.
inline constexpr std::int64_t MAX_CATALOG_BYTES = 4 * 1024 * 1024;

// A failed download. The message is shown to the user as it is (Portuguese, starting with a
// capital letter); the technical detail goes only to the log.
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& message);
    QString message() const;
};

// (bytes written so far, total bytes or 0 when the server sent no length)
using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;

// Optional controls of a download.
struct DownloadControl {
    // Set from another thread to stop the download before its next chunk is written.
    const std::atomic<bool>* cancel = nullptr;
    // Expected SHA-256 of the file (hexadecimal); empty to skip the check.
    QString sha256;
    // The catalogue's check of a complete body before it replaces the file: empty text to take
    // it, else why it is no catalogue (an error page that came with status 200, for example).
    std::function<QString(const QByteArray&)> check_catalog;
};

// Fetches CATALOG_FILENAME (whole, at most MAX_CATALOG_BYTES) into `dest`, replacing the previous
// file only once the complete body has arrived (written to a temporary file beside it and renamed
// over it). `timeout` (seconds) bounds the connection and every single wait for data. Throws
// DownloadError.
void download_catalog(const QString& dest, int timeout = 15, const DownloadControl& control = {});

enum class DownloadOutcome { Completed, Cancelled };

// Fetches `filename` into `dest` in chunks of 65536 bytes, calling `progress_callback` after each
// chunk is written. The data goes to a part file beside `dest` that is renamed to `dest` only
// when complete (and, with control.sha256, when its hash matches); nothing partial is ever left
// at `dest`. A transfer cut off by the network keeps its part file when the answer carried an
// ETag or Last-Modified, and the next call asks only for the rest (progress then starts from
// the bytes already there). Returns Cancelled when control.cancel was set (the part file is
// removed). Throws DownloadError.
DownloadOutcome download_app(const QString& filename, const QString& dest,
                             const ProgressCallback& progress_callback = {}, int timeout = 120,
                             const DownloadControl& control = {});

// The address of `filename`: GITHUB_RAW_BASE(), "/" and the name percent-encoded as one path
// segment.
QString asset_url(const QString& filename);

// Whether `file_name` is that of the working files download_app keeps beside an installer while
// it downloads (".{name}.part" and the two that go with it), for any installer.
bool is_download_working_file(const QString& file_name);

}  // namespace github_assets
