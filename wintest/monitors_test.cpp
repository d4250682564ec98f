/*
 * Compares the list of connected monitors with the system metrics: sizes are positive, the
 * primary's size is in the list and the counts agree.
 */
#include "platform/monitors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

TEST(Monitors, TheDesktopsMonitorsWithThePrimaryAmongThem) {
    const auto monitors = platform::monitors::connected();
    ASSERT_FALSE(monitors.empty());
    for (const auto& monitor : monitors) {
        EXPECT_GT(monitor.width, 0);
        EXPECT_GT(monitor.height, 0);
    }
    // These two metrics describe the primary monitor alone, so the search below matches by size.
    const platform::monitors::Size primary{GetSystemMetrics(SM_CXSCREEN),
                                           GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_NE(std::find(monitors.begin(), monitors.end(), primary), monitors.end())
        << primary.width << "x" << primary.height;
    EXPECT_EQ(static_cast<int>(monitors.size()), GetSystemMetrics(SM_CMONITORS));
}
