#pragma once

// Parsers of the answer's header values that a download trusts with its file: the length, the
// byte range of a partial answer, and whether a text may be sent back as a header value at all.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace github_assets::detail {

// Content-Length: one or more digits; a list of equal values counts as that value. nullopt for
// anything else, and for a number beyond 64 bits.
std::optional<std::int64_t> parse_content_length(const QByteArray& value);

// Content-Range of a 206: "bytes first-last/total", the total possibly "*" (unknown, -1).
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = -1;
};
// nullopt unless first <= last and, with a known total, last < total.
std::optional<ContentRange> parse_content_range(const QByteArray& value);

// True for a text that can stand as a header value as it is: visible ASCII with inner spaces
// or tabs, not empty, at most 1024 bytes. A line break would start a header of its own.
bool is_header_value(const QByteArray& value);

}  // namespace github_assets::detail
