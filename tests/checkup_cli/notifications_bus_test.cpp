// The notifications as a real notification service receives them: a private session bus with
// dunst on a virtual display, or no service at all.

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <fstream>
#include <string>

namespace {

// A session bus that activates nothing, so a service exists only when the test starts it.
const char* kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Runs the probe inside the bus. With the service, a virtual display (on a display number the
// server picks itself, so parallel tests never collide) and dunst are started first and, after
// the run, dunst's history (what it received) is written to history.json.
// clang-format off
const char* kSession = R"SH(
set -u
if [ "$WITH_SERVICE" = 1 ]; then
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$OUT/display" 2>"$OUT/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$OUT/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$OUT/display")"
    dunst -config /dev/null >"$OUT/dunst.log" 2>&1 &
    dunst_pid=$!
    for _ in $(seq 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
            grep -q true; then
            break
        fi
        sleep 0.1
    done
fi
"$PROBE" "$@"
status=$?
if [ "$WITH_SERVICE" = 1 ]; then
    dunstctl close-all
    sleep 0.3
    dunstctl history >"$OUT/history.json"
    kill "$dunst_pid" "$xvfb_pid"
    wait
fi
exit $status
)SH";
// clang-format on

enum class Facility { Service, BusOnly, NoBus };

// What one probe run leaves behind for a test to judge. The status starts at -1 so that an outcome
// nobody filled in cannot pass for a clean exit 0, and received stays empty unless the run had a
// notification service.
struct Outcome {
    int status = -1;
    QString log;
    QJsonArray received;  // dunst history entries
};

// Decodes the file's bytes as UTF-8, so accented log text compares equal to the QStringLiteral
// texts in the tests.
QString read_text(const std::filesystem::path& file) {
    return QString::fromStdString(test_env::read_file(file));
}

// Lays out a directory for the run, starts the probe through session.sh under the chosen facility,
// waits for it to end and then collects exit status, log and dunst history. It uses EXPECT rather
// than ASSERT because a fatal assertion can only return from a void function; after a failed
// expectation it still returns whatever could be read.
Outcome run_probe(const char* name, const char* scenario, Facility facility,
                  const QStringList& arguments = {}) {
    const auto dir = test_env::make_dir(name);
    const auto base = dir / "base";
    std::filesystem::create_directories(base);
    { std::ofstream(dir / "bus.conf") << kBusConfig; }
    test_env::write_script(dir / "session.sh", kSession);

    // Starts from the caller's environment, since PATH is needed to find timeout,
    // dbus-run-session, Xvfb and dunst; the entries below then replace or remove what would tie
    // the run to the real desktop.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"), QString::fromStdString(base.string()));
    env.insert(QStringLiteral("TARVO_PROBE_SCENARIO"), QString::fromLatin1(scenario));
    env.insert(QStringLiteral("PROBE"), QStringLiteral(TARVO_TEST_BIN_DIR "/checkup_notify_probe"));
    env.insert(QStringLiteral("OUT"), QString::fromStdString(dir.string()));
    env.insert(QStringLiteral("WITH_SERVICE"),
               facility == Facility::Service ? QStringLiteral("1") : QStringLiteral("0"));
    // Dropping the bus address alone is not enough: D-Bus clients may fall back to a socket named
    // bus in XDG_RUNTIME_DIR, so this has to point away from the user's own directory.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.string()));
    // For NoBus this removal leaves the probe without a session bus. For the other two,
    // dbus-run-session puts the address of its private bus into the environment of its child.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Keeps dunst off the screen of whoever runs the tests; session.sh exports a new DISPLAY once
    // Xvfb has written the number it picked.
    env.remove(QStringLiteral("DISPLAY"));

    const QString session = QString::fromStdString((dir / "session.sh").string());
    const QString conf =
        QStringLiteral("--config-file=") + QString::fromStdString((dir / "bus.conf").string());
    QString program;
    QStringList args;
    // Service and BusOnly share the same command, because the script itself decides from
    // WITH_SERVICE whether to start dunst. NoBus runs the script directly, with no bus around it.
    switch (facility) {
        case Facility::Service:
        case Facility::BusOnly:
            program = QStringLiteral("dbus-run-session");
            args << conf << QStringLiteral("--") << session;
            break;
        case Facility::NoBus:
            program = session;
            break;
    }
    // Must come after the session script, so that an argument such as --silent reaches "$@" and
    // the probe instead of being read as an option of dbus-run-session.
    args << arguments;

    QProcess process;
    process.setProcessEnvironment(env);
    // The two waiting loops in the script can take about 10 seconds each (100 times 0.1 s), which
    // fits in the 60 seconds allowed here. Since timeout ends the command before the 90-second
    // wait below runs out, a hung run normally shows up as timeout's exit status 124.
    process.start(QStringLiteral("timeout"), QStringList{QStringLiteral("60")} << program << args);
    EXPECT_TRUE(process.waitForFinished(90000));
    Outcome outcome;
    // The probe's own status: the script saves it before stopping dunst and exits with it, and
    // dbus-run-session and timeout both pass on the status of their child.
    outcome.status = process.exitCode();
    outcome.log = read_text(base / "logs" / "tarvo_ombral.log");
    if (facility == Facility::Service) {
        const QJsonDocument history = QJsonDocument::fromJson(
            QByteArray::fromStdString(test_env::read_file(dir / "history.json")));
        // dunstctl prints an object whose "data" is a list of lists, with the notifications in the
        // first one. If any level is missing, Qt hands back empty values, so this yields an empty
        // array rather than a crash.
        outcome.received = history.object().value(QStringLiteral("data")).toArray().at(0).toArray();
        // Without this check, unreadable history would look the same as "nothing arrived", which
        // is just what the silent success case expects.
        EXPECT_TRUE(history.isObject())
            << "dunst: " << test_env::read_file(dir / "dunst.log")
            << "\nstderr: " << process.readAllStandardError().toStdString();
    }
    return outcome;
}

// Each member of a history entry is itself an object with the value under "data". Going through
// QVariant lets one helper serve both texts and numbers; a missing member gives an empty string.
QString field(const QJsonValue& entry, const char* name) {
    return entry.toObject()
        .value(QLatin1String(name))
        .toObject()
        .value(QStringLiteral("data"))
        .toVariant()
        .toString();
}

TEST(NotificationService, ReceivesTitleMessageWithLineBreakAndDuration) {
    struct Case {
        const char* name;
        const char* scenario;
        QStringList arguments;
        int status;
        const char* title;  // nullptr: nothing may arrive
        QString message;
        // In microseconds, as dunst records it: 25000000 is 25 seconds and 7000000 is 7 seconds.
        qint64 timeout_us;
    };
    // The pairs with and without --silent show that the flag holds back the success notification
    // but not the warning. The exit status is the same either way: 1 for the failed repair, 0 for
    // the success.
    const Case cases[] = {
        {"warning",
         "repair-fails",
         {},
         1,
         "Checkup - Atenção Necessária",
         QStringLiteral("1 problema(s) detectado(s). 0 corrigido(s) automaticamente.\n"
                        "Abra o Tarvo-Ombral para mais detalhes."),
         25000000},
        {"warning-silent",
         "repair-fails",
         {QStringLiteral("--silent")},
         1,
         "Checkup - Atenção Necessária",
         QStringLiteral("1 problema(s) detectado(s). 0 corrigido(s) automaticamente.\n"
                        "Abra o Tarvo-Ombral para mais detalhes."),
         25000000},
        {"success",
         "ok",
         {},
         0,
         "Checkup Concluído",
         QStringLiteral("Sistema verificado com sucesso! Tudo está funcionando corretamente."),
         7000000},
        {"success-silent", "ok", {QStringLiteral("--silent")}, 0, nullptr, QString(), 0},
        {"error",
         "fails",
         {},
         1,
         "Erro no Checkup",
         QStringLiteral("Ocorreu um erro durante o checkup: registro corrompido"),
         25000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run_probe(c.name, c.scenario, Facility::Service, c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        // Also gives the silent case its meaning: an empty history must come from not sending, not
        // from an attempt that failed.
        EXPECT_FALSE(outcome.log.contains(QStringLiteral("Erro ao mostrar notificação")))
            << outcome.log.toStdString();
        if (!c.title) {
            EXPECT_TRUE(outcome.received.isEmpty());
            continue;
        }
        // Fatal because the lines below read entry 0; it ends the whole test, so later cases do
        // not run. Exactly one entry also rules out a notification sent twice.
        ASSERT_EQ(outcome.received.size(), 1) << outcome.log.toStdString();
        const QJsonValue entry = outcome.received.at(0);
        EXPECT_EQ(field(entry, "appname"), QStringLiteral("Tarvo-Ombral"));
        EXPECT_EQ(field(entry, "summary"), QString::fromUtf8(c.title));
        EXPECT_EQ(field(entry, "body"), c.message);
        EXPECT_EQ(field(entry, "timeout").toLongLong(), c.timeout_us);
    }
}

// Without a notification facility every outcome keeps its exit status; each attempted
// notification leaves an error record.
TEST(NotificationService, AbsentFacilityIsLoggedAndChangesNothing) {
    struct Case {
        const char* name;
        Facility facility;
        const char* scenario;
        int status;
        QString reason;
    };
    // The two facilities fail at different points. On the bare bus the call gets through, but no
    // one owns the notification name, so the bus answers ServiceUnknown; without a bus the
    // connection itself is missing and the program's own text is logged. The "ok" row keeps status
    // 0 although its notification is lost.
    const Case cases[] = {
        {"bus-only-warning", Facility::BusOnly, "repair-fails", 1,
         QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")},
        {"bus-only-success", Facility::BusOnly, "ok", 0,
         QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")},
        {"no-bus-warning", Facility::NoBus, "repair-fails", 1,
         QStringLiteral("barramento de sessão D-Bus indisponível")},
        {"no-bus-error", Facility::NoBus, "fails", 1,
         QStringLiteral("barramento de sessão D-Bus indisponível")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run_probe(c.name, c.scenario, c.facility);
        EXPECT_EQ(outcome.status, c.status);
        // Matches the logger name, the level and the start of the reason together, so an error
        // record from elsewhere in the log cannot satisfy it.
        EXPECT_TRUE(outcome.log.contains(
            QStringLiteral(
                " - Tarvo_Ombral.CheckupModule - ERROR - Erro ao mostrar notificação: ") +
            c.reason))
            << outcome.log.toStdString();
        // The check above would also accept repeated records; counting the phrase proves there was
        // one attempt and one record.
        EXPECT_EQ(outcome.log.count(QStringLiteral("Erro ao mostrar notificação")), 1);
    }
}

}  // namespace
