/*
 * Checks the ping command lines, the NetworkChecker, the lenient UTF-8 decoding and the wizard's
 * settings tables. A fake ping answers, refuses, stalls or hangs by host and records its
 * arguments, so the tests compare what was started as well as what was returned. The system name
 * is passed in with the settings, which lets the Windows branches run on a POSIX machine. A
 * LogCursor created before a call supplies the lines that call logged, often compared as a
 * complete list. PATH and the environment variables are shared by the whole process, so the order
 * in which fakes are created and variables are reset matters.
 */
#include "modules/network_troubleshoot/services/network_checker.h"
#include "common/text_decoding.h"
#include "modules/network_troubleshoot/config.h"
#include "network_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

using namespace network_troubleshoot;
namespace fs = std::filesystem;
namespace settings_of = network_troubleshoot::config;
using network_test::FakePing;
using network_test::LogCursor;

namespace {

// Documentation addresses: only ever handed to the fake ping.
const QString HOST_A = QStringLiteral("192.0.2.1");
const QString HOST_B = QStringLiteral("192.0.2.2");

// Aims the local address probe at loopback, so that no outside route is needed. The ping timeout
// is left at its default, which shows up as 3 in the recorded commands.
NetworkChecker::Settings settings(QStringList hosts, const QString& system = "debian") {
    NetworkChecker::Settings s;
    s.hosts = std::move(hosts);
    s.system_name = system;
    s.local_ip_probe = QStringLiteral("127.0.0.1");
    return s;
}

}  // namespace

TEST(PingCommand, BuildsOneEchoRequestPerSystem) {
    struct Case {
        QString system;
        int timeout;
        QStringList expected;
    };
    // The timeout is given in seconds, but the Windows form passes milliseconds: 3 becomes 3000
    // there and stays 3 elsewhere. The name is matched whole and without regard to case, so
    // "WINDOWS" counts, while "windows server" and an empty name get the other form.
    const std::vector<Case> cases = {
        {"Windows", 3, {"ping", "-n", "1", "-w", "3000", "example.host"}},
        {"windows", 5, {"ping", "-n", "1", "-w", "5000", "example.host"}},
        {"WINDOWS", 1, {"ping", "-n", "1", "-w", "1000", "example.host"}},
        {"debian", 3, {"ping", "-c", "1", "-W", "3", "example.host"}},
        {"linux", 5, {"ping", "-c", "1", "-W", "5", "example.host"}},
        {"osx", 2, {"ping", "-c", "1", "-W", "2", "example.host"}},
        {"", 3, {"ping", "-c", "1", "-W", "3", "example.host"}},
        {"windows server", 3, {"ping", "-c", "1", "-W", "3", "example.host"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ping_command(c.system, "example.host", c.timeout), c.expected)
            << c.system.toStdString();
    }
    // The builder that picks by system name has to agree with the two direct ones.
    EXPECT_EQ(ping_command_windows("h", 5), ping_command("Windows", "h", 5));
    EXPECT_EQ(ping_command_other("h", 5), ping_command("debian", "h", 5));
}

TEST(NetworkChecker, PingRunsTheChildWithTheVectorOfTheSystem) {
    FakePing ping("argv");
    ping.answer(HOST_A.toStdString());
    EXPECT_TRUE(NetworkChecker(settings({}, "Windows")).ping_host(HOST_A, 5));
    EXPECT_TRUE(NetworkChecker(settings({}, "debian")).ping_host(HOST_A, 5));
    // Without an explicit timeout the default applies, hence "-W 3" in the third recorded call.
    // The fake was told of no answer for this host, which counts as no reply.
    EXPECT_FALSE(NetworkChecker(settings({}, "debian")).ping_host(HOST_B));
    EXPECT_EQ(ping.calls(), QStringList({"-n 1 -w 5000 192.0.2.1", "-c 1 -W 5 192.0.2.1",
                                         "-c 1 -W 3 192.0.2.2"}));
}

TEST(NetworkChecker, OnlyARealEchoReplyCounts) {
    // Windows' ping ends with status 0 when a router answers "Destination host unreachable".
    for (const QString system : {"Windows", "debian"}) {
        SCOPED_TRACE(system.toStdString());
        FakePing ping("unreachable-" + system.toStdString());
        ping.unreachable(HOST_A.toStdString());
        ping.answer(HOST_B.toStdString());
        // The unreachable host is the only one configured, so the verdict is offline even though
        // HOST_B would answer.
        const NetworkChecker checker(settings({HOST_A}, system));
        EXPECT_FALSE(checker.ping_host(HOST_A));
        EXPECT_FALSE(checker.check_internet_connectivity());
        EXPECT_TRUE(checker.ping_host(HOST_B));
    }
    struct Case {
        QString system;
        QByteArray output;
        bool reply;
    };
    // What counts as a reply depends on the system: the last row is a Windows-style reply and is
    // refused for "debian". The Portuguese reply shows that the English wording is not required,
    // and both "icmp_seq=" and "seq=" pass. The "From" row contains "icmp_seq=1" as well, so that
    // text alone must not be enough.
    const std::vector<Case> cases = {
        {"Windows", "Resposta de 192.0.2.1: bytes=32 tempo=12ms TTL=117\r\n", true},
        {"Windows", "Reply from 192.0.2.254: Destination host unreachable.\r\n", false},
        {"Windows", "Esgotado o tempo limite do pedido.\r\n", false},
        {"Windows", "", false},
        {"debian", "64 bytes from 192.0.2.1: icmp_seq=1 ttl=117 time=12.1 ms\n", true},
        {"debian", "64 bytes from 192.0.2.1: seq=0 ttl=64 time=0.071 ms\n", true},
        {"debian", "From 192.0.2.254 icmp_seq=1 Destination Host Unreachable\n", false},
        {"debian", "Reply from 192.0.2.1: bytes=32 time<1ms TTL=128\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_echo_reply(c.system, c.output), c.reply)
            << c.system.toStdString() << ": " << c.output.toStdString();
    }
}

TEST(NetworkChecker, SystemProgramsComeFromTheSystemFolderWhenOneIsGiven) {
    // The stand-in of the system folder, and another `ping` first on PATH.
    FakePing system_folder("system-folder");
    // Created second, so its folder comes before the other one on PATH.
    FakePing on_path("on-path");
    system_folder.answer_all(true);
    on_path.answer_all(true);
    const NetworkChecker checker(settings({}, "debian"));
    EXPECT_TRUE(checker.ping_host(HOST_A));
    // The same checker is used before and after, so the folder has to be looked up at each ping
    // and not once at construction.
    setenv("TARVO_OMBRAL_SYSTEM_DIR", system_folder.dir().c_str(), 1);
    EXPECT_TRUE(checker.ping_host(HOST_B));
    // Removed again so that later tests find their fake through PATH.
    unsetenv("TARVO_OMBRAL_SYSTEM_DIR");
    EXPECT_EQ(on_path.calls(), QStringList{"-c 1 -W 3 192.0.2.1"});
    EXPECT_EQ(system_folder.calls(), QStringList{"-c 1 -W 3 192.0.2.2"});
}

TEST(NetworkChecker, ConnectivityTriesEveryHostInOrderAndNeedsOneAnswer) {
    struct Case {
        bool a_answers;
        bool b_answers;
        bool online;
        QString line;
    };
    const std::vector<Case> cases = {
        {true, true, true, "INFO - Conectividade: OK (2/2 hosts responderam)"},
        {true, false, true, "INFO - Conectividade: OK (1/2 hosts responderam)"},
        {false, true, true, "INFO - Conectividade: OK (1/2 hosts responderam)"},
        {false, false, false, "INFO - Conectividade: FALHOU (0/2 hosts responderam)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The running number gives each round a fake of its own, so the recorded calls belong to
        // that round only.
        FakePing ping("verdict" + std::to_string(n++));
        ping.answer(HOST_A.toStdString(), c.a_answers);
        ping.answer(HOST_B.toStdString(), c.b_answers);
        LogCursor log;
        EXPECT_EQ(NetworkChecker(settings({HOST_A, HOST_B})).check_internet_connectivity(),
                  c.online);
        // Both hosts are pinged in every row, even when the first has already answered. Stopping
        // early would turn the 2/2 of the first row into a smaller count.
        EXPECT_EQ(ping.calls(), QStringList({"-c 1 -W 3 192.0.2.1", "-c 1 -W 3 192.0.2.2"}));
        EXPECT_EQ(log.lines("NetworkChecker"),
                  QStringList({"INFO - Verificando conectividade de internet...", c.line}));
    }
}

TEST(NetworkChecker, EmptyHostListStartsNothingAndIsOffline) {
    FakePing ping("empty");
    // Any ping that did start would succeed, so the offline verdict can only come from the empty
    // list.
    ping.answer_all(true);
    LogCursor log;
    EXPECT_FALSE(NetworkChecker(settings({})).check_internet_connectivity());
    EXPECT_TRUE(ping.calls().isEmpty());
    EXPECT_TRUE(log.lines("NetworkChecker")
                    .contains("INFO - Conectividade: FALHOU (0/0 hosts responderam)"));
}

TEST(NetworkChecker, HangingPingIsKilledAfterTimeoutPlusOneSecond) {
    FakePing ping("hang");
    ping.hang(HOST_A.toStdString());
    LogCursor log;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(NetworkChecker(settings({})).ping_host(HOST_A, 1));
    const qint64 waited = clock.elapsed();
    // One second of timeout plus the extra second makes about 2000 ms; the bound sits slightly
    // lower to allow for timer inaccuracy.
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 15000);  // far below the fake's 30 s: it was stopped, not waited for
    const long pid = ping.pid();
    // Required before the call below, because kill() with zero or a negative number addresses
    // process groups instead of one process.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it has ended
    // and has also been reaped, as a zombie would still be found.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(log.lines("NetworkChecker"),
              QStringList({"WARNING - Timeout ao fazer ping para 192.0.2.1"}));
}

TEST(NetworkChecker, ReplyWithinTheExtraSecondStillCounts) {
    FakePing ping("slow");
    // The two calls add up: the fake first delays, then replies. With a timeout of 1 the child may
    // run for about 2 s, so a reply that comes after the first second must still be read.
    ping.slow(HOST_A.toStdString());
    ping.answer(HOST_A.toStdString());
    EXPECT_TRUE(NetworkChecker(settings({})).ping_host(HOST_A, 1));
}

TEST(NetworkChecker, HangingFirstHostDoesNotStopTheSecond) {
    NetworkChecker::Settings s = settings({HOST_A, HOST_B});
    // Shortens the wait for the hanging host to about 2 s; the default of 3 would make it 4.
    s.ping_timeout = 1;
    FakePing ping("hang-then-answer");
    ping.hang(HOST_A.toStdString());
    ping.answer(HOST_B.toStdString());
    LogCursor log;
    EXPECT_TRUE(NetworkChecker(s).check_internet_connectivity());
    // The timeout warning stands between the start and the verdict, and the count shows that
    // HOST_B was still asked afterwards.
    EXPECT_EQ(log.lines("NetworkChecker"),
              QStringList({"INFO - Verificando conectividade de internet...",
                           "WARNING - Timeout ao fazer ping para 192.0.2.1",
                           "INFO - Conectividade: OK (1/2 hosts responderam)"}));
}

TEST(NetworkChecker, MissingPingProgramCountsAsNoReply) {
    network_test::NoPrograms no_programs;
    LogCursor log;
    EXPECT_FALSE(NetworkChecker(settings({HOST_A, HOST_B})).check_internet_connectivity());
    const QStringList lines = log.lines("NetworkChecker");
    // Two hosts give four lines: the start, one error for each host, and the verdict. The second
    // error shows that a program that cannot be started does not end the loop. Fatal, as the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith("ERROR - Erro ao fazer ping para 192.0.2.1: "));
    // Some reason has to follow the prefix. Its wording is left open, so only the length is
    // compared.
    EXPECT_GT(lines[1].size(), QString("ERROR - Erro ao fazer ping para 192.0.2.1: ").size());
    EXPECT_TRUE(lines[2].startsWith("ERROR - Erro ao fazer ping para 192.0.2.2: "));
    EXPECT_EQ(lines[3], "INFO - Conectividade: FALHOU (0/2 hosts responderam)");
}

TEST(NetworkChecker, LocalAddressFollowsTheRouteOfTheProbe) {
    // The answer is the machine's own address on the way to the probe, and for a loopback probe
    // that is loopback itself.
    EXPECT_EQ(NetworkChecker(settings({})).get_local_ip(), "127.0.0.1");

    // The first probe is no address at all and the second is a valid IPv6 one. Both are refused,
    // so the probe has to be IPv4, and the caller gets a fixed word together with one logged
    // error.
    for (const QString& probe : {QStringLiteral("not-an-address"), QStringLiteral("::1")}) {
        NetworkChecker::Settings s = settings({});
        s.local_ip_probe = probe;
        LogCursor log;
        EXPECT_EQ(NetworkChecker(s).get_local_ip(), "Desconhecido");
        const QStringList lines = log.lines("NetworkChecker");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("ERROR - Erro ao obter IP local: "));
    }
}

TEST(NetworkChecker, AdapterReportByOutcome) {
    const fs::path dir = test_env::make_dir("ipconfig");
    test_env::prepend_path(dir);
    const fs::path program = dir / "ipconfig";
    // Every run appends its arguments, so a missing file shows that nothing ran, and the content
    // shows how often it did.
    const std::string record = "echo \"$*\" >> '" + (dir / "calls").string() + "'\n";

    // Not Windows: nothing runs.
    test_env::write_script(program, record + "exit 0");
    AdapterReport report = NetworkChecker(settings({}, "debian")).get_network_adapter_status();
    EXPECT_EQ(report.status, "not_supported");
    // An unsupported system is told apart from a failure: the adapter list is present but empty,
    // and there is no output value at all.
    ASSERT_TRUE(report.adapters.has_value());
    EXPECT_TRUE(report.adapters->isEmpty());
    EXPECT_FALSE(report.output.has_value());
    EXPECT_FALSE(fs::exists(dir / "calls"));

    // Success: the whole output, with the bytes that do not decode dropped.
    test_env::write_script(
        program, record + "printf 'Adaptador Ethernet:\\n\\377  Endere\\303\\247o IPv4\\n'");
    // Octal 377 can never occur in UTF-8 and is dropped, while 303 247 is a valid pair and becomes
    // the "ç" of the expected text.
    report = NetworkChecker(settings({}, "Windows")).get_network_adapter_status();
    EXPECT_EQ(report.status, "ok");
    EXPECT_EQ(report.output, QStringLiteral("Adaptador Ethernet:\n  Endereço IPv4\n"));
    EXPECT_EQ(test_env::read_file(dir / "calls"), "/all\n");

    test_env::write_script(program, "echo partial; exit 1");
    report = NetworkChecker(settings({}, "Windows")).get_network_adapter_status();
    EXPECT_EQ(report.status, "error");
    // A non-zero exit status discards what was already printed. The output is then set but empty,
    // where the unsupported case leaves it unset.
    EXPECT_EQ(report.output, QString(""));

    // Declared only at this point, because the cases above need their script to be found.
    network_test::NoPrograms no_programs;
    LogCursor log;
    report = NetworkChecker(settings({}, "Windows")).get_network_adapter_status();
    EXPECT_EQ(report.status, "error");
    const QStringList lines = log.lines("NetworkChecker");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("ERROR - Erro ao verificar adaptadores: "));
}

TEST(NetworkChecker, DiagnosticRecordPingsEveryHostTwiceInOrder) {
    FakePing ping("diagnostic");
    // HOST_A is given no answer, so the record has to hold one failure and one success.
    ping.answer(HOST_B.toStdString());
    LogCursor log;
    const DiagnosticInfo info = NetworkChecker(settings({HOST_A, HOST_B})).get_diagnostic_info();
    EXPECT_TRUE(info.timestamp.isEmpty());
    EXPECT_EQ(info.local_ip, "127.0.0.1");
    EXPECT_TRUE(info.internet_connectivity);
    // The pairs follow the order of the configured hosts, with the failed one kept in the list.
    const QList<QPair<QString, bool>> expected = {{HOST_A, false}, {HOST_B, true}};
    EXPECT_EQ(info.ping_results, expected);
    EXPECT_EQ(info.adapter_status, "not_supported");
    // Each host is pinged once for the overall verdict and once for its own entry: 2 x 2 = 4
    // calls.
    EXPECT_EQ(ping.calls().size(), 4);
    EXPECT_EQ(log.lines("NetworkChecker"),
              QStringList({"INFO - Coletando informações de diagnóstico...",
                           "INFO - Verificando conectividade de internet...",
                           "INFO - Conectividade: OK (1/2 hosts responderam)",
                           "INFO - Informações de diagnóstico coletadas"}));
}

TEST(Utf8Decoding, DropsWhatDoesNotDecode) {
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    // Only the bytes that do not decode disappear; the text on both sides closes up. The third
    // literal is split because "b" and "c" are hexadecimal digits and would otherwise be read as
    // part of the escape before them.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"Conex\xC3\xA3o \xE2\x9C\x93 \xF0\x9F\x8E\xAB", QStringLiteral("Conexão ✓ 🎫")},
        {"a\xFF"
         "b\x80"
         "c",
         "abc"},
        {"over\xC0\xAFlong", "overlong"},        // overlong '/'
        {"sur\xED\xA0\x80rogate", "surrogate"},  // UTF-16 surrogate
        {"cut\xE2\x9C", "cut"},                  // truncated at the end
        {"big\xF4\x90\x80\x80!", "big!"},        // above U+10FFFF
        {"\xC3\x28x", "(x"},                     // bad continuation keeps the next byte
    };
    // A failing input is printed in hexadecimal, as its invalid bytes would not be readable as
    // text.
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf8_dropping_invalid(c.bytes), c.expected) << c.bytes.toHex().data();
    }
}

TEST(NetworkSettings, HostsAndStepTables) {
    const QStringList& hosts = settings_of::NETWORK_TEST_HOSTS();
    ASSERT_EQ(hosts.size(), 2);
    for (const QString& host : hosts) {
        // A host name would not parse to an IPv4 address, so this holds the list to numeric
        // entries, which need no name resolution.
        EXPECT_EQ(QHostAddress(host).protocol(), QAbstractSocket::IPv4Protocol)
            << host.toStdString();
    }
    // The sandbox keeps the probe on loopback; without that it aims at the first test host.
    EXPECT_EQ(NetworkChecker::default_local_ip_probe(), QStringLiteral("127.0.0.1"));
    // With the override gone the default is worked out afresh, which shows that it is not
    // remembered from the call above.
    qunsetenv("TARVO_OMBRAL_ROUTE_PROBE");
    EXPECT_EQ(NetworkChecker::default_local_ip_probe(), hosts.first());
    // Put back for the tests that follow in this process, so that their default probe stays on
    // loopback.
    qputenv("TARVO_OMBRAL_ROUTE_PROBE", "127.0.0.1");
    EXPECT_EQ(settings_of::PING_TIMEOUT, 3);
    EXPECT_EQ(settings_of::STEP_COUNT, 3);
    // Steps are numbered from 1, and each of the three tables needs an entry for every one of
    // them.
    const QList<int> keys = {1, 2, 3};
    EXPECT_EQ(settings_of::STEP_TITLES().keys(), keys);
    EXPECT_EQ(settings_of::STEP_INSTRUCTIONS().keys(), keys);
    EXPECT_EQ(settings_of::STEP_IMAGES().keys(), keys);
    EXPECT_EQ(settings_of::STEP_IMAGES().value(2),
              QString::fromStdString((test_env::base_dir() / "modules" / "network_troubleshoot" /
                                      "assets" / "step2_placeholder.png")
                                         .string()));
}
