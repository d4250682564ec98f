#include "platform/registry.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Status;

namespace {

const char DESKTOP[] = "Control Panel\\Desktop";
const char INTERNET[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

fs::path hive() {
    return test_env::hive_file();
}

void write_hive(const std::string& text) {
    std::ofstream(hive(), std::ios::binary) << text;
}

std::vector<fs::path> kept_aside() {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(hive().parent_path())) {
        if (entry.path().filename().string().rfind("HKCU.reg.corrupt-", 0) == 0) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

}  // namespace

TEST(Registry, StringsRoundTripThroughTheHiveFile) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Wallpaper", "C:\\Users\\ana\\AppData\\Local\\wallpaper_generated.png"},
        {"Aspas", "ele disse \"olá\" e saiu"},
        {"Barra final", "C:\\pasta\\"},
        {"Acentos", "Configuração de exceção — ç ã é ü"},
        {"Emoji", "✓  Concluído 🎉"},
        {"Vazio", ""},
        {"Sinais", "a=b [c] ; d @ \"\\\"\\"},
        {"Linhas", "primeira\nsegunda\r\nterceira\t!"},
        {"Nome \"com\" \\ barra", "valor"},
    };
    {
        Key key = Key::open(DESKTOP, Access::Write);
        ASSERT_TRUE(key.ok());
        for (const auto& [name, value] : values) {
            ASSERT_EQ(key.set_string(name, value), Status::Ok) << name;
        }
    }
    Key key = Key::open(DESKTOP, Access::Read);
    ASSERT_TRUE(key.ok());
    for (const auto& [name, value] : values) {
        Status status = Status::Error;
        EXPECT_EQ(key.read_string(name, &status), value) << name;
        EXPECT_EQ(status, Status::Ok);
    }
    const std::string text = test_env::read_file(hive());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Wallpaper\"=\"C:\\\\Users\\\\ana\\\\AppData"), std::string::npos);
    EXPECT_NE(text.find("\"Aspas\"=\"ele disse \\\"olá\\\" e saiu\""), std::string::npos);
}

TEST(Registry, DwordsMissingValuesAndWrongTypes) {
    {
        Key key = Key::open(INTERNET, Access::Write);
        ASSERT_EQ(key.set_dword("ProxyEnable", 10), Status::Ok);
        ASSERT_EQ(key.set_dword("Zero", 0), Status::Ok);
        ASSERT_EQ(key.set_dword("Max", 0xFFFFFFFFu), Status::Ok);
        ASSERT_EQ(key.set_string("ProxyServer", "10.0.0.1:8080"), Status::Ok);
        ASSERT_EQ(key.set_dword("ProxyEnable", 1), Status::Ok);  // replaced, not added
    }
    EXPECT_NE(test_env::read_file(hive()).find("\"Zero\"=dword:00000000"), std::string::npos);

    Key key = Key::open(INTERNET, Access::Read);
    Status status = Status::Ok;
    EXPECT_EQ(key.read_dword("ProxyEnable", &status), 1u);
    EXPECT_EQ(key.read_dword("Zero"), 0u);
    EXPECT_EQ(key.read_dword("Max"), 0xFFFFFFFFu);
    EXPECT_EQ(key.read_dword("NaoExiste", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    EXPECT_EQ(key.read_string("NaoExiste", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    EXPECT_EQ(key.read_dword("ProxyServer", &status), std::nullopt);
    EXPECT_EQ(status, Status::WrongType);
    EXPECT_EQ(key.read_string("ProxyEnable", &status), std::nullopt);
    EXPECT_EQ(status, Status::WrongType);
    // Key and value names ignore case, as on Windows.
    EXPECT_EQ(
        Key::open("software\\MICROSOFT\\windows\\currentversion\\internet settings", Access::Read)
            .read_string("proxyserver"),
        "10.0.0.1:8080");

    EXPECT_EQ(Key::open("Software\\Nada", Access::Read).status(), Status::NotFound);
    EXPECT_EQ(Key::open("Software\\Nada", Access::Read).read_string("x", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    EXPECT_EQ(Key::open("Software", Access::Read).status(), Status::Ok);  // parent of a key
}

TEST(Registry, ReadOnlyHiveOrFolderOrKeyRefusesWrites) {
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("Wallpaper", "a.png"), Status::Ok);
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).set_string("Wallpaper", "b.png"),
              Status::AccessDenied);

    const std::string before = test_env::read_file(hive());
    fs::permissions(hive(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Key::open(DESKTOP, Access::Write).status(), Status::AccessDenied);
    EXPECT_EQ(Key::open(DESKTOP, Access::Write).set_string("Wallpaper", "c.png"),
              Status::AccessDenied);
    EXPECT_EQ(test_env::read_file(hive()), before);
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper"), "a.png");

    const fs::path folder = test_env::make_dir("somente-leitura");
    setenv("TARVO_OMBRAL_HKCU", (folder / "HKCU.reg").c_str(), 1);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Key::open(DESKTOP, Access::Write).set_dword("TileWallpaper", 0),
              Status::AccessDenied);
    EXPECT_FALSE(fs::exists(folder / "HKCU.reg"));
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(Registry, MalformedHiveReadsAsMissingAndIsKeptAsideBeforeItIsReplaced) {
    const std::string good_value =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
        "\"Wallpaper\"=\"C:\\\\fundo.png\"\n";
    const std::vector<std::string> contents = {
        "isto não é um registro",
        good_value + "\"Quebrado\"=\"sem fim\n",
        good_value + "\"Numero\"=dword:xyz\n",
        "\"Wallpaper\"=\"sem cabeçalho\"\n",
        std::string("Windows Registry Editor Version 5.00\n\0\xff\xfe[[[\n", 44),
    };
    for (const auto& content : contents) {
        for (const auto& copy : kept_aside()) {
            fs::remove(copy);
        }
        write_hive(content);
        Status status = Status::Ok;
        EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper", &status), std::nullopt);
        EXPECT_EQ(test_env::read_file(hive()), content) << "a read never rewrites";

        ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_dword("TileWallpaper", 1), Status::Ok);
        const auto copies = kept_aside();
        ASSERT_EQ(copies.size(), 1u) << content;
        EXPECT_EQ(test_env::read_file(copies[0]), content);
        Key key = Key::open(DESKTOP, Access::Read);
        EXPECT_EQ(key.read_dword("TileWallpaper"), 1u);
        if (content.rfind(good_value, 0) == 0) {
            EXPECT_EQ(key.read_string("Wallpaper"), "C:\\fundo.png") << "good lines are kept";
        }
    }
}

TEST(Registry, ValuesOfOtherTypesAndRegeditForms) {
    write_hive(
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "; exportado\r\n"
        "[HKEY_CURRENT_USER\\Software\\Teste]\r\n"
        "@=\"padrão\"\r\n"
        "\"Binario\"=hex:01,02,ff\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Expandir\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,\\\r\n"
        "  00,00\r\n"
        "\"Curto\"=dword:a\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Outro]\r\n"
        "\"X\"=\"y\"\r\n");
    Key key = Key::open("Software\\Teste", Access::Read);
    ASSERT_TRUE(key.ok());
    Status status = Status::Ok;
    EXPECT_EQ(key.read_string(""), "padrão");
    EXPECT_EQ(key.read_string("Expandir"), "%TEMP%");
    EXPECT_EQ(key.read_dword("Curto"), 10u);
    EXPECT_EQ(key.read_string("Binario", &status), std::nullopt);
    EXPECT_EQ(status, Status::WrongType);

    ASSERT_EQ(Key::open("Software\\Teste", Access::Write).set_string("Novo", "sim"), Status::Ok);
    EXPECT_TRUE(kept_aside().empty());
    const std::string text = test_env::read_file(hive());
    EXPECT_NE(text.find("\"Binario\"=hex:01,02,ff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Outro]\n\"X\"=\"y\"\n"), std::string::npos);
    Key again = Key::open("Software\\Teste", Access::Read);
    EXPECT_EQ(again.read_string("Expandir"), "%TEMP%");
    EXPECT_EQ(again.read_string(""), "padrão");
    EXPECT_EQ(again.read_string("Novo"), "sim");
}

TEST(Registry, HiveLocationFollowsTheEnvironment) {
    const fs::path xdg = test_env::make_dir("xdg");
    const fs::path home = test_env::make_dir("home");
    struct Case {
        bool explicit_path;
        bool xdg;
        fs::path expected;
    };
    const Case cases[] = {
        {true, true, test_env::hive_file()},
        {false, true, xdg / "tarvo-ombral" / "HKCU.reg"},
        {false, false, home / ".config" / "tarvo-ombral" / "HKCU.reg"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        c.explicit_path ? setenv("TARVO_OMBRAL_HKCU", test_env::hive_file().c_str(), 1)
                        : unsetenv("TARVO_OMBRAL_HKCU");
        c.xdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("Onde", c.expected.string()),
                  Status::Ok);
        EXPECT_NE(test_env::read_file(c.expected).find("\"Onde\""), std::string::npos)
            << c.expected;
    }
}

// Two processes setting different values at the same time: every value survives.
TEST(Registry, ConcurrentWritersLoseNothing) {
    constexpr int VALUES = 150;
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < VALUES; ++i) {
                Key key = Key::open(DESKTOP, Access::Write);
                const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
                if (key.set_dword(name, static_cast<std::uint32_t>(i)) != Status::Ok) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Key key = Key::open(DESKTOP, Access::Read);
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < VALUES; ++i) {
            const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
            EXPECT_EQ(key.read_dword(name), static_cast<std::uint32_t>(i)) << name;
        }
    }
    EXPECT_TRUE(kept_aside().empty());
}
