/*
 * Exercises the opening of files that must have a single name and the lock that is kept on such a
 * file. Real hard links, folders, moves and a second handle set up each situation, and the
 * contents are read back to show that a refusal changed nothing. A descriptor from open_own
 * belongs to the caller, who closes it; a FileLock lets go when its object is destroyed.
 */
#include "platform/regular_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <io.h>

using platform::regular_file::FileLock;
using platform::regular_file::Found;
using platform::regular_file::Links;

namespace {

// For the tests that look only at the outcome: what was found and the error text are dropped.
std::unique_ptr<FileLock> take(const std::filesystem::path& path, FileLock::Outcome* outcome) {
    Found found = Found::Failed;
    std::string error;
    return FileLock::take(path, outcome, &found, &error);
}

}  // namespace

TEST(OwnFile, OpensOnlyARegularFileWithASingleName) {
    const auto dir = wintest::temp_dir("proprio");
    const auto file = dir / "baixando ção.part";
    // The folder is new and empty, so open_own has to create the file here.
    auto own = platform::regular_file::open_own(file);
    ASSERT_EQ(own.found, Found::Own);
    EXPECT_EQ(_write(own.descriptor, "dados", 5), 5);
    EXPECT_TRUE(platform::regular_file::still_at(own.descriptor, file));
    _close(own.descriptor);
    EXPECT_EQ(wintest::read_file(file), "dados");

    // A second name for the file, or a folder in its place, is not opened. (Wine creates no
    // symbolic links, so the reparse-point case cannot be shown here.)
    const auto second = dir / "segundo nome";
    // A hard link is an equal name for the same file, not a pointer to it, so from here on the
    // original name is refused as well as the new one.
    ASSERT_TRUE(CreateHardLinkW(second.c_str(), file.c_str(), nullptr));
    EXPECT_EQ(platform::regular_file::open_own(file).found, Found::Link);
    EXPECT_EQ(platform::regular_file::open_own(second).found, Found::Link);
    std::string error;
    // Reading accepts a file with several names unless Links::Refuse is passed; the next call,
    // without it, gets the contents.
    EXPECT_FALSE(platform::regular_file::read(file, 100, platform::regular_file::Larger::Refuse,
                                              &error, Links::Refuse));
    EXPECT_EQ(error, "não é um arquivo comum");
    EXPECT_EQ(
        platform::regular_file::read(file, 100, platform::regular_file::Larger::Refuse, &error),
        "dados");
    std::filesystem::create_directory(dir / "pasta");
    EXPECT_EQ(platform::regular_file::open_own(dir / "pasta").found, Found::Folder);
    // The refused opens must not have truncated the file.
    EXPECT_EQ(wintest::read_file(file), "dados");
}

TEST(OwnFile, AFileMovedAwayIsNoLongerAtItsPath) {
    const auto dir = wintest::temp_dir("movido");
    auto own = platform::regular_file::open_own(dir / "a.part");
    ASSERT_EQ(own.found, Found::Own);
    // Windows lets an open file be moved only if its handles share deletion, so this also checks
    // how open_own opens it.
    ASSERT_TRUE(MoveFileW((dir / "a.part").c_str(), (dir / "b.part").c_str()));
    // With another file now at the old name, still_at cannot be satisfied by the name existing; it
    // has to tell the two files apart.
    std::ofstream(dir / "a.part") << "outro";
    EXPECT_FALSE(platform::regular_file::still_at(own.descriptor, dir / "a.part"));
    EXPECT_TRUE(platform::regular_file::still_at(own.descriptor, dir / "b.part"));
    _close(own.descriptor);
}

TEST(FileLock, IsHeldOncePerFileWhateverTheFileHolds) {
    const auto dir = wintest::temp_dir("trava");
    const auto path = dir / ".app.exe.part.lock";
    // The explicit length keeps all 11 bytes: 4 digits, a line feed, 4 letters, a NUL and 0xFF.
    // Without it the string would end before the NUL, at 9.
    std::ofstream(path, std::ios::binary) << std::string("4242\nlixo\0\xff", 11);
    // Starts at a value the test does not expect, so Held can only come from take.
    FileLock::Outcome outcome = FileLock::Outcome::NotOwn;
    auto first = take(path, &outcome);
    ASSERT_EQ(outcome, FileLock::Outcome::Held);
    ASSERT_TRUE(first);
    // The lock is not re-entrant: a second take in the same process is turned away while first
    // lives.
    EXPECT_FALSE(take(path, &outcome));
    EXPECT_EQ(outcome, FileLock::Outcome::Busy);

    // Released: the file is gone and the lock can be taken again.
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The release removed the lock file, so take has to create it anew.
    auto again = take(path, &outcome);
    EXPECT_EQ(outcome, FileLock::Outcome::Held);
    EXPECT_TRUE(again);
}

TEST(FileLock, ALockHeldThroughAnotherHandleLastsUntilThatHandleCloses) {
    const auto dir = wintest::temp_dir("trava-processo");
    const auto path = dir / ".app.exe.part.lock";
    // Another holder's lock; the system drops it with the handle, as it does for a process that
    // ends however it ends.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    OVERLAPPED start{};
    // The zeroed OVERLAPPED puts the locked range at offset 0, one byte long. The handle shares
    // reading, writing and deletion, so the lock and not the share mode stands in the way.
    ASSERT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start));
    FileLock::Outcome outcome = FileLock::Outcome::NotOwn;
    EXPECT_FALSE(take(path, &outcome));
    EXPECT_EQ(outcome, FileLock::Outcome::Busy);
    CloseHandle(file);
    // The returned lock is a temporary and is released at the end of this statement; outcome keeps
    // its value.
    EXPECT_TRUE(take(path, &outcome));
    EXPECT_EQ(outcome, FileLock::Outcome::Held);
}

TEST(FileLock, AHardLinkInItsPlaceIsReported) {
    const auto dir = wintest::temp_dir("trava-link");
    const auto outside = dir / "fora.txt";
    std::ofstream(outside) << "precioso";
    const auto path = dir / ".app.exe.part.lock";
    ASSERT_TRUE(CreateHardLinkW(path.c_str(), outside.c_str(), nullptr));
    // Both results start as if the lock had been granted, so a take that set neither would fail
    // the test.
    FileLock::Outcome outcome = FileLock::Outcome::Held;
    Found found = Found::Own;
    std::string error;
    EXPECT_FALSE(FileLock::take(path, &outcome, &found, &error));
    EXPECT_EQ(outcome, FileLock::Outcome::NotOwn);
    EXPECT_EQ(found, Found::Link);
    // The lock file's name leads to this file's data, so writing to it or emptying it would show
    // here.
    EXPECT_EQ(wintest::read_file(outside), "precioso");
}
