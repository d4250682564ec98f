/*
 * Exercises the platform layer's system queries and toast notifications against the live Win32
 * environment. The tests share no state, so they can run in any order. Expected values come from
 * fixed strings, a direct API call or a text pattern, depending on whether the answer varies by
 * machine.
 */
#include "platform/system.h"
#include "platform/notifications.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <regex>

TEST(System, UserAndOperatingSystem) {
    const auto user = platform::system::user_name();
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->empty());
    const auto os = platform::system::os_name_and_release();
    ASSERT_TRUE(os.has_value());
    // A search limited to index 0 makes this a prefix test; any other text gives npos.
    EXPECT_EQ(os->rfind("Windows ", 0), 0u) << *os;
}

TEST(System, PathNamesCompareWithoutCase) {
    EXPECT_TRUE(
        platform::system::same_path_name("C:\\Users\\Ana\\Fundo.PNG", "c:\\users\\ana\\fundo.png"));
    EXPECT_FALSE(platform::system::same_path_name("C:\\a.png", "C:\\b.png"));
}

// Wine has no toast facility: showing one must come back with a reason, never crash or hang.
TEST(System, SystemProgramsAreNamedByTheirPathInTheSystemFolder) {
    wchar_t folder[MAX_PATH + 1];
    // On success the count leaves out the terminating null, so it is the exact string length used
    // below; zero means the call failed.
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    ASSERT_GT(length, 0u);
    const std::filesystem::path ping = platform::system::system_program("ping");
    EXPECT_EQ(ping, std::filesystem::path(std::wstring(folder, length)) / "ping.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(ping)) << ping.string();
    EXPECT_EQ(platform::system::system_program("netsh", "Z:\\stand-ins"),
              std::filesystem::path("Z:\\stand-ins\\netsh.exe"));
}

TEST(Notifications, AnswerWithoutCrashing) {
    platform::notifications::Notification toast;
    toast.app_id = "Tarvo-Ombral";
    toast.title = "Checkup concluído";
    toast.message = "Nenhum problema encontrado\nlinha dois & <marcação>";
    const auto outcome = platform::notifications::show(toast);
    // The reason names the step that failed and its HRESULT, the form the log shows.
    ASSERT_TRUE(outcome.has_value()) << "a toast reported as shown where Wine has none";
    // Only the start is anchored, so text may follow the code: "Step (0x80004005" would already
    // match.
    EXPECT_TRUE(std::regex_search(*outcome, std::regex("^[^()]+ \\((0x[0-9A-F]{8}|combase\\.dll)")))
        << *outcome;
}
