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

// The proxy that the Windows Internet settings give for `scheme`: with ProxyEnable off, a direct
// connection (""); otherwise ProxyServer, either one "host:port" for every protocol or the
// per-protocol form "http=host:port;https=host:port;socks=host:port". A protocol without an
// entry of its own uses the socks entry when there is one, else a direct connection.
std::string proxy_from_internet_settings(bool enabled, const std::string& server,
                                         const std::string& scheme);

}  // namespace platform::http
