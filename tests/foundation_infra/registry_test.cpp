/*
 * Exercises a registry kept in a text file, called the hive, in regedit's export format. Most
 * tests write through a Key opened for writing, then open a new Key and also compare the raw bytes
 * of the file, so both the values and the text around them are covered. Others put a hand-made
 * hive in place first, to check encodings, damage, odd value forms, file kinds and permissions.
 * TARVO_OMBRAL_HKCU selects the hive, so tests that change it must do so before they open a key.
 * Forked processes stand in for competing or dead writers, and a batch holds its values back until
 * commit.
 */
#include "platform/registry.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Binary mode keeps line ends and odd bytes exactly as given. The old content is replaced, and the
// file is closed before the function returns.
void write_hive(const std::string& text) {
    std::ofstream(hive(), std::ios::binary) << text;
}

// Finds the copies set aside next to the hive; rfind with position 0 matches only at the start of
// the name.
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
    // The values with NULs are built with an explicit length, since a plain literal would end at
    // the first NUL. Some hold bytes that are not valid UTF-8, and they too must come back
    // unchanged.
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
        {"Controle e byte inválido", "S\xe3o\tPaulo"},
        {"Quebra e byte inválido", "S\xe3o\r\nPaulo\xff"},
        {"Nulos no fim", std::string("fim\0\0", 5)},
        {"Nulo no meio", std::string("a\0b", 3)},
        {"Substituto codificado", "\xed\xb2\x80"},
    };
    // In a new (UTF-8) hive and in one regedit exported (UTF-16LE).
    std::string utf16_header = "\xFF\xFE";
    // Every ASCII character becomes two bytes, the low one first: 'W' turns into 57 00.
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n")) {
        utf16_header += {c, '\0'};
    }
    // The empty start comes last on purpose: it leaves a new UTF-8 hive behind, which the text
    // checks after the loop read as plain bytes.
    for (const std::string& start : {utf16_header, std::string()}) {
        fs::remove(hive());
        if (!start.empty()) {
            write_hive(start);
        }
        {
            Key key = Key::open(DESKTOP, Access::Write);
            ASSERT_TRUE(key.ok());
            for (const auto& [name, value] : values) {
                ASSERT_EQ(key.set_string(name, value), Status::Ok) << name;
            }
        }
        // A new key is opened so that the values come from the file and not from the key that
        // wrote them.
        Key key = Key::open(DESKTOP, Access::Read);
        ASSERT_TRUE(key.ok());
        for (const auto& [name, value] : values) {
            // Starts with the opposite of the expected result, so a read that never sets the
            // status fails the check.
            Status status = Status::Error;
            EXPECT_EQ(key.read_string(name, &status), value) << name;
            EXPECT_EQ(status, Status::Ok);
        }
        // The file must still begin with the header it started with, so a UTF-16 hive is not
        // turned into UTF-8. For the empty start this holds for any content.
        EXPECT_EQ(test_env::read_file(hive()).rfind(start, 0), 0u);
    }
    const std::string text = test_env::read_file(hive());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"), std::string::npos);
    // The file doubles each backslash and puts one before each quote; the C++ literals here double
    // them once more.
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
    // Numbers are written with eight hexadecimal digits, even for zero.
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
    // The value exists but holds text, so the answer is WrongType rather than NotFound, and
    // nothing is converted.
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
    // A key that was not found can still be asked for a value; the read then reports the key's own
    // status.
    EXPECT_EQ(Key::open("Software\\Nada", Access::Read).read_string("x", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    // No section is written for "Software" itself; it counts as present because a longer path in
    // the hive starts with it.
    EXPECT_EQ(Key::open("Software", Access::Read).status(), Status::Ok);  // parent of a key
}

TEST(Registry, ReadOnlyHiveOrFolderOrKeyRefusesWrites) {
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("Wallpaper", "a.png"), Status::Ok);
    // The file is writable at this point, so the refusal comes from the access the key was opened
    // with.
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).set_string("Wallpaper", "b.png"),
              Status::AccessDenied);

    const std::string before = test_env::read_file(hive());
    // Renaming a new file over the hive needs write permission on the folder only, so the hive's
    // own read-only mode has to be respected separately.
    fs::permissions(hive(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Key::open(DESKTOP, Access::Write).status(), Status::AccessDenied);
    EXPECT_EQ(Key::open(DESKTOP, Access::Write).set_string("Wallpaper", "c.png"),
              Status::AccessDenied);
    EXPECT_EQ(test_env::read_file(hive()), before);
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper"), "a.png");

    const fs::path folder = test_env::make_dir("somente-leitura");
    setenv("TARVO_OMBRAL_HKCU", (folder / "HKCU.reg").c_str(), 1);
    // There is no hive in this folder yet, so its permissions decide. The execute bit stays
    // because the exists() check below has to look inside.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Key::open(DESKTOP, Access::Write).set_dword("TileWallpaper", 0),
              Status::AccessDenied);
    EXPECT_FALSE(fs::exists(folder / "HKCU.reg"));
    // Gives the folder its permissions back, so that it can be changed and removed again.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(Registry, MalformedHiveReadsAsMissingAndIsKeptAsideBeforeItIsReplaced) {
    const std::string good_value =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
        "\"Wallpaper\"=\"C:\\\\fundo.png\"\n";
    // The second and third contents start with good_value and break only in their last line. The
    // last content needs its length because of the NUL: 37 bytes of header line and 7 more make
    // 44.
    const std::vector<std::string> contents = {
        "isto não é um registro",
        good_value + "\"Quebrado\"=\"sem fim\n",
        good_value + "\"Numero\"=dword:xyz\n",
        "\"Wallpaper\"=\"sem cabeçalho\"\n",
        std::string("Windows Registry Editor Version 5.00\n\0\xff\xfe[[[\n", 44),
    };
    for (const auto& content : contents) {
        // Clears the copies of the previous round, so that the single copy expected below belongs
        // to this content.
        for (const auto& copy : kept_aside()) {
            fs::remove(copy);
        }
        write_hive(content);
        Status status = Status::Ok;
        // One bad line is enough: even the contents with a valid Wallpaper line read as if the
        // value were missing.
        EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper", &status), std::nullopt);
        EXPECT_EQ(test_env::read_file(hive()), content) << "a read never rewrites";

        // The write succeeds despite the damage, but the old bytes must first be saved under
        // another name, exactly as they were.
        ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_dword("TileWallpaper", 1), Status::Ok);
        const auto copies = kept_aside();
        ASSERT_EQ(copies.size(), 1u) << content;
        EXPECT_EQ(test_env::read_file(copies[0]), content);
        Key key = Key::open(DESKTOP, Access::Read);
        EXPECT_EQ(key.read_dword("TileWallpaper"), 1u);
        // Holds for the contents that begin with good_value. After the write, their Wallpaper can
        // be read again, because the new file carries over the lines that could be understood.
        if (content.rfind(good_value, 0) == 0) {
            EXPECT_EQ(key.read_string("Wallpaper"), "C:\\fundo.png") << "good lines are kept";
        }
    }
}

TEST(Registry, ValuesOfOtherTypesAndRegeditForms) {
    // The text is cut where the section of Software\Teste ends, so the expected file is simply
    // before, the new line, then after. The hex(2) bytes are UTF-16LE text, 25 00 being '%', and a
    // backslash carries them on to the next line.
    const std::string before =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "; exportado\r\n"
        "[HKEY_CURRENT_USER\\Software\\Teste]\r\n"
        "@=\"padrão\"\r\n"
        "\"Binario\"=hex:01,02,ff\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Expandir\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,\\\r\n"
        "  00,00\r\n"
        "\"Curto\"=dword:a\r\n";
    const std::string after =
        "[HKEY_LOCAL_MACHINE\\Software\\Outro]\r\n"
        "\"X\"=\"y\"\r\n";
    write_hive(before + after);
    Key key = Key::open("Software\\Teste", Access::Read);
    ASSERT_TRUE(key.ok());
    Status status = Status::Ok;
    // The empty name stands for the key's default value, which the file writes as "@".
    EXPECT_EQ(key.read_string(""), "padrão");
    // The text comes back with %TEMP% in it; the variable is not expanded.
    EXPECT_EQ(key.read_string("Expandir"), "%TEMP%");
    EXPECT_EQ(key.read_dword("Curto"), 10u);
    EXPECT_EQ(key.read_string("Binario", &status), std::nullopt);
    EXPECT_EQ(status, Status::WrongType);

    // The new value joins the end of its key, in the file's own line ends; nothing else moves.
    ASSERT_EQ(Key::open("Software\\Teste", Access::Write).set_string("Novo", "sim"), Status::Ok);
    // A byte-order mark, comments and value types that cannot be read as text or number are no
    // damage, so no copy is set aside.
    EXPECT_TRUE(kept_aside().empty());
    EXPECT_EQ(test_env::read_file(hive()), before + "\"Novo\"=\"sim\"\r\n" + after);
    Key again = Key::open("Software\\Teste", Access::Read);
    EXPECT_EQ(again.read_string("Expandir"), "%TEMP%");
    EXPECT_EQ(again.read_string(""), "padrão");
    EXPECT_EQ(again.read_string("Novo"), "sim");
}

// Regedit exports UTF-16LE with a byte-order mark and CRLF; other tools drop the mark or write
// other line ends. Each reads, and a write keeps the file's form and every untouched line.
TEST(Registry, HivesInEveryRegeditEncodingReadAndKeepTheirForm) {
    // The byte order matters only when utf16 is set; the UTF-8 cases ignore it.
    struct Case {
        const char* label;
        const char* newline;
        const char* bom;
        bool utf16;
        bool little_endian;
    };
    const Case cases[] = {
        {"UTF-16LE com BOM (regedit)", "\r\n", "\xFF\xFE", true, true},
        {"UTF-16LE sem BOM", "\r\n", "", true, true},
        {"UTF-16BE com BOM", "\r\n", "\xFE\xFF", true, false},
        {"UTF-8 com fim de linha CR", "\r", "", false, false},
        {"UTF-8 com BOM e CRLF", "\r\n", "\xEF\xBB\xBF", false, false},
    };
    // Builds both the starting hive and the expected one, so the comparison covers the mark, the
    // byte order and the line ends along with the text.
    const auto hive_text = [](const Case& c, const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + c.newline;
        }
        if (!c.utf16) {
            return c.bom + text;
        }
        std::string bytes = c.bom;
        // Goes through UTF-16 units, not characters: the emoji is a surrogate pair and becomes two
        // units, or four bytes.
        for (char16_t unit : QString::fromStdString(text).toStdU16String()) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            // 'W' is 0x0057, written as 57 00 in little-endian order and as 00 57 in big-endian
            // order.
            bytes += c.little_endian ? low : high;
            bytes += c.little_endian ? high : low;
        }
        return bytes;
    };
    const std::vector<std::string> head = {
        "Windows Registry Editor Version 5.00",
        "",
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]",
        "\"Wallpaper\"=\"C:\\\\Users\\\\joão\\\\fundo.png\"",
        "\"TileWallpaper\"=dword:00000000",
        "\"Outro\"=\"Configuração — ✓ 🎉\"",
        "",
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]",
        "\"ProxyEnable\"=dword:00000001",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_hive(hive_text(c, head));
        Key desktop = Key::open(DESKTOP, Access::Read);
        ASSERT_TRUE(desktop.ok()) << platform::registry::describe(desktop.status());
        EXPECT_EQ(desktop.read_string("Wallpaper"), "C:\\Users\\joão\\fundo.png");
        EXPECT_EQ(desktop.read_dword("TileWallpaper"), 0u);
        EXPECT_EQ(desktop.read_string("Outro"), "Configuração — ✓ 🎉");
        EXPECT_EQ(Key::open(INTERNET, Access::Read).read_dword("ProxyEnable"), 1u);

        Key writer = Key::open(DESKTOP, Access::Write);
        ASSERT_EQ(writer.set_string("Wallpaper", "C:\\novo ç.png"), Status::Ok);
        // The second value goes through the same key, which must build on its own first write and
        // not undo it.
        ASSERT_EQ(writer.set_string("WallpaperStyle", "10"), Status::Ok);
        std::vector<std::string> expected = head;
        expected[3] = "\"Wallpaper\"=\"C:\\\\novo ç.png\"";
        // Index 6 is the blank line that closes the Desktop section, so the new value belongs
        // right after "Outro" and before that blank.
        expected.insert(expected.begin() + 6, "\"WallpaperStyle\"=\"10\"");
        EXPECT_EQ(test_env::read_file(hive()), hive_text(c, expected));
        EXPECT_TRUE(kept_aside().empty());
        EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper"), "C:\\novo ç.png");
    }
}

// Values the program does not change keep their exact text, whatever odd form it has.
TEST(Registry, UntouchedValuesAreWrittenBackByteForByte) {
    // Each line is valid but not in the form a write would choose: a raw byte, NULs in hex, blanks
    // after a value, an indent, a name given twice.
    const std::string desktop =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; comentário\n"
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
        "\"Cidade\"=\"S\xe3o\tPaulo\"\n"
        "\"ComNulos\"=hex(1):61,00,00,00,00,00\n"
        "\"Espacos\"=\"a\"   \t\n"
        "  \"Recuado\"=dword:0000000A\n"
        "\"Duplo\"=\"primeiro\"\n"
        "\"Duplo\"=\"segundo\"\n"
        "@=\"padrão\"\n";
    const std::string internet =
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"
        "\"ProxyServer\"=\"10.0.0.1:8080\"";  // no line end at the end of the file
    write_hive(desktop + internet);
    {
        Key key = Key::open(DESKTOP, Access::Read);
        EXPECT_EQ(key.read_string("Cidade"), "S\xe3o\tPaulo");
        // The bytes are 'a' and two NULs in UTF-16LE. The last NUL is taken as the terminator and
        // the other one belongs to the value.
        EXPECT_EQ(key.read_string("ComNulos"), std::string("a\0", 2)) << "one NUL ends the text";
        EXPECT_EQ(key.read_string("Espacos"), "a");
        EXPECT_EQ(key.read_dword("Recuado"), 10u);
        // When a name appears twice in a key, the later line counts.
        EXPECT_EQ(key.read_string("Duplo"), "segundo");
    }
    // The write goes to the other key, so every line of the Desktop section has to pass through
    // unchanged.
    ASSERT_EQ(Key::open(INTERNET, Access::Write).set_dword("ProxyEnable", 1), Status::Ok);
    // The last line had no line end, so one is added before the new value; otherwise both would
    // share a line.
    EXPECT_EQ(test_env::read_file(hive()),
              desktop + internet + "\n\"ProxyEnable\"=dword:00000001\n");

    // Setting a value to what it holds leaves the file as it is.
    const std::string now = test_env::read_file(hive());
    // The hive holds this value with a raw byte; writing it afresh could change the line's form,
    // hence the comparison of the whole file.
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("Cidade", "S\xe3o\tPaulo"), Status::Ok);
    EXPECT_EQ(test_env::read_file(hive()), now);
    // A changed duplicate rewrites the line that counts.
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("duplo", "terceiro"), Status::Ok);
    std::string changed = now;
    // The text "Duplo"="segundo" with its quotes is 17 characters long. The first duplicate stays,
    // and so does the spelling of the name, although the write used "duplo".
    changed.replace(changed.find("\"Duplo\"=\"segundo\""), 17, "\"Duplo\"=\"terceiro\"");
    EXPECT_EQ(test_env::read_file(hive()), changed);
}

// A FIFO or device would block the reader or never end; a directory has no text.
TEST(Registry, HiveThatIsNotARegularFileOfSaneSizeIsRefused) {
    alarm(20);  // a hang ends the test instead of the whole run
    const fs::path dir = test_env::make_dir("especiais");
    const fs::path fifo = dir / "fifo.reg";
    // Opening a FIFO for reading normally waits until some process opens it for writing, and here
    // none does.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir / "pasta.reg";
    fs::create_directory(folder);
    const fs::path device = dir / "zero.reg";
    // Reading /dev/zero never reaches an end, so reading until the end of the file would not
    // return.
    fs::create_symlink("/dev/zero", device);
    const fs::path huge = dir / "grande.reg";
    {
        std::ofstream out(huge, std::ios::binary);
        // A valid header leaves the size as the first reason to refuse this file.
        out << "Windows Registry Editor Version 5.00\n";
    }
    // Extends the file with zero bytes to 16777217, one byte over 16 MiB, without writing them
    // out.
    fs::resize_file(huge, 16 * 1024 * 1024 + 1);

    for (const fs::path& path : {fifo, folder, device, huge}) {
        SCOPED_TRACE(path.filename().string());
        setenv("TARVO_OMBRAL_HKCU", path.c_str(), 1);
        // status() follows the link, so for zero.reg it gives the type of the device and not of
        // the link.
        const auto kind_before = fs::status(path).type();
        Status status = Status::Ok;
        // The status must be Error. NotFound or a plain parsing failure would let a write put a
        // new hive in the place of the special file.
        EXPECT_EQ(Key::open(DESKTOP, Access::Read).status(), Status::Error);
        EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper", &status), std::nullopt);
        EXPECT_EQ(status, Status::Error);
        EXPECT_EQ(Key::open(DESKTOP, Access::Write).set_string("Wallpaper", "x"), Status::Error);
        EXPECT_EQ(fs::status(path).type(), kind_before) << "never replaced";
    }
    EXPECT_EQ(fs::file_size(huge), 16u * 1024 * 1024 + 1);
    // Cancels the alarm, which would otherwise go off in whatever the process runs next.
    alarm(0);
}

TEST(Registry, SymlinkedHiveIsWrittenThroughToItsTarget) {
    const fs::path links = test_env::make_dir("links");
    const fs::path real = test_env::make_dir("real");
    struct Case {
        const char* label;
        fs::path link;
        fs::path target;
    };
    fs::create_symlink(real / "absoluto.reg", links / "absoluto");
    // A relative link target is resolved from the folder of the link, not from the working folder.
    fs::create_symlink("../real/relativo.reg", links / "relativo");
    // A link to a link: the write has to follow "cadeia" to "relativo" and from there to the real
    // file.
    fs::create_symlink("relativo", links / "cadeia");
    // The target does not exist yet, so the write has to create it in the real folder and leave
    // the link alone.
    fs::create_symlink(real / "ainda-nao-existe.reg", links / "pendente");
    std::ofstream(real / "absoluto.reg") << "Windows Registry Editor Version 5.00\n";
    std::ofstream(real / "relativo.reg") << "Windows Registry Editor Version 5.00\n";
    const Case cases[] = {
        {"absoluto", links / "absoluto", real / "absoluto.reg"},
        {"relativo", links / "relativo", real / "relativo.reg"},
        {"cadeia de dois", links / "cadeia", real / "relativo.reg"},
        {"alvo ausente", links / "pendente", real / "ainda-nao-existe.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setenv("TARVO_OMBRAL_HKCU", c.link.c_str(), 1);
        // The label is also the value name. Two cases share one target, and separate names show
        // that each write arrived.
        ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string(c.label, "sim"), Status::Ok);
        // Renaming a new file over the link itself would turn it into a regular file and leave the
        // target stale.
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_NE(test_env::read_file(c.target).find(std::string("\"") + c.label + "\"=\"sim\""),
                  std::string::npos);
        EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string(c.label), "sim");
    }
    // Files that a write needs on the way, such as a temporary one, must not be left beside the
    // links.
    for (const auto& entry : fs::directory_iterator(links)) {
        EXPECT_TRUE(fs::is_symlink(entry.path())) << entry.path() << ": nothing else lands here";
    }
}

// A writer killed between creating its temporary file and the rename leaves it behind.
TEST(Registry, StaleTemporaryFilesAreClearedOnTheNextWrite) {
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_dword("Antes", 1), Status::Ok);
    // A child that ends at once supplies a process id that belonged to a writer no longer running.
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        _exit(0);
    }
    // The child has to be waited for: until then it stays in the process table as a zombie, and
    // its id still looks alive.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string own = std::to_string(getpid());
    const auto make = [](const std::string& name, bool old) {
        const fs::path file = hive().parent_path() / name;
        std::ofstream(file) << "Windows Registry Editor Version 5.00\n";
        if (old) {
            // Two minutes back is old enough to count as abandoned, even when the id in the name
            // is that of a running process.
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(2));
        }
        return file;
    };
    struct Case {
        std::string name;
        bool old;
        bool stale;
    };
    // A name counts as a writer's own when it ends in six letters or digits, with or without a
    // process id before them. "-abc" has only three, so that file stays although its process is
    // gone.
    const Case cases[] = {
        {"HKCU.reg.tmp-" + std::to_string(gone) + "-a1B2c3", false, true},  // writer gone
        {"HKCU.reg.tmp-" + own + "-d4E5f6", true, true},                    // old
        {"HKCU.reg.tmp-Xy12Zw", true, true},                                // earlier naming
        {"HKCU.reg.tmp-" + own + "-g7H8i9", false, false},  // a live writer, just now
        {"HKCU.reg.tmp-Ab34Cd", false, false},
        {"HKCU.reg.tmp-notas-antigas.txt", true, false},  // not a name the writers make
        {"HKCU.reg.tmp-" + std::to_string(gone) + "-abc", false, false},
    };
    for (const Case& c : cases) {
        make(c.name, c.old);
    }
    // An ordinary write is what triggers the clearing; no separate call is made.
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_dword("Depois", 2), Status::Ok);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(hive().parent_path() / c.name), !c.stale) << c.name;
    }
    // The hive shares its name's beginning with the temporary files and must come through the
    // clearing with its values.
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_dword("Antes"), 1u);
}

TEST(Registry, HiveLocationFollowsTheEnvironment) {
    const fs::path xdg = test_env::make_dir("xdg");
    const fs::path home = test_env::make_dir("home");
    struct Case {
        bool explicit_path;
        bool xdg;
        fs::path expected;
    };
    // Shows the order of preference: the explicit path wins over XDG_CONFIG_HOME, and that wins
    // over .config under HOME.
    const Case cases[] = {
        {true, true, test_env::hive_file()},
        {false, true, xdg / "tarvo-ombral" / "HKCU.reg"},
        {false, false, home / ".config" / "tarvo-ombral" / "HKCU.reg"},
    };
    // HOME stays set in every round, so the first two cases also show that it is passed over.
    setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        c.explicit_path ? setenv("TARVO_OMBRAL_HKCU", test_env::hive_file().c_str(), 1)
                        : unsetenv("TARVO_OMBRAL_HKCU");
        c.xdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        // The test does not create the "tarvo-ombral" folders, so the write must make the missing
        // folders of the path.
        ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("Onde", c.expected.string()),
                  Status::Ok);
        EXPECT_NE(test_env::read_file(c.expected).find("\"Onde\""), std::string::npos)
            << c.expected;
    }
}

// A bare file name names a hive in the working folder, written and read like any other.
TEST(Registry, BareHiveNameLiesInTheWorkingFolder) {
    const fs::path folder = test_env::make_dir("pasta de trabalho");
    // A bare name has an empty parent path, so the folder for the temporary file and the rename
    // must be taken as the current one. The change of folder applies to the whole process.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    setenv("TARVO_OMBRAL_HKCU", "bare.reg", 1);
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("Wallpaper", "C:\\a.png"), Status::Ok);
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper"), "C:\\a.png");
    EXPECT_NE(test_env::read_file(folder / "bare.reg").find("\"Wallpaper\""), std::string::npos);
}

// Two processes setting different values at the same time: every value survives.
TEST(Registry, ConcurrentWritersLoseNothing) {
    constexpr int VALUES = 150;
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        // Both writers are forked before the first wait; waiting inside this loop would run them
        // one after the other.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < VALUES; ++i) {
                // The key is opened again for each value, so the two processes keep taking turns
                // at the same file. Writing back content read before the other's change would lose
                // that value.
                Key key = Key::open(DESKTOP, Access::Write);
                const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
                if (key.set_dword(name, static_cast<std::uint32_t>(i)) != Status::Ok) {
                    // Failures go out as an exit code, because a gtest failure recorded in the
                    // child would not reach the parent.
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
    // A copy set aside would mean that one writer had met a half-written file and taken it for a
    // damaged one.
    EXPECT_TRUE(kept_aside().empty());
}

namespace {

// Values of a batch reach the hive only at commit, all in one replace of the file (a new file
// renamed over the old one: a new inode).
TEST(Registry, ABatchWritesItsValuesTogetherAtCommit) {
    {
        // A hive must exist beforehand, both for its inode number and for the old value that is
        // read while the batch is open.
        Key key = Key::open(DESKTOP, Access::Write);
        ASSERT_EQ(key.set_string("Wallpaper", "C:\\old.bmp"), Status::Ok);
    }
    struct stat before {};
    ASSERT_EQ(::stat(hive().c_str(), &before), 0);
    {
        platform::registry::Batch batch(DESKTOP);
        ASSERT_EQ(batch.set_string("WallpaperStyle", "10"), Status::Ok);
        ASSERT_EQ(batch.set_string("TileWallpaper", "0"), Status::Ok);
        ASSERT_EQ(batch.set_string("Wallpaper", "C:\\novo — ç.png"), Status::Ok);
        // Opened while the batch is pending, this key must still see the old hive, without the
        // values already accepted.
        Key reader = Key::open(DESKTOP, Access::Read);
        EXPECT_EQ(reader.read_string("Wallpaper"), "C:\\old.bmp") << "nothing before commit";
        EXPECT_EQ(reader.read_string("WallpaperStyle"), std::nullopt);
        ASSERT_EQ(batch.commit(), Status::Ok);
    }
    struct stat after {};
    ASSERT_EQ(::stat(hive().c_str(), &after), 0);
    // A different inode shows that the file was replaced by a rename; writing in place would have
    // kept the number.
    EXPECT_NE(after.st_ino, before.st_ino);
    Key reader = Key::open(DESKTOP, Access::Read);
    EXPECT_EQ(reader.read_string("WallpaperStyle"), "10");
    EXPECT_EQ(reader.read_string("TileWallpaper"), "0");
    EXPECT_EQ(reader.read_string("Wallpaper"), "C:\\novo — ç.png");

    // Not committed: dropped. On a read-only hive: refused like a single value.
    {
        platform::registry::Batch batch(DESKTOP);
        // The batch goes out of scope without commit, so its value must not reach the hive.
        batch.set_string("Wallpaper", "C:\\nunca.png");
    }
    EXPECT_EQ(Key::open(DESKTOP, Access::Read).read_string("Wallpaper"), "C:\\novo — ç.png");
    ::chmod(hive().c_str(), 0400);
    // Created after the hive became read-only. The refusal shows at the first set_string, and
    // commit reports it again instead of Ok.
    platform::registry::Batch refused(DESKTOP);
    EXPECT_EQ(refused.set_string("Wallpaper", "C:\\x.png"), Status::AccessDenied);
    EXPECT_EQ(refused.commit(), Status::AccessDenied);
    ::chmod(hive().c_str(), 0600);
}

}  // namespace
