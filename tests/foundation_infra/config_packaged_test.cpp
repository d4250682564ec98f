// Built against a copy of the configuration compiled as the installed program.

#include "config.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(ConfigPackaged, FoldersUnderLocalAppData) {
    // Stops here if the development configuration was linked in, since all the paths below would
    // then differ.
    ASSERT_TRUE(config::is_packaged());
    const fs::path local = test_env::local_app_data();
    EXPECT_EQ(fs::path(config::LOGS_DIR().toStdString()), local / "Tarvo-Ombral" / "logs");
    EXPECT_EQ(fs::path(config::APPS_DIR().toStdString()), local / "Tarvo-Ombral" / "apps");
    config::load();
    // The second call finds both folders already there and must accept that.
    config::load();
    EXPECT_TRUE(fs::is_directory(local / "Tarvo-Ombral" / "logs"));
    EXPECT_TRUE(fs::is_directory(local / "Tarvo-Ombral" / "apps"));
}

// A variable that is set but empty counts as missing, so the folder is built from USERPROFILE plus
// AppData/Local.
TEST(ConfigPackaged, EmptyLocalAppDataFallsBackToUserProfile) {
    const fs::path home = test_env::make_dir("home");
    // Changes the environment of the whole process and is not undone, so tests that run later in
    // the same process see these values.
    setenv("LOCALAPPDATA", "", 1);
    setenv("USERPROFILE", home.c_str(), 1);
    const fs::path local = home / "AppData" / "Local" / "Tarvo-Ombral";
    EXPECT_EQ(fs::path(config::LOGS_DIR().toStdString()), local / "logs");
    EXPECT_EQ(fs::path(config::APPS_DIR().toStdString()), local / "apps");
    config::load();
    EXPECT_TRUE(fs::is_directory(local / "logs"));
    EXPECT_TRUE(fs::is_directory(local / "apps"));
}

TEST(ConfigPackaged, NeitherVariableMeansRelativeToTheWorkingFolder) {
    // Both must go: with USERPROFILE still set, the paths would start at that folder instead of
    // being relative.
    unsetenv("LOCALAPPDATA");
    unsetenv("USERPROFILE");
    const fs::path relative = fs::path("AppData") / "Local" / "Tarvo-Ombral";
    EXPECT_EQ(fs::path(config::LOGS_DIR().toStdString()), relative / "logs");
    EXPECT_EQ(fs::path(config::APPS_DIR().toStdString()), relative / "apps");
    config::load();
    // The system resolves a relative path against the current folder, so load() creates these
    // wherever the test happens to run.
    EXPECT_TRUE(fs::is_directory(fs::current_path() / relative / "logs"));
    EXPECT_TRUE(fs::is_directory(fs::current_path() / relative / "apps"));
}
