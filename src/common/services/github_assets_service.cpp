#include "common/services/github_assets_service.h"

#include "config.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include "platform/http_settings.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef TARVO_ASSETS_BASE
#define TARVO_ASSETS_BASE ""
#endif

namespace github_assets {
namespace {

constexpr std::size_t CHUNK_SIZE = 65536;
using Clock = std::chrono::steady_clock;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString curl_cause(CURLcode code, const char* detail) {
    QString text;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            text = QStringLiteral("não foi possível encontrar o servidor");
            break;
        case CURLE_COULDNT_CONNECT:
            text = QStringLiteral("não foi possível conectar ao servidor");
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            text = QStringLiteral("o certificado do servidor não é confiável");
            break;
        case CURLE_SSL_CONNECT_ERROR:
            text = QStringLiteral("falha na conexão segura com o servidor");
            break;
        case CURLE_FILE_COULDNT_READ_FILE:
            text = QStringLiteral("arquivo não encontrado no repositório");
            break;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            text = QStringLiteral("a conexão com o servidor foi interrompida");
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            text = QStringLiteral("redirecionamentos demais");
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            text = QStringLiteral("endereço com protocolo não suportado");
            break;
        default:
            text = QString::fromUtf8(curl_easy_strerror(code));
            break;
    }
    if (detail && *detail) {
        text += QStringLiteral(" (") + QString::fromUtf8(detail).trimmed() + QStringLiteral(")");
    }
    return text;
}

// One transfer with its state; the sink receives the body in arrival order.
class Transfer {
public:
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    Transfer(const QString& url, int timeout, const DownloadControl& control, Sink sink)
        : url_(url), timeout_(timeout), control_(control), sink_(std::move(sink)) {}

    // Runs the transfer. Returns normally when the whole body was handed to the sink, or when
    // cancelled (see cancelled()). Throws DownloadError; `prefix` opens request-failure messages.
    void run(const QString& prefix) {
        global_init();
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
        if (!curl) {
            throw DownloadError(prefix + QStringLiteral("falha ao iniciar o cliente HTTP"));
        }
        curl_ = curl.get();
        const QByteArray url = url_.toUtf8();
        const QString scheme = QUrl(url_).scheme().toLower();
        is_file_ = scheme == QLatin1String("file");

        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, &curl_slist_free_all);
        for (const char* header :
             {"User-Agent: tarvo-ombral/1.0", "Cache-Control: no-cache", "Pragma: no-cache"}) {
            headers.reset(curl_slist_append(headers.release(), header));
        }

        char error[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_));
        curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, static_cast<long>(CHUNK_SIZE));
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);

        const platform::http::ClientSettings settings =
            platform::http::client_settings(scheme.toStdString());
        if (settings.proxy) {
            curl_easy_setopt(curl_, CURLOPT_PROXY, settings.proxy->c_str());
        }
        if (settings.native_ca_store) {
            curl_easy_setopt(curl_, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
        }
        if (!settings.ca_bundle.empty()) {
            curl_easy_setopt(curl_, CURLOPT_CAINFO, settings.ca_bundle.c_str());
            curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
        }

        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
        curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);

        last_activity_ = Clock::now();
        const CURLcode rc = curl_easy_perform(curl_);
        if (cancelled_) {
            return;
        }
        if (rc == CURLE_OK && !body_started_) {
            check_status();  // an empty body: the status has not been looked at yet
            if (http_error_) {
                throw DownloadError(prefix + http_cause());
            }
        }
        if (rc != CURLE_OK) {
            if (http_error_) {
                throw DownloadError(prefix + http_cause());
            }
            if (!sink_error_.isEmpty()) {
                throw DownloadError(sink_error_);
            }
            if (idle_timed_out_) {
                if (headers_done_) {
                    throw DownloadError(
                        QStringLiteral("tempo esgotado aguardando dados do servidor (%1 s)")
                            .arg(timeout_));
                }
                throw DownloadError(
                    prefix + QStringLiteral("tempo esgotado aguardando resposta do servidor (%1 s)")
                                 .arg(timeout_));
            }
            if (rc == CURLE_OPERATION_TIMEDOUT) {
                throw DownloadError(
                    prefix +
                    QStringLiteral("tempo esgotado ao conectar ao servidor (%1 s)").arg(timeout_));
            }
            if (rc == CURLE_PARTIAL_FILE) {
                throw DownloadError(short_body_cause());
            }
            const QString cause = curl_cause(rc, error);
            throw DownloadError(headers_done_ || body_started_ ? cause : prefix + cause);
        }
        if (content_length_ >= 0 && received_ < content_length_) {
            throw DownloadError(short_body_cause());
        }
    }

    bool cancelled() const { return cancelled_; }
    std::int64_t content_length() const { return content_length_; }
    std::int64_t received() const { return received_; }

private:
    QString short_body_cause() const {
        if (content_length_ >= 0) {
            return QStringLiteral(
                       "a conexão foi encerrada antes do fim da transferência (%1 de %2 bytes "
                       "recebidos)")
                .arg(received_)
                .arg(content_length_);
        }
        return QStringLiteral("a conexão foi encerrada antes do fim da transferência");
    }

    QString http_cause() const {
        QString text = QStringLiteral("erro HTTP %1").arg(status_);
        if (!reason_.isEmpty()) {
            text += QStringLiteral(" (") + reason_ + QStringLiteral(")");
        }
        return text;
    }

    void check_status() {
        if (is_file_) {
            return;
        }
        long code = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
        status_ = code;
        http_error_ = code < 200 || code > 299;
    }

    bool stop_requested() const {
        return control_.cancel && control_.cancel->load(std::memory_order_relaxed);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        t->last_activity_ = Clock::now();
        const QByteArray line = QByteArray(data, static_cast<int>(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new response (after a redirect or an interim 1xx): remember its status line.
            const QList<QByteArray> parts = line.split(' ');
            t->status_ = parts.size() > 1 ? parts[1].toLong() : 0;
            const int reason_at = line.indexOf(' ', line.indexOf(' ') + 1);
            t->reason_ =
                reason_at > 0 ? QString::fromUtf8(line.mid(reason_at + 1)).trimmed() : QString();
        } else if (line.isEmpty() && t->status_ >= 200 && t->status_ <= 299) {
            t->headers_done_ = true;
        }
        return n;
    }

    static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        t->last_activity_ = Clock::now();
        if (!t->body_started_) {
            t->body_started_ = true;
            t->check_status();
            if (t->http_error_) {
                return 0;
            }
            t->headers_done_ = true;
            curl_off_t length = -1;
            curl_easy_getinfo(t->curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            t->content_length_ = length;
        }
        if (t->stop_requested()) {
            t->cancelled_ = true;
            return 0;
        }
        t->received_ += static_cast<std::int64_t>(n);
        try {
            if (!t->sink_(data, n)) {
                t->cancelled_ = t->stop_requested();
                return 0;
            }
        } catch (const DownloadError& e) {
            t->sink_error_ = e.message();
            return 0;
        } catch (const std::exception& e) {
            t->sink_error_ = QString::fromUtf8(e.what());
            return 0;
        }
        if (t->stop_requested()) {
            t->cancelled_ = true;
            return 0;
        }
        return n;
    }

    static int on_progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(self);
        if (t->stop_requested()) {
            t->cancelled_ = true;
            return 1;
        }
        if (t->is_file_) {
            return 0;
        }
        const auto moment = Clock::now();
        if (!t->connected_) {
            // The connection itself is bounded by CURLOPT_CONNECTTIMEOUT; the wait for data
            // starts once it stands.
            curl_off_t connect = 0;
            curl_off_t tls = 0;
            curl_easy_getinfo(t->curl_, CURLINFO_CONNECT_TIME_T, &connect);
            curl_easy_getinfo(t->curl_, CURLINFO_APPCONNECT_TIME_T, &tls);
            const bool https = t->url_.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
            if ((https ? tls : connect) <= 0) {
                return 0;
            }
            t->connected_ = true;
            t->last_activity_ = moment;
        }
        if (now != t->last_now_) {
            t->last_now_ = now;
            t->last_activity_ = moment;
        }
        if (moment - t->last_activity_ >= std::chrono::seconds(t->timeout_)) {
            t->idle_timed_out_ = true;
            return 1;
        }
        return 0;
    }

    QString url_;
    int timeout_;
    const DownloadControl& control_;
    Sink sink_;
    CURL* curl_ = nullptr;
    bool is_file_ = false;
    bool connected_ = false;
    bool headers_done_ = false;
    bool body_started_ = false;
    bool http_error_ = false;
    bool idle_timed_out_ = false;
    bool cancelled_ = false;
    long status_ = 0;
    QString reason_;
    QString sink_error_;
    std::int64_t content_length_ = -1;
    std::int64_t received_ = 0;
    curl_off_t last_now_ = 0;
    Clock::time_point last_activity_;
};

void make_parent(const QString& dest) {
    const QString folder = QFileInfo(dest).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw DownloadError(QStringLiteral("não foi possível criar a pasta %1").arg(folder));
    }
}

QString write_failure(const QString& dest, const QFileDevice& file) {
    return QStringLiteral("erro ao gravar %1: %2").arg(dest, file.errorString());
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

void download_catalog(const QString& dest, int timeout, const DownloadControl& control) {
    const QString prefix = QStringLiteral("Falha ao baixar catálogo: ");
    make_parent(dest);
    QByteArray body;
    Transfer transfer(asset_url(CATALOG_FILENAME), timeout, control,
                      [&body](const char* data, std::size_t size) {
                          body.append(data, static_cast<int>(size));
                          return true;
                      });
    transfer.run(prefix);
    if (transfer.cancelled()) {
        throw DownloadError(QStringLiteral("download cancelado"));
    }
    // A temporary file beside the catalogue, renamed over it: readers see the old or the new
    // catalogue, never a part of one.
    QSaveFile file(dest);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        throw DownloadError(write_failure(dest, file));
    }
}

DownloadOutcome download_app(const QString& filename, const QString& dest,
                             const ProgressCallback& progress_callback, int timeout,
                             const DownloadControl& control) {
    const QString prefix = QStringLiteral("Falha ao baixar ") + filename + QStringLiteral(": ");
    make_parent(dest);
    // A hidden temporary file beside `dest`, removed on every path that does not end in the
    // rename. Unlike the catalogue, no flush to disk precedes the rename: that would double the
    // time of a large download, and a file damaged by a power cut fails its signature check.
    const QFileInfo target(dest);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    if (!file.open()) {
        throw DownloadError(write_failure(dest, file));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool check_hash = !control.sha256.isEmpty();
    QByteArray chunk;
    chunk.reserve(static_cast<int>(CHUNK_SIZE));
    std::int64_t written = 0;
    std::int64_t total = 0;
    Transfer* current = nullptr;

    auto flush = [&]() {
        if (file.write(chunk) != chunk.size()) {
            throw DownloadError(write_failure(dest, file));
        }
        if (check_hash) {
            hash.addData(chunk);
        }
        written += chunk.size();
        chunk.resize(0);
        if (progress_callback) {
            progress_callback(written, total);
        }
    };

    Transfer transfer(asset_url(filename), timeout, control,
                      [&](const char* data, std::size_t size) {
                          if (written == 0 && chunk.isEmpty()) {
                              total = std::max<std::int64_t>(current->content_length(), 0);
                          }
                          while (size > 0) {
                              const std::size_t room = CHUNK_SIZE - chunk.size();
                              const std::size_t take = std::min(room, size);
                              chunk.append(data, static_cast<int>(take));
                              data += take;
                              size -= take;
                              if (static_cast<std::size_t>(chunk.size()) == CHUNK_SIZE) {
                                  if (control.cancel && control.cancel->load()) {
                                      return false;  // stop before writing the next chunk
                                  }
                                  flush();
                              }
                          }
                          return true;
                      });
    current = &transfer;
    transfer.run(prefix);
    if (transfer.cancelled() || (control.cancel && control.cancel->load())) {
        return DownloadOutcome::Cancelled;
    }
    if (!chunk.isEmpty()) {
        flush();
    }
    if (check_hash && QString::fromLatin1(hash.result().toHex())
                              .compare(control.sha256.trimmed(), Qt::CaseInsensitive) != 0) {
        throw DownloadError(
            QStringLiteral("o arquivo baixado não confere com o SHA-256 do catálogo"));
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw DownloadError(write_failure(dest, file));
    }
    if (!file.rename(dest)) {
        // Only a file left by an earlier download can stand in the way.
        QFile::remove(dest);
        if (!file.rename(dest)) {
            throw DownloadError(write_failure(dest, file));
        }
    }
    file.setAutoRemove(false);
    return DownloadOutcome::Completed;
}

}  // namespace github_assets
