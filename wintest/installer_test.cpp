// The product's NSIS installer (packaging/windows/NSIS.template.in through CPack), packed around
// stand-ins of app.exe and startup.exe, installed silently before these tests and removed by the
// last one.

#include "platform/registry.h"
#include "support.h"

#include <gtest/gtest.h>

#include <objbase.h>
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

// Starts a program without waiting for it; its process handle, or nullptr.
HANDLE start(const std::filesystem::path& program) {
    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

bool has_ended(HANDLE process) {
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

int run_installer() {
    std::filesystem::path installer = std::string("Z:") + INSTALLER_FILE;
    return run(L"\"" + installer.make_preferred().wstring() + L"\" /S");
}

// The installer's and uninstaller's own log (UTF-16 with a byte-order mark).
std::wstring installer_log() {
    const std::string bytes = wintest::read_file(shell_folder(CSIDL_LOCAL_APPDATA) /
                                                 "Tarvo-Ombral" / "logs" / "installer.log");
    std::wstring text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    return text;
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
    // The organisation (here the stand-in package's) as Publisher, the size in KiB.
    EXPECT_EQ(uninstall.read_string("Publisher"), "Organização de teste");
    const auto size = uninstall.read_dword("EstimatedSize");
    ASSERT_TRUE(size.has_value());
    EXPECT_GT(*size, 0u);
}

// The AppUserModelID the installer gives the shortcut cannot be seen here: Wine keeps a shell
// link's properties in memory only, neither saving them into the file nor giving them back.
TEST(Installer, StartMenuShortcutStartsTheApp) {
    ASSERT_TRUE(std::filesystem::exists(shortcut())) << shortcut().u8string();
    const Shortcut link = read_shortcut(shortcut());
    EXPECT_TRUE(_wcsicmp(link.target.c_str(), (install_dir() / "app.exe").c_str()) == 0)
        << std::filesystem::path(link.target).u8string();
}

TEST(Installer, ReinstallEndsTheRunningPrograms) {
    HANDLE app = start(install_dir() / "app.exe");
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(has_ended(app));
    EXPECT_EQ(run_installer(), 0);
    EXPECT_TRUE(has_ended(app));
    CloseHandle(app);
    EXPECT_NE(installer_log().find(L"instalado em"), std::wstring::npos);
}

TEST(Installer, ReinstallFailsWhenAFileCannotBeWritten) {
    const auto blocked = install_dir() / "startup.exe";
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    EXPECT_EQ(run_installer(), 2);
    EXPECT_NE(installer_log().find(L"não puderam ser gravados"), std::wstring::npos)
        << std::filesystem::path(installer_log()).u8string();
    std::filesystem::remove(blocked);
    EXPECT_EQ(run_installer(), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
}

TEST(Installer, UninstallerRefusesAFolderThatIsNotTheProducts) {
    // As when _?= arrives in quotes: the folder named is not the program folder.
    const auto elsewhere = wintest::temp_dir("not-the-product");
    EXPECT_EQ(run(L"\"" + (install_dir() / "Uninstall.exe").wstring() + L"\" /S _?=" +
                  elsewhere.wstring()),
              2);
    EXPECT_TRUE(std::filesystem::exists(install_dir() / "app.exe"));
    EXPECT_NE(installer_log().find(L"não é a pasta de Tarvo - Ombral"), std::wstring::npos);
}

TEST(InstallerRemoval, UninstallerRemovesWhatTheInstallerAdded) {
    const auto dir = install_dir();
    const auto uninstaller = dir / "Uninstall.exe";
    ASSERT_TRUE(std::filesystem::exists(uninstaller));
    // A running program does not keep its files: the uninstaller ends it first.
    HANDLE app = start(dir / "app.exe");
    ASSERT_NE(app, nullptr);
    // _?= keeps the uninstaller in place, so this call returns only when it has finished.
    EXPECT_EQ(run(L"\"" + uninstaller.wstring() + L"\" /S _?=" + dir.wstring()), 0);
    EXPECT_TRUE(has_ended(app));
    CloseHandle(app);
    platform::registry::Status status = platform::registry::Status::Ok;
    EXPECT_EQ(Key::open(RUN_KEY, Access::Read).read_string("Tarvo_Ombral", &status), std::nullopt);
    EXPECT_EQ(status, platform::registry::Status::NotFound);
    EXPECT_EQ(Key::open(UNINSTALL_KEY, Access::Read).status(),
              platform::registry::Status::NotFound);
    EXPECT_FALSE(std::filesystem::exists(shortcut()));
    EXPECT_FALSE(std::filesystem::exists(dir / "app.exe"));
    EXPECT_FALSE(std::filesystem::exists(dir / "assets" / "images" / "icon.ico"));
}
