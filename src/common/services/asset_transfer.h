#pragma once

// One HTTP(S) or file transfer on libcurl, as the asset downloads need it: fixed request headers,
// redirects that never leave HTTPS once started on it, an idle time-out per wait for data, a
// strict Content-Length, optional byte-range resumption, and failures worded for the user with
// the library's own detail kept apart for the log.

#include "common/services/github_assets_service.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

namespace github_assets::detail {

// What kind of fault ended a transfer: it decides whether data received so far is worth keeping.
enum class FailureKind {
    Request,    // before the body: connection, name, TLS, time-out, bad headers
    Http,       // an answer outside 200-299
    Receive,    // the body broke off
    Local,      // writing on this machine
    Integrity,  // the data is not what was expected
};

class TransferFailure : public DownloadError {
public:
    TransferFailure(FailureKind kind, const QString& message, const QString& detail = {});
    FailureKind kind() const { return kind_; }
    // Technical detail for the log (the library's text, the server's reason phrase); may be empty.
    const QString& detail() const { return detail_; }

private:
    FailureKind kind_;
    QString detail_;
};

// `text` with its first letter in upper case, for a cause that stands alone as a message.
QString sentence(const QString& text);

// Headers of the final answer.
struct Response {
    long status = 0;                   // 0 for file addresses
    std::int64_t content_length = -1;  // -1 when not sent
    std::int64_t range_start = -1;     // Content-Range of a 206: first and last byte, and the
    std::int64_t range_last = -1;      // whole length (-1 when not sent, not valid or "*")
    std::int64_t range_total = -1;
    QByteArray validator;  // strong ETag, else Last-Modified; empty when the answer has neither
};

class Transfer {
public:
    using ResponseHandler = std::function<void(const Response&)>;
    // Receives the body in arrival order; returns false to stop (a cancel).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    Transfer(const QString& url, int timeout, const DownloadControl& control);

    // Asks only for the bytes from `offset` on, if the file still matches `validator`.
    void request_range(std::int64_t offset, const QByteArray& validator);
    // An answer that announces a file larger than `bytes` is refused as a bad answer.
    void limit_size(std::int64_t bytes) { max_size_ = bytes; }
    // Called once, when the final answer's headers have arrived (before any body data).
    void on_response(ResponseHandler handler) { on_response_ = std::move(handler); }
    void on_body(Sink sink) { sink_ = std::move(sink); }

    // Runs the transfer; returns when the whole body was handed to the sink, or when cancelled.
    // Throws TransferFailure; `prefix` opens the messages of failures before the body. A
    // TransferFailure thrown by a handler passes through unchanged.
    void run(const QString& prefix);

    bool cancelled() const { return cancelled_; }
    const Response& response() const { return response_; }

private:
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* self);

public:
    // Called by the library's progress hook; non-zero stops the transfer.
    int idle_check(std::int64_t now);

private:
    void install_handlers();
    // After the library has returned: throws the failure that ended the transfer, if any.
    void conclude(int code, const char* library_text, const QString& prefix);
    void header_line(const QByteArray& line);
    void read_status_line(const QByteArray& line);
    // One header field of the answer; `name` in lower case.
    void read_field(const QByteArray& name, const QByteArray& value);
    void read_content_length(const QByteArray& value);
    void start_response();
    void deliver_response();
    void fail_after_perform(int code, const char* library_text, const QString& prefix);
    bool stop_requested() const;
    QString request_detail(int code, const char* library_text) const;
    TransferFailure http_failure(const QString& prefix) const;
    // The transfer stopped on an answer outside 200-299: an error, or a redirect refused.
    TransferFailure answer_failure(int code, const QString& detail, const QString& prefix) const;
    // No data came within the time-out, before the body (`in_body` false) or in it.
    TransferFailure idle_failure(bool in_body, const QString& prefix) const;
    TransferFailure short_body_failure(const QString& detail) const;
    // The body's length that the answer announced; -1 when it did not.
    std::int64_t expected_body() const;

    QString url_;
    bool https_ = false;
    bool is_file_ = false;
    int timeout_;
    const DownloadControl& control_;
    ResponseHandler on_response_;
    Sink sink_;
    std::int64_t range_offset_ = 0;
    QByteArray range_validator_;
    std::int64_t max_size_ = -1;

    void* curl_ = nullptr;
    Response response_;
    QString reason_;
    QString location_;
    QString prefix_;
    QByteArray length_text_;
    bool length_malformed_ = false;
    bool chunked_ = false;
    bool response_delivered_ = false;
    bool body_started_ = false;
    bool connected_ = false;
    bool idle_timed_out_ = false;
    bool cancelled_ = false;
    std::exception_ptr handler_failure_;
    std::int64_t received_ = 0;
    std::int64_t last_now_ = 0;
    std::chrono::steady_clock::time_point last_activity_;
};

}  // namespace github_assets::detail
