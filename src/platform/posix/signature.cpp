#include "platform/signature.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace platform::signature {
namespace {

constexpr const char* DEFAULT_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
constexpr auto VERIFY_TIMEOUT = std::chrono::seconds(30);

struct Run {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;
    std::string output;
};

// Runs `args` (no shell), collecting standard output and error, bounded by `timeout`.
Run run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    Run result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        if (result.output.size() < 64 * 1024) {
            result.output.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (result.timed_out) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timed_out && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

// A report of one field ("PE checksum   : 0000439F"), which says nothing about the failure.
bool is_field_report(const std::string& line) {
    return line.find(" : ") != std::string::npos && line.find("rror") == std::string::npos;
}

// The most telling line of the verifier's output: its last error line, else its last line that
// is not a field report.
std::string last_line(const std::string& text) {
    std::string best;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") != std::string::npos && line != "Failed" &&
            !is_field_report(line) &&
            (best.find("rror") == std::string::npos || line.find("rror") != std::string::npos)) {
            best = line;
        }
        start = end + 1;
    }
    return best;
}

// Versions before 2.6 neither fetch revocation lists nor know the option that turns that off.
bool verifier_knows_ignore_cdp() {
    static const bool known = [] {
        const Run help = run({"osslsigncode", "--help"}, VERIFY_TIMEOUT);
        return help.output.find("-ignore-cdp") != std::string::npos;
    }();
    return known;
}

}  // namespace

Verdict verify_executable(const std::filesystem::path& file) {
    Verdict verdict;
    std::string bundle = DEFAULT_CA_BUNDLE;
    if (const char* value = std::getenv("SSL_CERT_FILE"); value && *value) {
        bundle = value;
    }
    // -ignore-cdp keeps the check offline: no CRL is fetched from the certificate's addresses.
    std::vector<std::string> args = {"osslsigncode", "verify",      "-CAfile",
                                     bundle,         "-TSA-CAfile", bundle};
    if (verifier_knows_ignore_cdp()) {
        args.push_back("-ignore-cdp");
    }
    args.insert(args.end(), {"-in", file.string()});
    const Run result = run(args, VERIFY_TIMEOUT);
    if (!result.started) {
        verdict.reason = "verificador de assinaturas (osslsigncode) não disponível";
    } else if (result.timed_out) {
        verdict.reason = "a verificação da assinatura excedeu o tempo limite";
    } else if (result.exit_code != 0) {
        const std::string detail = last_line(result.output);
        verdict.reason = "assinatura digital inválida ou ausente";
        if (!detail.empty()) {
            verdict.reason += " (" + detail + ")";
        }
    } else {
        verdict.verified = true;
    }
    return verdict;
}

}  // namespace platform::signature
