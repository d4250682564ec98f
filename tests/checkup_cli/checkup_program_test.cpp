// The console programs themselves (checkup, checkup-engine, wallpaper), run as child processes:
// their options and usage errors, detection without repair, the JSON report, and how they behave
// without a usable standard output or display.

#include "platform/registry.h"
#include "support/test_env.h"
#include "support/virtual_screen.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    bool finished = false;
    int status = -1;  // -1 unless the program ended normally
    QByteArray out;
    QString err;
};

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

class ConsoleProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's own folder, with the background picture that a repair draws on.
        base_ = test_env::make_dir("program-base");
        images_ = base_ / "assets" / "images";
        fs::create_directories(images_);
        fs::copy_file(fs::path(TARVO_SOURCE_DIR) / "assets" / "images" / "wallpaper.jpeg",
                      images_ / "wallpaper.jpeg");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"), qpath(base_));
    }

    // Runs a program of the build to its end (60 s at most by default); with `close_stdout` it
    // starts without a standard output at all, as `program >&-` does.
    ProgramRun run(const QString& program, const QStringList& arguments, bool close_stdout = false,
                   int timeout_ms = 60000) const {
        QProcess process;
        process.setProcessEnvironment(env_);
        process.setWorkingDirectory(qpath(test_env::work_dir()));
        const QString path = QStringLiteral(TARVO_BIN_DIR "/") + program;
        if (close_stdout || !redirect_.isEmpty()) {
            const QString redirect = close_stdout ? QStringLiteral(">&-") : redirect_;
            process.start(QStringLiteral("/bin/sh"),
                          QStringList{"-c", "exec \"$0\" \"$@\" " + redirect, path} + arguments);
        } else {
            process.start(path, arguments);
        }
        ProgramRun result;
        result.finished = process.waitForFinished(timeout_ms);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (result.finished && process.exitStatus() == QProcess::NormalExit) {
            result.status = process.exitCode();
        }
        result.out = process.readAllStandardOutput();
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    fs::path generated() const { return images_ / "wallpaper_generated.png"; }
    bool has_logs() const { return fs::exists(base_ / "logs"); }
    QString log() const {
        return QString::fromStdString(test_env::read_file(base_ / "logs" / "tarvo_ombral.log"));
    }

    fs::path base_;
    fs::path images_;
    QProcessEnvironment env_;
    QString redirect_;  // a shell redirection for the program's run, such as ">/dev/full"
};

void set_wallpaper_value(const std::string& value) {
    auto key =
        platform::registry::Key::open("Control Panel\\Desktop", platform::registry::Access::Write);
    ASSERT_TRUE(key.ok());
    ASSERT_EQ(key.set_string("Wallpaper", value), platform::registry::Status::Ok);
}

std::optional<std::string> wallpaper_value() {
    auto key =
        platform::registry::Key::open("Control Panel\\Desktop", platform::registry::Access::Read);
    return key.read_string("Wallpaper");
}

std::string hive() {
    return test_env::read_file(test_env::hive_file());
}

TEST_F(ConsoleProgram, HelpListsTheDescriptionAndTheOptions) {
    const ProgramRun run = this->run(QStringLiteral("checkup"), {QStringLiteral("--help")});
    EXPECT_EQ(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Módulo de Checkup Tarvo-Ombral"))) << run.out.data();
    for (const char* option : {"-h, --help +Mostra a ajuda nas opções da linha de comando\\.",
                               "--silent +Executa em modo silencioso \\(para startup\\)",
                               "--check-only +Apenas verifica, sem corrigir nada",
                               "--json +Escreve o relatório em JSON na saída padrão"}) {
        EXPECT_TRUE(out.contains(QRegularExpression(QString::fromUtf8(option)))) << option;
    }
    // No promise of Qt's own options, which the program does not take.
    EXPECT_FALSE(out.contains(QStringLiteral("--help-all"))) << run.out.data();
    EXPECT_FALSE(has_logs());
}

TEST_F(ConsoleProgram, UsageErrorsEndWithStatusTwoBeforeAnything) {
    struct Case {
        const char* program;
        QStringList arguments;
        const char* usage;  // text the usage on standard error must hold
    };
    const Case cases[] = {
        {"checkup", {"--bogus"}, "--silent"},
        {"checkup", {"--silent", "extra"}, "--silent"},
        {"checkup", {"--help-all"}, "--check-only"},
        // Qt's options are not taken by Qt: they are this program's usage errors.
        {"checkup", {"-reverse"}, "--json"},
        {"checkup", {"-platform", "xcb"}, "--json"},
        {"checkup", {"-style", "Fusion"}, "--json"},
        {"checkup-engine", {"--help"}, "Não aceita argumentos."},
        {"checkup-engine", {"-platform", "offscreen"}, "Não aceita argumentos."},
        {"checkup-engine", {"extra"}, "Não aceita argumentos."},
        {"wallpaper", {"--bogus"}, "Não aceita argumentos."},
        {"wallpaper", {"-platform", "offscreen"}, "Não aceita argumentos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.join(' ').toStdString());
        const ProgramRun run = this->run(QString::fromUtf8(c.program), c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.data();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Uso:"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.usage))) << run.err.toStdString();
        // Nothing ran: no data folders, no log, no wallpaper.
        EXPECT_FALSE(has_logs());
        EXPECT_FALSE(fs::exists(generated()));
        EXPECT_EQ(wallpaper_value(), std::nullopt);
    }
}

// Detection and remediation as a device-management service runs them.
TEST_F(ConsoleProgram, CheckOnlyFindsWithoutRepairingAndFindsNothingAfterTheRepair) {
    set_wallpaper_value("/home/maria/ferias.jpg");
    const std::string before = hive();

    ProgramRun run = this->run(QStringLiteral("checkup"), {"--check-only", "--silent"});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(hive(), before);
    EXPECT_FALSE(fs::exists(generated()));
    EXPECT_TRUE(log().contains(QStringLiteral(
        "Tarvo_Ombral.CheckupModule - WARNING - Verificação concluída - 1 problema(s) "
        "encontrado(s), nenhuma correção aplicada\n")))
        << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Corrigindo")));

    run = this->run(QStringLiteral("checkup"), {"--silent"});
    EXPECT_EQ(run.status, 1);  // problems were found, even though all were repaired
    EXPECT_EQ(wallpaper_value(), generated().string());
    const std::string repaired = hive();
    const std::string picture = test_env::read_file(generated());
    ASSERT_FALSE(picture.empty());

    run = this->run(QStringLiteral("checkup"), {"--check-only"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(hive(), repaired);
    EXPECT_EQ(test_env::read_file(generated()), picture);
}

QJsonObject parse_whole(const QByteArray& out) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " in: " << out.data();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

TEST_F(ConsoleProgram, JsonReportIsAllThereIsOnStandardOutput) {
    // A wallpaper value with quotes, a backslash and letters beyond ASCII, carried into
    // `current` as it resolves.
    const std::string odd = "/home/joão/\"Férias\" \\ çã.jpg";
    set_wallpaper_value(odd);
    const std::string before = hive();

    ProgramRun run = this->run(QStringLiteral("checkup"), {"--json", "--check-only"});
    EXPECT_EQ(run.status, 1);
    ASSERT_TRUE(run.out.endsWith('\n'));
    EXPECT_EQ(run.out.count('\n'), 1) << "one line: " << run.out.data();
    QJsonObject report = parse_whole(run.out);
    EXPECT_EQ(report.value("program").toString(), QStringLiteral("Tarvo - Ombral"));
    EXPECT_EQ(report.value("version").toString(), QStringLiteral("1.0.0"));
    EXPECT_FALSE(report.value("host").toString().isEmpty());
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                    .match(report.value("time").toString())
                    .hasMatch())
        << report.value("time").toString().toStdString();
    EXPECT_EQ(report.value("mode").toString(), QStringLiteral("check-only"));
    EXPECT_EQ(report.value("issues_found").toInt(-1), 1);
    EXPECT_EQ(report.value("fixes_applied").toArray(), QJsonArray());
    EXPECT_FALSE(report.contains("error"));
    const QJsonArray checks = report.value("checks").toArray();
    ASSERT_EQ(checks.size(), 1);
    const QJsonObject check = checks.at(0).toObject();
    EXPECT_EQ(check.value("module").toString(), QStringLiteral("wallpaper"));
    EXPECT_EQ(check.value("status").toString(), QStringLiteral("needs_update"));
    EXPECT_EQ(check.value("message").toString(),
              QStringLiteral("Papel de parede precisa ser atualizado"));
    EXPECT_EQ(check.value("current").toString(), QString::fromStdString(odd));
    EXPECT_EQ(check.value("expected").toString(), QString::fromStdString(generated().string()));
    // The log went to the file only: standard error stays empty on a run that did not fail.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("INFO - === Iniciando Checkup ===")));
    EXPECT_EQ(hive(), before);

    // With the repair, whose console lines go nowhere but the log.
    run = this->run(QStringLiteral("checkup"), {"--json", "--silent"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.count('\n'), 1) << "one line: " << run.out.data();
    report = parse_whole(run.out);
    EXPECT_EQ(report.value("mode").toString(), QStringLiteral("repair"));
    EXPECT_EQ(report.value("fixes_applied").toArray(),
              (QJsonArray{QJsonObject{{"module", "wallpaper"}, {"ok", true}}}));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Corrigindo: wallpaper")));
    EXPECT_EQ(wallpaper_value(), generated().string());
}

TEST_F(ConsoleProgram, JsonReportOfAProgramThatCannotStart) {
    // The log folder cannot be created where a file of that name lies.
    test_env::write_script(base_ / "logs", "");
    const ProgramRun run = this->run(QStringLiteral("checkup"), {"--json", "--check-only"});
    EXPECT_EQ(run.status, 1);
    const QJsonObject report = parse_whole(run.out);
    EXPECT_TRUE(report.value("error").toString().contains(QStringLiteral("logs")))
        << run.out.data();
    EXPECT_EQ(report.value("checks").toArray(), QJsonArray());
    EXPECT_EQ(report.value("issues_found").toInt(-1), 0);
    EXPECT_TRUE(run.err.contains(report.value("error").toString()));
}

// A report that cannot be written is a failure, told on standard error: never a silent 0.
TEST_F(ConsoleProgram, JsonReportThatCannotBeWrittenFailsTheRun) {
    const struct {
        const char* redirect;
        const char* cause;
    } cases[] = {
        {">/dev/full", "não há espaço no disco"},
        {">&-", "a saída padrão não está aberta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        redirect_ = QString::fromUtf8(c.redirect);
        const ProgramRun run = this->run(QStringLiteral("checkup"), {"--json", "--check-only"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  QStringLiteral("Não foi possível escrever o relatório na saída padrão: ") +
                      QString::fromUtf8(c.cause) + QLatin1Char('\n'));
    }
    // With nothing wrong, even without problems found, the same run ends with 0.
    redirect_.clear();
    set_wallpaper_value(generated().string());
    ASSERT_EQ(this->run(QStringLiteral("checkup"), {"--silent"}).status, 0);
    EXPECT_EQ(this->run(QStringLiteral("checkup"), {"--json", "--check-only"}).status, 0);
}

// What a device-management service keeps of a silent run: the last line of standard output, the
// one-line summary; standard error stays empty.
TEST_F(ConsoleProgram, SilentRunsEndWithTheSummary) {
    set_wallpaper_value("/home/maria/ferias.jpg");
    const struct {
        QStringList arguments;
        int status;
        const char* summary;
    } cases[] = {
        {{"--check-only", "--silent"},
         1,
         "Tarvo - Ombral: Verificação concluída - 1 problema(s) encontrado(s), nenhuma correção "
         "aplicada: wallpaper (needs_update)"},
        {{"--silent"}, 1, "Tarvo - Ombral: Checkup concluído - 1 problema(s), 1 corrigido(s)"},
        {{"--check-only", "--silent"}, 0, "Tarvo - Ombral: Verificação concluída - sistema OK"},
        {{"--silent"}, 0, "Tarvo - Ombral: Checkup concluído - sistema OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = this->run(QStringLiteral("checkup"), c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.last().isEmpty()) << "ends with a line break";
        EXPECT_EQ(lines.at(lines.size() - 2), QString::fromUtf8(c.summary)) << run.out.data();
    }
}

// The cause in the JSON `error` field is the user's language, not the system's.
TEST_F(ConsoleProgram, JsonErrorGivesTheCauseInPortuguese) {
    fs::create_directory_symlink("logs", base_ / "logs");  // a link to itself
    const ProgramRun run = this->run(QStringLiteral("checkup"), {"--json", "--check-only"});
    EXPECT_EQ(run.status, 1);
    const QString error = parse_whole(run.out).value("error").toString();
    EXPECT_EQ(error,
              QStringLiteral("Não foi possível criar a pasta %1: links simbólicos demais (ou "
                             "em ciclo) no caminho")
                  .arg(qpath(base_ / "logs")));
}

// A data folder that cannot be made fails each program that checks or repairs, and the cause
// goes to standard error: a device-management service must never read it as a clean run.
TEST_F(ConsoleProgram, ADataFolderThatCannotBeMadeFailsTheRunAndSaysWhy) {
    fs::create_directory_symlink("logs", base_ / "logs");  // a link to itself
    const QString cause =
        QStringLiteral("Não foi possível criar a pasta %1").arg(qpath(base_ / "logs"));
    for (const char* program : {"checkup", "checkup-engine", "wallpaper"}) {
        SCOPED_TRACE(program);
        const ProgramRun run = this->run(QString::fromUtf8(program), {});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(cause)) << run.err.toStdString();
    }
}

struct ProgramCase {
    const char* program;
    QStringList arguments;
    int status;
};

// The wallpaper needs repair at first; each program ends with its usual status.
const ProgramCase kPrograms[] = {
    {"checkup", {"--help"}, 0}, {"checkup", {"--check-only"}, 1},
    {"checkup", {}, 1},         {"checkup-engine", {}, 0},
    {"wallpaper", {}, 0},
};

// The programs draw off screen: a display that cannot be opened, even one that Qt is told to
// use, does not stop them.
TEST_F(ConsoleProgram, RunWithADisplayThatCannotBeOpened) {
    env_.insert(QStringLiteral("DISPLAY"), QStringLiteral(":64999"));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const ProgramCase& c : kPrograms) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.join(' ').toStdString());
        fs::remove(generated());
        set_wallpaper_value("/home/maria/ferias.jpg");
        const ProgramRun run = this->run(QString::fromUtf8(c.program), c.arguments);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    }
}

// Started without a standard output while a display is there: nothing opened later takes the
// place of the missing stream, and every program ends as usual.
TEST_F(ConsoleProgram, RunWithoutAStandardOutput) {
    const QStringList missing = test_env::VirtualScreen::missing_tools({"Xvfb"});
    ASSERT_TRUE(missing.isEmpty()) << "Xvfb missing (scripts/install-deps installs it)";
    test_env::VirtualScreen screen;
    const QString error = screen.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    env_ = screen.environment();
    env_.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"), qpath(base_));
    for (const ProgramCase& c : kPrograms) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.join(' ').toStdString() + " >&-");
        fs::remove(generated());
        set_wallpaper_value("/home/maria/ferias.jpg");
        const ProgramRun run = this->run(QString::fromUtf8(c.program), c.arguments, true);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    }
}

// A log that is a FIFO, with or without a reader, never stops a program: each runs to its usual
// end, and the records go to its console.
TEST_F(ConsoleProgram, RunWithTheLogAFifo) {
    fs::create_directories(base_ / "logs");
    const fs::path fifo = base_ / "logs" / "tarvo_ombral.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool reader : {false, true}) {
        const int end = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        for (const ProgramCase& c : kPrograms) {
            if (c.arguments == QStringList{"--help"}) {
                continue;
            }
            SCOPED_TRACE(std::string(c.program) + (reader ? " (FIFO with a reader)" : ""));
            fs::remove(generated());
            set_wallpaper_value("/home/maria/ferias.jpg");
            const ProgramRun run =
                this->run(QString::fromUtf8(c.program), c.arguments, false, 20000);
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        }
        if (end >= 0) {
            char buffer[64];
            EXPECT_EQ(::read(end, buffer, sizeof buffer), 0) << "nothing went into the FIFO";
            ::close(end);
        }
    }
    const ProgramRun run = this->run(QStringLiteral("checkup"), {"--check-only"}, false, 20000);
    EXPECT_TRUE(QString::fromUtf8(run.out).contains(
        QStringLiteral("WARNING - Não foi possível abrir o arquivo de log ") + qpath(fifo) +
        QStringLiteral(": não é um arquivo comum")))
        << run.out.data();
}

// An X server that never answers as one: it accepts and then stays silent, sends garbage, or
// sends the start of a setup reply and no more. Listens on an abstract Unix socket, where XCB
// looks first for display ":N".
class FakeXServer {
public:
    enum class Behaviour { Silent, Garbage, PartialReply };

    explicit FakeXServer(Behaviour behaviour) : behaviour_(behaviour) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int attempt = 0; attempt < 50 && display_ < 0; ++attempt) {
            const int number = 40000 + static_cast<int>((::getpid() * 31 + attempt) % 20000);
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: "\0..."
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                display_ = number;
            }
        }
        if (display_ >= 0 && ::listen(listener_, 16) == 0) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~FakeXServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const int client : clients_) {
            ::close(client);
        }
        ::close(listener_);
    }
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    // ":N", or empty when no socket could be set up.
    QString display() const {
        return thread_.joinable() ? QStringLiteral(":%1").arg(display_) : QString();
    }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            ++connections_;
            clients_.push_back(client);
            if (behaviour_ == Behaviour::Garbage) {
                const std::string garbage(64, '\x7f');
                (void)!::write(client, garbage.data(), garbage.size());
            } else if (behaviour_ == Behaviour::PartialReply) {
                // Success, protocol 11.0, 4,000 more bytes announced; 8 of them sent.
                const unsigned char start[] = {1, 0, 11, 0, 0, 0, 0xE8, 0x03,
                                               1, 2, 3,  4, 5, 6, 7,    8};
                (void)!::write(client, start, sizeof start);
            }
        }
    }

    Behaviour behaviour_;
    int listener_ = -1;
    int display_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

// A display that never answers counts as no display: the checkup goes on with "no monitors"
// after a short wait, instead of waiting for ever.
TEST_F(ConsoleProgram, RunWithADisplayThatNeverAnswers) {
    const struct {
        FakeXServer::Behaviour behaviour;
        const char* name;
    } cases[] = {
        {FakeXServer::Behaviour::Silent, "silent"},
        {FakeXServer::Behaviour::Garbage, "garbage"},
        {FakeXServer::Behaviour::PartialReply, "partial reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXServer server(c.behaviour);
        ASSERT_FALSE(server.display().isEmpty());
        env_.insert(QStringLiteral("DISPLAY"), server.display());
        fs::remove(generated());
        set_wallpaper_value("/home/maria/ferias.jpg");
        ProgramRun run = this->run(QStringLiteral("checkup"), {"--silent"}, false, 20000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_EQ(wallpaper_value(), generated().string());
        // The repaired wallpaper is found as it is, without monitors to compare.
        run = this->run(QStringLiteral("checkup"), {"--check-only"}, false, 20000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_GT(server.connections(), 0) << "the monitors were asked for";
    }
}

}  // namespace
