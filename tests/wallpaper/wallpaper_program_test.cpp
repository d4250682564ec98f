// The console programs run as child processes on a fresh sandbox: no display, a fresh hive.

#include "support/test_env.h"
#include "support/virtual_screen.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

// What one child run gave back. An exit_code of -1 stands for a child that crashed or did not
// finish in time.
struct Outcome {
    int exit_code = -1;
    QString out;
    QString err;
};

// Gives every test its own base folder, with a copy of the shipped background that it may delete
// or replace, and a path for the child's hive. run() starts a program on that sandbox, while
// hive_value() and set_hive_value() reach the same hive from the test process. Files and hive stay
// between the runs of one test, which is how a second run finds what the first installed.
class WallpaperProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = test_env::make_dir("program-base");
        hive = base / "HKCU.reg";
        images = base / "assets" / "images";
        fs::create_directories(images);
        fs::copy_file(fs::path(TARVO_SOURCE_DIR) / "assets" / "images" / "wallpaper.jpeg",
                      images / "wallpaper.jpeg");
    }

    // Runs a program to its end and collects its exit code and output. Without a screen the
    // display variables are taken out of the environment; with one, that screen's variables stay.
    // Values in extra go in last and win over the others.
    Outcome run(const char* program, const test_env::VirtualScreen* screen = nullptr,
                const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env =
            screen ? screen->environment() : QProcessEnvironment::systemEnvironment();
        env.insert("TARVO_OMBRAL_BASE_DIR", qpath(base));
        env.insert("TARVO_OMBRAL_HKCU", qpath(hive));
        // Like a console on a machine without a display: the program must choose offscreen
        // drawing itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            if (!screen) {
                env.remove(name);
            }
        }
        // Turns off leak reports in a child built with AddressSanitizer, since a leak found at
        // exit would change its exit code.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert(extra);
        QProcess process;
        process.setProcessEnvironment(env);
        // Relative paths in the child start here, which is why the font test can put its C: folder
        // in this directory.
        process.setWorkingDirectory(qpath(test_env::work_dir()));
        process.start(QStringLiteral(TARVO_BIN_DIR "/") + program, QStringList());
        Outcome result;
        // A child that hangs is killed and waited for, and the result keeps exit_code -1 and empty
        // output.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << program << " did not finish";
            return result;
        }
        result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    std::optional<std::string> hive_value(const std::string& name) const {
        // The child wrote this hive; read it through the same stand-in.
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(hive.string()));
        auto value = desktop_value(name);
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(test_env::hive_file().string()));
        return value;
    }

    void set_hive_value(const std::string& name, const std::string& value) const {
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(hive.string()));
        set_desktop_value(name, value);
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(test_env::hive_file().string()));
    }

    fs::path base, hive, images;
};

TEST_F(WallpaperProgramTest, RepairsOnceThenFindsItConfigured) {
    const fs::path generated = images / "wallpaper_generated.png";
    const Outcome first = run("wallpaper");
    EXPECT_EQ(first.exit_code, 0) << first.out.toStdString();
    // Looked up in this order. The user, host and address lines are given by their labels alone,
    // because the values depend on the machine.
    const QStringList steps = {
        "Verificando status atual...",
        "Status: needs_update",
        "Mensagem: Papel de parede precisa ser atualizado",
        "=== Módulo de Papel de Parede ===",
        "1. Coletando informações do sistema...",
        "   Usuário: ",
        "   Computador: ",
        "   IP: ",
        "   MAC: ",
        "\n\n2. Gerando imagem do papel de parede...\n",
        "Papel de parede gerado com sucesso: " + qpath(generated),
        "   Imagem gerada com sucesso!",
        "\n\n3. Configurando papel de parede no Windows...\n",
        "Papel de parede definido com sucesso: " + qpath(generated),
        "   Papel de parede configurado com sucesso!",
        "\n\n✓ Módulo executado com sucesso!\n",
    };
    // Each search starts after the previous match, so a step printed too early counts as missing.
    int at = 0;
    for (const QString& step : steps) {
        const int found = first.out.indexOf(step, at);
        ASSERT_GE(found, 0) << "missing, in order: " << step.toStdString() << "\n"
                            << first.out.toStdString();
        at = found + step.size();
    }
    const QImage picture(qpath(generated));
    EXPECT_EQ(picture.size(), QSize(1920, 1080));
    // Text was drawn: the top-right corner differs from the background.
    const QImage background(qpath(images / "wallpaper.jpeg"));
    EXPECT_FALSE(
        difference(picture.copy(1420, 0, 500, 200), background.copy(1420, 0, 500, 200)).empty());
    EXPECT_EQ(hive_value("Wallpaper"), generated.string());
    EXPECT_EQ(hive_value("WallpaperStyle"), "10");
    EXPECT_EQ(hive_value("TileWallpaper"), "0");

    const auto written = QFileInfo(qpath(generated)).lastModified();
    const Outcome second = run("wallpaper");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, QStringLiteral("Verificando status atual...\nStatus: ok\n"
                                         "Mensagem: Papel de parede configurado\n\n"
                                         "Papel de parede já está configurado corretamente!\n"));
    EXPECT_EQ(QFileInfo(qpath(generated)).lastModified(), written);
}

// The text comes from the font file itself: no window system takes part, not even Qt's offscreen
// one, unless the built-in font has to serve.
TEST_F(WallpaperProgramTest, DrawsFromTheFontFileWithoutAnyWindowSystem) {
    const fs::path generated = images / "wallpaper_generated.png";
    const QImage background(qpath(images / "wallpaper.jpeg"));
    // Columns 1420 to 1919 and rows 0 to 199, the top-right part of the 1920 x 1080 picture, where
    // text is drawn.
    const QRect corner(1420, 0, 500, 200);
    QProcessEnvironment tell_plugins;
    tell_plugins.insert("QT_DEBUG_PLUGINS", "1");  // Qt names each plugin folder it searches
    const QString platforms = QStringLiteral("/platforms");

    const Outcome direct = run("wallpaper", nullptr, tell_plugins);
    ASSERT_EQ(direct.exit_code, 0) << direct.out.toStdString();
    // Qt would name its platforms folder here while looking for a window system plugin, so its
    // absence shows that none was looked for.
    EXPECT_FALSE(direct.err.contains(platforms)) << direct.err.toStdString();
    const QImage from_file(qpath(generated));
    EXPECT_FALSE(difference(from_file.copy(corner), background.copy(corner)).empty());

    // A Windows font folder without any of the fonts: the built-in font, drawn by Qt.
    fs::create_directories(test_env::work_dir() / "C:" / "Windows" / "Fonts");
    // Without its hive the second run finds no wallpaper set and has to render again, this time
    // with the empty font folder in its working directory.
    fs::remove(hive);
    const Outcome built_in = run("wallpaper", nullptr, tell_plugins);
    // Removed before the assertions, so that a failure does not leave the folder for later tests.
    fs::remove_all(test_env::work_dir() / "C:");
    ASSERT_EQ(built_in.exit_code, 0) << built_in.out.toStdString();
    EXPECT_TRUE(built_in.err.contains(platforms)) << built_in.err.toStdString();
    const QImage from_qt(qpath(generated));
    EXPECT_FALSE(difference(from_qt.copy(corner), background.copy(corner)).empty());
    // Rules out that the second run left the first picture in place or drew the same text from the
    // font file.
    EXPECT_NE(from_qt, from_file);
}

TEST_F(WallpaperProgramTest, MissingBackgroundFailsAndLeavesTheWallpaperAlone) {
    fs::remove(images / "wallpaper.jpeg");
    {
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(hive.string()));
        set_desktop_value("Wallpaper", "/home/maria/ferias.jpg");
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(test_env::hive_file().string()));
    }
    const Outcome result = run("wallpaper");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.contains("\n   Erro ao gerar imagem!\n")) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains("3. Configurando"));
    EXPECT_EQ(hive_value("Wallpaper"), "/home/maria/ferias.jpg");
    EXPECT_FALSE(fs::exists(images / "wallpaper_generated.png"));
}

TEST_F(WallpaperProgramTest, ABadBackgroundFailsTheRepairAndChangesNothing) {
    const fs::path generated = images / "wallpaper_generated.png";
    for (std::size_t i = 0; i < BAD_BACKGROUND_COUNT; ++i) {
        const BadBackground& bad = BAD_BACKGROUNDS[i];
        // The entry before may have left a FIFO or a folder at this path, and writing into a
        // leftover FIFO would block until a reader came.
        fs::remove_all(images / "wallpaper.jpeg");
        bad.make(images / "wallpaper.jpeg");
        // Stands for an earlier result that has to survive the failed repair, compared byte for
        // byte below.
        write_plain_picture(generated, 8, 8, Qt::green);
        const std::string previous = test_env::read_file(generated);
        set_hive_value("Wallpaper", "/home/maria/ferias.jpg");

        const Outcome result = run("wallpaper");
        EXPECT_EQ(result.exit_code, 1) << bad.name;
        EXPECT_TRUE(result.out.contains(QStringLiteral("\nErro ao gerar papel de parede: ")))
            << bad.name << ": " << result.out.toStdString();
        EXPECT_TRUE(result.out.contains(QString::fromUtf8(bad.reason))) << bad.name;
        EXPECT_TRUE(result.out.contains(QStringLiteral("\n   Erro ao gerar imagem!\n")))
            << bad.name;
        EXPECT_EQ(hive_value("Wallpaper"), "/home/maria/ferias.jpg") << bad.name;
        // No style value was planted, so finding one would mean that the installing step had run.
        EXPECT_FALSE(hive_value("WallpaperStyle")) << bad.name;
        EXPECT_EQ(test_env::read_file(generated), previous) << bad.name;
        // The checkups record the failed repair and end normally.
        for (const char* checkup : {"checkup-engine", "checkup"}) {
            if (fs::exists(fs::path(TARVO_BIN_DIR) / checkup)) {
                const Outcome run_checkup = run(checkup);
                // run() gives -1 for a crash or a timeout, so this accepts every normal exit code,
                // also one that reports the failed repair.
                EXPECT_GE(run_checkup.exit_code, 0) << checkup << ", " << bad.name;
                EXPECT_EQ(hive_value("Wallpaper"), "/home/maria/ferias.jpg") << checkup;
            }
        }
    }
}

// The picture is made for the monitors of the X server it finds, and made again when they change.
TEST_F(WallpaperProgramTest, FollowsTheMonitorsOfTheXServer) {
    const QStringList missing = test_env::VirtualScreen::missing_tools({"Xvfb"});
    if (!missing.isEmpty()) {
        GTEST_SKIP() << "missing: " << missing.join(' ').toStdString();
    }
    const fs::path generated = images / "wallpaper_generated.png";
    const QImage background(qpath(images / "wallpaper.jpeg"));
    {
        test_env::VirtualScreen screen;
        ASSERT_EQ(screen.start(QStringLiteral("1280x1024x24")), QString());
        const Outcome made = run("wallpaper", &screen);
        ASSERT_EQ(made.exit_code, 0) << made.out.toStdString();
        // 5:4 shows columns 285 to 1634 of the 1920 x 1080 picture.
        const Difference block = difference(QImage(qpath(generated)), background);
        // A 5:4 screen shows 1080 * 5 / 4 = 1350 columns, centred from (1920 - 1350) / 2 = 285 up
        // to but not including 285 + 1350 = 1635. The text keeps 20 pixels from that edge and
        // right is inclusive, so its last column is 1635 - 20 - 1 = 1614.
        EXPECT_EQ(block.right, 1635 - 20 - 1);
        EXPECT_GT(block.left, 285);
        EXPECT_GE(block.top, 20);
        const Outcome again = run("wallpaper", &screen);
        EXPECT_EQ(again.exit_code, 0);
        EXPECT_TRUE(again.out.startsWith(QStringLiteral(
            "Verificando status atual...\nStatus: ok\nMensagem: Papel de parede configurado\n")))
            << again.out.toStdString();
    }
    test_env::VirtualScreen wide;
    ASSERT_EQ(wide.start(QStringLiteral("1920x1080x24")), QString());
    // Hive and generated picture are still those of the 5:4 run, so the monitor shape is the one
    // thing that can ask for an update.
    const Outcome changed = run("wallpaper", &wide);
    EXPECT_EQ(changed.exit_code, 0);
    EXPECT_TRUE(changed.out.startsWith(QStringLiteral(
        "Verificando status atual...\nStatus: needs_update\nMensagem: Papel de parede "
        "precisa ser atualizado para os monitores conectados\n")))
        << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains(QStringLiteral("✓ Módulo executado com sucesso!")));
    // All 1920 columns are visible now, so the text ends at column 1899, 285 further right than on
    // the 5:4 screen.
    EXPECT_EQ(difference(QImage(qpath(generated)), background).right, 1920 - 20 - 1);
    const Outcome settled = run("wallpaper", &wide);
    EXPECT_TRUE(settled.out.contains(QStringLiteral("\nStatus: ok\n")))
        << settled.out.toStdString();
}

TEST_F(WallpaperProgramTest, CheckupEngineRepairsTheWallpaperOnce) {
    if (!fs::exists(TARVO_BIN_DIR "/checkup-engine")) {
        GTEST_SKIP() << "checkup-engine is not built";
    }
    const Outcome first = run("checkup-engine");
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_TRUE(
        first.out.contains("Problemas encontrados: 1\nCorreções aplicadas: 1\n\n"
                           "Status das correções:\n  ✓ wallpaper\n"))
        << first.out.toStdString();
    EXPECT_EQ(hive_value("Wallpaper"), (images / "wallpaper_generated.png").string());

    const Outcome second = run("checkup-engine");
    EXPECT_EQ(second.exit_code, 0);
    // endsWith also shows that no list of corrections follows the counts when there was nothing to
    // repair.
    EXPECT_TRUE(second.out.endsWith("Problemas encontrados: 0\nCorreções aplicadas: 0\n"))
        << second.out.toStdString();
}

}  // namespace
