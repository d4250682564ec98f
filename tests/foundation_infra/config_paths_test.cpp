/*
 * Checks the folder layout of a development run, where logs, assets and apps hang off one base
 * folder, and that config::load() creates the log and app folders and tolerates a second call.
 */
#include "config.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(ConfigPaths, DevelopmentFoldersLieUnderTheProgramFolder) {
    // canonical() resolves symbolic links and throws if the folder is missing; the comparisons
    // below are of path text, so both sides need the same form.
    const fs::path base = fs::canonical(test_env::base_dir());
    EXPECT_FALSE(config::is_packaged());
    EXPECT_EQ(fs::path(config::BASE_DIR().toStdString()), base);
    EXPECT_EQ(fs::path(config::ASSETS_DIR().toStdString()), base / "assets");
    EXPECT_EQ(fs::path(config::LOGS_DIR().toStdString()), base / "logs");
    EXPECT_EQ(fs::path(config::APPS_DIR().toStdString()), base / "assets" / "apps");
    EXPECT_EQ(fs::path(config::LOG_CONFIG().file.toStdString()),
              base / "logs" / "tarvo_ombral.log");
    EXPECT_EQ(fs::path(config::WALLPAPER_CONFIG().output_path.toStdString()),
              base / "assets" / "images" / "wallpaper_generated.png");
}

TEST(ConfigPaths, LoadCreatesTheFoldersAndCanRunAgain) {
    const fs::path logs = config::LOGS_DIR().toStdString();
    const fs::path apps = config::APPS_DIR().toStdString();
    // Holds only if nothing in this process has loaded the configuration or made the folder
    // before; otherwise the checks below would not show that load() creates it.
    ASSERT_FALSE(fs::exists(logs));
    EXPECT_NO_THROW(config::load());
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_TRUE(fs::is_directory(apps));
    EXPECT_NO_THROW(config::load());
    EXPECT_TRUE(fs::is_directory(logs));
}
