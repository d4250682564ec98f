// Windows semantics of the shared log file: two writers, a rename while both hold it open (the
// daily rotation), and the rotation lock that must not block the other writer's appends.

#include "platform/log_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

TEST(AppendFile, TwoWritersAppendAndSurviveARenameWhileOpen) {
    const auto dir = wintest::temp_dir("log");
    const auto live = dir / "tarvo_ombral.log";
    std::string error;
    auto first = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(first) << error;
    auto second = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(second) << error;
    ASSERT_EQ(first->write("um\n"), 3u);
    ASSERT_EQ(second->write("dois\n"), 5u);
    ASSERT_EQ(first->write("três\n"), 6u);
    EXPECT_TRUE(first->is_at(live));

    ASSERT_TRUE(first->lock());
    EXPECT_TRUE(second->write("durante o bloqueio\n")) << "the lock must not stop appends";
    const auto rotated = dir / "tarvo_ombral.log.2026-12-19";
    std::error_code ec;
    std::filesystem::rename(live, rotated, ec);
    ASSERT_FALSE(ec) << ec.message();
    first->unlock();

    EXPECT_FALSE(first->is_at(live));
    EXPECT_FALSE(second->is_at(live));
    auto reopened = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_TRUE(reopened->is_at(live));
    ASSERT_TRUE(second->write("ainda no antigo\n"));
    ASSERT_TRUE(reopened->write("novo\n"));
    first.reset();
    second.reset();
    reopened.reset();

    EXPECT_EQ(wintest::read_file(rotated), "um\ndois\ntrês\ndurante o bloqueio\nainda no antigo\n");
    EXPECT_EQ(wintest::read_file(live), "novo\n");
}

// The rotation's first date is the opened file's own, even once the name shows another file.
TEST(AppendFile, KnowsWhetherItCreatedTheFileAndTheDateOfTheFileItHolds) {
    const auto dir = wintest::temp_dir("log-data");
    const auto live = dir / "tarvo_ombral.log";
    std::string error;
    auto created = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(created) << error;
    EXPECT_TRUE(created->created());
    EXPECT_EQ(created->write("primeiro\n"), 9u);
    auto existing = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(existing) << error;
    EXPECT_FALSE(existing->created());

    // Three days old, written through a handle of its own.
    const auto three_days_ago = std::chrono::system_clock::now() - std::chrono::hours(72);
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
            three_days_ago.time_since_epoch())
            .count() +
        116444736000000000LL;
    FILETIME old{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    HANDLE writer = CreateFileW(live.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(writer, nullptr, nullptr, &old));
    CloseHandle(writer);

    std::filesystem::rename(live, dir / "tarvo_ombral.log.2026-12-18");
    auto fresh = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(fresh) << error;
    const auto held = existing->modification_time();
    ASSERT_TRUE(held);
    EXPECT_LT(std::chrono::abs(*held - three_days_ago), std::chrono::seconds(5));
    const auto now = fresh->modification_time();
    ASSERT_TRUE(now);
    EXPECT_LT(std::chrono::abs(*now - std::chrono::system_clock::now()), std::chrono::minutes(5));
}

TEST(AppendFile, UnopenablePathReportsWhy) {
    std::string error;
    EXPECT_FALSE(
        platform::AppendFile::open(wintest::temp_dir("log-falta") / "sem" / "x.log", &error));
    EXPECT_FALSE(error.empty());
}

TEST(LocalTime, MatchesTheSystemClock) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::tm local = platform::local_time(std::time(nullptr));
    EXPECT_EQ(local.tm_year + 1900, now.wYear);
    EXPECT_EQ(local.tm_mon + 1, now.wMonth);
}

// ctest reads the output through a pipe: the bytes go out unchanged.
TEST(Console, WritesToRedirectedOutput) {
    EXPECT_TRUE(platform::write_stdout("saída redirecionada ✓\n"));
}

// Only a file on disk is a log: a pipe at its name is refused at once, never written to.
TEST(AppendFile, RefusesAPipe) {
    const std::wstring name = L"\\\\.\\pipe\\tarvo-log-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                     1, 0, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string error;
    EXPECT_FALSE(platform::AppendFile::open(std::filesystem::path(name), &error));
    EXPECT_EQ(error, "não é um arquivo comum");
    CloseHandle(server);
}
