#pragma once

// Helpers of the network tests: a fake `ping` (and `ipconfig`) first on PATH, and this
// process's log lines.

#include "common/services/logger.h"
#include "config.h"
#include "modules/network_troubleshoot/views/step_widgets.h"
#include "support/test_env.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace network_test {

namespace fs = std::filesystem;

// A `ping` that records its arguments and answers by host: a host answers (an echo reply in the
// form of the system the arguments are for) when the file answer-<host> (or answer-all) exists in
// its folder, hangs when hang-<host> exists (writing its pid to "pid"), gets a router's
// "unreachable" answer with exit status 0 (as Windows' ping does) when unreachable-<host> exists,
// and is silent (exit status 1) otherwise.
class FakePing {
public:
    explicit FakePing(const std::string& name) : dir_(test_env::make_dir(name)) {
        test_env::write_script(dir_ / "ping",
                               "dir='" + dir_.string() +
                                   "'\n"
                                   "echo \"$*\" >> \"$dir/calls\"\n"
                                   "for host; do :; done\n"
                                   "if [ -f \"$dir/hang-$host\" ]; then\n"
                                   "  echo $$ > \"$dir/pid\"\n"
                                   "  exec sleep 30\n"
                                   "fi\n"
                                   "if [ -f \"$dir/slow-$host\" ]; then sleep 1; fi\n"
                                   "if [ \"$1\" = -n ]; then\n"
                                   "  reply=\"Reply from $host: bytes=32 time<1ms TTL=128\"\n"
                                   "  refusal='Reply from 192.0.2.254: Destination host "
                                   "unreachable.'\n"
                                   "else\n"
                                   "  reply=\"64 bytes from $host: icmp_seq=1 ttl=64 time=0.1 "
                                   "ms\"\n"
                                   "  refusal='From 192.0.2.254 icmp_seq=1 Destination Host "
                                   "Unreachable'\n"
                                   "fi\n"
                                   "if [ -f \"$dir/unreachable-$host\" ]; then\n"
                                   "  echo \"$refusal\"; exit 0\n"
                                   "fi\n"
                                   "if [ -f \"$dir/answer-$host\" ] || [ -f \"$dir/answer-all\" ]; "
                                   "then\n"
                                   "  echo \"$reply\"; exit 0\n"
                                   "fi\n"
                                   "exit 1");
        test_env::prepend_path(dir_);
    }

    void answer(const std::string& host, bool yes = true) { flag("answer-" + host, yes); }
    void answer_all(bool yes) { flag("answer-all", yes); }
    void hang(const std::string& host) { flag("hang-" + host, true); }
    void slow(const std::string& host) { flag("slow-" + host, true); }
    void unreachable(const std::string& host) { flag("unreachable-" + host, true); }

    // One entry per run: the arguments after the program name, joined by spaces.
    QStringList calls() const {
        const QString text = QString::fromStdString(test_env::read_file(dir_ / "calls"));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    long pid() const { return std::atol(test_env::read_file(dir_ / "pid").c_str()); }
    const fs::path& dir() const { return dir_; }

private:
    void flag(const std::string& file, bool on) {
        if (on) {
            std::ofstream(dir_ / file) << "";
        } else {
            fs::remove(dir_ / file);
        }
    }

    fs::path dir_;
};

// PATH holds only an empty folder while it lives, so no `ping` can be found.
class NoPrograms {
public:
    NoPrograms() : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", test_env::make_dir("empty-path").c_str(), 1);
    }
    ~NoPrograms() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// Clicks the test button and waits (bounded) for the test that runs off the window thread to end.
inline bool run_test(network_troubleshoot::Step3Widget* page) {
    QSignalSpy completed(page, &network_troubleshoot::Step3Widget::test_completed);
    page->test_button()->click();
    return QTest::qWaitFor([&] { return !completed.isEmpty(); }, 20000);
}

inline fs::path log_file() {
    return config::LOG_CONFIG().file.toStdString();
}

// Reads the log lines written after its creation, as "Component - LEVEL - message" (the time
// stamp and the "Tarvo_Ombral." prefix removed).
class LogCursor {
public:
    LogCursor() {
        get_logger(QStringLiteral("NetworkTest"));  // the log file exists from here on
        start_ = test_env::read_file(log_file()).size();
    }

    QStringList lines() const {
        const std::string text = test_env::read_file(log_file());
        const QString fresh = QString::fromStdString(text.substr(std::min(start_, text.size())));
        QStringList result;
        const QString prefix = QStringLiteral(" - Tarvo_Ombral.");
        for (const QString& line : fresh.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const int at = line.indexOf(prefix);
            if (at >= 0) {
                result << line.mid(at + prefix.size());
            }
        }
        return result;
    }

    // Lines of one component, as "LEVEL - message".
    QStringList lines(const QString& component) const {
        QStringList result;
        const QString head = component + QStringLiteral(" - ");
        for (const QString& line : lines()) {
            if (line.startsWith(head)) {
                result << line.mid(head.size());
            }
        }
        return result;
    }

private:
    std::size_t start_ = 0;
};

}  // namespace network_test
