// The real main program on a private X server: where its window lands, what it shows, the log
// lines of its start and of its close, and an orderly end when it is closed during a checkup.

#include "common/theme.h"
#include "support/test_env.h"
#include "support/virtual_screen.h"
#include "x_close.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Holds the exclusive lock under which every registry write of the sandbox hive happens, so a
// program that writes there waits until the test lets it go on.
class HiveWriteLock {
public:
    HiveWriteLock() {
        const std::string path = test_env::hive_file().string() + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct stat info {};
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &info) == 0) {
            inode_ = info.st_ino;
        } else {
            error_ = std::strerror(errno);
        }
    }
    HiveWriteLock(const HiveWriteLock&) = delete;
    HiveWriteLock& operator=(const HiveWriteLock&) = delete;
    ~HiveWriteLock() { release(); }

    bool held() const { return fd_ >= 0 && inode_ != 0; }
    // Why the lock could not be taken.
    const std::string& error() const { return error_; }

    // True once process `pid` waits for this lock (a blocked request in /proc/locks).
    bool awaited_by(qint64 pid) const {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QRegularExpression waiter(
            QStringLiteral("^\\d+: -> FLOCK\\s+\\S+\\s+WRITE\\s+%1\\s+[0-9a-f]+:[0-9a-f]+:%2\\s")
                .arg(pid)
                .arg(static_cast<qulonglong>(inode_)),
            QRegularExpression::MultilineOption);
        return waiter.match(QString::fromLatin1(locks.readAll())).hasMatch();
    }

    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    ino_t inode_ = 0;
    std::string error_;
};

class AppProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const QStringList missing = test_env::VirtualScreen::missing_tools(
            {"Xvfb", "xdotool", "xwininfo", "xprop", "import"});
        ASSERT_TRUE(missing.isEmpty())
            << missing.join(' ').toStdString() << " missing (scripts/install-deps installs them)";
        const QString error = screen_.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        display_ = screen_.display();

        // The program's own folder: the delivered assets (the background picture for the
        // wallpaper repair), logs and the downloaded catalogue land beside them.
        base_ = test_env::make_dir("app-base");
        std::filesystem::copy(TARVO_BIN_DIR "/assets", base_ / "assets",
                              std::filesystem::copy_options::recursive);

        env_ = screen_.environment();
        env_.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"),
                    QString::fromStdString(base_.string()));
        // The catalogue comes from the sample repository in the tree, never from the network.
        env_.insert(QStringLiteral("TARVO_OMBRAL_ASSETS_BASE"),
                    QStringLiteral("file://" TARVO_SOURCE_DIR "/sample-assets"));
    }

    void TearDown() override {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished(5000);
        }
    }

    QByteArray tool(const QString& program, const QStringList& arguments) {
        return screen_.tool(program, arguments);
    }

    // The pauses wait on the program, so that its end is noticed at once (state() changes only
    // inside a wait) and its messages are kept.
    QString start_and_wait_for_window() {
        app_.setProcessEnvironment(env_);
        app_.setProgram(QStringLiteral(TARVO_BIN_DIR "/app"));
        app_.start();
        if (!app_.waitForStarted(5000)) {
            return QString();
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && app_.state() == QProcess::Running) {
            const QString id = QString::fromLatin1(tool(QStringLiteral("xdotool"),
                                                        {"search", "--onlyvisible", "--name",
                                                         "^Tarvo - Ombral v1\\.0\\.0$"}))
                                   .section(QLatin1Char('\n'), 0, 0)
                                   .trimmed();
            if (!id.isEmpty()) {
                // Let the first paint finish before anyone looks at it.
                QThread::msleep(500);
                return id;
            }
            app_.waitForFinished(50);
        }
        return QString();
    }

    QRect geometry(const QString& id) {
        const QString info = QString::fromLatin1(tool(QStringLiteral("xwininfo"), {"-id", id}));
        const auto value = [&](const char* key) {
            return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(key))
                .match(info)
                .captured(1)
                .toInt();
        };
        return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                     value("Height"));
    }

    // Closes the window like a window manager would and waits for the program to end.
    void close_and_wait(const QString& id) {
        ASSERT_TRUE(x_close::request_close(display_.toStdString(), id.toULong()));
        expect_orderly_end();
    }

    void expect_orderly_end() {
        ASSERT_TRUE(app_.waitForFinished(30000)) << "the program did not end after its close";
        EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app_.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(app_.readAllStandardError());
        EXPECT_FALSE(errors.contains(QStringLiteral("QThread"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
    }

    QString log() const {
        QFile file(QString::fromStdString((base_ / "logs" / "tarvo_ombral.log").string()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test_env::VirtualScreen screen_;
    QProcess app_;
    QString display_;
    std::filesystem::path base_;
    QProcessEnvironment env_;
};

bool has_color(const QImage& image, const QRect& area, const QString& color) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == QColor(color)) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(AppProgram, OpensItsWindowAndLogsItsStartAndClose) {
    const QString id = start_and_wait_for_window();
    ASSERT_FALSE(id.isEmpty()) << QString::fromLocal8Bit(app_.readAllStandardError()).toStdString();
    EXPECT_EQ(geometry(id), QRect(100, 100, 880, 580));

    const QImage picture =
        QImage::fromData(tool(QStringLiteral("import"), {"-window", id, "png:-"}), "PNG");
    ASSERT_EQ(picture.size(), QSize(880, 580));
    // The menu bar and the header bar are dark, the page light, the footer dot green.
    EXPECT_EQ(picture.pixelColor(860, 10), QColor(Colors::HEADER_BG));
    EXPECT_EQ(picture.pixelColor(40, 60), QColor(Colors::HEADER_BG));
    EXPECT_EQ(picture.pixelColor(10, 200), QColor(Colors::BACKGROUND));
    EXPECT_TRUE(has_color(picture, QRect(10, 545, 30, 30), Colors::SUCCESS));
    // The three card buttons: primary, success, primary.
    EXPECT_TRUE(has_color(picture, QRect(40, 400, 250, 80), Colors::PRIMARY));
    EXPECT_TRUE(has_color(picture, QRect(320, 400, 250, 80), Colors::SUCCESS));
    EXPECT_TRUE(has_color(picture, QRect(600, 400, 250, 80), Colors::PRIMARY));

    // The background fetch brings the catalogue from the sample repository.
    const auto catalog = base_ / "assets" / "apps" / "catalog.csv";
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(catalog) && waited.elapsed() < 10000) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(std::filesystem::exists(catalog));

    close_and_wait(id);
    const QString text = log();
    const int solutions = text.indexOf(QStringLiteral(
        "Tarvo_Ombral.SolutionsService - INFO - Carregadas 3 soluções de troubleshooting"));
    const int started = text.indexOf(
        QStringLiteral("Tarvo_Ombral.MainWindow - INFO - Aplicação iniciada — versão 1.0.0"));
    const int closing =
        text.indexOf(QStringLiteral("Tarvo_Ombral.MainWindow - INFO - Encerrando aplicação..."));
    EXPECT_GE(solutions, 0) << text.toStdString();
    EXPECT_GT(started, solutions) << text.toStdString();
    EXPECT_GT(closing, started) << text.toStdString();
}

// A log that is a FIFO never holds the window back; the program says why it logs to its console.
TEST_F(AppProgram, OpensItsWindowWithTheLogAFifo) {
    const auto fifo = base_ / "logs" / "tarvo_ombral.log";
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const QString id = start_and_wait_for_window();
    ASSERT_FALSE(id.isEmpty()) << QString::fromLocal8Bit(app_.readAllStandardError()).toStdString();
    close_and_wait(id);
    const QString out = QString::fromUtf8(app_.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Não foi possível abrir o arquivo de log %1: não é um "
                                            "arquivo comum")
                                 .arg(QString::fromStdString(fifo.string()))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Encerrando aplicação..."))) << out.toStdString();
}

TEST_F(AppProgram, ClosingDuringACheckupEndsInOrder) {
    const QString id = start_and_wait_for_window();
    ASSERT_FALSE(id.isEmpty());
    // The checkup's wallpaper repair writes the registry; while the test holds the hive's lock
    // the checkup cannot end, so the close surely comes during it and no result box is up.
    HiveWriteLock lock;
    ASSERT_TRUE(lock.held()) << lock.error();
    // "Iniciar Checkup", in the first card.
    tool(QStringLiteral("xdotool"), {"mousemove", "--window", id, "160", "445", "click", "1"});
    QElapsedTimer waited;
    waited.start();
    while (!lock.awaited_by(app_.processId()) && waited.elapsed() < 30000 &&
           app_.state() == QProcess::Running) {
        app_.waitForFinished(20);
    }
    ASSERT_TRUE(lock.awaited_by(app_.processId()))
        << "the checkup did not reach its registry write\n"
        << log().toStdString();

    ASSERT_TRUE(x_close::request_close(display_.toStdString(), id.toULong()));
    const QString closing =
        QStringLiteral("Tarvo_Ombral.MainWindow - INFO - Encerrando aplicação...");
    waited.restart();
    while (!log().contains(closing) && waited.elapsed() < 30000) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(log().contains(closing)) << log().toStdString();
    lock.release();

    ASSERT_NO_FATAL_FAILURE(expect_orderly_end());
    // The program waited for the checkup to finish its run before it ended.
    const QString text = log();
    const int started = text.indexOf(QStringLiteral("Iniciando checkup do sistema..."));
    const int closed = text.indexOf(closing);
    const int repaired = text.indexOf(QStringLiteral("=== Correções Concluídas ==="));
    EXPECT_GE(started, 0) << text.toStdString();
    EXPECT_GT(closed, started) << text.toStdString();
    EXPECT_GT(repaired, closed) << text.toStdString();
}

TEST_F(AppProgram, AStalledCatalogueFetchDoesNotKeepTheProgramAlive) {
    // A loopback server that takes the connection and never answers: the fetch waits for its
    // time-out (15 s) while the user closes the window.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    env_.insert(QStringLiteral("TARVO_OMBRAL_ASSETS_BASE"),
                QStringLiteral("http://127.0.0.1:%1/assets").arg(silent.serverPort()));

    const QString id = start_and_wait_for_window();
    ASSERT_FALSE(id.isEmpty());
    QElapsedTimer closing;
    closing.start();
    close_and_wait(id);
    EXPECT_LT(closing.elapsed(), 10000);
    EXPECT_TRUE(log().contains(QStringLiteral("Encerrando aplicação...")));
    EXPECT_FALSE(std::filesystem::exists(base_ / "assets" / "apps" / "catalog.csv"));
}

// A log folder that cannot be created ends the program with 1, after saying why in a message
// box that the user closes.
TEST_F(AppProgram, AStartFailureIsShownInAMessageBox) {
    test_env::write_script(base_ / "logs", "");
    app_.setProcessEnvironment(env_);
    app_.setProgram(QStringLiteral(TARVO_BIN_DIR "/app"));
    app_.start();
    ASSERT_TRUE(app_.waitForStarted(5000));
    QString id;
    QElapsedTimer waited;
    waited.start();
    while (id.isEmpty() && waited.elapsed() < 20000 && app_.state() == QProcess::Running) {
        id = QString::fromLatin1(tool(QStringLiteral("xdotool"),
                                      {"search", "--onlyvisible", "--name", "^Tarvo - Ombral$"}))
                 .section(QLatin1Char('\n'), 0, 0)
                 .trimmed();
        app_.waitForFinished(50);
    }
    ASSERT_FALSE(id.isEmpty()) << QString::fromLocal8Bit(app_.readAllStandardError()).toStdString();
    EXPECT_GT(geometry(id).width(), 200);
    QThread::msleep(300);
    EXPECT_EQ(app_.state(), QProcess::Running) << "the box must wait for the user";
    // The key goes to the window under the pointer; a key that comes before the box takes
    // keys is pressed again.
    tool(QStringLiteral("xdotool"), {"mousemove", "--window", id, "20", "20"});
    for (int tries = 0; tries < 20 && !app_.waitForFinished(500); ++tries) {
        tool(QStringLiteral("xdotool"), {"key", "Return"});
    }
    ASSERT_EQ(app_.state(), QProcess::NotRunning) << "the box did not close";
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 1);
    const QString errors = QString::fromUtf8(app_.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("Não foi possível criar a pasta ") +
                                QString::fromStdString((base_ / "logs").string()) +
                                QStringLiteral(": há um arquivo no caminho")))
        << errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(base_ / "assets" / "apps" / "catalog.csv"));
}

}  // namespace

namespace {

// The delivered icon file names the window's icon; without it the platform's default stays and
// the program opens as usual.
TEST_F(AppProgram, TakesTheWindowIconFromItsFileWhenThereIsOne) {
    // Delivered, then missing, then a FIFO in its place (never waited on for a writer).
    for (const int round : {0, 1, 2}) {
        const bool delivered = round == 0;
        const std::filesystem::path file = base_ / "assets" / "images" / "icon.ico";
        if (round == 1) {
            std::filesystem::remove(file);
        }
        if (round == 2) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        const QString id = start_and_wait_for_window();
        ASSERT_FALSE(id.isEmpty())
            << QString::fromLocal8Bit(app_.readAllStandardError()).toStdString();
        // The width and height of the property's first picture; "not found" without one.
        const QString icon =
            QString::fromLatin1(tool(QStringLiteral("xprop"), {"-id", id, "-f", "_NET_WM_ICON",
                                                               "32c", " $0 $1", "_NET_WM_ICON"}));
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("_NET_WM_ICON\\S* (\\d+) (\\d+)")).match(icon);
        EXPECT_EQ(size.hasMatch() && size.captured(1).toInt() > 0 && size.captured(2).toInt() > 0,
                  delivered)
            << icon.toStdString();
        EXPECT_EQ(icon.contains(QStringLiteral("not found")), !delivered) << icon.toStdString();
        close_and_wait(id);
        EXPECT_FALSE(log().contains(QStringLiteral(" - ERROR - "))) << log().toStdString();
    }
}

}  // namespace
