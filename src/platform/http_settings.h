#pragma once

// How the current user's HTTP client reaches the network: proxy and certificate trust.

#include <optional>
#include <string>

namespace platform::http {

struct ClientSettings {
    // nullopt: leave the HTTP library's own default (on Linux the usual http_proxy / https_proxy
    // / no_proxy environment variables). An empty text means a direct connection; any other text
    // is the proxy to use, for example "proxy.corp:8080" or "socks4://10.0.0.1:1080".
    std::optional<std::string> proxy;
    // Trust the operating system's certificate store (Windows) instead of a CA bundle file.
    bool native_ca_store = false;
    // Revocation checked as far as it can be learned (Windows): a revoked certificate fails the
    // transfer, a revocation list that cannot be reached (as behind TLS-inspecting proxies) does
    // not.
    bool revocation_best_effort = false;
    // CA bundle file to trust instead of the library's built-in default (empty: the default).
    std::string ca_bundle;
};

// Settings for a request whose address uses `scheme` ("http" or "https").
ClientSettings client_settings(const std::string& scheme);

// Settings for a request of `url`. On Windows the proxy is resolved for that address as the
// system's own clients do: by the proxy auto-configuration script (AutoConfigURL, or WPAD when
// "detect settings automatically" is on) through WinHTTP, else by the Internet settings' proxy
// with its bypass list (ProxyOverride). Elsewhere the same as client_settings(scheme of url).
ClientSettings client_settings_for_url(const std::string& url);

// The scheme (lower case), host (lower case, IPv6 without brackets) and port of an address;
// the port is the scheme's default (80, 443) when the address names none, 0 when unknown.
struct Address {
    std::string scheme;
    std::string host;
    int port = 0;
};
Address parse_address(const std::string& url);

// Whether the Internet settings' bypass list (ProxyOverride: entries separated by ";", "," or
// blanks, "*" matching any run of characters, an optional "scheme://" and ":port", and "<local>"
// for host names without a dot) sends `url` past the proxy.
bool bypasses_proxy(const std::string& url, const std::string& override_list);

// The proxy to use from a proxy list such as a proxy auto-configuration answers ("PROXY a:8080;
// DIRECT", "a:8080;b:8080", "SOCKS s:1080", "http=a:80;https=b:443"): its first entry, "" for
// DIRECT.
std::string first_proxy(const std::string& list, const std::string& scheme);

// The proxy that the Windows Internet settings give for `scheme`: with ProxyEnable off, a direct
// connection (""); otherwise ProxyServer, either one "host:port" for every protocol or the
// per-protocol form "http=host:port;https=host:port;socks=host:port". A protocol without an
// entry of its own uses the socks entry when there is one, else a direct connection.
std::string proxy_from_internet_settings(bool enabled, const std::string& server,
                                         const std::string& scheme);

}  // namespace platform::http
