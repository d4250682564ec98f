#include "platform/http_settings.h"

#include <cstdlib>

namespace platform::http {

ClientSettings client_settings(const std::string& /*scheme*/) {
    ClientSettings settings;
    // OpenSSL's own override of the system bundle is honoured like every other TLS client.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle) {
        settings.ca_bundle = bundle;
    }
    return settings;
}

ClientSettings client_settings_for_url(const std::string& url) {
    return client_settings(parse_address(url).scheme);
}

}  // namespace platform::http
