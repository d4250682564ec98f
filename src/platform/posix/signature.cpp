#include "platform/signature.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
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

// The output kept of a run; what comes after it is read and dropped.
constexpr std::size_t MAX_OUTPUT = 64 * 1024;

// Starts `args` (no shell) with standard input from /dev/null and standard output and error into
// `output`; nothing when it cannot be started.
std::optional<pid_t> spawn(const std::vector<std::string>& args, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return std::nullopt;
    }
    return pid;
}

// Reads `fd` to its end into `output`; false when `deadline` comes first or `fd` cannot be
// waited on.
bool read_until_end(int fd, std::chrono::steady_clock::time_point deadline, std::string& output) {
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return false;  // the pipe cannot be waited on: waiting on would only spin
        }
        if (ready <= 0) {
            continue;  // interrupted, or nothing yet
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            return true;
        }
        if (output.size() < MAX_OUTPUT) {
            output.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

// Waits for `pid` to end: its exit code, or -1 when a signal ended it or its status is lost
// (reaped by the system when SIGCHLD is ignored).
int wait_exit_code(pid_t pid) {
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `args` (no shell), collecting standard output and error, bounded by `timeout`.
Run run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    Run result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    const std::optional<pid_t> pid = spawn(args, fds[1]);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    result.timed_out = !read_until_end(fds[0], deadline, result.output);
    ::close(fds[0]);
    if (result.timed_out) {
        ::kill(*pid, SIGKILL);
    }
    const int exit_code = wait_exit_code(*pid);
    if (!result.timed_out) {
        result.exit_code = exit_code;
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

// A name for a file that does not exist yet (the verifier creates its output file itself), in a
// private folder of the temporary folder; both are removed with this object.
class TemporaryFile {
public:
    TemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder && *folder ? folder : "/tmp") + "/tarvo-sig-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            folder_ = pattern;
            path_ = folder_ + "/signature.der";
        }
    }
    ~TemporaryFile() {
        if (!folder_.empty()) {
            ::unlink(path_.c_str());
            ::rmdir(folder_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

std::string upper_hex(const unsigned char* bytes, unsigned int size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// The certificate of the first signer of the file's signature (which the verifier has accepted),
// read from the PKCS#7 block that the verifier extracts; nothing when it cannot be read.
bool read_signer(const std::filesystem::path& file, Signer& signer) {
    TemporaryFile block;
    if (block.path().empty() ||
        run({"osslsigncode", "extract-signature", "-in", file.string(), "-out", block.path()},
            VERIFY_TIMEOUT)
                .exit_code != 0) {
        return false;
    }
    std::ifstream in(block.path(), std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> pkcs7(
        d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())), &PKCS7_free);
    if (!pkcs7) {
        return false;
    }
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> signers(
        PKCS7_get0_signers(pkcs7.get(), nullptr, 0),
        [](STACK_OF(X509) * list) { sk_X509_free(list); });
    if (!signers || sk_X509_num(signers.get()) < 1) {
        return false;
    }
    X509* certificate = sk_X509_value(signers.get(), 0);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &digest_size) != 1) {
        return false;
    }
    signer.sha256 = upper_hex(digest, digest_size);
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at >= 0) {
        unsigned char* utf8 = nullptr;
        const int size =
            ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (size >= 0) {
            signer.common_name.assign(reinterpret_cast<char*>(utf8),
                                      static_cast<std::size_t>(size));
            OPENSSL_free(utf8);
        }
    }
    return true;
}

}  // namespace

Verdict verify_executable(const std::filesystem::path& file,
                          const std::vector<std::string>& allowed_publishers) {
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
        verdict.refusal = Refusal::NoVerifier;
        verdict.reason = "verificador de assinaturas (osslsigncode) não disponível";
    } else if (result.timed_out) {
        verdict.refusal = Refusal::NoVerifier;
        verdict.reason = "a verificação da assinatura excedeu o tempo limite";
    } else if (result.exit_code != 0) {
        const std::string detail = last_line(result.output);
        verdict.refusal = result.output.find("No signature found") != std::string::npos
                              ? Refusal::Unsigned
                              : Refusal::Untrusted;
        verdict.reason = "assinatura digital inválida ou ausente";
        if (!detail.empty()) {
            verdict.reason += " (" + detail + ")";
        }
    } else if (allowed_publishers.empty()) {
        verdict.verified = true;
    } else {
        Signer signer;
        if (!read_signer(file, signer)) {
            verdict.refusal = Refusal::Untrusted;
            verdict.reason = "não foi possível ler o certificado de quem assinou o instalador";
        } else if (!is_allowed_publisher(signer, allowed_publishers)) {
            verdict = publisher_refused(signer);
        } else {
            verdict.verified = true;
        }
    }
    return verdict;
}

}  // namespace platform::signature
