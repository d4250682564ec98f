/*
 * Fetches one http, https or file address with libcurl and turns the outcome into a normal return
 * or a TransferFailure worded for the user. run() configures a handle and blocks in
 * curl_easy_perform(), which calls back into on_header(), on_data() and idle_check(); these record
 * the answer, byte count and stop reasons in the Transfer. The answer goes to on_response_ before
 * the body goes to sink_, and conclude() then judges what was recorded. A range must be requested
 * before run(). Counters and flags are not reset by run(), so each transfer needs its own object.
 */
#include "common/services/asset_transfer.h"

#include <QList>
#include <QLocale>
#include <QUrl>

#include <curl/curl.h>

#include "common/services/http_fields.h"
#include "platform/http_settings.h"

#include <memory>
#include <mutex>
#include <new>

namespace github_assets::detail {
namespace {

constexpr long CHUNK_SIZE = 65536;
using Clock = std::chrono::steady_clock;

void global_init() {
    // The library's global set-up must not run concurrently with itself; call_once makes parallel
    // transfers wait for the first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* handle(void* curl) {
    return static_cast<CURL*>(curl);
}

// The user's words for a library failure; the library's own text goes to the log.
QString library_cause(CURLcode code) {
    // The phrases start in lower case because they usually follow a prefix; sentence() capitalises
    // those shown alone.
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return QStringLiteral("não foi possível encontrar o servidor");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("não foi possível conectar ao servidor");
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("o certificado do servidor não é confiável");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("falha na conexão segura com o servidor");
        case CURLE_FILE_COULDNT_READ_FILE:
            return QStringLiteral("arquivo não encontrado no repositório");
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return QStringLiteral("a conexão com o servidor foi interrompida");
        case CURLE_TOO_MANY_REDIRECTS:
            return QStringLiteral("redirecionamentos demais");
        case CURLE_UNSUPPORTED_PROTOCOL:
            return QStringLiteral("endereço com protocolo não suportado");
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("resposta inválida do servidor");
        case CURLE_OUT_OF_MEMORY:
            return QStringLiteral("memória insuficiente");
        default:
            return QStringLiteral("falha na comunicação com o servidor");
    }
}

// Statuses are tested from specific to general; a redirect status or an unlisted 4xx falls through
// to the last phrase.
QString http_cause(long status) {
    if (status == 404 || status == 410) {
        return QStringLiteral("arquivo não encontrado no servidor (HTTP %1)").arg(status);
    }
    if (status == 401 || status == 403) {
        return QStringLiteral("acesso negado pelo servidor (HTTP %1)").arg(status);
    }
    if (status >= 500) {
        return QStringLiteral("erro no servidor (HTTP %1)").arg(status);
    }
    return QStringLiteral("resposta inesperada do servidor (HTTP %1)").arg(status);
}

// "bytes 100-199/1000" (the length may be "*"); an invalid range leaves the fields at -1.
void read_content_range(const QByteArray& value, Response& response) {
    const std::optional<ContentRange> range = parse_content_range(value);
    response.range_start = range ? range->first : -1;
    response.range_last = range ? range->last : -1;
    response.range_total = range ? range->total : -1;
}

using HeaderList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// The fixed request headers, and the range asked for when there are kept bytes to continue.
HeaderList request_headers(std::int64_t range_offset, const QByteArray& range_validator) {
    HeaderList headers(nullptr, &curl_slist_free_all);
    QList<QByteArray> lines{"User-Agent: tarvo-ombral/1.0", "Cache-Control: no-cache",
                            "Pragma: no-cache"};
    // An offset of 1000 sends "Range: bytes=1000-", meaning everything from byte 1000 on. If-Range
    // makes the server send the whole file when it has changed, so new bytes are not joined to old
    // ones. Without a usable validator that guard is impossible, and the whole file is requested.
    if (range_offset > 0 && is_header_value(range_validator)) {
        lines << "Range: bytes=" + QByteArray::number(static_cast<qlonglong>(range_offset)) + "-"
              << "If-Range: " + range_validator;
    }
    for (const QByteArray& line : lines) {
        // On failure the list is left as it was, still ours to free; a request without one of
        // these lines (the range above all) would be another request.
        curl_slist* longer = curl_slist_append(headers.get(), line.constData());
        if (!longer) {
            throw std::bad_alloc();
        }
        (void)headers.release();
        // Ownership had to be released first: appending to a non-empty list returns the same head,
        // and reset() would have freed the list just extended.
        headers.reset(longer);
    }
    return headers;
}

void set_connection_options(CURL* c, bool https, int timeout) {
    // Keeps the library from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's answer is not ours
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A file address is accepted here as the starting point; the redirect list below omits it, so
    // a server cannot lead the transfer to a local file.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Once on HTTPS, a redirect may not drop to plain HTTP.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // Limits the connection phase alone. No limit is set on the whole transfer, since a large file
    // may rightly take long; idle_check() handles a stalled one.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, CHUNK_SIZE);
    // The peer check validates the certificate chain, and the host check (2) requires the
    // certificate to match the server's name. Both are needed to know who is answering.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
}

// The machine's proxy and certificate settings for `url` (the library keeps its own copies).
void apply_client_settings(CURL* c, const QByteArray& url) {
    const platform::http::ClientSettings settings =
        platform::http::client_settings_for_url(url.toStdString());
    if (settings.proxy) {
        curl_easy_setopt(c, CURLOPT_PROXY, settings.proxy->c_str());
    }
    long ssl_options = settings.native_ca_store ? CURLSSLOPT_NATIVE_CA : 0;
    if (settings.revocation_best_effort) {
        ssl_options |= CURLSSLOPT_REVOKE_BEST_EFFORT;
    }
    // With neither flag wanted the option is left alone, keeping the library's own default.
    if (ssl_options != 0) {
        curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, ssl_options);
    }
    if (!settings.ca_bundle.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_bundle.c_str());
        // Clears the default certificate directory, so the configured bundle is not supplemented
        // by certificates from there.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
}

// The third argument is the number of bytes downloaded so far. A non-zero result makes the library
// abort the transfer.
int progress_hook(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->idle_check(static_cast<std::int64_t>(now));
}

}  // namespace

TransferFailure::TransferFailure(FailureKind kind, const QString& message, const QString& detail)
    : DownloadError(message), kind_(kind), detail_(detail) {}

QString sentence(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1);
}

Transfer::Transfer(const QString& url, int timeout, const DownloadControl& control)
    : url_(url), timeout_(timeout), control_(control) {
    // Judged once, from the address as given; redirects do not change https_ or is_file_.
    const QString scheme = QUrl(url_).scheme().toLower();
    https_ = scheme == QLatin1String("https");
    is_file_ = scheme == QLatin1String("file");
}

// Only stores the values; request_headers() decides in run() whether they produce a range request.
void Transfer::request_range(std::int64_t offset, const QByteArray& validator) {
    range_offset_ = offset;
    range_validator_ = validator;
}

void Transfer::run(const QString& prefix) {
    global_init();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        throw TransferFailure(FailureKind::Request,
                              prefix + QStringLiteral("falha ao iniciar o cliente HTTP"));
    }
    // Borrowed for install_handlers() and idle_check(). The handle is freed when run() ends, so
    // curl_ must not be used after that.
    curl_ = curl.get();
    prefix_ = prefix;
    CURL* c = curl.get();
    const QByteArray url = url_.toUtf8();
    // The library keeps the pointer to this list without copying it, so the list has to live until
    // curl_easy_perform() returns.
    const HeaderList headers = request_headers(range_offset_, range_validator_);

    // Starts empty because the library may fail without writing a text; request_detail() then
    // leaves that part out.
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    set_connection_options(c, https_, timeout_);
    apply_client_settings(c, url);
    install_handlers();

    last_activity_ = Clock::now();
    const CURLcode rc = curl_easy_perform(c);
    conclude(rc, error, prefix);
}

void Transfer::install_handlers() {
    CURL* c = handle(curl_);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress_hook);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // Progress reporting is off by default; without this line idle_check() would never run, and a
    // silent server could not be timed out or cancelled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

// The order of the checks matters. A callback that stops the transfer leaves just a generic
// library code, so the exception or cancellation it recorded is looked at before that code.
// Cancellation returns normally, without an exception, so a normal return from run() does not
// prove a complete file.
void Transfer::conclude(int code, const char* library_text, const QString& prefix) {
    if (handler_failure_) {
        std::rethrow_exception(handler_failure_);
    }
    if (cancelled_) {
        return;
    }
    if (code != CURLE_OK) {
        fail_after_perform(code, library_text, prefix);
    }
    // File transfers have no HTTP status to test.
    if (!is_file_ && (response_.status < 200 || response_.status > 299)) {
        throw http_failure(prefix);
    }
    deliver_response();  // an empty body: nothing has looked at the answer yet
    // Catches a short body even when the library reports success. A 206 for bytes 100-199 without
    // a Content-Length promises 100 bytes; if 80 arrived, this throws.
    if (expected_body() >= 0 && received_ < expected_body()) {
        throw short_body_failure({});
    }
}

// The number of body bytes this answer announced, or -1 when unknown. Content-Length wins;
// otherwise a 206 gives it through its range, whose ends are both inclusive: 100-199 is 199 - 100
// + 1 = 100. For a continued download this counts the remaining part, not the whole file.
std::int64_t Transfer::expected_body() const {
    if (response_.content_length >= 0) {
        return response_.content_length;
    }
    if (response_.status == 206 && response_.range_start >= 0) {
        return response_.range_last - response_.range_start + 1;
    }
    return -1;
}

TransferFailure Transfer::short_body_failure(const QString& detail) const {
    // Counts grouped as the user reads them: "131.072 de 1.048.576 bytes".
    const QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    const QString counts = expected_body() >= 0
                               ? QStringLiteral(" (%1 de %2 bytes recebidos)")
                                     .arg(brazilian.toString(qlonglong(received_)),
                                          brazilian.toString(qlonglong(expected_body())))
                               : QString();
    return TransferFailure(
        FailureKind::Receive,
        QStringLiteral("A conexão foi encerrada antes do fim da transferência") + counts, detail);
}

// The user's message carries the number and a plain cause; the server's own reason phrase goes
// into the detail.
TransferFailure Transfer::http_failure(const QString& prefix) const {
    return TransferFailure(FailureKind::Http, prefix + http_cause(response_.status),
                           QStringLiteral("HTTP %1 %2").arg(response_.status).arg(reason_));
}

QString Transfer::request_detail(int code, const char* library_text) const {
    QString detail = QStringLiteral("%1 (curl %2)")
                         .arg(QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code))))
                         .arg(code);
    if (library_text && *library_text) {
        detail += QStringLiteral(": ") + QString::fromUtf8(library_text).trimmed();
    }
    return detail;
}

// Throws on each path, choosing the most specific cause first. Before the body the failure is of
// kind Request and carries the caller's prefix; once the body has begun it is of kind Receive and
// stands as its own sentence.
void Transfer::fail_after_perform(int code, const char* library_text, const QString& prefix) {
    const auto rc = static_cast<CURLcode>(code);
    const bool in_body = response_delivered_ || body_started_;
    const QString detail = request_detail(code, library_text);
    // A 404 whose body on_data() refused reaches this point as a write error; the recorded status
    // gives the real cause. Status 0 means no answer came, so the library's code is used further
    // down.
    if (!is_file_ && !response_delivered_ && (response_.status < 200 || response_.status > 299) &&
        response_.status != 0) {
        // Stopped on an error answer (see on_data) or a redirect the rules refuse.
        throw answer_failure(code, detail, prefix);
    }
    // idle_check() makes the library report an abort by callback, which says nothing of a timeout;
    // the flag does.
    if (idle_timed_out_) {
        throw idle_failure(in_body, prefix);
    }
    // CURLOPT_CONNECTTIMEOUT is the one time limit given to the library, hence the wording about
    // connecting.
    if (rc == CURLE_OPERATION_TIMEDOUT && !in_body) {
        throw TransferFailure(
            FailureKind::Request,
            prefix + QStringLiteral("tempo esgotado ao conectar ao servidor (%1 s)").arg(timeout_),
            detail);
    }
    if (rc == CURLE_PARTIAL_FILE) {
        throw short_body_failure(detail);
    }
    if (in_body) {
        throw TransferFailure(FailureKind::Receive, sentence(library_cause(rc)), detail);
    }
    throw TransferFailure(FailureKind::Request, prefix + library_cause(rc), detail);
}

TransferFailure Transfer::answer_failure(int code, const QString& detail,
                                         const QString& prefix) const {
    const auto rc = static_cast<CURLcode>(code);
    // The starting protocol was accepted, so with a Location recorded it is the redirect's target
    // that set_connection_options() ruled out.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && !location_.isEmpty()) {
        return TransferFailure(
            FailureKind::Request,
            prefix + QStringLiteral("redirecionamento para um endereço sem HTTPS recusado"),
            detail + QStringLiteral("; Location: ") + location_);
    }
    // A chain that never ends (or loops), or an address that is none: the answer that stopped it
    // is a redirect, not an error of the server's.
    if (rc == CURLE_TOO_MANY_REDIRECTS || rc == CURLE_URL_MALFORMAT) {
        return TransferFailure(
            FailureKind::Request,
            prefix + (rc == CURLE_URL_MALFORMAT
                          ? QStringLiteral("redirecionamento para um endereço inválido")
                          : library_cause(rc)),
            detail + QStringLiteral("; Location: ") + location_);
    }
    return http_failure(prefix);
}

// Called after idle_check() stopped the transfer; timeout_ is the length of the silence, not the
// duration of the download.
TransferFailure Transfer::idle_failure(bool in_body, const QString& prefix) const {
    if (in_body) {
        return TransferFailure(
            FailureKind::Receive,
            QStringLiteral("Tempo esgotado aguardando dados do servidor (%1 s)").arg(timeout_));
    }
    return TransferFailure(
        FailureKind::Request,
        prefix +
            QStringLiteral("tempo esgotado aguardando resposta do servidor (%1 s)").arg(timeout_));
}

bool Transfer::stop_requested() const {
    // Without a cancel flag nothing can stop the transfer from outside. Relaxed order suffices
    // because the flag announces no other data.
    return control_.cancel && control_.cancel->load(std::memory_order_relaxed);
}

// Resets what belongs to a single answer, so a redirect's length or validator cannot leak into the
// final one. response_delivered_ and the byte count belong to the whole transfer and stay.
// length_text_ may stay too, as it is read only while length_malformed_ is set.
void Transfer::start_response() {
    response_ = Response{};
    reason_.clear();
    location_.clear();
    length_malformed_ = false;
    chunked_ = false;
}

void Transfer::header_line(const QByteArray& line) {
    if (line.startsWith("HTTP/")) {
        // A new answer (after a redirect or an interim 1xx) starts afresh.
        start_response();
        read_status_line(line);
        return;
    }
    // Lines arrive trimmed, so an empty one ends the header block. Delivering here lets the
    // receiver see a successful answer before its first byte; redirects, interim answers and
    // errors are not delivered.
    if (line.isEmpty()) {
        if (response_.status >= 200 && response_.status <= 299) {
            deliver_response();
        }
        return;
    }
    const int colon = line.indexOf(':');
    // Skips a line with no colon or with an empty name.
    if (colon <= 0) {
        return;
    }
    // Names are lowered because HTTP field names ignore case; read_field() compares them exactly.
    // Just the first colon separates, so a value such as a Location address keeps its own.
    read_field(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
}

// "HTTP/1.1 404 Not Found" gives 404 and "Not Found". "HTTP/2 200" has no second space, so its
// reason stays empty. A status that is not a number becomes 0.
void Transfer::read_status_line(const QByteArray& line) {
    const QList<QByteArray> parts = line.split(' ');
    response_.status = parts.size() > 1 ? parts[1].toLong() : 0;
    const int reason_at = line.indexOf(' ', line.indexOf(' ') + 1);
    reason_ = reason_at > 0 ? QString::fromUtf8(line.mid(reason_at + 1)).trimmed() : QString();
}

void Transfer::read_field(const QByteArray& name, const QByteArray& value) {
    if (name == "content-length") {
        read_content_length(value);
    } else if (name == "transfer-encoding") {
        chunked_ = value.toLower().contains("chunked");
    } else if (name == "content-range") {
        read_content_range(value, response_);
    } else if (name == "etag") {
        // A weak tag cannot guard a byte range; a validator is sent back later as it is.
        if (!value.startsWith("W/") && is_header_value(value)) {
            response_.validator = value;
        }
    } else if (name == "last-modified") {
        // Last-Modified is a fallback for the entity tag. It does not replace a stored tag, while
        // a tag arriving later overwrites it, so the order of the two headers does not matter.
        if (response_.validator.isEmpty() && is_header_value(value)) {
            response_.validator = value;
        }
    } else if (name == "location") {
        location_ = QString::fromUtf8(value);
    }
}

void Transfer::read_content_length(const QByteArray& value) {
    if (value.isEmpty()) {
        return;  // an empty length counts as none
    }
    const std::optional<std::int64_t> length = parse_content_length(value);
    // A repeated length is accepted when it agrees: 500 and 500 count as 500, while 500 and 600
    // mark the answer malformed. Nothing is thrown yet, because a chunked encoding, perhaps named
    // in a later header, makes the length irrelevant.
    if (length && (response_.content_length < 0 || response_.content_length == *length)) {
        response_.content_length = *length;
    } else {
        length_malformed_ = true;
        // Cut to 64 bytes, since a server could send a value of great length into the failure
        // detail.
        length_text_ = value.left(64);
    }
}

// Checks the answer and hands it to on_response_, once per transfer. It may be reached at the end
// of the headers, at the first body bytes or in conclude(), whichever comes first.
void Transfer::deliver_response() {
    if (response_delivered_) {
        return;
    }
    // Set before anything below can throw, so a rejected answer is not examined or handed over a
    // second time.
    response_delivered_ = true;
    if (is_file_) {
        // The library describes a file with made-up headers; only the length is of use, and
        // a range never applies.
        response_.status = 0;
        response_.validator.clear();
        response_.range_start = -1;
        response_.range_last = -1;
        response_.range_total = -1;
    }
    // Chunked encoding overrides Content-Length, even a malformed one; clearing it also keeps
    // expected_body() from measuring against it.
    if (chunked_) {
        response_.content_length = -1;
    } else if (length_malformed_) {
        throw TransferFailure(
            FailureKind::Request,
            prefix_ + QStringLiteral("o servidor informou um tamanho de arquivo inválido"),
            QStringLiteral("Content-Length: ") + QString::fromLatin1(length_text_));
    }
    // A negative max_size_ means no limit. range_last counts from zero, hence >=: with a limit of
    // 1000, byte 999 is the last allowed, and a range ending at 1000 is refused. Unknown values
    // are -1 and pass.
    if (max_size_ >= 0 &&
        (response_.content_length > max_size_ || response_.range_total > max_size_ ||
         response_.range_last >= max_size_)) {
        throw TransferFailure(
            FailureKind::Request,
            prefix_ + QStringLiteral("o servidor informou um tamanho de arquivo inválido"),
            QStringLiteral("Content-Length %1, Content-Range %2-%3/%4, limite %5")
                .arg(response_.content_length)
                .arg(response_.range_start)
                .arg(response_.range_last)
                .arg(response_.range_total)
                .arg(max_size_));
    }
    // The receiver may throw to refuse the answer. Inside a callback the exception is stored for
    // conclude() to rethrow; when conclude() itself is the caller, it goes straight out of run().
    if (on_response_) {
        on_response_(response_);
    }
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    t->last_activity_ = Clock::now();
    try {
        t->header_line(QByteArray(data, static_cast<int>(n)).trimmed());
    } catch (...) {
        // An exception must not unwind through the library's C code. It is kept here, and
        // returning 0 instead of n makes the library stop, after which conclude() rethrows it.
        t->handler_failure_ = std::current_exception();
        return 0;
    }
    return n;
}

std::size_t Transfer::on_data(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    t->last_activity_ = Clock::now();
    try {
        if (!t->body_started_) {
            t->body_started_ = true;
            // Refusing the data ends the transfer without downloading an error page;
            // fail_after_perform() then reports the HTTP status.
            if (!t->is_file_ && (t->response_.status < 200 || t->response_.status > 299)) {
                return 0;  // an error answer's body is of no interest
            }
            t->deliver_response();
        }
        if (t->stop_requested()) {
            t->cancelled_ = true;
            return 0;
        }
        t->received_ += static_cast<std::int64_t>(n);
        // The bytes are counted before they reach the sink, so the excess is never stored: with
        // 100 announced and 90 received, a block of 20 makes 110 and fails here as an integrity
        // error.
        if (t->expected_body() >= 0 && t->received_ > t->expected_body()) {
            throw TransferFailure(FailureKind::Integrity,
                                  sentence(library_cause(CURLE_WEIRD_SERVER_REPLY)),
                                  QStringLiteral("mais dados do que o anunciado"));
        }
        if (t->sink_ && !t->sink_(data, n)) {
            // The sink can refuse data because of a cancellation or for a reason of its own. Only
            // the first counts as cancelled; otherwise the library's write error goes on to
            // fail_after_perform().
            t->cancelled_ = t->stop_requested();
            return 0;
        }
    } catch (...) {
        t->handler_failure_ = std::current_exception();
        return 0;
    }
    // Looks again because the sink may have taken a while; a cancellation made meanwhile stops the
    // transfer now, although this block has already been handed over.
    if (t->stop_requested()) {
        t->cancelled_ = true;
        return 0;
    }
    return n;
}

// The library calls this regularly during the transfer, also while no data arrives, so silence and
// cancellation are noticed without a callback for data. Returning 1 aborts; the flag set
// beforehand tells conclude() why.
int Transfer::idle_check(std::int64_t now) {
    if (stop_requested()) {
        cancelled_ = true;
        return 1;
    }
    if (is_file_) {
        return 0;
    }
    const auto moment = Clock::now();
    if (!connected_) {
        // The connection itself is bounded by CURLOPT_CONNECTTIMEOUT; the wait for data starts
        // once it stands.
        curl_off_t connect = 0;
        curl_off_t tls = 0;
        curl_easy_getinfo(handle(curl_), CURLINFO_CONNECT_TIME_T, &connect);
        curl_easy_getinfo(handle(curl_), CURLINFO_APPCONNECT_TIME_T, &tls);
        // Both times stay 0 until their phase is complete. For https the wait starts after the TLS
        // handshake, not merely after the TCP connection, so a slow handshake is left to the
        // connection limit.
        if ((https_ ? tls : connect) <= 0) {
            return 0;
        }
        // Stays set for the rest of the transfer, redirects included.
        connected_ = true;
        last_activity_ = moment;
    }
    // A changed byte count is a sign of life, like the callbacks that also refresh last_activity_.
    if (now != last_now_) {
        last_now_ = now;
        last_activity_ = moment;
    }
    // Measures silence, not total time. With a timeout of 30 and the last byte at second 10, the
    // transfer stops at the first check from second 40 on, while a slow but steady one continues.
    if (moment - last_activity_ >= std::chrono::seconds(timeout_)) {
        idle_timed_out_ = true;
        return 1;
    }
    return 0;
}

}  // namespace github_assets::detail
