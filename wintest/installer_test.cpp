// The product's NSIS installer (packaging/windows/NSIS.template.in through CPack), packed around
// stand-ins of app.exe and startup.exe, installed silently before these tests and removed by the
// last one.

#include "platform/registry.h"
#include "support.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

using platform::registry::Access;
using platform::registry::Key;

const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char UNINSTALL_KEY[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvo-Ombral";

// System.AppUserModel.ID
const PROPERTYKEY APP_USER_MODEL_ID = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

std::filesystem::path shell_folder(int csidl) {
    wchar_t buffer[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        return {};
    }
    return buffer;
}

std::filesystem::path install_dir() {
    return shell_folder(CSIDL_LOCAL_APPDATA) / "Programs" / "Tarvo-Ombral";
}

std::filesystem::path shortcut() {
    return shell_folder(CSIDL_PROGRAMS) / L"Tarvo - Ombral.lnk";
}

struct Shortcut {
    std::wstring target;
    std::wstring app_user_model_id;
    HRESULT property_read = E_FAIL;  // outcome of reading the property store
};

Shortcut read_shortcut(const std::filesystem::path& file) {
    Shortcut result;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
                wchar_t target[MAX_PATH] = L"";
                if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0))) {
                    result.target = target;
                }
                IPropertyStore* store = nullptr;
                if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore,
                                                   reinterpret_cast<void**>(&store)))) {
                    PROPVARIANT value;
                    PropVariantInit(&value);
                    result.property_read = store->GetValue(APP_USER_MODEL_ID, &value);
                    if (SUCCEEDED(result.property_read) && value.vt == VT_LPWSTR && value.pwszVal) {
                        result.app_user_model_id = value.pwszVal;
                    }
                    PropVariantClear(&value);
                    store->Release();
                }
            }
            persist->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return result;
}

// Runs a command line and waits for it; its exit code, or -1.
int run(std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace

TEST(Installer, InstallsForTheUserWithTheLogonEntry) {
    const auto dir = install_dir();
    for (const char* file :
         {"app.exe", "startup.exe", "Uninstall.exe", "assets\\images\\icon.ico"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / file)) << (dir / file).u8string();
    }
    const auto command = Key::open(RUN_KEY, Access::Read).read_string("Tarvo_Ombral");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, "\"" + (dir / "startup.exe").u8string() + "\"");

    // The registered command line starts the program as Windows will at logon.
    const auto marker = dir / "startup.exe.ran";
    std::filesystem::remove(marker);
    const std::u16string wide(command->begin(), command->end());
    EXPECT_EQ(run(std::wstring(wide.begin(), wide.end())), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));

    Key uninstall = Key::open(UNINSTALL_KEY, Access::Read);
    EXPECT_EQ(uninstall.read_string("DisplayName"), "Tarvo - Ombral");
    EXPECT_EQ(uninstall.read_string("DisplayVersion"), "1.0.0");
}

TEST(Installer, StartMenuShortcutCarriesTheToastIdentity) {
    ASSERT_TRUE(std::filesystem::exists(shortcut())) << shortcut().u8string();
    const Shortcut link = read_shortcut(shortcut());
    EXPECT_TRUE(_wcsicmp(link.target.c_str(), (install_dir() / "app.exe").c_str()) == 0)
        << std::filesystem::path(link.target).u8string();
    if (link.property_read == E_NOTIMPL) {
        // Wine's shell links accept properties but cannot give them back; on Windows the
        // identifier is read from the saved shortcut.
        std::printf("AppUserModelID not readable here (IPropertyStore::GetValue: E_NOTIMPL)\n");
    } else {
        EXPECT_EQ(std::filesystem::path(link.app_user_model_id).u8string(), "Tarvo-Ombral");
    }
}

TEST(InstallerRemoval, UninstallerRemovesWhatTheInstallerAdded) {
    const auto dir = install_dir();
    const auto uninstaller = dir / "Uninstall.exe";
    ASSERT_TRUE(std::filesystem::exists(uninstaller));
    // _?= keeps the uninstaller in place, so this call returns only when it has finished.
    EXPECT_EQ(run(L"\"" + uninstaller.wstring() + L"\" /S _?=" + dir.wstring()), 0);
    platform::registry::Status status = platform::registry::Status::Ok;
    EXPECT_EQ(Key::open(RUN_KEY, Access::Read).read_string("Tarvo_Ombral", &status), std::nullopt);
    EXPECT_EQ(status, platform::registry::Status::NotFound);
    EXPECT_EQ(Key::open(UNINSTALL_KEY, Access::Read).status(),
              platform::registry::Status::NotFound);
    EXPECT_FALSE(std::filesystem::exists(shortcut()));
    EXPECT_FALSE(std::filesystem::exists(dir / "app.exe"));
    EXPECT_FALSE(std::filesystem::exists(dir / "assets" / "images" / "icon.ico"));
}
