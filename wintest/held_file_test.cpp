/*
 * Checks that a HeldFile keeps a program from being written, replaced or deleted while still
 * letting it be read and started, and that it refuses files it cannot hold. Each test works on
 * copies of the fixtures in its own folder, with a direct Win32 open as the probe for whether a
 * hold is in force.
 */
#include "platform/held_file.h"
#include "platform/shell.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Shares reading, writing and deleting, so a sharing refusal comes from another handle's limits
// and not from this request. OPEN_EXISTING neither creates nor truncates the file, so probing
// leaves its content alone.
bool can_open_for_writing(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
}

}  // namespace

TEST(HeldFile, NothingChangesTheFileWhileItIsHeldAndItStillStarts) {
    const auto dir = wintest::temp_dir("held");
    const auto program = dir / "instalador retido.exe";
    const auto other = dir / "outro.exe";
    std::filesystem::copy_file(wintest::fixture("marker.exe"), program);
    std::filesystem::copy_file(wintest::fixture("no_version.exe"), other);
    {
        std::string error;
        // The hold belongs to this block: leaving it destroys the object, and the last check of
        // the test relies on that release.
        const auto held = platform::HeldFile::hold(program, &error);
        ASSERT_TRUE(held) << error;
        EXPECT_TRUE(std::filesystem::equivalent(held->path(), program));
        EXPECT_FALSE(can_open_for_writing(program));
        EXPECT_FALSE(MoveFileExW(other.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(DeleteFileW(program.c_str()));
        EXPECT_EQ(wintest::read_file(held->path()),
                  wintest::read_file(wintest::fixture("marker.exe")));

        const auto result = platform::shell::run_as_admin(*held);
        ASSERT_TRUE(result.started) << result.error;
        // The started program leaves its mark beside itself, here "instalador retido.exe.ran". It
        // runs on its own, so the file is polled for.
        const auto marker = std::filesystem::path(program.wstring() + L".ran");
        EXPECT_TRUE(wintest::wait_for([&] { return std::filesystem::exists(marker); },
                                      std::chrono::seconds(20)));
    }
    // The started program may still be ending after it left its marker, and a running program's
    // file cannot be written either; a hold that outlived its owner would never let go.
    EXPECT_TRUE(
        wintest::wait_for([&] { return can_open_for_writing(program); }, std::chrono::seconds(20)));
}

TEST(HeldFile, RefusesWhatCannotBeHeld) {
    const auto dir = wintest::temp_dir("held-recusa");
    const auto busy = dir / "em uso.exe";
    std::filesystem::copy_file(wintest::fixture("marker.exe"), busy);
    const HANDLE writer = CreateFileW(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // A file in use has a message of its own; a folder and a missing file share a general one that
    // goes on with more text, so only the start is compared.
    struct Case {
        std::filesystem::path file;
        std::string error;
    } cases[] = {
        {busy, "o instalador está aberto por outro programa"},
        {dir, "não foi possível abrir o instalador: "},
        {dir / "falta.exe", "não foi possível abrir o instalador: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        EXPECT_FALSE(platform::HeldFile::hold(c.file, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // The writer stays open through the loop, since the first case depends on it.
    CloseHandle(writer);
}
