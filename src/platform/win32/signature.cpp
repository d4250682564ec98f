/*
 * Checks the digital signature of an executable with WinVerifyTrust and, when a list of publishers
 * is given, whether the signer is on it. verify_executable leads: it has judge turn the status
 * into a verdict, and for a verified file read_signer takes the signer's fingerprint and common
 * name from the state that the verification left open. That state ties the steps together: the
 * signer must be read before the second WinVerifyTrust call closes it.
 */
#include "platform/signature.h"

// windows.h first: the trust headers depend on its types.
#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/common/utf.h"

#include <cstdio>

namespace platform::signature {
namespace {

std::string hex_code(LONG status) {
    char code[16];
    // The status goes through unsigned long so that it prints as eight hex digits: CERT_E_REVOKED,
    // a negative number, becomes 0x800B010C. With the null that is 11 characters, within the 16 of
    // the buffer.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return code;
}

Verdict judge(LONG status) {
    Verdict verdict;
    // The status arrives as a LONG while the TRUST_E, CERT_E and CRYPT_E constants are HRESULTs;
    // the cast compares like with like. Only ERROR_SUCCESS sets verified.
    switch (static_cast<HRESULT>(status)) {
        case ERROR_SUCCESS:
            verdict.verified = true;
            break;
        case TRUST_E_NOSIGNATURE:
            verdict.refusal = Refusal::Unsigned;
            verdict.reason = "o instalador não tem assinatura digital";
            break;
        case CERT_E_REVOKED:
        case CRYPT_E_REVOKED:
            verdict.refusal = Refusal::Revoked;
            verdict.reason =
                "o certificado que assinou o instalador foi revogado (WinVerifyTrust " +
                hex_code(status) + ")";
            break;
        // Here the answer is missing rather than bad, for example on a computer without network
        // access. The file is still refused, but with its own refusal, apart from a certificate
        // known to be revoked.
        case CERT_E_REVOCATION_FAILURE:
        case CRYPT_E_REVOCATION_OFFLINE:
        case CRYPT_E_NO_REVOCATION_CHECK:
            verdict.refusal = Refusal::RevocationUnknown;
            verdict.reason =
                "não foi possível saber se o certificado que assinou o instalador foi revogado: as "
                "listas de revogação (CRL/OCSP) não puderam ser consultadas (WinVerifyTrust " +
                hex_code(status) + ")";
            break;
        default:
            verdict.refusal = Refusal::Untrusted;
            verdict.reason =
                "assinatura digital não confiável (WinVerifyTrust " + hex_code(status) + ")";
    }
    return verdict;
}

std::string upper_hex(const BYTE* bytes, DWORD size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// The certificate of the first signer, from the state that a successful verification keeps.
bool read_signer(HANDLE state, Signer& signer) {
    // These pointers lead into the verification state and die with it, so what is needed is copied
    // into the signer's strings.
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* first =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    // Element 0 of the chain is the signer's own certificate; the ones after it are its issuers.
    if (!first || first->csCertChain == 0 || !first->pasCertChain[0].pCert) {
        return false;
    }
    const CERT_CONTEXT* certificate = first->pasCertChain[0].pCert;
    BYTE digest[32];
    DWORD digest_size = sizeof digest;
    // The hash covers the whole encoded certificate, so a renewed certificate gives another
    // fingerprint even under the same name. digest_size goes in as the capacity and comes back as
    // the bytes written.
    if (!CryptHashCertificate2(L"SHA256", 0, nullptr, certificate->pbCertEncoded,
                               certificate->cbCertEncoded, digest, &digest_size)) {
        return false;
    }
    signer.sha256 = upper_hex(digest, digest_size);
    wchar_t name[512];
    const DWORD length =
        CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0,
                           const_cast<char*>(szOID_COMMON_NAME), name, sizeof name / sizeof *name);
    // The length counts the terminating null, so 1 means that there is no common name. That is not
    // a failure: the name is left as it was and the fingerprint still identifies the signer.
    if (length > 1) {
        signer.common_name =
            utf::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), length - 1));
    }
    return true;
}

}  // namespace

Verdict verify_executable(const std::filesystem::path& file,
                          const std::vector<std::string>& allowed_publishers) {
    // file_info keeps only a pointer to this text, so the string has to live until the closing
    // call.
    const std::wstring path = file.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Every certificate of the chain is checked; the root is trusted by being in the store.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    // Keeps the provider's state open after the call, in hWVTStateData, for read_signer.
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    Verdict verdict = judge(status);
    // An empty list means no restriction on the publisher: the verified signature is then enough.
    if (verdict.verified && !allowed_publishers.empty()) {
        Signer signer;
        if (!read_signer(data.hWVTStateData, signer)) {
            verdict = Verdict{false, Refusal::Untrusted,
                              "não foi possível ler o certificado de quem assinou o instalador"};
        } else if (!is_allowed_publisher(signer, allowed_publishers)) {
            verdict = publisher_refused(signer);
        }
    }
    // Runs for refused files too, since the state is to be released whatever the verdict was. Its
    // result is ignored because the verdict is already settled.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return verdict;
}

}  // namespace platform::signature
