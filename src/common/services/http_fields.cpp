/*
 * Turns raw header bytes into checked values, giving nullopt or false for text outside the
 * accepted form. The length and range parsers pass their numbers to one strict digit parser, so
 * signs, inner spaces and overflow are refused alike, while is_header_value only scans bytes.
 */
#include "common/services/http_fields.h"

#include <QList>

#include <limits>

namespace github_assets::detail {
namespace {

constexpr int MAX_HEADER_VALUE_BYTES = 1024;

// One or more decimal digits and nothing else, within 64 bits.
std::optional<std::int64_t> parse_digits(const QByteArray& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // Tested before multiplying, so n never overflows: at n = 922337203685477580 a digit 7
        // still fits, an 8 is refused.
        if (n > (max - digit) / 10) {
            return std::nullopt;
        }
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

std::optional<std::int64_t> parse_content_length(const QByteArray& value) {
    std::optional<std::int64_t> result;
    for (const QByteArray& item : value.split(',')) {
        const std::optional<std::int64_t> n = parse_digits(item.trimmed());
        // "5, 5" gives 5; "5, 6" and "5," give nullopt. An empty value splits into one empty item
        // and is refused here too.
        if (!n || (result && *n != *result)) {
            return std::nullopt;
        }
        result = n;
    }
    return result;
}

std::optional<ContentRange> parse_content_range(const QByteArray& value) {
    const QByteArray text = value.trimmed();
    if (text.left(6).toLower() != "bytes ") {
        return std::nullopt;
    }
    const int dash = text.indexOf('-', 6);
    const int slash = text.indexOf('/', 6);
    // A missing slash is -1, hence below dash, and is refused as well.
    if (dash < 0 || slash < dash) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> first = parse_digits(text.mid(6, dash - 6));
    const std::optional<std::int64_t> last = parse_digits(text.mid(dash + 1, slash - dash - 1));
    const QByteArray total_text = text.mid(slash + 1);
    const std::optional<std::int64_t> total =
        total_text == "*" ? std::optional<std::int64_t>(-1) : parse_digits(total_text);
    // last is inclusive: "bytes 0-99/100" passes, "bytes 0-100/100" does not.
    if (!first || !last || !total || *first > *last || (*total >= 0 && *last >= *total)) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, *total};
}

bool is_header_value(const QByteArray& value) {
    // The empty test comes first because front() and back() need a byte.
    if (value.isEmpty() || value.size() > MAX_HEADER_VALUE_BYTES || value.front() == ' ' ||
        value.front() == '\t' || value.back() == ' ' || value.back() == '\t') {
        return false;
    }
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte > 0x7e) {
            return false;
        }
    }
    return true;
}

}  // namespace github_assets::detail
