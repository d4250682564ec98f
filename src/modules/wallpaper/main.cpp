/*
 * Decides whether the desktop already shows the generated picture and, when it does not, makes
 * that picture and installs it. The check compares the wallpaper path the system reports with the
 * configured output path, then the monitor layout recorded in the picture with the monitors
 * connected now. The repair does not look at the check's result: it collects the facts, renders
 * and sets the wallpaper, ending at the first step that fails. The console entry runs both on one
 * module and lends the image generator a Qt application while the repair lasts.
 */
#include "modules/wallpaper/main.h"

#include "modules/wallpaper/config.h"
#include "modules/wallpaper/console.h"
#include "platform/system.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace wallpaper {
namespace {

namespace fs = std::filesystem;

const QString MODULE_ID = QStringLiteral("wallpaper");

fs::path to_path(const QString& text) {
    // The bytes are UTF-8. A path built from a plain narrow string would be read in the ANSI code
    // page on Windows and garble accented names.
    return fs::u8path(text.toStdString());
}
QString to_text(const fs::path& path) {
    return QString::fromStdString(path.u8string());
}

// Absolute, links followed as far as the path exists, "." and ".." removed.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec) {
        // With an error code, weakly_canonical returns an empty path on failure. Throwing keeps
        // that path out of the comparison and makes check() end as "error".
        throw fs::filesystem_error("não foi possível resolver o caminho", path, ec);
    }
    return result;
}

// True when the picture at `path` was made for a layout that shows the same part of it as
// `monitors` do. A file that cannot say (not a PNG) is taken as it is, and so is any file while
// no monitor can be seen (a console without a display): nothing is known to have changed.
bool made_for(const fs::path& path, const MonitorSizes& monitors) {
    if (monitors.empty()) {
        return true;
    }
    const auto recorded = read_recorded_layout(to_text(path));
    // Both areas are computed for the recorded picture size, so only the monitors can make them
    // differ. Another set of monitors that shows the same part needs no new picture.
    return !recorded || visible_area(recorded->picture, recorded->monitors) ==
                            visible_area(recorded->picture, monitors);
}

}  // namespace

WallpaperModule::WallpaperModule()
    : image_generator(BACKGROUND_IMAGE(), TEXT_COLOR(), TEXT_SIZE(), PADDING(), FONT()),
      connected_monitors(platform::monitors::connected) {}

CheckResult WallpaperModule::check() {
    CheckResult result;
    result.module = MODULE_ID;
    try {
        const std::optional<QString> current = wallpaper_setter.get_current_wallpaper();
        const fs::path expected = fs::absolute(to_path(OUTPUT_PATH()));
        if (!current || current->isEmpty()) {
            result.status = QStringLiteral("needs_update");
            result.current = QStringLiteral("None");
            result.expected = to_text(expected);
            result.message = QStringLiteral("Papel de parede precisa ser atualizado");
            return result;
        }
        const fs::path current_path = resolved(to_path(*current));
        const fs::path expected_path = resolved(expected);

        bool configured = false;
        std::error_code ec;
        const bool both_exist = fs::exists(current_path, ec) && fs::exists(expected_path, ec);
        if (both_exist) {
            // Compares the files themselves, so a hard link to the output also matches.
            configured = fs::equivalent(current_path, expected_path, ec);
        }
        // Without two existing files, or when comparing them failed, only the path names can
        // decide.
        if (!both_exist || ec) {
            configured = platform::system::same_path_name(current_path, expected_path);
        }
        result.current = to_text(current_path);
        result.expected = to_text(expected_path);
        // The picture is opened and the monitors are queried only once the paths match; another
        // wallpaper needs an update anyway.
        if (configured && !made_for(expected_path, connected_monitors())) {
            result.status = QStringLiteral("needs_update");
            result.message = QStringLiteral(
                "Papel de parede precisa ser atualizado para os monitores conectados");
            return result;
        }
        result.status = configured ? QStringLiteral("ok") : QStringLiteral("needs_update");
        result.message = configured ? QStringLiteral("Papel de parede configurado")
                                    : QStringLiteral("Papel de parede precisa ser atualizado");
    } catch (const std::exception& error) {
        result.status = QStringLiteral("error");
        // The paths may already be filled in when reading the layout throws, so an "error" result
        // drops them.
        result.current.reset();
        result.expected.reset();
        result.message = QStringLiteral("Erro ao verificar: ") + exception_text(error);
    }
    return result;
}

bool WallpaperModule::execute() {
    try {
        // The background decodes while the facts are collected.
        image_generator.start_reading(OUTPUT_PATH());
        print_line(QStringLiteral("=== Módulo de Papel de Parede ==="));
        print_line(QStringLiteral("1. Coletando informações do sistema..."));
        const SystemInfo info = system_info.get_all_info();
        const QString text = system_info.format_info_text(info);
        print_line(QStringLiteral("   Usuário: ") + info.username);
        print_line(QStringLiteral("   Computador: ") + info.hostname);
        print_line(QStringLiteral("   IP: ") + info.ip_address);
        print_line(QStringLiteral("   MAC: ") + info.mac_address);

        print_line(QStringLiteral("\n2. Gerando imagem do papel de parede..."));
        // The reading begun above is used only if this output path equals the one given to
        // start_reading; otherwise the generator starts afresh.
        if (!image_generator.generate_wallpaper(text, OUTPUT_PATH(), TEXT_POSITION(),
                                                connected_monitors())) {
            print_line(QStringLiteral("   Erro ao gerar imagem!"));
            return false;
        }
        print_line(QStringLiteral("   Imagem gerada com sucesso!"));

        print_line(QStringLiteral("\n3. Configurando papel de parede no Windows..."));
        // The output is replaced only by a completely written file, so a failed rendering leaves
        // both the old picture and the desktop setting as they were.
        if (!wallpaper_setter.set_wallpaper(OUTPUT_PATH(), WALLPAPER_STYLE)) {
            print_line(QStringLiteral("   Erro ao configurar papel de parede!"));
            return false;
        }
        print_line(QStringLiteral("   Papel de parede configurado com sucesso!"));
        print_line(QStringLiteral("\n✓ Módulo executado com sucesso!"));
        return true;
    } catch (const std::exception& error) {
        print_line(QStringLiteral("\n✗ Erro ao executar módulo: ") + exception_text(error));
        std::fprintf(stderr, "WallpaperModule::execute: %s\n",
                     exception_text(error).toUtf8().constData());
        return false;
    }
}

int run_console(const std::function<std::unique_ptr<QObject>()>& drawing_application) {
    WallpaperModule module;
    print_line(QStringLiteral("Verificando status atual..."));
    const CheckResult result = module.check();
    print_line(QStringLiteral("Status: ") + result.status.value_or(QString()));
    print_line(QStringLiteral("Mensagem: ") + result.message.value_or(QString()));
    print_line(QString());
    // A check that ended in "error" goes on to the repair, just like "needs_update".
    if (result.status == QStringLiteral("ok")) {
        print_line(QStringLiteral("Papel de parede já está configurado corretamente!"));
        return 0;
    }
    // Made only if the text is drawn through Qt; destroyed before the module.
    std::unique_ptr<QObject> application;
    module.image_generator.provide_drawing_application = [&] {
        // Keeps an application that already exists if the generator asks again.
        if (!application) {
            application = drawing_application();
        }
    };
    const bool repaired = module.execute();
    // The callback refers to local variables that are destroyed before the module, so it must not
    // outlive them.
    module.image_generator.provide_drawing_application = nullptr;
    application.reset();
    return repaired ? 0 : 1;
}

}  // namespace wallpaper
