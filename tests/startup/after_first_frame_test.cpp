// Work deferred until a window's first frame: it runs once, after the frame was drawn, and also
// when the window never reaches the screen.

#include "modules/checkup/startup/after_first_frame.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(AfterFirstFrame, RunsOnceAfterTheFirstFrameWasDrawn) {
    CountingWindow window;
    window.resize(200, 100);
    window.show();
    int runs = 0;
    int paints_before_work = -1;
    run_after_first_frame(
        window,
        [&] {
            ++runs;
            paints_before_work = window.paints;
        },
        300);
    EXPECT_EQ(runs, 0) << "the work must not run inside the call";

    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_TRUE(window.windowHandle()->isExposed());
    EXPECT_GE(paints_before_work, 1);
    QTest::qWait(500);  // past the fallback
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, RunsAfterTheWaitWhenTheWindowIsNeverExposed) {
    for (const bool created : {false, true}) {
        CountingWindow window;
        if (created) {
            window.winId();  // a native window that is never shown
        }
        int runs = 0;
        run_after_first_frame(
            window, [&] { ++runs; }, 100);
        QTest::qWait(50);
        EXPECT_EQ(runs, 0) << created;
        EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000)) << created;
        QTest::qWait(150);
        EXPECT_EQ(runs, 1) << created;
        EXPECT_EQ(window.paints, 0) << created;
    }
}

}  // namespace
