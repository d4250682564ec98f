// Windows inside the screen at every scaling: the placement rule itself, every window, dialog and
// message box of both programs at 100, 125, 150 and 200 % on a 1366 x 768 screen, and the
// information wallpaper, which scaling must not change.

#include "common/screen_fit.h"
#include "support/test_env.h"
#include "support/virtual_screen.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QProcess>

#include <ostream>

namespace {

TEST(FitIntoArea, KeepsWhatFitsShrinksAndMovesTheRest) {
    const QRect screen(0, 0, 1366, 728);
    const QMargins no_frame;
    const QMargins frame(8, 31, 8, 8);
    struct Case {
        const char* name;
        QRect wanted;
        QSize minimum;
        QMargins frame;
        QRect area;
        QRect expected;
    };
    const Case cases[] = {
        {"fits as it is", {100, 100, 880, 580}, {720, 500}, no_frame, screen, {100, 100, 880, 580}},
        {"too low: moved up",
         {100, 300, 880, 580},
         {720, 500},
         no_frame,
         screen,
         {100, 148, 880, 580}},
        {"too tall: shrunk, then moved up",
         {100, 100, 880, 580},
         {720, 400},
         no_frame,
         {0, 0, 911, 512},
         {31, 0, 880, 512}},
        {"never below its minimum",
         {100, 100, 880, 580},
         {720, 540},
         no_frame,
         {0, 0, 911, 512},
         {31, 0, 880, 540}},
        {"the frame counts",
         {100, 100, 880, 580},
         {720, 400},
         frame,
         {0, 0, 1280, 600},
         {100, 31, 880, 561}},
        {"a screen left of the primary one",
         {-1500, 50, 600, 400},
         {300, 200},
         no_frame,
         {-1280, 0, 1280, 1024},
         {-1280, 50, 600, 400}},
        {"an area that starts below a top task bar",
         {100, 10, 400, 300},
         {100, 100},
         no_frame,
         {0, 40, 1366, 728},
         {100, 40, 400, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_into_area(c.wanted, c.minimum, c.frame, c.area), c.expected) << c.name;
    }
}

// The window icon offers every size of its file, so a scaled title bar or task bar takes a
// larger picture rather than an enlarged small one.
TEST(WindowIcon, OffersItsLargestSize) {
    const QIcon icon(QStringLiteral(TARVO_SOURCE_DIR "/assets/images/icon.ico"));
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_EQ(icon.pixmap(QSize(96, 96)).size(), QSize(96, 96));
}

struct Scaling {
    int dpi;
    const char* scale;
};

void PrintTo(const Scaling& scaling, std::ostream* out) {
    *out << scaling.dpi << " dpi";
}

class EveryWindowFits : public ::testing::TestWithParam<Scaling> {};

// Runs the probe on its own 1366 x 768 screen whose DPI (as Xft.dpi or Windows' LogPixels give
// it) is `dpi`; the probe's output names each fault.
QString run_probe(const test_env::VirtualScreen& screen, int dpi, const QStringList& arguments,
                  int* exit_code, const QString& screen_scale_factors = QString()) {
    QProcessEnvironment env = screen.environment();
    env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    if (!screen_scale_factors.isEmpty()) {
        env.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), screen_scale_factors);
    }
    // The applications dialog refreshes its catalogue: from a loopback port where nobody
    // listens, so the sample catalogue stays.
    env.insert(QStringLiteral("TARVO_OMBRAL_ASSETS_BASE"), QStringLiteral("http://127.0.0.1:9"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(QString::fromStdString(test_env::work_dir().string()));
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(TARVO_TEST_BIN_DIR "/window_fit_probe"), arguments);
    if (!probe.waitForFinished(240000)) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    *exit_code = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    return QString::fromUtf8(probe.readAllStandardOutput());
}

TEST_P(EveryWindowFits, OnA1366By768Screen) {
    if (!test_env::VirtualScreen::missing_tools({"Xvfb"}).isEmpty()) {
        GTEST_SKIP() << "Xvfb is missing";
    }
    test_env::VirtualScreen screen;
    ASSERT_EQ(screen.start(QStringLiteral("1366x768x24")), QString());
    for (const char* program : {"app", "startup", "start-failure"}) {
        int exit_code = -1;
        const QString out =
            run_probe(screen, GetParam().dpi, {QString::fromLatin1(program)}, &exit_code);
        EXPECT_TRUE(out.contains(QStringLiteral("scale %1,").arg(GetParam().scale)))
            << out.toStdString();
        EXPECT_EQ(exit_code, 0) << program << ":\n" << out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Scalings, EveryWindowFits,
                         ::testing::Values(Scaling{96, "1.00"}, Scaling{120, "1.25"},
                                           Scaling{144, "1.50"}, Scaling{192, "2.00"}),
                         [](const ::testing::TestParamInfo<Scaling>& info) {
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

// A desk with a laptop panel beside a monitor of another scale: every window moved from one to
// the other is still whole there, and its pictures are made for the pixels of the screen it is
// on, both ways.
TEST(WindowsMovedBetweenScreens, StayWholeAndSharpOnAScreenOfTwiceTheScale) {
    if (!test_env::VirtualScreen::missing_tools({"Xvfb"}).isEmpty()) {
        GTEST_SKIP() << "Xvfb is missing";
    }
    test_env::VirtualScreen screen;
    ASSERT_EQ(
        screen.start(QStringList{QStringLiteral("1920x1080x24"), QStringLiteral("3840x2160x24")}),
        QString());
    for (const char* mode : {"app-moved", "startup-moved"}) {
        int exit_code = -1;
        const QString out =
            run_probe(screen, 96, {QString::fromLatin1(mode)}, &exit_code, QStringLiteral("1;2"));
        EXPECT_TRUE(out.contains(QStringLiteral("moved to the second screen")))
            << out.toStdString();
        EXPECT_EQ(exit_code, 0) << mode << ":\n" << out.toStdString();
    }
}

// The main and the startup program repair the wallpaper in their own, scaled process: the
// picture is the same, pixel for pixel, as the one an unscaled process makes.
TEST(InformationWallpaper, IsTheSameAtEveryScaling) {
    if (!test_env::VirtualScreen::missing_tools({"Xvfb"}).isEmpty()) {
        GTEST_SKIP() << "Xvfb is missing";
    }
    test_env::VirtualScreen screen;
    ASSERT_EQ(screen.start(QStringLiteral("1366x768x24")), QString());
    const QString folder = QString::fromStdString(test_env::make_dir("pictures").string());
    QImage unscaled;
    for (int dpi : {96, 144, 192}) {
        const QString file = folder + QStringLiteral("/wallpaper-%1.png").arg(dpi);
        int exit_code = -1;
        const QString out = run_probe(screen, dpi, {QStringLiteral("wallpaper"), file}, &exit_code);
        ASSERT_EQ(exit_code, 0) << out.toStdString();
        const QImage picture(file);
        ASSERT_EQ(picture.size(), QSize(1920, 1080)) << dpi;
        if (unscaled.isNull()) {
            unscaled = picture;
        } else {
            EXPECT_TRUE(picture == unscaled) << "the picture made at " << dpi << " dpi differs";
        }
    }
}

}  // namespace
