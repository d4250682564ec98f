#include "common/services/github_assets_service.h"

#include "common/services/asset_transfer.h"
#include "common/services/file_replacement.h"
#include "common/services/logger.h"
#include "common/services/partial_download.h"
#include "common/services/pipelined_sha256.h"
#include "config.h"
#include "platform/download_mark.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#ifndef TARVO_ASSETS_BASE
#define TARVO_ASSETS_BASE ""
#endif

namespace github_assets {
namespace {

using detail::FailureKind;
using detail::PartialDownload;
using detail::PipelinedSha256;
using detail::Response;
using detail::Transfer;
using detail::TransferFailure;

constexpr std::size_t CHUNK_SIZE = 65536;

// Logs a failure and hands it on as the caller's DownloadError. The user reads the message; the
// log also gets the address and the technical detail. The log is best effort: a download does not
// fail because its failure could not be logged. A catalogue that cannot be fetched leaves the
// previous one in use (a warning); an installer that cannot be fetched is an error.
// Marks a finished installer as downloaded from the Internet, as a browser does, so that the
// system's own checks of downloaded programs see it before it runs. Best effort: the signature
// check that follows decides whether it runs.
void mark_downloaded(const QString& dest, const QString& url) {
    const auto result = platform::download_mark::mark_from_internet(
        std::filesystem::u8path(dest.toStdString()), url.toStdString(),
        asset_url(CATALOG_FILENAME).toStdString());
    if (result.written) {
        return;
    }
    try {
        const Logger& logger = get_logger(QStringLiteral("GithubAssets"));
        const QString line = QStringLiteral("Marca de download não gravada em %1: %2")
                                 .arg(dest, QString::fromStdString(result.error));
        if (result.supported) {
            logger.warning(line);
        } else {
            logger.debug(line);
        }
    } catch (...) {
    }
}

[[noreturn]] void report(const QString& filename, const QString& url, const QString& prefix,
                         const DownloadError& failure) {
    QString cause = failure.message();
    if (cause.startsWith(prefix)) {
        cause = cause.mid(prefix.size());
    }
    QString line = QStringLiteral("Erro ao baixar %1 de %2: %3").arg(filename, url, cause);
    if (const auto* transfer = dynamic_cast<const TransferFailure*>(&failure);
        transfer && !transfer->detail().isEmpty()) {
        line += QStringLiteral(" [") + transfer->detail() + QStringLiteral("]");
    }
    try {
        const Logger& logger = get_logger(QStringLiteral("GithubAssets"));
        if (filename == CATALOG_FILENAME) {
            logger.warning(line);
        } else {
            logger.error(line);
        }
    } catch (...) {
    }
    throw DownloadError(failure.message());
}

void make_parent(const QString& dest) {
    const QString folder = QFileInfo(dest).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw TransferFailure(FailureKind::Local,
                              QStringLiteral("Não foi possível criar a pasta %1").arg(folder));
    }
}

TransferFailure write_failure(const QString& dest, const QString& detail) {
    const bool full = file_replacement::no_room_left(QFileInfo(dest).absolutePath());
    return TransferFailure(
        FailureKind::Local,
        full ? QStringLiteral("Erro ao gravar %1: %2")
                   .arg(QDir::toNativeSeparators(dest), file_replacement::no_room_cause())
             : QStringLiteral("Erro ao gravar %1").arg(QDir::toNativeSeparators(dest)),
        detail);
}

TransferFailure write_failure(const QString& dest, const QFileDevice& file) {
    return write_failure(dest, file.errorString());
}

// The most a file in the destination's folder can hold: the size of its volume. A total beyond
// it is not a file of this world.
std::int64_t volume_capacity(const QString& dest) {
    const QStorageInfo volume(QFileInfo(dest).absolutePath());
    return volume.isValid() && volume.bytesTotal() > 0 ? volume.bytesTotal() : -1;
}

// The part file or the lock could not be opened: what stands in the way, or the system's cause.
TransferFailure open_failure(const QString& dest, const PartialDownload& partial) {
    return TransferFailure(FailureKind::Local,
                           QStringLiteral("Erro ao gravar %1: %2")
                               .arg(QDir::toNativeSeparators(dest), partial.problem()));
}

// A step of the hash; the library failing is a local failure, like a disk that fails.
template <typename Step>
auto hashing(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::exception& e) {
        throw TransferFailure(FailureKind::Local, QStringLiteral("Erro ao conferir o SHA-256"),
                              QString::fromUtf8(e.what()));
    }
}

// The installer's bytes from the answer to the part file, 64 KiB at a time, with the progress
// calls and the running hash (computed beside the transfer, on a thread of its own).
class InstallerWriter {
public:
    InstallerWriter(PartialDownload& partial, const QString& dest, const ProgressCallback& progress,
                    const DownloadControl& control)
        : partial_(partial), dest_(dest), progress_(progress), control_(control) {
        chunk_.reserve(static_cast<int>(CHUNK_SIZE));
    }

    // Decides from the answer's headers whether the kept bytes are continued or replaced.
    void begin(const Response& answer, std::int64_t offset) {
        hash_ = control_.sha256.isEmpty() ? std::unique_ptr<PipelinedSha256>() : start_hash();
        chunk_.resize(0);
        if (offset > 0 && continues(answer, offset)) {
            written_ = offset;
            total_ = answer.range_total >= 0 ? answer.range_total : answer.range_last + 1;
            hash_existing(offset);
            if (progress_) {
                progress_(written_, total_);
            }
            return;
        }
        if (answer.status == 206) {
            throw RangeMismatch{};
        }
        if (!partial_.restart(answer.validator)) {
            throw write_failure(dest_, partial_.file());
        }
        written_ = 0;
        total_ = std::max<std::int64_t>(answer.content_length, 0);
    }

    // Returns false to stop (a cancel).
    bool append(const char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(CHUNK_SIZE - chunk_.size(), size);
            chunk_.append(data, static_cast<int>(take));
            data += take;
            size -= take;
            if (static_cast<std::size_t>(chunk_.size()) == CHUNK_SIZE) {
                if (control_.cancel && control_.cancel->load()) {
                    return false;  // stop before writing the next chunk
                }
                flush(true);
            }
        }
        return true;
    }

    // Writes what is still held back; `report` makes it a progress step.
    void flush(bool report) {
        if (chunk_.isEmpty()) {
            return;
        }
        if (partial_.file().write(chunk_) != chunk_.size()) {
            throw write_failure(dest_, partial_.file());
        }
        if (hash_) {
            hashing([this] {
                hash_->feed(chunk_.constData(), static_cast<std::size_t>(chunk_.size()));
            });
        }
        written_ += chunk_.size();
        chunk_.resize(0);
        if (report && progress_) {
            progress_(written_, total_);
        }
    }

    QString sha256() {
        return hash_ ? hashing([this] { return QString::fromStdString(hash_->finish()); })
                     : QString();
    }

    // A 206 that does not continue the kept bytes where they end.
    struct RangeMismatch {};

private:
    // Only the same strong validator proves that the range comes from the file of the kept
    // bytes, and only a range up to the file's end completes it.
    bool continues(const Response& answer, std::int64_t offset) const {
        return answer.status == 206 && answer.range_start == offset &&
               !answer.validator.isEmpty() && answer.validator == partial_.validator() &&
               (answer.range_total < 0 || answer.range_last + 1 == answer.range_total) &&
               (answer.content_length < 0 ||
                offset + answer.content_length == answer.range_last + 1);
    }

    static std::unique_ptr<PipelinedSha256> start_hash() {
        return hashing([] { return std::make_unique<PipelinedSha256>(); });
    }

    void hash_existing(std::int64_t offset) {
        if (!hash_) {
            return;
        }
        QFile& file = partial_.file();
        if (!file.seek(0)) {
            throw write_failure(dest_, file);
        }
        std::int64_t left = offset;
        while (left > 0) {
            const QByteArray block = file.read(std::min<std::int64_t>(left, 1 << 20));
            if (block.isEmpty()) {
                throw write_failure(dest_, file);
            }
            hashing(
                [&] { hash_->feed(block.constData(), static_cast<std::size_t>(block.size())); });
            left -= block.size();
        }
    }

    PartialDownload& partial_;
    QString dest_;
    const ProgressCallback& progress_;
    const DownloadControl& control_;
    std::unique_ptr<PipelinedSha256> hash_;  // only when the catalogue gives a SHA-256
    QByteArray chunk_;
    std::int64_t written_ = 0;
    std::int64_t total_ = 0;
};

// What one installer download asks for.
struct InstallerRequest {
    QString url;
    QString dest;
    QString prefix;  // opens the messages of request failures
    const ProgressCallback& progress;
    int timeout;
    const DownloadControl& control;
};

// One request for the installer into `partial`, continuing its kept bytes when it has any.
// Returns false when cancelled.
bool fetch_installer(PartialDownload& partial, const InstallerRequest& request) {
    const std::int64_t offset = partial.resumable_size();
    InstallerWriter writer(partial, request.dest, request.progress, request.control);
    Transfer transfer(request.url, request.timeout, request.control);
    transfer.limit_size(volume_capacity(request.dest));
    if (offset > 0) {
        transfer.request_range(offset, partial.validator());
    }
    transfer.on_response([&](const Response& answer) { writer.begin(answer, offset); });
    transfer.on_body([&](const char* data, std::size_t size) { return writer.append(data, size); });
    try {
        transfer.run(request.prefix);
    } catch (const TransferFailure& failure) {
        if (offset > 0 && transfer.response().status == 416) {
            throw InstallerWriter::RangeMismatch{};  // the kept bytes are no longer a start
        }
        if (failure.kind() == FailureKind::Receive || failure.kind() == FailureKind::Request) {
            writer.flush(false);  // what has arrived is worth keeping
        }
        throw;
    }
    if (transfer.cancelled() || (request.control.cancel && request.control.cancel->load())) {
        return false;
    }
    writer.flush(true);
    if (!request.control.sha256.isEmpty() &&
        writer.sha256().compare(request.control.sha256.trimmed(), Qt::CaseInsensitive) != 0) {
        throw TransferFailure(
            FailureKind::Integrity,
            QStringLiteral("O arquivo baixado não confere com o SHA-256 do catálogo"));
    }
    return true;
}

// fetch_installer, starting afresh once when the server's range answer does not continue the
// kept bytes. Returns false when cancelled.
bool fetch_resuming(PartialDownload& partial, const InstallerRequest& request) {
    try {
        return fetch_installer(partial, request);
    } catch (const InstallerWriter::RangeMismatch&) {
    }
    partial.discard();
    if (!partial.open()) {
        throw open_failure(request.dest, partial);
    }
    try {
        return fetch_installer(partial, request);
    } catch (const InstallerWriter::RangeMismatch&) {
        throw TransferFailure(
            FailureKind::Http,
            request.prefix + QStringLiteral("resposta inesperada do servidor (HTTP 206)"));
    }
}

// Claims the part file for this download; another download of the same file holds it.
void lock_part_file(PartialDownload& partial, const QString& dest, const QString& prefix) {
    if (partial.lock()) {
        return;
    }
    if (!partial.busy()) {
        throw open_failure(dest, partial);
    }
    throw TransferFailure(
        FailureKind::Local,
        prefix + QStringLiteral("outro download deste arquivo já está em andamento"));
}

// The installer into the locked part file, which becomes `request.dest` once complete.
DownloadOutcome fetch_to_dest(PartialDownload& partial, const InstallerRequest& request) {
    if (!partial.open()) {
        throw open_failure(request.dest, partial);
    }
    if (!fetch_resuming(partial, request)) {
        partial.discard();
        return DownloadOutcome::Cancelled;
    }
    if (!partial.finish()) {
        throw write_failure(request.dest, partial.file());
    }
    mark_downloaded(request.dest, request.url);
    return DownloadOutcome::Completed;
}

// Bytes cut off by the network can be continued later; anything else is dropped.
void keep_if_cut_off(PartialDownload& partial, const DownloadError& failure) {
    const auto* transfer = dynamic_cast<const TransferFailure*>(&failure);
    if (transfer &&
        (transfer->kind() == FailureKind::Receive || transfer->kind() == FailureKind::Request)) {
        partial.keep_if_resumable();
    } else {
        partial.discard();
    }
}

// The catalogue's bytes as they came, held in memory up to the catalogue's limit.
struct CatalogBody {
    QByteArray bytes;
    bool cancelled = false;
};

CatalogBody fetch_catalog(const QString& url, const QString& prefix, int timeout,
                          const DownloadControl& control) {
    const QString too_large = prefix + QStringLiteral("o catálogo passa do limite de %1 MiB")
                                           .arg(MAX_CATALOG_BYTES / (1024 * 1024));
    CatalogBody body;
    Transfer transfer(url, timeout, control);
    transfer.on_response([&](const Response& answer) {
        if (answer.content_length > MAX_CATALOG_BYTES) {
            throw TransferFailure(FailureKind::Integrity, too_large,
                                  QStringLiteral("Content-Length %1").arg(answer.content_length));
        }
    });
    transfer.on_body([&](const char* data, std::size_t size) {
        if (static_cast<std::int64_t>(body.bytes.size()) + static_cast<std::int64_t>(size) >
            MAX_CATALOG_BYTES) {
            throw TransferFailure(FailureKind::Integrity, too_large);
        }
        body.bytes.append(data, static_cast<int>(size));
        return true;
    });
    transfer.run(prefix);
    body.cancelled = transfer.cancelled();
    return body;
}

// The caller's check that the answer is a catalogue, when it gives one.
void check_catalog(const QByteArray& body, const QString& prefix, const DownloadControl& control) {
    if (!control.check_catalog) {
        return;
    }
    const QString problem = control.check_catalog(body);
    if (!problem.isEmpty()) {
        throw TransferFailure(
            FailureKind::Integrity,
            prefix + QStringLiteral("a resposta do servidor não é um catálogo (%1)").arg(problem));
    }
}

// Readers see the old or the new catalogue, never a part of one.
void write_catalog(const QString& dest, const QByteArray& body) {
    QString error;
    if (!file_replacement::replace(
            dest,
            [&](QFileDevice& file, QString& reason) {
                if (file.write(body) == body.size()) {
                    return true;
                }
                reason = file.errorString();
                return false;
            },
            &error)) {
        throw TransferFailure(
            FailureKind::Local,
            QStringLiteral("Erro ao gravar %1: %2").arg(QDir::toNativeSeparators(dest), error));
    }
}

}  // namespace

DownloadError::DownloadError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString DownloadError::message() const {
    return QString::fromUtf8(what());
}

QString GITHUB_RAW_BASE() {
    QString base = config::test_hook("TARVO_OMBRAL_ASSETS_BASE");
    if (base.isEmpty()) {
        base = QString::fromUtf8(TARVO_ASSETS_BASE);
    }
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString asset_url(const QString& filename) {
    return GITHUB_RAW_BASE() + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(filename));
}

bool is_download_working_file(const QString& file_name) {
    return PartialDownload::is_working_file_name(file_name);
}

void download_catalog(const QString& dest, int timeout, const DownloadControl& control) {
    const QString prefix = QStringLiteral("Falha ao baixar catálogo: ");
    const QString url = asset_url(CATALOG_FILENAME);
    bool cancelled = false;
    try {
        make_parent(dest);
        const CatalogBody body = fetch_catalog(url, prefix, timeout, control);
        cancelled = body.cancelled;
        if (!cancelled) {
            check_catalog(body.bytes, prefix, control);
            write_catalog(dest, body.bytes);
        }
    } catch (const DownloadError& failure) {
        report(CATALOG_FILENAME, url, prefix, failure);
    }
    if (cancelled) {
        throw DownloadError(QStringLiteral("Download cancelado"));  // asked for: not logged
    }
}

DownloadOutcome download_app(const QString& filename, const QString& dest,
                             const ProgressCallback& progress_callback, int timeout,
                             const DownloadControl& control) {
    const QString prefix = QStringLiteral("Falha ao baixar ") + filename + QStringLiteral(": ");
    const QString url = asset_url(filename);
    // The part file lies beside `dest` and becomes `dest` only when complete and checked, so
    // nothing partial is ever found at `dest`. Unlike the catalogue, no flush to disk precedes
    // the rename: that would double the time of a large download, and a file damaged by a power
    // cut fails its signature check.
    PartialDownload partial(dest, url);
    try {
        make_parent(dest);
        lock_part_file(partial, dest, prefix);
    } catch (const DownloadError& failure) {
        report(filename, url, prefix, failure);
    }
    try {
        return fetch_to_dest(partial, {url, dest, prefix, progress_callback, timeout, control});
    } catch (const DownloadError& failure) {
        keep_if_cut_off(partial, failure);
        report(filename, url, prefix, failure);
    }
}

}  // namespace github_assets
