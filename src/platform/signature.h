#pragma once

// Authenticode signature check of an executable before it is started. The answer fails closed:
// anything short of a verified signature (no signature, a broken or untrusted one, no verifier
// on this system) is "not verified".

#include <filesystem>
#include <string>
#include <vector>

namespace platform::signature {

// Why a file is not verified. The file itself is at fault for every kind but `NoVerifier` and
// `RevocationUnknown`, which say nothing about the file.
enum class Refusal {
    None,
    Unsigned,
    Untrusted,            // broken, changed after signing, or no trusted chain
    Revoked,              // a certificate of the chain is revoked
    RevocationUnknown,    // the revocation state of the chain could not be learned
    PublisherNotAllowed,  // a valid signature by a signer outside the allowed publishers
    NoVerifier,
};

struct Verdict {
    bool verified = false;
    Refusal refusal = Refusal::None;
    std::string reason;  // why it is not verified (Portuguese, for log lines and messages)
};

// The certificate that signed a file.
struct Signer {
    std::string common_name;  // the subject's CN (UTF-8)
    std::string sha256;       // SHA-256 thumbprint of the certificate, 64 upper-case hex digits
};

// True when `allowed` is empty or one of its entries names the signer: a SHA-256 thumbprint
// (hex digits in any case; blanks and colons ignored) or the certificate subject's common name
// (compared without regard to ASCII letter case, surrounding blanks ignored).
bool is_allowed_publisher(const Signer& signer, const std::vector<std::string>& allowed);

// The refusal of a valid signature by `signer`, naming it.
Verdict publisher_refused(const Signer& signer);

// Windows: WinVerifyTrust, with the revocation of the whole chain checked. Elsewhere:
// `osslsigncode verify` against the system CA bundle ($SSL_CERT_FILE when set), without any
// network look-up. With `allowed_publishers` set, a valid signature by anyone else is refused.
Verdict verify_executable(const std::filesystem::path& file,
                          const std::vector<std::string>& allowed_publishers = {});

}  // namespace platform::signature
