// The console programs run as child processes on a fresh sandbox: no display, a fresh hive.

#include "support/test_env.h"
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

struct Outcome {
    int exit_code = -1;
    QString out;
};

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

    Outcome run(const char* program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARVO_OMBRAL_BASE_DIR", qpath(base));
        env.insert("TARVO_OMBRAL_HKCU", qpath(hive));
        // Like a console on a machine without a display: the program must choose offscreen
        // drawing itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(qpath(test_env::work_dir()));
        process.start(QStringLiteral(TARVO_BIN_DIR "/") + program, QStringList());
        Outcome result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << program << " did not finish";
            return result;
        }
        result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        return result;
    }

    std::optional<std::string> hive_value(const std::string& name) const {
        // The child wrote this hive; read it through the same stand-in.
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(hive.string()));
        auto value = desktop_value(name);
        qputenv("TARVO_OMBRAL_HKCU", QByteArray::fromStdString(test_env::hive_file().string()));
        return value;
    }

    fs::path base, hive, images;
};

TEST_F(WallpaperProgramTest, RepairsOnceThenFindsItConfigured) {
    const fs::path generated = images / "wallpaper_generated.png";
    const Outcome first = run("wallpaper");
    EXPECT_EQ(first.exit_code, 0) << first.out.toStdString();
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
    EXPECT_TRUE(second.out.endsWith("Problemas encontrados: 0\nCorreções aplicadas: 0\n"))
        << second.out.toStdString();
}

}  // namespace
