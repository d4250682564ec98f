/*
 * Decides whether a URL goes through a proxy and which one. URLs are cut into lower-case scheme,
 * host and port by parse_address, and bypasses_proxy tests that result against the entries of an
 * override list. Proxy choice accepts two notations: a semicolon list such as "PROXY host:port;
 * DIRECT", read by first_proxy, and "scheme=address" pairs, which first_proxy hands on to
 * proxy_from_internet_settings. An empty result from either of them means no proxy.
 */
#include "platform/http_settings.h"

#include "platform/common/blanks.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform::http {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "*" matches any run of characters (none included); everything else matches itself.
bool wildcard_match(const std::string& pattern, const std::string& text) {
    // Only the latest "*" is remembered. On a mismatch it swallows one more character and matching
    // restarts behind it: "*ab" against "aab" fails at the second "a", resumes at index 1 and then
    // succeeds.
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Empty runs between separators are dropped, so "a;;b" gives two entries. Clamping `end` to the
// size lets the last entry end without a separator.
std::vector<std::string> split_entries(const std::string& list, const char* separators) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find_first_of(separators, start), list.size());
        if (end > start) {
            entries.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

bool entry_matches(std::string entry, const Address& address) {
    entry = lower(common::trimmed(entry));
    // Stands for plain names: "intranet" matches, while "example.com" and an IPv6 host do not,
    // because of the dot or colon.
    if (entry == "<local>") {
        return !address.host.empty() && address.host.find('.') == std::string::npos &&
               address.host.find(':') == std::string::npos;
    }
    // A scheme prefix narrows the entry to URLs of that scheme and is then removed, leaving only
    // the host pattern.
    const std::size_t scheme_end = entry.find("://");
    if (scheme_end != std::string::npos) {
        if (entry.substr(0, scheme_end) != address.scheme) {
            return false;
        }
        entry = entry.substr(scheme_end + 3);
    }
    while (!entry.empty() && entry.back() == '/') {
        entry.pop_back();
    }
    if (entry.empty()) {
        return false;
    }
    if (wildcard_match(entry, address.host)) {
        return true;
    }
    // The port takes part only when the entry itself has a colon, so "example.com" covers every
    // port and "example.com:8080" just one.
    return entry.find(':') != std::string::npos &&
           wildcard_match(entry, address.host + ":" + std::to_string(address.port));
}

}  // namespace

// Scheme, user information, path, query and fragment are all stripped before host and port are
// separated.
Address parse_address(const std::string& url) {
    Address address;
    std::size_t start = 0;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end != std::string::npos) {
        address.scheme = lower(url.substr(0, scheme_end));
        start = scheme_end + 3;
    }
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // The last "@" ends the user information, so an "@" within it does not end up in the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    std::string port;
    // An IPv6 literal holds colons of its own, so the port is looked for only after "]".
    // "[::1]:8080" gives host "::1" and port 8080.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        address.host =
            authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < authority.size() &&
            authority[close + 1] == ':') {
            port = authority.substr(close + 2);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        address.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    address.host = lower(address.host);
    // At most five digits keeps std::stoi from overflowing. A port that is present but malformed
    // leaves address.port at its initial value; the scheme default applies only when no port was
    // given.
    if (!port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
        address.port = std::stoi(port);
    } else if (port.empty()) {
        address.port = address.scheme == "https" ? 443 : address.scheme == "http" ? 80 : 0;
    }
    return address;
}

bool bypasses_proxy(const std::string& url, const std::string& override_list) {
    const Address address = parse_address(url);
    for (const std::string& entry : split_entries(override_list, "; ,\t\r\n")) {
        if (entry_matches(entry, address)) {
            return true;
        }
    }
    return false;
}

// Only the first entry counts; later ones are not tried as fallbacks.
std::string first_proxy(const std::string& list, const std::string& scheme) {
    if (list.find('=') != std::string::npos) {
        return proxy_from_internet_settings(true, list, scheme);
    }
    const std::vector<std::string> entries = split_entries(list, ";");
    if (entries.empty()) {
        return {};
    }
    std::string entry = common::trimmed(entries.front());
    const std::string keyword = lower(entry.substr(0, entry.find_first_of(" \t")));
    // Lowering keeps the length, so the keyword's size also marks where the rest of the original
    // entry begins.
    const std::string rest = common::trimmed(entry.substr(std::min(entry.size(), keyword.size())));
    if (keyword == "direct") {
        return {};
    }
    if (keyword == "proxy" || keyword == "http") {
        return rest;
    }
    if (keyword == "https") {
        return "https://" + rest;
    }
    if (keyword == "socks" || keyword == "socks4") {
        return "socks4://" + rest;
    }
    if (keyword == "socks5") {
        return "socks5://" + rest;
    }
    return entry;  // a bare "host:port"
}

std::string proxy_from_internet_settings(bool enabled, const std::string& server,
                                         const std::string& scheme) {
    const std::string value = common::trimmed(server);
    if (!enabled || value.empty()) {
        return {};
    }
    if (value.find('=') == std::string::npos) {
        return value;
    }
    std::string socks;
    std::string wanted = lower(scheme);
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string item = value.substr(start, end - start);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            const std::string protocol = lower(common::trimmed(item.substr(0, eq)));
            const std::string address = common::trimmed(item.substr(eq + 1));
            if (!address.empty()) {
                if (protocol == wanted) {
                    return address;
                }
                // Kept aside rather than returned, since an exact match for the scheme may still
                // follow. The first socks item wins.
                if (protocol == "socks" && socks.empty()) {
                    socks =
                        address.find("://") == std::string::npos ? "socks4://" + address : address;
                }
            }
        }
        start = end + 1;
    }
    return socks;
}

}  // namespace platform::http
