/*
 * Tests how the proxy service reads, applies and logs the proxy settings, using a hive file in
 * place of the registry and shell scripts in place of netsh. Applying writes the registry values
 * first and then runs netsh; the registry step decides the result, while the netsh outcome is only
 * logged. The tests share process-wide state: the hive file, PATH, the working directory and the
 * log. Each one therefore prepares what it depends on, and those that compare the whole log need
 * it to hold no earlier lines from the service. The last test covers the UTF-8 decoder on its own.
 */
#include "modules/proxy_setup/services/proxy_service.h"
#include "common/text_decoding.h"

#include "proxy_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace proxy_setup;
using namespace proxy_test;

namespace {

// Expected server as literal text. The first test ties PROXY_SERVER to it, so a build configured
// with another host fails there.
const std::string kServer = "10.0.0.1:3128";

TEST(ProxyConfig, ServerIsHostColonPort) {
    EXPECT_EQ(PROXY_SERVER, PROXY_HOST + QStringLiteral(":3128"));
    EXPECT_EQ(PROXY_SERVER.toStdString(), kServer);  // the build's default host
    EXPECT_EQ(STEP_TITLES.size(), STEP_COUNT);
    EXPECT_EQ(STEP_INSTRUCTIONS.size(), STEP_COUNT);
}

// An absent optional leaves the value out of the hive, which is a different case from an empty
// string. The last three fields are the expected answers of the three queries.
struct ReadCase {
    const char* name;
    std::optional<std::uint32_t> enable;
    std::optional<std::string> server;
    const char* current;
    bool enabled;
    bool correct;
};

// The enabled flag follows ProxyEnable alone, so it is true even without a server. The current
// proxy is empty unless enabled, and the correct flag needs an exact match: a server with a
// trailing blank is returned with that blank and does not count as correct.
TEST(ProxyServiceRead, ReadsOnlyAnEnabledServerAndComparesItExactly) {
    const ReadCase cases[] = {
        {"nothing set", std::nullopt, std::nullopt, "", false, false},
        {"disabled with the server present", 0u, kServer, "", false, false},
        {"server without ProxyEnable", std::nullopt, kServer, "", false, false},
        {"enabled, right server", 1u, kServer, "10.0.0.1:3128", true, true},
        {"any non-zero value enables", 7u, kServer, "10.0.0.1:3128", true, true},
        {"enabled without a server", 1u, std::nullopt, "", true, false},
        {"enabled with an empty server", 1u, std::string(), "", true, false},
        {"per-protocol form", 1u, "http=10.0.0.1:3128;https=10.0.0.1:3128",
         "http=10.0.0.1:3128;https=10.0.0.1:3128", true, false},
        {"trailing blank", 1u, kServer + " ", "10.0.0.1:3128 ", true, false},
        {"another server", 1u, "192.168.7.7:8080", "192.168.7.7:8080", true, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding deletes the previous hive, so no row inherits values; the first row leaves no
        // hive file at all.
        seed_hive(c.enable, c.server);
        const ProxyService service;
        EXPECT_EQ(service.get_current_proxy(), QString::fromUtf8(c.current));
        EXPECT_EQ(service.is_proxy_enabled(), c.enabled);
        EXPECT_EQ(service.is_correct_proxy_set(), c.correct);
    }
    // Missing keys and values are no error.
    EXPECT_EQ(log_lines(QStringLiteral("ProxyService")), QStringList());
}

TEST(ProxyServiceRead, ProxyEnableOfAnotherTypeReadsAsOffAndIsLogged) {
    seed_hive(std::nullopt, kServer);
    // Stores the text "1" where a DWORD is expected, so the value exists but has the wrong type.
    open_settings(reg::Access::Write).set_string("ProxyEnable", "1");
    const ProxyService service;
    EXPECT_EQ(service.get_current_proxy(), QString());
    EXPECT_FALSE(service.is_proxy_enabled());
    EXPECT_FALSE(service.is_correct_proxy_set());
    const QStringList lines = log_lines(QStringLiteral("ProxyService"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("ERROR - Erro ao ler proxy atual: ")))
        << lines.first().toStdString();
}

TEST(ProxyServiceApply, WritesBothValuesWithTheirTypesAndLeavesTheRestAlone) {
    install_fake_netsh("ok", "exit 0");
    // Starts from the opposite state, disabled and with another server, so both values have to be
    // overwritten.
    seed_hive(0u, "old.example:80");
    {
        // The inner scope releases this write handle before the service does its own writing.
        reg::Key key = open_settings(reg::Access::Write);
        key.set_string("ProxyOverride", "<local>;*.intra");
        key.set_string("AutoConfigURL", "http://127.0.0.1/proxy.pac");
        key.set_dword("MigrateProxy", 1);
    }
    EXPECT_TRUE(ProxyService().apply_proxy());
    // Snapshot of the whole hive file, compared byte for byte after the second apply.
    const std::string first = test_env::read_file(test_env::hive_file());

    const reg::Key key = open_settings(reg::Access::Read);
    EXPECT_EQ(key.read_dword("ProxyEnable"), std::optional<std::uint32_t>(1));
    EXPECT_EQ(key.read_string("ProxyEnable"), std::nullopt);  // a DWORD, not text
    EXPECT_EQ(key.read_string("ProxyServer"), std::optional<std::string>(kServer));
    EXPECT_EQ(key.read_string("ProxyOverride"), std::optional<std::string>("<local>;*.intra"));
    EXPECT_EQ(key.read_string("AutoConfigURL"),
              std::optional<std::string>("http://127.0.0.1/proxy.pac"));
    EXPECT_EQ(key.read_dword("MigrateProxy"), std::optional<std::uint32_t>(1));
    EXPECT_TRUE(ProxyService().is_correct_proxy_set());

    // Applying again changes nothing and answers the same.
    EXPECT_TRUE(ProxyService().apply_proxy());
    EXPECT_EQ(test_env::read_file(test_env::hive_file()), first);
}

// netsh_ok is the expected result of the netsh step alone; apply_proxy() must return true in all
// the rows.
struct NetshCase {
    const char* name;
    std::string script;
    bool netsh_ok;
    QString netsh_line;  // expected log line of the netsh step
};

TEST(ProxyServiceApply, NetshOutcomeIsLoggedButNeverChangesTheResult) {
    // Lies outside the per-case folders so that it can be read after the loop. The hanging script
    // writes its shell's process id here and then uses exec, so the sleep keeps that same id.
    const auto pid_file = test_env::root() / "netsh.pid";
    // In the third row, printf turns the octal escapes into bytes: 377 is never valid in UTF-8 and
    // is dropped, while 303 247 and 303 243 decode to "ç" and "ã", giving "Falha na operação".
    const NetshCase cases[] = {
        {"exit 0", "echo 'Current WinHTTP proxy settings' ; exit 0", true,
         QStringLiteral("INFO - Proxy netsh winhttp configurado com sucesso")},
        {"exit 1 with a message", "echo 'Erro: acesso negado.' >&2 ; exit 1", false,
         QStringLiteral("WARNING - netsh retornou código 1: Erro: acesso negado.")},
        {"undecodable bytes dropped",
         "printf 'Falha \\377na opera\\303\\247\\303\\243o' >&2 ; exit 5", false,
         QStringLiteral("WARNING - netsh retornou código 5: Falha na operação")},
        {"hang", "echo $$ > '" + pid_file.string() + "' ; exec sleep 60", false,
         QStringLiteral("WARNING - Timeout ao configurar proxy via netsh")},
    };
    for (const NetshCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows across rows, so the count taken here is used to cut off the lines of
        // earlier ones.
        const int logged_before = log_lines(QStringLiteral("ProxyService")).size();
        seed_hive(std::nullopt, std::nullopt);
        // The first script line records each argument on a line of its own in a relative file
        // named args.
        const auto dir = install_fake_netsh(c.name, "printf '%s\\n' \"$@\" > args\n" + c.script);
        // The script inherits this working directory, which is why args ends up in the folder of
        // the current case.
        std::filesystem::current_path(dir);

        const ProxyService service;
        // 700 ms leaves time for the quick scripts but is far below the 60 seconds of the hanging
        // one.
        EXPECT_TRUE(service.apply_proxy(std::chrono::milliseconds(700)));
        EXPECT_EQ(test_env::read_file(dir / "args"), "winhttp\nset\nproxy\n" + kServer + "\n");
        // The order is part of the check: registry update, netsh outcome, then the overall
        // success, even when netsh failed.
        EXPECT_EQ(log_lines(QStringLiteral("ProxyService")).mid(logged_before),
                  QStringList({QStringLiteral("INFO - Registro atualizado: "
                                              "ProxyServer=10.0.0.1:3128, ProxyEnable=1"),
                               c.netsh_line,
                               QStringLiteral("INFO - Proxy configurado com sucesso: "
                                              "10.0.0.1:3128")}));
        // Runs netsh a second time, after the log comparison, so its extra line falls into the
        // next row's starting count. In the hanging row this run also overwrites the process id
        // file, so the check after the loop concerns this later process.
        EXPECT_EQ(service._apply_netsh_proxy(std::chrono::milliseconds(700)), c.netsh_ok);
    }
    // The hung netsh was killed, not left behind.
    const std::string pid_text = test_env::read_file(pid_file);
    // std::stol throws on empty text, so the test must stop here if the script never wrote its id.
    ASSERT_FALSE(pid_text.empty());
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    // Signal 0 delivers nothing and only looks the process up. A killed child that was not yet
    // reaped would still be found, so ESRCH shows that it was both ended and waited for.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProxyServiceApply, MissingNetshIsAWarning) {
    const auto empty = test_env::make_dir("no-netsh");
    // Replaces PATH entirely instead of adding to it, so that no netsh can be found in another
    // folder.
    setenv("PATH", empty.c_str(), 1);
    EXPECT_FALSE(ProxyService()._apply_netsh_proxy());
    const QStringList lines = log_lines(QStringLiteral("ProxyService"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines.first().startsWith(QStringLiteral("WARNING - Erro ao configurar proxy via netsh: ")))
        << lines.first().toStdString();
}

TEST(ProxyServiceApply, ReadOnlyHiveFailsWithThePermissionMessage) {
    install_fake_netsh("fail", "echo 'Acesso negado.' >&2 ; exit 1");
    seed_hive(0u, "192.168.7.7:8080");
    // Read-only mode makes the registry write fail while the hive stays readable, so its content
    // can be compared afterwards.
    ASSERT_EQ(::chmod(test_env::hive_file().c_str(), 0444), 0);
    const std::string before = test_env::read_file(test_env::hive_file());

    const ProxyService service;
    EXPECT_FALSE(service.apply_proxy(std::chrono::milliseconds(2000)));
    EXPECT_EQ(test_env::read_file(test_env::hive_file()), before);
    // netsh still runs after the registry write was refused; its warning sits between the two
    // errors.
    EXPECT_EQ(log_lines(QStringLiteral("ProxyService")),
              QStringList({QStringLiteral("ERROR - Sem permissão para gravar no registro"),
                           QStringLiteral("WARNING - netsh retornou código 1: Acesso negado."),
                           QStringLiteral("ERROR - Falha ao configurar proxy no registro")}));
    EXPECT_FALSE(service.is_correct_proxy_set());
}

TEST(ProxyServiceRead, UnreadableHiveReadsAsNoProxyAndIsLogged) {
    // A folder where the hive file should be cannot be read.
    const auto folder = test_env::make_dir("hive-is-a-folder");
    setenv("TARVO_OMBRAL_HKCU", folder.c_str(), 1);

    const ProxyService service;
    EXPECT_EQ(service.get_current_proxy(), QString());
    EXPECT_FALSE(service.is_proxy_enabled());
    EXPECT_FALSE(service.is_correct_proxy_set());
    const QStringList lines = log_lines(QStringLiteral("ProxyService"));
    // Three queries leave a single line, so the read error is not reported once per query.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ERROR - Erro ao ler proxy atual: ")));
}

// Invalid bytes vanish without a replacement character, and the valid text around them survives. A
// sequence is dropped as a whole: E2 82 lacks its third byte, so both bytes go and "a" remains.
TEST(Utf8Decoding, DropsOnlyTheBytesThatAreNotUtf8) {
    // The stray-continuation literal is split in two because a hex escape takes every hex digit
    // that follows, and "b" would be read as part of it.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("ok\xff"), QStringLiteral("ok")},
        {QByteArray("a\xe2\x82"), QStringLiteral("a")},          // cut short
        {QByteArray("\xc0\xafz"), QStringLiteral("z")},          // overlong
        {QByteArray("\xed\xa0\x80x"), QStringLiteral("x")},      // surrogate
        {QByteArray("\xf4\x90\x80\x80y"), QStringLiteral("y")},  // above U+10FFFF
        {QByteArray("a\x80\x80"
                    "b"),
         QStringLiteral("ab")},  // stray continuations
        {QByteArray("opera\xc3\xa7\xc3\xa3o \xf0\x9f\x8c\x90"), QStringLiteral("operação 🌐")},
    };
    for (const auto& [bytes, text] : cases) {
        // A failure prints the input as hex, since the raw bytes may not be printable.
        EXPECT_EQ(decode_utf8_dropping_invalid(bytes), text) << bytes.toHex().toStdString();
    }
}

}  // namespace
