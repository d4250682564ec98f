#pragma once

// Authenticode signature check of an executable before it is started. The answer fails closed:
// anything short of a verified signature (no signature, a broken or untrusted one, no verifier
// on this system) is "not verified".

#include <filesystem>
#include <string>

namespace platform::signature {

struct Verdict {
    bool verified = false;
    std::string reason;  // why it is not verified (Portuguese, for log lines and messages)
};

// Windows: WinVerifyTrust. Elsewhere: `osslsigncode verify` against the system CA bundle
// ($SSL_CERT_FILE when set), without any network look-up.
Verdict verify_executable(const std::filesystem::path& file);

}  // namespace platform::signature
