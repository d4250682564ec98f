// libFuzzer target: what a resumed download reads from outside, on arbitrary bytes: the answer's
// Content-Length and Content-Range values, and the meta file kept beside the part file.
//
// Input: one byte choosing the split, then the bytes, cut in two at that point (a header value,
// and the meta file's content or a validator). Checked:
//   - a length or range that parses is within 64 bits and consistent, and parses back the same
//     from its canonical form;
//   - a text accepted as a header value holds no line break or control byte;
//   - a validator read from a meta file can always be sent as a header value;
//   - a validator that is a header value survives the meta file's writing and reading.

#include "common/services/http_fields.h"
#include "common/services/part_meta.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace github_assets::detail;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void check_header_value(const QByteArray& value) {
    if (!is_header_value(value)) {
        return;
    }
    check(!value.isEmpty() && value.size() <= 1024);
    for (const char c : value) {
        check(c != '\r' && c != '\n' && c != '\0');
    }
}

void check_length(const QByteArray& value) {
    const auto length = parse_content_length(value);
    if (!length) {
        return;
    }
    check(*length >= 0);
    check(parse_content_length(QByteArray::number(static_cast<qlonglong>(*length))) == length);
}

void check_range(const QByteArray& value) {
    const auto range = parse_content_range(value);
    if (!range) {
        return;
    }
    check(range->first >= 0 && range->first <= range->last);
    check(range->total == -1 || range->last < range->total);
    const QByteArray canonical =
        "bytes " + QByteArray::number(static_cast<qlonglong>(range->first)) + "-" +
        QByteArray::number(static_cast<qlonglong>(range->last)) + "/" +
        (range->total < 0 ? QByteArray("*")
                          : QByteArray::number(static_cast<qlonglong>(range->total)));
    const auto again = parse_content_range(canonical);
    check(again && again->first == range->first && again->last == range->last &&
          again->total == range->total);
}

void check_meta(const QByteArray& content, const QByteArray& validator) {
    const QString url = QStringLiteral("https://127.0.0.1/repositório/app.exe");
    const QByteArray read = decode_part_meta(content, url);
    check(read.isEmpty() || is_header_value(read));
    if (is_header_value(validator)) {
        check(decode_part_meta(encode_part_meta(url, validator), url) == validator);
        check(decode_part_meta(encode_part_meta(url + "x", validator), url).isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const int split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    const QByteArray value = bytes.left(split);
    const QByteArray rest = bytes.mid(split);
    check_header_value(value);
    check_length(value);
    check_range(value);
    check_meta(rest, value);
    return 0;
}
