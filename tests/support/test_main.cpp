// Shared main of every test executable: a private sandbox per process, then GoogleTest.

#include "test_env.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace {

void set_env(const char* name, const std::filesystem::path& value) {
    setenv(name, value.c_str(), 1);
}

void prepare_sandbox() {
    namespace fs = std::filesystem;
    for (const auto& dir : {test_env::base_dir(), test_env::local_app_data(), test_env::work_dir(),
                            test_env::root() / "config"}) {
        fs::create_directories(dir);
    }
    set_env("TARVO_OMBRAL_BASE_DIR", test_env::base_dir());
    set_env("LOCALAPPDATA", test_env::local_app_data());
    set_env("USERPROFILE", test_env::local_app_data());
    set_env("TARVO_OMBRAL_HKCU", test_env::hive_file());
    set_env("XDG_CONFIG_HOME", test_env::root() / "config");
    fs::create_directories(test_env::root() / "runtime");
    fs::permissions(test_env::root() / "runtime", fs::perms::owner_all);
    set_env("XDG_RUNTIME_DIR", test_env::root() / "runtime");
    // The local-address probes only pick a route, but even that stays on loopback in tests.
    setenv("TARVO_OMBRAL_ROUTE_PROBE", "127.0.0.1", 1);
    fs::current_path(test_env::work_dir());
    // Widget tests draw offscreen; a test that needs a real display sets DISPLAY itself.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No test reaches a real session bus or notification service by accident. An address that
    // leads nowhere (rather than none) also keeps libdbus from launching a bus of its own.
    set_env("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + (test_env::root() / "no-session-bus").string());
}

struct SandboxCleanup {
    ~SandboxCleanup() {
        if (!std::getenv("TARVO_KEEP_TEST_DIR")) {
            std::error_code ec;
            std::filesystem::remove_all(test_env::root(), ec);
        }
    }
};

}  // namespace

// Qt keeps a few platform objects alive until the process ends; they are not leaks of ours, so
// leak reports would only hide real faults behind noise. Address and UB checks stay on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    SandboxCleanup cleanup;
    prepare_sandbox();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
