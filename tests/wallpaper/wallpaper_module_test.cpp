/*
 * Runs the wallpaper module inside the test process and compares what it returns, prints and
 * leaves behind. A test puts a background, a generated picture or hive values in place, calls
 * check(), execute() or the console entry, and then looks at the result, the captured text, the
 * files and the hive. That state lies outside the module objects, so what one call installs is
 * what the next check sees. Several tests count on starting without stored values or pictures.
 */
#include "modules/wallpaper/config.h"
#include "modules/wallpaper/main.h"
#include "support/test_env.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>

using wallpaper::WallpaperModule;
using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

// These tests choose the monitors themselves; a display of the shell they run in plays no part.
const bool no_display = [] { return unsetenv("DISPLAY") == 0; }();

fs::path output() {
    return fs::path(wallpaper::OUTPUT_PATH().toStdString());
}
fs::path background() {
    return fs::path(wallpaper::BACKGROUND_IMAGE().toStdString());
}

// Drops what check() prints and keeps its result. GoogleTest allows one stdout capture at a time,
// so this must not be called between a CaptureStdout() and its GetCapturedStdout().
CheckResult checked() {
    testing::internal::CaptureStdout();
    const CheckResult result = WallpaperModule().check();
    testing::internal::GetCapturedStdout();
    return result;
}

TEST(WallpaperModule, NoWallpaperNeedsUpdate) {
    const CheckResult result = checked();
    EXPECT_EQ(result.module, "wallpaper");
    EXPECT_EQ(result.status, "needs_update");
    EXPECT_EQ(result.current, "None");
    EXPECT_EQ(result.expected, qpath(output()));
    EXPECT_EQ(result.message, "Papel de parede precisa ser atualizado");

    set_desktop_value("Wallpaper", "");
    EXPECT_EQ(checked().current, "None");
}

TEST(WallpaperModule, CheckComparesFilesNotSpellings) {
    const fs::path dir = test_env::make_dir("check");
    const fs::path images = output().parent_path();
    struct Case {
        const char* name;
        // Called inside the loop and not while the table is built, because each arrangement needs
        // the cleaned folder and the newly written generated picture.
        std::function<fs::path()> arrange;  // gives the stored wallpaper path
        const char* status;
    };
    const Case cases[] = {
        {"the generated file", [] { return output(); }, "ok"},
        {"a link to it",
         [&] {
             fs::create_symlink(output(), dir / "link.png");
             return dir / "link.png";
         },
         "ok"},
        {"a linked folder",
         [&] {
             fs::create_directory_symlink(images, dir / "images-link");
             return dir / "images-link" / "wallpaper_generated.png";
         },
         "ok"},
        {"another letter case of the same file",
         [&] {
             // Two names for one file. Resolving links does not turn one hard link's name into the
             // other, so the ok status cannot come from resolved paths as it can for the symlinks.
             // The last case rules out a comparison that merely ignores letter case.
             fs::create_hard_link(output(), images / "WALLPAPER_Generated.PNG");
             return images / "WALLPAPER_Generated.PNG";
         },
         "ok"},
        {"dot segments", [&] { return images / "." / ".." / "images" / "wallpaper_generated.png"; },
         "ok"},
        {"the generated file after it was deleted",
         [] {
             // With the file gone there is nothing left on disk to identify, so the match has to
             // come from the path alone.
             fs::remove(output());
             return output();
         },
         "ok"},
        {"another picture",
         [&] {
             write_plain_picture(dir / "other.png", 4, 4);
             return dir / "other.png";
         },
         "needs_update"},
        {"a copy of the generated file",
         [&] {
             fs::copy_file(output(), dir / "copy.png");
             return dir / "copy.png";
         },
         "needs_update"},
        // Letter case matters to this platform's file names when no file is there.
        {"another letter case, no such file", [&] { return images / "Wallpaper_Generated.png"; },
         "needs_update"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // This hard link lies beside the generated picture and not in dir, so clearing dir does
        // not remove it.
        fs::remove(images / "WALLPAPER_Generated.PNG");
        write_plain_picture(output(), 4, 4);
        const fs::path stored = c.arrange();
        set_desktop_value("Wallpaper", stored.string());

        const CheckResult result = checked();
        EXPECT_EQ(result.module, "wallpaper") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        // weakly_canonical resolves links and dot segments but accepts a path whose last part does
        // not exist, which the deleted and the never created file need.
        EXPECT_EQ(result.expected, qpath(fs::weakly_canonical(output()))) << c.name;
        EXPECT_EQ(result.current, qpath(fs::weakly_canonical(stored))) << c.name;
        EXPECT_EQ(result.message, QString::fromLatin1(c.status) == "ok"
                                      ? "Papel de parede configurado"
                                      : "Papel de parede precisa ser atualizado")
            << c.name;
    }
}

TEST(WallpaperModule, RepairRendersInstallsAndPrintsItsSteps) {
    write_plain_picture(background(), 640, 360);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(WallpaperModule().execute());
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string path = output().string();
    // User, host and addresses differ between machines, so the expected text takes them from the
    // collector instead of fixed strings.
    const auto info = wallpaper::SystemInfoCollector::get_all_info();
    const std::string expected =
        "=== Módulo de Papel de Parede ===\n"
        "1. Coletando informações do sistema...\n"
        "   Usuário: " +
        info.username.toStdString() +
        "\n"
        "   Computador: " +
        info.hostname.toStdString() +
        "\n"
        "   IP: " +
        info.ip_address.toStdString() +
        "\n"
        "   MAC: " +
        info.mac_address.toStdString() +
        "\n"
        "\n2. Gerando imagem do papel de parede...\n"
        "Papel de parede gerado com sucesso: " +
        path +
        "\n"
        "   Imagem gerada com sucesso!\n"
        "\n3. Configurando papel de parede no Windows...\n"
        "Papel de parede definido com sucesso: " +
        path +
        "\n"
        "   Papel de parede configurado com sucesso!\n"
        "\n✓ Módulo executado com sucesso!\n";
    EXPECT_EQ(out, expected);

    EXPECT_EQ(QImage(qpath(output())).size(), QSize(640, 360));
    EXPECT_EQ(desktop_value("Wallpaper"), path);
    EXPECT_EQ(desktop_value("WallpaperStyle"), "10");
    EXPECT_EQ(desktop_value("TileWallpaper"), "0");
    EXPECT_EQ(checked().status, "ok");
}

TEST(WallpaperModule, APictureMadeForOtherMonitorsNeedsAnUpdate) {
    write_plain_picture(background(), 1920, 1080);
    using Sizes = wallpaper::MonitorSizes;
    struct Case {
        const char* name;
        Sizes made_for, now;
        bool ok;
    };
    // A 5:4 monitor shows 1080 * 5 / 4 = 1350 columns of this background and a 4:3 one shows 1440,
    // so a picture made for 4:3 does not suit 5:4. The narrower shape decides: a 16:9 monitor
    // beside the 5:4 one changes nothing, even when listed first. Knowing no monitor at check time
    // leaves the installed picture valid, but one made with none known does not suit 5:4.
    const Case cases[] = {
        {"no monitor known either time", {}, {}, true},
        {"16:9 then none", {{1920, 1080}}, {}, true},
        {"5:4 then none known", {{1280, 1024}}, {}, true},
        {"none then 5:4", {}, {{1280, 1024}}, false},
        {"the same 5:4 monitor", {{1280, 1024}}, {{1280, 1024}}, true},
        {"5:4 then 16:9", {{1280, 1024}}, {{1920, 1080}}, false},
        {"5:4, then 5:4 beside a 16:9 one", {{1280, 1024}}, {{1920, 1080}, {1280, 1024}}, true},
        {"4:3 then 5:4", {{1600, 1200}}, {{1280, 1024}}, false},
    };
    for (const Case& c : cases) {
        WallpaperModule repair;
        repair.connected_monitors = [&] { return c.made_for; };
        testing::internal::CaptureStdout();
        ASSERT_TRUE(repair.execute()) << c.name;
        testing::internal::GetCapturedStdout();

        // A second object does the check, so the shape the picture was made for has to be kept
        // outside the object that made it.
        WallpaperModule module;
        module.connected_monitors = [&] { return c.now; };
        testing::internal::CaptureStdout();
        const CheckResult result = module.check();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.status, c.ok ? "ok" : "needs_update") << c.name;
        EXPECT_EQ(result.message,
                  c.ok ? "Papel de parede configurado"
                       : "Papel de parede precisa ser atualizado para os monitores conectados")
            << c.name;
        // Both paths agree even when an update is needed, so the message is what tells this case
        // from a wrong wallpaper.
        EXPECT_EQ(result.current, qpath(fs::weakly_canonical(output()))) << c.name;
        EXPECT_EQ(result.expected, qpath(fs::weakly_canonical(output()))) << c.name;
    }
}

TEST(WallpaperModule, RepairWithoutBackgroundStopsBeforeInstalling) {
    // This value has to survive: no background is written, so the repair must end at step 2,
    // before it touches the hive.
    set_desktop_value("Wallpaper", "/previous/wallpaper.png");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WallpaperModule().execute());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n2. Gerando imagem do papel de parede...\nErro: Imagem base não "
                       "encontrada em " +
                       background().string() + "\n   Erro ao gerar imagem!\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("3. Configurando"), std::string::npos);
    EXPECT_EQ(desktop_value("Wallpaper"), "/previous/wallpaper.png");
    EXPECT_FALSE(desktop_value("WallpaperStyle"));
    EXPECT_FALSE(fs::exists(output()));
}

}  // namespace

namespace {

TEST(WallpaperModule, UnresolvablePathIsACheckErrorThatTheConsoleEntryRepairs) {
    // A name longer than any file system allows cannot even be looked up.
    const std::string unusable = "/tmp/" + std::string(300, 'a') + ".png";
    // The file name is 304 bytes long, so the lookup fails with an error other than "not found".
    // check() has to report that as a result with status error instead of letting an exception
    // out.
    set_desktop_value("Wallpaper", unusable);
    const CheckResult result = checked();
    EXPECT_EQ(result.module, "wallpaper");
    EXPECT_EQ(result.status, "error");
    EXPECT_TRUE(result.message->startsWith("Erro ao verificar: ")) << result.message->toStdString();
    EXPECT_FALSE(result.current);
    EXPECT_FALSE(result.expected);

    write_plain_picture(background(), 320, 200);
    testing::internal::CaptureStdout();
    // The factory returns a null pointer, so the entry gets no application object from it here. An
    // error status leads to a repair just as needs_update does, and a repair that works gives 0.
    EXPECT_EQ(wallpaper::run_console([] { return std::unique_ptr<QObject>(); }), 0);
    const std::string repaired = testing::internal::GetCapturedStdout();
    EXPECT_EQ(repaired.rfind(
                  "Verificando status atual...\nStatus: error\nMensagem: Erro ao verificar: ", 0),
              0u)
        << repaired;
    EXPECT_NE(repaired.find("\n✓ Módulo executado com sucesso!\n"), std::string::npos);
    EXPECT_EQ(desktop_value("Wallpaper"), output().string());

    // Now in place: the entry exits at once without rendering.
    const auto written = fs::last_write_time(output());
    testing::internal::CaptureStdout();
    EXPECT_EQ(wallpaper::run_console([] { return std::unique_ptr<QObject>(); }), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Verificando status atual...\nStatus: ok\nMensagem: Papel de parede configurado\n\n"
              "Papel de parede já está configurado corretamente!\n");
    EXPECT_EQ(fs::last_write_time(output()), written);

    // A failed repair exits with 1.
    set_desktop_value("Wallpaper", "");
    // Both steps are needed: the emptied value makes the check ask for a repair, and the missing
    // background makes that repair fail.
    fs::remove(background());
    testing::internal::CaptureStdout();
    EXPECT_EQ(wallpaper::run_console([] { return std::unique_ptr<QObject>(); }), 1);
    testing::internal::GetCapturedStdout();
}

}  // namespace
