// The real startup program on a private X server of 1920 x 1080: where its window lands, how it
// slides in, the window-manager hints it sets, the outcome it shows and when it closes itself,
// and an early close through its close button. Everything is observed with X tools (xev,
// xdotool, xwininfo, xprop, import), as a person or a window manager would see it.

#include "common/theme.h"
#include "support/test_env.h"
#include "support/virtual_screen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 250;
const QRect FINAL_GEOMETRY(1460, 774, WIDTH, HEIGHT);

class StartupProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const QStringList missing = test_env::VirtualScreen::missing_tools(
            {"Xvfb", "xev", "xdotool", "xwininfo", "xprop", "import", "xsetroot"});
        ASSERT_TRUE(missing.isEmpty())
            << missing.join(' ').toStdString() << " missing (scripts/install-deps installs them)";
        const QString error = screen_.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        env_ = screen_.environment();
    }

    void TearDown() override {
        for (QProcess* process : {&startup_, &xev_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Runs an X tool to its end and returns its standard output.
    QByteArray tool(const QString& program, const QStringList& arguments) {
        return screen_.tool(program, arguments);
    }

    // Records every window created, moved or mapped on the screen from now on.
    void start_event_log() {
        xev_.setProcessEnvironment(env_);
        xev_.start(QStringLiteral("xev"),
                   {"-root", "-event", "substructure", "-event", "property"});
        ASSERT_TRUE(xev_.waitForStarted(5000));
        // xev listens once it reports a change of a root property.
        QElapsedTimer waited;
        waited.start();
        while (!events_.contains("PropertyNotify") && waited.elapsed() < 10000) {
            tool(QStringLiteral("xprop"),
                 {"-root", "-f", "_TARVO_SYNC", "8s", "-set", "_TARVO_SYNC", "x"});
            xev_.waitForReadyRead(200);
            events_ += xev_.readAllStandardOutput();
        }
        ASSERT_TRUE(events_.contains("PropertyNotify")) << "xev does not listen";
    }

    void start_program() {
        startup_.setProcessEnvironment(env_);
        startup_.setProgram(QStringLiteral(TARVO_BIN_DIR "/startup"));
        startup_.start();
        ASSERT_TRUE(startup_.waitForStarted(5000));
    }

    // The program's window once it is mapped. The pauses wait on the program, so that its end
    // is noticed at once (state() changes only inside a wait) and its messages are kept.
    QString wait_for_window() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && startup_.state() == QProcess::Running) {
            const QString ids = QString::fromLatin1(
                tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "startup"}));
            const QString id = ids.section(QLatin1Char('\n'), 0, 0).trimmed();
            if (!id.isEmpty()) {
                return id;
            }
            startup_.waitForFinished(30);
        }
        return QString();
    }

    QRect geometry(const QString& id) {
        const QString info = QString::fromLatin1(tool(QStringLiteral("xwininfo"), {"-id", id}));
        const auto value = [&](const char* key) {
            const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(key));
            return pattern.match(info).captured(1).toInt();
        };
        return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                     value("Height"));
    }

    // The window's place once its slide has ended; a loaded machine may draw the slide's last
    // step late.
    QRect settled_geometry(const QString& id) {
        QElapsedTimer waited;
        waited.start();
        QRect place = geometry(id);
        while (place != FINAL_GEOMETRY && waited.elapsed() < 5000) {
            QThread::msleep(50);
            place = geometry(id);
        }
        return place;
    }

    QImage picture(const QString& id) {
        return QImage::fromData(tool(QStringLiteral("import"), {"-window", id, "png:-"}), "PNG");
    }

    // The accent colour once the window shows an outcome (the progress bar is full), or nothing
    // when the program ends or `timeout_ms` passes first. `shown` is started when the first
    // picture of the outcome has been taken.
    std::optional<QColor> wait_for_outcome(const QString& id, int timeout_ms,
                                           QElapsedTimer& shown) {
        QElapsedTimer waited;
        waited.start();
        // A picture taken while the window repaints may mix two states; two pictures in a row
        // must agree.
        std::optional<QColor> previous;
        while (waited.elapsed() < timeout_ms && startup_.state() == QProcess::Running) {
            std::optional<QColor> seen;
            const QImage image = picture(id);
            if (image.size() == QSize(WIDTH, HEIGHT)) {
                const QColor accent = image.pixelColor(WIDTH / 2, HEIGHT - 2);
                // The bar's row: the first one, from the top of the body, drawn in the accent.
                for (int y = 60; y < HEIGHT - 10; ++y) {
                    if (image.pixelColor(30, y) == accent) {
                        if (image.pixelColor(WIDTH - 30, y + 3) == accent) {
                            seen = accent;
                        }
                        break;
                    }
                }
            }
            if (seen && previous == seen) {
                return seen;
            }
            if (seen) {
                shown.start();
            }
            previous = seen;
            startup_.waitForFinished(50);
        }
        return std::nullopt;
    }

    // Positions the window took, in order, and the index of the last one before it was mapped.
    struct Moves {
        QList<QPoint> positions;
        int mapped_after = -1;
    };
    Moves moves_of(const QString& id) {
        xev_.waitForReadyRead(100);
        events_ += xev_.readAllStandardOutput();
        const QString window = QStringLiteral("window 0x%1").arg(id.toULongLong(), 0, 16);
        const QRegularExpression configure(QStringLiteral("ConfigureNotify event.*\\n.*") +
                                           QRegularExpression::escape(window) +
                                           QStringLiteral(", \\((-?\\d+),(-?\\d+)\\)"));
        const QRegularExpression mapped(QStringLiteral("MapNotify event.*\\n.*") +
                                        QRegularExpression::escape(window) + QStringLiteral(","));
        Moves moves;
        const QString text = QString::fromLatin1(events_);
        const auto map_match = mapped.match(text);
        auto it = configure.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            if (map_match.hasMatch() && match.capturedStart() < map_match.capturedStart()) {
                moves.mapped_after = moves.positions.size();
            }
            moves.positions << QPoint(match.captured(1).toInt(), match.captured(2).toInt());
        }
        return moves;
    }

    QString program_errors() { return QString::fromLocal8Bit(startup_.readAllStandardError()); }

    QProcessEnvironment env_;
    test_env::VirtualScreen screen_;
    QProcess xev_;
    QProcess startup_;
    QByteArray events_;
};

QString images_dir() {
    return QString::fromStdString((test_env::base_dir() / "assets" / "images").string());
}

// A background picture for the wallpaper module, so that its repair can succeed. A large,
// detailed one keeps the repair busy for a while.
// A progressive JPEG gives no row before its whole file is read, so its encoding cannot start
// while it decodes: the longest repair for its size.
void provide_background_picture(QSize size = QSize(1920, 1080), bool progressive = false) {
    QDir().mkpath(images_dir());
    QImage background(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(background.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgb((x * 7) ^ y, (y * 3) ^ x, (x + y) * 5);
        }
    }
    QImageWriter writer(images_dir() + QStringLiteral("/wallpaper.jpeg"), "JPEG");
    writer.setProgressiveScanWrite(progressive);
    ASSERT_TRUE(writer.write(background)) << writer.errorString().toStdString();
}

std::string log_text() {
    return test_env::read_file(test_env::base_dir() / "logs" / "tarvo_ombral.log");
}

int close_delay_ms(const QColor& accent) {
    if (accent == QColor(Colors::SUCCESS)) {
        return 5000;
    }
    if (accent == QColor(Colors::WARNING)) {
        return 10000;
    }
    if (accent == QColor(Colors::DANGER)) {
        return 12000;
    }
    return -1;
}

TEST_F(StartupProgram, SlidesUpIntoTheCornerAsAFramelessToolWindowOnTop) {
    start_event_log();
    start_program();
    const QString id = wait_for_window();
    ASSERT_FALSE(id.isEmpty()) << program_errors().toStdString();
    EXPECT_EQ(settled_geometry(id), FINAL_GEOMETRY);

    const Moves moves = moves_of(id);
    ASSERT_GE(moves.mapped_after, 0) << "no position before the window was mapped";
    EXPECT_EQ(moves.positions.at(moves.mapped_after), QPoint(1460, 794));
    ASSERT_GT(moves.positions.size(), moves.mapped_after + 2) << "the window did not slide";
    for (int i = moves.mapped_after + 1; i < moves.positions.size(); ++i) {
        EXPECT_EQ(moves.positions[i].x(), 1460);
        EXPECT_LE(moves.positions[i].y(), moves.positions[i - 1].y()) << "moved down at " << i;
    }
    EXPECT_EQ(moves.positions.last(), QPoint(1460, 774));

    const QString hints = QString::fromLatin1(tool(QStringLiteral("xprop"), {"-id", id}));
    // Always on top.
    EXPECT_TRUE(
        hints.contains(QRegularExpression("_NET_WM_STATE\\(ATOM\\) = .*_NET_WM_STATE_ABOVE")))
        << hints.toStdString();
    // A utility window tied to its application: window managers give it no taskbar entry.
    EXPECT_TRUE(hints.contains(
        QRegularExpression("_NET_WM_WINDOW_TYPE\\(ATOM\\) = _NET_WM_WINDOW_TYPE_UTILITY")))
        << hints.toStdString();
    EXPECT_TRUE(hints.contains("WM_TRANSIENT_FOR(WINDOW)")) << hints.toStdString();
    // Motif hints with the decorations flag set and no decorations: no title bar, no frame.
    const auto motif =
        QRegularExpression("_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = (0x\\w+), (0x\\w+), (0x\\w+)")
            .match(hints);
    ASSERT_TRUE(motif.hasMatch()) << hints.toStdString();
    EXPECT_TRUE(motif.captured(1).toUInt(nullptr, 16) & 0x2);
    EXPECT_EQ(motif.captured(3).toUInt(nullptr, 16), 0u);

    // The header and the body are drawn at the final place.
    const QImage image = picture(id);
    ASSERT_EQ(image.size(), QSize(WIDTH, HEIGHT));
    // Above the title's line, whose glyphs may reach the header's middle.
    EXPECT_EQ(image.pixelColor(200, 6), QColor(Colors::HEADER_BG));
    EXPECT_EQ(image.pixelColor(6, 150), QColor(Colors::SURFACE));

    // The rounded corners show the desktop (here a green one), not black; a little inside them
    // the window is drawn.
    const QColor desktop(QStringLiteral("#3a7d44"));
    tool(QStringLiteral("xsetroot"), {"-solid", desktop.name()});
    QThread::msleep(200);
    const QImage screen =
        QImage::fromData(tool(QStringLiteral("import"), {"-window", "root", "png:-"}), "PNG");
    ASSERT_EQ(screen.size(), QSize(1920, 1080));
    const QRect window = FINAL_GEOMETRY;
    for (const QPoint& corner :
         {window.topLeft(), window.topRight(), window.bottomLeft(), window.bottomRight()}) {
        EXPECT_EQ(screen.pixelColor(corner), desktop) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(screen.pixelColor(window.topLeft() + QPoint(12, 4)), QColor(Colors::HEADER_BG));
    EXPECT_EQ(screen.pixelColor(window.bottomLeft() + QPoint(12, -20)), QColor(Colors::SURFACE));
}

struct OutcomeCase {
    const char* name;
    bool background_picture;
    std::vector<QString> expected_accents;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupOutcome : public StartupProgram, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(StartupOutcome, ClosesItselfAfterTheDelayOfTheOutcomeItShows) {
    const OutcomeCase& c = GetParam();
    if (c.background_picture) {
        provide_background_picture();
    }
    start_program();
    const QString id = wait_for_window();
    ASSERT_FALSE(id.isEmpty()) << program_errors().toStdString();

    QElapsedTimer since_outcome;
    const std::optional<QColor> accent = wait_for_outcome(id, 60000, since_outcome);
    ASSERT_TRUE(accent.has_value()) << "no outcome shown; " << program_errors().toStdString();
    bool expected = false;
    for (const QString& color : c.expected_accents) {
        expected = expected || *accent == QColor(color);
    }
    EXPECT_TRUE(expected) << "accent " << accent->name().toStdString();
    const int delay = close_delay_ms(*accent);
    ASSERT_GT(delay, 0) << "accent " << accent->name().toStdString();

    ASSERT_TRUE(startup_.waitForFinished(delay + 5000)) << "the window did not close itself";
    const qint64 closed_after = since_outcome.elapsed();
    // The outcome is noticed up to one screenshot late, never early.
    EXPECT_GE(closed_after, delay - 1000);
    EXPECT_LE(closed_after, delay + 1500);
    EXPECT_EQ(startup_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(startup_.exitCode(), 0);
    EXPECT_FALSE(program_errors().contains("QThread"));
}

INSTANTIATE_TEST_SUITE_P(
    Sandbox, StartupOutcome,
    ::testing::Values(
        // With a background picture the wallpaper can be rendered and installed.
        OutcomeCase{"with_background_picture", true, {Colors::SUCCESS}},
        // Without it the repair cannot succeed: partial success, or an error.
        OutcomeCase{"without_background_picture", false, {Colors::WARNING, Colors::DANGER}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST_F(StartupProgram, CloseButtonDuringTheRepairEndsCleanlyWithCodeZero) {
    provide_background_picture(QSize(9000, 7000), true);
    start_program();
    const QString id = wait_for_window();
    ASSERT_FALSE(id.isEmpty()) << program_errors().toStdString();
    const QRect window = settled_geometry(id);  // the button is where it stays
    // The close button: 28 x 28, 12 px from the right edge, centred in the 52 px header.
    const QPoint button = window.topLeft() + QPoint(WIDTH - 12 - 14, 26);
    tool(QStringLiteral("xdotool"),
         {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});

    ASSERT_TRUE(startup_.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(startup_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(startup_.exitCode(), 0);
    const QString errors = program_errors();
    EXPECT_FALSE(errors.contains("QThread")) << errors.toStdString();

    // The window closed while the wallpaper was being repaired: the repair ran to its end, the
    // run stopped after it, and the picture it wrote is whole.
    const std::string log = log_text();
    EXPECT_NE(log.find("Corrigindo: Papel de Parede"), std::string::npos) << log;
    EXPECT_NE(log.find("Papel de Parede corrigido com sucesso"), std::string::npos) << log;
    EXPECT_NE(log.find("Checkup interrompido: a janela foi fechada"), std::string::npos) << log;
    EXPECT_EQ(log.find("=== Checkup Finalizado ==="), std::string::npos) << log;
    const QImage generated(images_dir() + QStringLiteral("/wallpaper_generated.png"));
    EXPECT_EQ(generated.size(), QSize(9000, 7000)) << "the wallpaper is missing or cut short";
}

}  // namespace

namespace {

// Started without a standard output: nothing opened later (the X connection) takes its number,
// so the log's console lines never reach the X server, and the program ends as usual.
TEST_F(StartupProgram, EndsAsUsualWithoutAStandardOutput) {
    provide_background_picture();
    startup_.setProcessEnvironment(env_);
    startup_.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("exec \"$0\" >&-"),
                    QStringLiteral(TARVO_BIN_DIR "/startup")});
    ASSERT_TRUE(startup_.waitForStarted(5000));
    ASSERT_FALSE(wait_for_window().isEmpty()) << program_errors().toStdString();
    ASSERT_TRUE(startup_.waitForFinished(40000)) << "the program did not end";
    EXPECT_EQ(startup_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(startup_.exitCode(), 0);
    EXPECT_NE(log_text().find("=== Checkup Finalizado ==="), std::string::npos) << log_text();
}

// A FIFO in place of the window icon is never waited on: the program runs and ends as usual.
TEST_F(StartupProgram, AFifoInPlaceOfTheIconIsPassedBy) {
    provide_background_picture();
    ASSERT_EQ(mkfifo((images_dir() + QStringLiteral("/icon.ico")).toUtf8().constData(), 0600), 0);
    startup_.setProcessEnvironment(env_);
    startup_.start(QStringLiteral(TARVO_BIN_DIR "/startup"), QStringList());
    ASSERT_TRUE(startup_.waitForStarted(5000));
    ASSERT_FALSE(wait_for_window().isEmpty()) << program_errors().toStdString();
    ASSERT_TRUE(startup_.waitForFinished(40000)) << "the program did not end";
    EXPECT_EQ(startup_.exitCode(), 0);
}

// A log folder that cannot be created ends the program with 1, after saying why in a message
// box that the user closes.
TEST_F(StartupProgram, AStartFailureIsShownInAMessageBox) {
    test_env::write_script(test_env::base_dir() / "logs", "");
    start_program();
    const QString id = wait_for_window();
    ASSERT_FALSE(id.isEmpty()) << program_errors().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool(QStringLiteral("xdotool"), {"getwindowname", id})).trimmed(),
              QStringLiteral("Tarvo - Ombral"));
    const QImage box = picture(id);
    EXPECT_GT(box.width(), 200);
    EXPECT_TRUE(startup_.state() == QProcess::Running) << "the box must wait for the user";
    // The key goes to the window under the pointer; a key that comes before the box takes
    // keys is pressed again.
    tool(QStringLiteral("xdotool"), {"mousemove", "--window", id, "20", "20"});
    for (int tries = 0; tries < 20 && !startup_.waitForFinished(500); ++tries) {
        tool(QStringLiteral("xdotool"), {"key", "Return"});
    }
    ASSERT_EQ(startup_.state(), QProcess::NotRunning) << "the box did not close";
    EXPECT_EQ(startup_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(startup_.exitCode(), 1);
    EXPECT_TRUE(program_errors().contains(QStringLiteral("Não foi possível criar a pasta")));
}

}  // namespace
