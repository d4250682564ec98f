// Windows semantics of the shared log file: two writers, a rename while both hold it open (the
// daily rotation), and the rotation lock that must not block the other writer's appends.

#include "platform/log_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

TEST(AppendFile, TwoWritersAppendAndSurviveARenameWhileOpen) {
    const auto dir = wintest::temp_dir("log");
    const auto live = dir / "tarvo_ombral.log";
    std::string error;
    auto first = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(first) << error;
    auto second = platform::AppendFile::open(live, &error);
    ASSERT_TRUE(second) << error;
    ASSERT_TRUE(first->write("um\n"));
    ASSERT_TRUE(second->write("dois\n"));
    ASSERT_TRUE(first->write("três\n"));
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
