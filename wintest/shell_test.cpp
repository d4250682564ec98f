/*
 * Launches a copied program through run_as_admin and checks that it really runs, and that a
 * missing file comes back as an error.
 */
#include "platform/shell.h"
#include "support.h"

#include <gtest/gtest.h>

TEST(Shell, StartsTheProgramWithoutWaitingForIt) {
    const auto dir = wintest::temp_dir("shell");
    // The spaces check that the path is passed as one piece.
    const auto program = dir / "instalador de teste.exe";
    std::filesystem::copy_file(wintest::fixture("marker.exe"), program);
    const auto result = platform::shell::run_as_admin(program);
    ASSERT_TRUE(result.started) << result.error;
    const auto marker = std::filesystem::path(program.wstring() + L".ran");
    // The launch returns before the program has done its work, so its marker file is polled for.
    EXPECT_TRUE(wintest::wait_for([&] { return std::filesystem::exists(marker); },
                                  std::chrono::seconds(20)));
}

TEST(Shell, MissingFileGivesTheShellExecuteCode) {
    const auto result =
        platform::shell::run_as_admin(wintest::temp_dir("shell-falta") / "nao-existe.exe");
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.error, "ShellExecute retornou 2");  // SE_ERR_FNF
}
