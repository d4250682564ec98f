/*
 * Checks a signer against a list of permitted publishers and builds the verdict for a refusal. An
 * entry is either a certificate thumbprint or a common name, and its form alone decides which
 * comparison applies. Case is ignored in both.
 */
#include "platform/signature.h"

#include "platform/common/blanks.h"

#include <algorithm>
#include <cctype>

namespace platform::signature {
namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The entry as a thumbprint (upper-case hex, separators dropped); empty when it is none.
std::string as_thumbprint(const std::string& entry) {
    std::string digits;
    for (const char c : entry) {
        if (c == ':' || c == ' ') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // 64 hex digits are the 32 bytes of a SHA-256 value; a shorter hex-looking entry such as
    // "ABBA" is treated as a name.
    return digits.size() == 64 ? digits : std::string();
}

}  // namespace

bool is_allowed_publisher(const Signer& signer, const std::vector<std::string>& allowed) {
    // An empty list means no restriction, so any signer passes.
    if (allowed.empty()) {
        return true;
    }
    const std::string name = upper(common::trimmed(signer.common_name));
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& entry) {
        const std::string thumbprint = as_thumbprint(entry);
        // An entry in thumbprint form is never tried as a name.
        if (!thumbprint.empty()) {
            return thumbprint == upper(signer.sha256);
        }
        // A signer without a common name can match by thumbprint only, even if an entry is blank.
        return !name.empty() && upper(common::trimmed(entry)) == name;
    });
}

Verdict publisher_refused(const Signer& signer) {
    Verdict verdict;
    verdict.refusal = Refusal::PublisherNotAllowed;
    verdict.reason = "o instalador foi assinado por \"" + signer.common_name + "\" (SHA-256 " +
                     signer.sha256 + "), que não está entre os editores permitidos";
    return verdict;
}

}  // namespace platform::signature
