// The catalogue file, the installers' version information and starting an installer.

#include "installer_fixtures.h"
#include "support/test_env.h"

#include "modules/app_installer/services/catalog_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace app_installer;
using namespace std::string_literals;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Flattens the entries so that one EXPECT_EQ checks their number, their order and both fields at
// once. The other fields, such as the name or the SHA-256, are not compared here.
Pairs ids_and_files(const QList<AppEntry>& apps) {
    Pairs out;
    for (const AppEntry& app : apps) {
        out.emplace_back(app.id, app.installer_filename);
    }
    return out;
}

}  // namespace

TEST(Catalog, ReadsTheCsvRules) {
    struct Case {
        const char* what;
        // Some rows split a literal right after a hex escape: "\xae" followed directly by "f"
        // would be read as one longer escape. Rows with embedded NUL bytes need the s suffix,
        // since a plain literal would end at the first of them. In the bound case, 1020 letters
        // plus ".exe" make exactly the 1024 bytes still accepted, and 1025 is the first size
        // refused.
        std::string text;
        // The whole expected list in file order, not a subset: an entry that slips through where
        // it should be refused fails the row.
        Pairs apps;
        std::string log;  // a line the load must have logged
    } cases[] = {
        {"header only", "id,installer_filename\n", {}, "INFO - 0 apps carregados do catálogo"},
        {"crlf, blank lines, no final line end",
         "id,installer_filename\r\nchrome,ChromeSetup.exe\r\n\r\n\n  \nfirefox, Firefox Setup.exe",
         {{"chrome", "ChromeSetup.exe"}, {"firefox", "Firefox Setup.exe"}},
         "2 apps carregados do catálogo"},
        {"columns by name, other columns ignored",
         "installer_filename,notes,id,sha256\nA.exe,\"x, y\",a\nB.exe,,b,\n",
         {{"a", "A.exe"}, {"b", "B.exe"}},
         "2 apps carregados"},
        {"quotes, doubled quotes, a field over two lines",
         "id,installer_filename\n\"app \"\"pro\"\"\",\" Setup, v2.exe \"\n\"two\nlines\",t.exe\n",
         {{"app \"pro\"", "Setup, v2.exe"}, {"two\nlines", "t.exe"}},
         "2 apps carregados"},
        {"byte-order mark",
         "\xEF\xBB\xBFid,installer_filename\nx,x.exe\n",
         {{"x", "x.exe"}},
         "1 apps carregados"},
        {"names that are not plain file names",
         "id,installer_filename\nup,..\ndot,.\nparent,../evil.exe\nsub,tools/a.exe\n"
         "win,tools\\a.exe\ndrive,C:a.exe\nstream,a.exe:evil\nempty,\nok,ok.exe\n",
         {{"ok", "ok.exe"}},
         "1 apps carregados"},
        {"the catalogue's own file is no installer",
         "id,installer_filename\nself,catalog.csv\ncase,Catalog.CSV\ndots,catalog.csv. .\n"
         "ok,catalog.csv.exe\n",
         {{"ok", "catalog.csv.exe"}},
         "WARNING - Entrada da linha 3 do catálogo ignorada: o instalador teria o nome do "
         "catálogo: \"Catalog.CSV\""},
        {"a download's own working files are no installers",
         "id,installer_filename\npart,.Setup.exe.part\nmeta,.setup.exe.PART.META\n"
         "lock,.setup.exe.part.lock\nok,setup.exe.part\nok2,..part\nok3,.part.lock.exe\n",
         {{"ok", "setup.exe.part"}, {"ok2", "..part"}, {"ok3", ".part.lock.exe"}},
         "WARNING - Entrada da linha 2 do catálogo ignorada: o instalador teria o nome de um "
         "arquivo temporário de download: \".Setup.exe.part\""},
        {"names Windows would not keep as written: devices, refused characters, a dot or a "
         "blank at the end",
         "id,installer_filename\ncon,CON.exe\nnul,nul\naux,Aux .txt\ncom,com1.exe\n"
         "lpt,LPT\xc2\xb9.msi\nconin,conin$\nlt,a<b.exe\nq,a?.exe\nstar,*.exe\npipe,a|b.exe\n"
         "quote,a\"\"b.exe\ndot,a.exe.\nok,console.exe\nok2,com10.exe\n",
         {{"ok", "console.exe"}, {"ok2", "com10.exe"}},
         "WARNING - Entrada da linha 2 do catálogo ignorada: nome de instalador inválido: "
         "\"CON.exe\""},
        {"invisible characters that reorder the text are not part of a plain file name",
         "id,installer_filename\nrlo,fatura\xe2\x80\xae"
         "fdp.exe\nrli,a\xe2\x81\xa7"
         "b.exe\n"
         "rlm,a\xe2\x80\x8f.exe\nok,ok.exe\n",
         {{"ok", "ok.exe"}},
         "WARNING - Entrada da linha 2 do catálogo ignorada: nome de instalador inválido: "
         "\"fatura<U+202E>fdp.exe\""},
        {"control characters are not part of a plain file name",
         "id,installer_filename\nnul,a\0b.exe\ntab,a\tb.exe\nesc,a\x1b.exe\ndel,a\x7f.exe\n"
         "c1,a\xc2\x85.exe\nok,ok.exe\n"s,
         {{"ok", "ok.exe"}},
         "1 apps carregados"},
        {"fields up to the bound",
         "id,installer_filename\n" + std::string(1024, 'y') + "," + std::string(1020, 'z') +
             ".exe\n",
         {{QString(1024, 'y'), QString(1020, 'z') + ".exe"}},
         "1 apps carregados"},
        {"a field over the bound stops the load",
         "id,installer_filename\na,a.exe\n\"" + std::string(1025, 'x') + "\",b.exe\nc,c.exe\n",
         {{"a", "a.exe"}},
         "ERROR - Erro ao carregar catálogo: campo com mais de 1024 bytes no registro da linha 3"},
        {"a file over the bound is not read",
         "id,installer_filename\n" + std::string(4 * 1024 * 1024, '\n') + "a,a.exe\n",
         {},
         "ERROR - Erro ao carregar catálogo: o arquivo passa de 4 MiB"},
        {"third line lacks its second field",
         "id,installer_filename\na,a.exe\nb,b.exe\nc\nd,d.exe\n",
         {{"a", "a.exe"}, {"b", "b.exe"}},
         "ERROR - Erro ao carregar catálogo: campo installer_filename ausente na linha 4"},
        {"required column missing",
         "name,installer_filename\nx,x.exe\n",
         {},
         "ERROR - Erro ao carregar catálogo: coluna obrigatória ausente: id"},
        {"required column missing from a header without lines",
         "id,installer\n",
         {},
         "ERROR - Erro ao carregar catálogo: coluna obrigatória ausente: installer_filename"},
        {"a line that is not UTF-8 stops the load",
         "id,installer_filename\na,a.exe\nimpressao,Impress\xe3o.exe\nc,c.exe\n",
         {{"a", "a.exe"}},
         "ERROR - Erro ao carregar catálogo: texto fora de UTF-8 no registro da linha 3"},
        {"a file in UTF-16 is named as such",
         "\xFF\xFEi\0d\0,\0i\0n\0s\0t\0\n\0"s,
         {},
         "ERROR - Erro ao carregar catálogo: o arquivo está em UTF-16, e não em UTF-8"},
        {"a header that is not UTF-8 stops the load",
         "id,installer_filename,descri\xe7\xe3o\nx,x.exe,\n",
         {},
         "ERROR - Erro ao carregar catálogo: texto fora de UTF-8 no registro da linha 1"},
        {"quote never closed",
         "id,installer_filename\na,a.exe\n\"b,b.exe\n",
         {{"a", "a.exe"}},
         "ERROR - Erro ao carregar catálogo: aspas sem fechamento"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file must be in place before the service is constructed, because the constructor
        // does the load.
        write_catalog(c.text);
        // The log keeps growing over the cases, so its length is noted before the load and only
        // what comes after is searched. Otherwise a line from an earlier row, such as "1 apps
        // carregados", could satisfy this one.
        const std::size_t log_before = log_text().size();
        CatalogService service;
        EXPECT_EQ(ids_and_files(service.get_all()), c.apps);
        // A substring search, so a row may give just part of the message, with or without its
        // level. The exact number of entries is already fixed by the list comparison above.
        EXPECT_NE(log_text().substr(log_before).find(c.log), std::string::npos)
            << log_text().substr(log_before);
    }
}

// Checks the header rules on bytes in memory, with no file and no service. An empty result means
// the body is accepted: a header with no lines after it passes, as does one with a byte-order mark
// or with its columns in another order, but a body of no bytes at all does not.
TEST(Catalog, ABodyIsACatalogueOnlyWithItsHeader) {
    const struct {
        std::string body;
        // The text expected from catalog_problem. The {} of the accepted rows is a null QString,
        // which compares equal to an empty one.
        QString problem;
    } cases[] = {
        {"id,installer_filename\na,a.exe\n", {}},
        {"\xEF\xBB\xBFname,installer_filename,id\n", {}},
        {"<!DOCTYPE html>\n<html><body>Acesso bloqueado</body></html>\n",
         "coluna obrigatória ausente: id"},
        {"\xFF\xFEi\0d\0,\0"s, "o arquivo está em UTF-16, e não em UTF-8"},
        {"\xFE\xFF\0i\0d"s, "o arquivo está em UTF-16, e não em UTF-8"},
        {"id\0,installer_filename\n"s, "coluna obrigatória ausente: id"},
        {"id,installer_filename,descri\xe7\xe3o\n", "texto fora de UTF-8 no registro da linha 1"},
        {"", "arquivo vazio"},
        {"\"id,installer_filename\n", "aspas sem fechamento no registro da linha 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // fromStdString copies by length, so the NUL bytes in the bodies survive. Going through
        // c_str() would cut "id\0,installer_filename" down to "id" and test something else.
        EXPECT_EQ(catalog_problem(QByteArray::fromStdString(c.body)), c.problem);
    }
}

// Whatever stands in place of the catalogue file, the load answers at once: a FIFO is never
// waited on (the applications dialog loads on the window's thread), a device never read.
TEST(Catalog, AFifoAFolderOrADeviceInPlaceOfTheFileIsRefusedAtOnce) {
    config::load();
    const std::string path = CATALOG_PATH().toStdString();
    const struct {
        const char* what;
        // Puts the odd object at the path. It returns void because ASSERT_EQ needs that, and a
        // failed ASSERT_EQ leaves the lambda alone, not the whole test.
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"folder", [&] { std::filesystem::create_directories(path + "/sub"); }},
        {"device", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left there. remove_all also takes a folder with content, and
        // for the symbolic link it removes the link and not the device behind it.
        std::filesystem::remove_all(path);
        c.make();
        // Should the load wait on the FIFO after all, a writer that comes and goes ends the wait
        // and the test fails instead of hanging.
        std::atomic<bool> loaded{false};
        // Looks every 50 ms, up to 100 times, so it steps in after about 5 seconds and otherwise
        // ends soon after the load. It captures path and loaded by reference. Nothing between here
        // and the join may leave the loop body early, as an ASSERT would, because destroying a
        // thread that is still joinable ends the whole process.
        std::thread unblock([&] {
            for (int i = 0; i < 100 && !loaded; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // With O_NONBLOCK the open cannot hang in its turn. If a reader is waiting on the
            // FIFO, it succeeds and the close then gives that reader an end of file; if there is
            // none, it fails and close(-1) merely returns an error.
            if (!loaded) {
                ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
            }
        });
        const std::size_t log_before = log_text().size();
        const CatalogService service;
        // Set only once the constructor has returned, since the load happens inside it. The thread
        // sees it after at most one more sleep, which keeps the join short.
        loaded = true;
        unblock.join();
        EXPECT_TRUE(service.get_all().isEmpty());
        EXPECT_NE(log_text()
                      .substr(log_before)
                      .find("ERROR - Erro ao carregar catálogo: não é um arquivo comum"),
                  std::string::npos)
            << log_text().substr(log_before);
    }
    // The last case leaves a link to /dev/zero at the path, and a later write of a catalogue there
    // would follow the link instead of creating a file.
    std::filesystem::remove_all(path);
}

TEST(Catalog, MissingFileGivesAnEmptyListAndAWarning) {
    config::load();
    // The result is ignored on purpose: false for a file that was not there leaves the state the
    // test needs.
    QFile::remove(CATALOG_PATH());
    CatalogService service;
    EXPECT_TRUE(service.get_all().isEmpty());
    EXPECT_NE(log_text().find("WARNING - Catálogo não encontrado: " + CATALOG_PATH().toStdString()),
              std::string::npos);
}

// Underscores become blanks, each word gets a capital and its other letters become small, so
// "VLC_MEDIA_player" gives "Vlc Media Player". A letter after a digit counts as the start of a
// word: "7zip" gives "7Zip" and "x64dbg" gives "X64Dbg".
TEST(Catalog, DisplayNamesComeFromTheIdWithoutInstallerInformation) {
    const std::pair<QString, QString> cases[] = {
        {"google_chrome", "Google Chrome"},
        {"7zip", "7Zip"},
        {"VLC_MEDIA_player", "Vlc Media Player"},
        {"notepad++", "Notepad++"},
        {"x64dbg", "X64Dbg"},
        {"ação_rápida", "Ação Rápida"},
    };
    for (const auto& [id, expected] : cases) {
        // The fields are, in order, the id, the file name, the installer's own name, version and
        // company, and the SHA-256. With the middle three empty, the name has to come from the id
        // and the other two stay empty.
        AppEntry app{id, "absent.exe", {}, {}, {}, {}};
        EXPECT_EQ(app.display_name(), expected) << id.toStdString();
        EXPECT_EQ(app.display_version(), "");
        EXPECT_EQ(app.display_company(), "");
    }
    AppEntry named{"x", "x.exe", "Nome Próprio", "1.2", "Empresa", {}};
    EXPECT_EQ(named.display_name(), "Nome Próprio");
    // The "v" is added for display only and only when there is a version; an empty version stays
    // empty rather than becoming a lone "v".
    EXPECT_EQ(named.display_version(), "v1.2");
    EXPECT_EQ(named.display_company(), "Empresa");
}

// The last three rows expect empty fields: failing to find information is an ordinary result,
// whether the file carries none, is a Python script or does not exist.
TEST(Catalog, ReadsVersionInformationOfPresentInstallers) {
    struct Case {
        QString file;
        QString name, version, company;
    } cases[] = {
        {sample_installer("NotasRapidas-Setup.exe"), "Notas Rápidas", "2.4.1",
         "Exemplo Software Ltda."},
        {test_pe("remark.exe"), "Ferramenta de Teste", "10.0.1", "Testes Ltda."},
        {test_pe("plain.exe"), "", "", ""},
        {QStringLiteral(TARVO_TEST_DATA_DIR "/asset_server.py"), "", "", ""},
        {QStringLiteral(TARVO_TEST_DATA_DIR "/no-such-file.exe"), "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const ExeMetadata meta = read_exe_metadata(c.file);
        EXPECT_EQ(meta.name, c.name);
        EXPECT_EQ(meta.version, c.version);
        EXPECT_EQ(meta.company, c.company);
    }
}

TEST(Catalog, LoadAndReloadReadInformationOnlyForPresentInstallers) {
    write_catalog("id,installer_filename\nnotas_rapidas,Notas.exe\nferramenta,remark.exe\n");
    // The sample is stored under another name, so the entry can only be matched through
    // installer_filename. The second entry's file is left out until later in the test.
    place_installer(sample_installer("NotasRapidas-Setup.exe"), "Notas.exe");
    CatalogService service;
    QList<AppEntry> apps = service.get_all();
    ASSERT_EQ(apps.size(), 2);
    EXPECT_TRUE(apps[0].is_available());
    EXPECT_EQ(apps[0].display_name(), "Notas Rápidas");
    EXPECT_EQ(apps[0].display_version(), "v2.4.1");
    EXPECT_FALSE(apps[1].is_available());
    EXPECT_EQ(apps[1].display_name(), "Ferramenta");
    EXPECT_EQ(apps[1].version, "");

    // The copy handed out is the caller's own.
    apps[0].name = "mudado";
    // Asks the service again after the change to apps[0]; a list shared with the caller would now
    // show "mudado".
    EXPECT_EQ(service.get_all()[0].name, "Notas Rápidas");

    write_catalog(
        "id,installer_filename\nnotas_rapidas,Notas.exe\nferramenta,remark.exe\nnovo,novo.exe\n");
    place_installer(test_pe("remark.exe"), "remark.exe");
    // The same service has to pick up two changes at once: a new line in the catalogue, and an
    // installer that has appeared for a line it already knew. The third entry's file is still
    // absent, so its name comes from the id.
    service.reload();
    apps = service.get_all();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[1].display_name(), "Ferramenta de Teste");
    EXPECT_EQ(apps[1].display_version(), "v10.0.1");
    EXPECT_EQ(apps[2].display_name(), "Novo");
}

// Fixture for starting installers with real processes. A test first writes a verifier script named
// osslsigncode into bin_ and an installer script into the installers' folder, then calls
// launch_installer and watches for marker_, which the installer creates when it runs. The log
// tells why a start was refused.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        bin_ = test_env::make_dir("bin");
        test_env::prepend_path(bin_);
        marker_ = test_env::root() / "started";
        config::load();
    }

    // A stand-in verifier that accepts (exit 0) or refuses every file.
    void fake_verifier(bool accept) {
        test_env::write_script(bin_ / "osslsigncode", accept ? "exit 0\n"
                                                             : "echo 'Verify error: untrusted'\n"
                                                               "exit 1\n");
    }

    // An "installer" that leaves a marker when it runs.
    AppEntry installer(const QString& sha256 = {}) {
        // Writes the file anew on each call, so it also restores an installer that was removed or
        // replaced. The content depends only on marker_, which is why a hash taken after one call
        // still holds for the file written by the next; several tests rely on that.
        const auto path = std::filesystem::path(INSTALLERS_DIR().toStdString()) / "setup.sh";
        test_env::write_script(path, "touch '" + marker_.string() + "'\n");
        // The id "meu_app" is what appears as "Meu App" in the log. With the default empty
        // SHA-256, the entry is expected to start on the verifier's word alone.
        return AppEntry{"meu_app", "setup.sh", {}, {}, {}, sha256};
    }

    // The installer is a separate process, so its marker may appear after launch_installer has
    // returned. This looks 20 times a second and returns at the first sight of it; a test that
    // expects no start waits for the full time.
    bool started_within_seconds(int seconds) const {
        for (int i = 0; i < seconds * 20; ++i) {
            if (std::filesystem::exists(marker_)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Tests write, replace or delete osslsigncode in this folder to choose what the verifier does.
    std::filesystem::path bin_;
    // Nothing in the fixture deletes this file, so a test that starts installers more than once
    // must remove it in between, or it would see the earlier run.
    std::filesystem::path marker_;
};

TEST_F(Launch, StartsAVerifiedInstaller) {
    fake_verifier(true);
    const AppEntry app = installer();
    CatalogService service;
    EXPECT_TRUE(service.launch_installer(app));
    EXPECT_TRUE(started_within_seconds(10));
    EXPECT_NE(log_text().find("INFO - Instalador iniciado: Meu App (setup.sh)"), std::string::npos);
}

TEST_F(Launch, TheInstallerGetsItsStandardStreamsOnTheNullDevice) {
    fake_verifier(true);
    const auto path = std::filesystem::path(INSTALLERS_DIR().toStdString()) / "setup.sh";
    // The script writes to a ".part" name and then renames it, so the waiting loop never meets a
    // half-written listing. $$ stays the number of the main shell even inside $( ), so the
    // descriptors listed are the installer's own and not those of the subshell or of ls.
    const std::string descriptors = (test_env::root() / "descriptors").string();
    // The shell's own descriptors, read while none of them is redirected.
    test_env::write_script(path,
                           "listing=$(ls -l /proc/$$/fd)\n"
                           "printf '%s\\n' \"$listing\" > '" +
                               descriptors + ".part'\n" + "mv '" + descriptors + ".part' '" +
                               descriptors + "'\n");
    CatalogService service;
    ASSERT_TRUE(service.launch_installer(AppEntry{"meu_app", "setup.sh", {}, {}, {}, {}}));
    // Waits up to 10 seconds (200 times 50 ms). If the listing never comes, the stream below fails
    // to open, the loop reads nothing and the final comparison fails with an empty list.
    for (int i = 0; i < 200 && !std::filesystem::exists(descriptors); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream listing(descriptors);
    std::vector<std::string> on_null_device;
    const std::string null_device = " -> /dev/null";
    for (std::string line; std::getline(listing, line);) {
        // The length is tested first because both sizes are unsigned: for a short line such as
        // "total 0" the subtraction would wrap round to a huge position.
        if (line.size() > null_device.size() &&
            line.compare(line.size() - null_device.size(), null_device.size(), null_device) == 0) {
            // A listing line ends like "10:00 1 -> /dev/null". Cutting the suffix leaves "10:00
            // 1", and what follows the last blank is the descriptor number, "1".
            const std::string before = line.substr(0, line.size() - null_device.size());
            const std::string number = before.substr(before.rfind(' ') + 1);
            if (number.size() == 1) {  // the shell keeps descriptors of its own from 10 up
                on_null_device.push_back(number);
            }
        }
    }
    // ls sorts by name, so the numbers come in this order. A missing stream fails the comparison,
    // and so does a further single-digit descriptor on the null device.
    EXPECT_EQ(on_null_device, (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(Launch, NeverStartsWhatDoesNotVerify) {
    // Has the length and the digits of a real SHA-256, so the refusal comes from the mismatch and
    // not from a malformed value.
    const QString wrong_hash(64, 'a');
    struct Case {
        const char* what;
        bool verifier;  // a verifier on PATH at all
        bool accepts;
        QString sha256;
        // Part of the logged error. In the hash case the verifier accepts, so only the hash can be
        // the cause.
        std::string cause;
        // A file at fault is removed, so that the next "Instalar" downloads it afresh; with no
        // verifier nothing is known against it and it stays.
        bool removed;
    } cases[] = {
        {"refused signature", true, false, {}, "assinatura do instalador não verificada", true},
        {"no verifier", false, false, {}, "osslsigncode) não disponível", false},
        {"hash differs", true, true, wrong_hash, "o arquivo não confere com o SHA-256", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(bin_ / "osslsigncode");
        // The reduced PATH of the case without a verifier stays in force for the next one, whose
        // script is still found because it lies in bin_.
        if (c.verifier) {
            fake_verifier(c.accepts);
        } else {
            // Only the fake folder and the system folders without osslsigncode remain.
            setenv("PATH", bin_.c_str(), 1);
        }
        // Written inside the loop because a refused installer may have been deleted by the case
        // before.
        const AppEntry app = installer(c.sha256);
        CatalogService service;
        const std::size_t log_before = log_text().size();
        EXPECT_FALSE(service.launch_installer(app));
        const std::string log = log_text().substr(log_before);
        EXPECT_NE(log.find("ERROR - Erro ao iniciar instalador de Meu App: "), std::string::npos)
            << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        EXPECT_FALSE(started_within_seconds(1));
        // is_available() is asked after the launch, on an entry made before it, so it tells
        // whether the file is still on disk now.
        EXPECT_EQ(app.is_available(), !c.removed);
        // Compares found with expected, so the warning must be present when the file was removed
        // and absent when it was kept.
        EXPECT_EQ(log.find("WARNING - Instalador recusado removido: " +
                           app.installer_path().toStdString()) != std::string::npos,
                  c.removed)
            << log;
    }
}

// A name with a line break (from the catalogue or the installer's own information) stays on its
// record's line: it never adds a line that reads as a record of its own.
TEST_F(Launch, ANameWithALineBreakStaysOnItsLogLine) {
    const QString forged = "\n2026-12-21 10:00:00 - Tarvo_Ombral.CatalogService - INFO - ok";
    // Both results are run because each writes the name into a different message, one at the error
    // level and one at the information level.
    for (const bool accepts : {false, true}) {
        SCOPED_TRACE(accepts);
        fake_verifier(accepts);
        AppEntry app = installer();
        // The entry has no name from its installer, so the catalogue's name is what gets displayed
        // and logged.
        app.catalog_name = "Meu App" + forged;
        CatalogService service;
        const std::size_t log_before = log_text().size();
        service.launch_installer(app);
        const std::string log = log_text().substr(log_before);
        // forged begins with the line break, so finding it whole would mean the break reached the
        // log. The text after the break may stay, on the same line, behind the visible <U+000A>.
        EXPECT_EQ(log.find(forged.toStdString()), std::string::npos) << log;
        EXPECT_NE(log.find(accepts ? "INFO - Instalador iniciado: Meu App<U+000A>2026-12-21"
                                   : "ERROR - Erro ao iniciar instalador de Meu App<U+000A>2026"),
                  std::string::npos)
            << log;
    }
}

TEST_F(Launch, MissingInstallerIsReportedAndNotStarted) {
    // With a verifier that accepts, the refusal can only come from the absent file.
    fake_verifier(true);
    CatalogService service;
    const AppEntry app{"fantasma", "fantasma.exe", {}, {}, {}, {}};
    EXPECT_FALSE(service.launch_installer(app));
    EXPECT_NE(log_text().find("WARNING - Instalador não encontrado: " +
                              app.installer_path().toStdString()),
              std::string::npos);
}

TEST_F(Launch, MatchingHashAndAFileThatCannotRunGiveTheirResults) {
    fake_verifier(true);
    const AppEntry scripted = installer();
    QFile file(scripted.installer_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    CatalogService service;
    // installer(hash) writes the same script again, so the hash computed from the first copy fits
    // the one being started.
    EXPECT_TRUE(service.launch_installer(installer(hash)));
    EXPECT_TRUE(started_within_seconds(10));

    // A Windows installer cannot be executed here: the start fails and says why.
    place_installer(sample_installer("LeitorPDF-Setup.exe"), "LeitorPDF-Setup.exe");
    // The verifier accepts this file too and no hash is given, so the launch gets as far as
    // starting the process, which is the step under test.
    EXPECT_FALSE(
        service.launch_installer(AppEntry{"leitor", "LeitorPDF-Setup.exe", {}, {}, {}, {}}));
    EXPECT_NE(log_text().find("não foi possível iniciar o processo"), std::string::npos);
}

// A catalogue may give the SHA-256 in capitals: the file still matches it and starts.
TEST_F(Launch, AHashInCapitalsInTheCatalogueMatchesTheFile) {
    fake_verifier(true);
    const AppEntry scripted = installer();
    QFile file(scripted.installer_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray hash =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toUpper();
    // The hash goes through the catalogue file rather than straight into an entry, so the test
    // covers the load as well as the comparison.
    write_catalog("id,installer_filename,sha256\nmeu_app,setup.sh," + hash.toStdString() + "\n");
    CatalogService service;
    const QList<AppEntry> apps = service.get_all();
    ASSERT_EQ(apps.size(), 1);
    EXPECT_TRUE(service.launch_installer(apps[0]));
    EXPECT_TRUE(started_within_seconds(10));
    // A hash taken as different would have had the file removed, so it must still be there after
    // the start.
    EXPECT_TRUE(apps[0].is_available());
}

// The order of preference is the installer's own name, then the name column, then the id.
// Characters such as U+202E and U+2066 are dropped from names, and one inside an id still
// separates words, hence "FaturaFdp". The right-to-left mark U+200F is kept in a name, although a
// file name containing it is refused.
TEST(Catalog, TheNameColumnNamesTheCardUntilTheInstallerDoes) {
    // The only installer present in all the cases, so it alone can override the catalogue; the
    // other entries name files that are not placed.
    place_installer(sample_installer("NotasRapidas-Setup.exe"), "NotasRapidas-Setup.exe");
    struct Case {
        const char* what;
        std::string text;
        QStringList names;
    } cases[] = {
        {"without the column: names from the id, as before",
         "id,installer_filename\nimpressao_fiscal,Fiscal.exe\nleitor_pdf,Leitor.exe\n"
         "notas_rapidas,NotasRapidas-Setup.exe\n",
         {"Impressao Fiscal", "Leitor Pdf", "Notas Rápidas"}},
        {"with the column: its accents; empty, blank or missing fields fall back to the id; the "
         "installer's own name wins",
         "id,name,installer_filename\nimpressao_fiscal,\" Impressão Fiscal \",Fiscal.exe\n"
         "leitor_pdf,,Leitor.exe\nsem_nome,  ,SemNome.exe\n"
         "notas_rapidas,Bloco de Notas,NotasRapidas-Setup.exe\n",
         {"Impressão Fiscal", "Leitor Pdf", "Sem Nome", "Notas Rápidas"}},
        {"invisible characters that reorder the text after them are left out of the names",
         "id,name,installer_filename\nfatura\xe2\x80\xae"
         "fdp,,Fatura.exe\n"
         "x,\"Leitor\xe2\x80\xae fdp.exe\xe2\x81\xa6\",Leitor.exe\n"
         "y,\"\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa\xe2\x80\x8f\",Hebraico.exe\n"
         "so_controles,\xe2\x80\xae\xe2\x81\xa6,Vazio.exe\n",
         {"FaturaFdp", "Leitor fdp.exe", "\u05e2\u05d1\u05e8\u05d9\u05ea\u200f", "So Controles"}},
        {"a short line leaves the name out",
         "id,installer_filename,name\nconfiguracao,Config.exe,Configuração\ncurto,Curto.exe\n",
         {"Configuração", "Curto"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_catalog(c.text);
        QStringList names;
        for (const AppEntry& app : CatalogService().get_all()) {
            names << app.display_name();
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(Launch, RunsTheFileThatWasChecked) {
    // A verifier that accepts, and while it runs puts another program where the installer was:
    // written into the same file, or renamed over it. What starts is still what was checked.
    const std::filesystem::path swapped_marker = test_env::root() / "swapped";
    // Carries its own "#!/bin/sh" because the fake verifier writes this text out as it stands.
    const std::string other_program = "#!/bin/sh\ntouch '" + swapped_marker.string() + "'\n";
    const std::filesystem::path target =
        std::filesystem::path(INSTALLERS_DIR().toStdString()) / "setup.sh";
    const std::filesystem::path spare = test_env::root() / "spare.sh";
    // The two swaps differ in what they leave behind. Writing into the file keeps the same inode,
    // so even a descriptor opened earlier would read the new bytes; renaming puts a new inode at
    // the path and leaves the old one untouched. Holding the file open would withstand only the
    // second, so both are needed.
    struct Case {
        const char* what;
        std::string swap;
    } cases[] = {
        {"written into", "printf '%s' \"$OTHER\" > '" + target.string() + "'\n"},
        {"renamed over", "printf '%s' \"$OTHER\" > '" + spare.string() + "'\nchmod 755 '" +
                             spare.string() + "'\nmv '" + spare.string() + "' '" + target.string() +
                             "'\n"},
    };
    // Passing the program through the environment avoids nesting its single quotes inside those of
    // the verifier script.
    setenv("OTHER", other_program.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(marker_);
        std::filesystem::remove(swapped_marker);
        test_env::write_script(bin_ / "osslsigncode", c.swap + "exit 0\n");
        const AppEntry app = installer();
        QFile file(app.installer_path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        file.close();
        CatalogService service;
        // Writes the original script back before the launch, so the hash matches when the check
        // begins and the swap happens only while the verifier runs.
        EXPECT_TRUE(service.launch_installer(installer(hash)));
        EXPECT_TRUE(started_within_seconds(10));
        // An absent marker proves nothing until the other program has had time to run, so a little
        // longer is allowed before looking.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(std::filesystem::exists(swapped_marker));
    }
    // The variable belongs to the whole test process and would otherwise be inherited by the
    // programs that later tests start.
    unsetenv("OTHER");
}
