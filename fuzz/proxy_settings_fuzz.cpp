// libFuzzer target: the proxy texts of the user's Internet settings and of a proxy
// auto-configuration answer (ProxyServer, ProxyOverride, a proxy list) with an address, on
// arbitrary bytes.
//
// Input: the address, the bypass list and the proxy text, separated by NUL bytes. Checked:
//   - an address's port is a port or 0, and its host has no upper-case letter;
//   - an address is bypassed when an entry of the list is its host itself;
//   - a proxy taken from a text is a piece of it, or that piece behind a scheme of its own.

#include "platform/http_settings.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace platform::http;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

std::string next_part(const std::string& input, std::size_t& at) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    std::string part = input.substr(at, end - at);
    at = end < input.size() ? end + 1 : end;
    return part;
}

bool is_piece(const std::string& proxy, const std::string& text) {
    if (proxy.empty() || text.find(proxy) != std::string::npos) {
        return true;
    }
    const std::size_t scheme = proxy.find("://");
    return scheme != std::string::npos && text.find(proxy.substr(scheme + 3)) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string url = next_part(input, at);
    const std::string bypass = next_part(input, at);
    const std::string proxy_text = next_part(input, at);

    const Address address = parse_address(url);
    check(address.port >= 0 && address.port <= 99999);
    for (const char c : address.host) {
        check(!std::isupper(static_cast<unsigned char>(c)));
    }
    const bool bypassed = bypasses_proxy(url, bypass);
    if (!address.host.empty() && address.host.find_first_of(" ;,\t\r\n*") == std::string::npos &&
        address.host.find("://") == std::string::npos && address.host.back() != '/' &&
        address.host != "<local>") {
        check(bypasses_proxy(url, bypass + ";" + address.host));
    }
    (void)bypassed;

    for (const char* scheme : {"http", "https"}) {
        check(is_piece(first_proxy(proxy_text, scheme), proxy_text));
        check(is_piece(proxy_from_internet_settings(true, proxy_text, scheme), proxy_text));
        check(proxy_from_internet_settings(false, proxy_text, scheme).empty());
    }
    return 0;
}
