#include "platform/signature.h"

// windows.h first: the trust headers depend on its types.
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

namespace platform::signature {

Verdict verify_executable(const std::filesystem::path& file) {
    Verdict verdict;
    const std::wstring path = file.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    if (status == ERROR_SUCCESS) {
        verdict.verified = true;
        return verdict;
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    if (status == static_cast<LONG>(TRUST_E_NOSIGNATURE)) {
        verdict.reason = "o instalador não tem assinatura digital";
    } else {
        verdict.reason =
            std::string("assinatura digital não confiável (WinVerifyTrust ") + code + ")";
    }
    return verdict;
}

}  // namespace platform::signature
