// The monitors as the X server reports them, and no monitor where no server answers.

#include "platform/monitors.h"
#include "platform/processors.h"
#include "support/virtual_screen.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>

namespace {

TEST(Monitors, OneXScreenIsOneMonitorOfItsSize) {
    if (!test_env::VirtualScreen::missing_tools({"Xvfb"}).isEmpty()) {
        GTEST_SKIP() << "Xvfb is missing";
    }
    // Two different sizes are tried, so an answer that ignores the server's real size cannot pass
    // both rounds.
    for (const char* screen : {"1280x1024x24", "1600x1200x24"}) {
        test_env::VirtualScreen xvfb;
        ASSERT_EQ(xvfb.start(QString::fromLatin1(screen)), QString());
        // connected() takes no argument and finds the server through DISPLAY, so the variable must
        // name the new server before the call.
        setenv("DISPLAY", xvfb.display().toLatin1().constData(), 1);
        const auto monitors = platform::monitors::connected();
        ASSERT_EQ(monitors.size(), 1u) << screen;
        EXPECT_EQ(QStringLiteral("%1x%2x24").arg(monitors[0].width).arg(monitors[0].height),
                  QString::fromLatin1(screen));
    }
}

TEST(Monitors, NoneWithoutADisplayOrWhenItCannotBeReached) {
    // An empty value, a well-formed name with no server expected behind it and a malformed name
    // must all end in an empty list. The unset variable is a separate case below.
    for (const char* display : {"", ":4711", "garbage"}) {
        setenv("DISPLAY", display, 1);
        EXPECT_TRUE(platform::monitors::connected().empty()) << display;
    }
    unsetenv("DISPLAY");
    EXPECT_TRUE(platform::monitors::connected().empty());
}

TEST(Processors, FollowTheProcessorsTheProcessMayUse) {
    EXPECT_GE(platform::processors::usable(), 1);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // Pid 0 means the calling thread. The call fails if processor 0 is not available to it, and
    // the assertion then ends the test. The narrowed mask stays in force on this thread, so a test
    // added after this one would also see a single processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::processors::usable(), 1);
}

}  // namespace
