/*
 * Checks that the usable processor count stays within the system's total and follows the process
 * affinity.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST(Processors, FollowTheProcessAffinity) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(platform::processors::usable(), 1);
    EXPECT_LE(platform::processors::usable(), static_cast<int>(info.dwNumberOfProcessors));
    // A mask with one bit set leaves the whole process a single processor.
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), 1));
    EXPECT_EQ(platform::processors::usable(), 1);
}
