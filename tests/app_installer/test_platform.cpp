// The platform pieces behind the installer: PE version reader, proxy settings, signature check.

#include "support/test_env.h"

#include "platform/common/pe_version_reader.h"
#include "platform/download_mark.h"
#include "platform/http_settings.h"
#include "platform/signature.h"
#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The iterator range converts each char to an unsigned byte modulo 256, so a char of -1 arrives as
// 0xFF whether or not the platform's char is signed.
std::vector<std::uint8_t> bytes_of(const std::string& path) {
    const std::string text = test_env::read_file(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The tests below rely on facts about this image: one translation 0409/04E4, its FileVersion text,
// a size above 1000 bytes and no signature of its own. Swapping the file means revising those
// expectations. The macro has to expand to a string literal, since the path is joined at compile
// time.
const std::string REMARK = TARVO_TEST_DATA_DIR "/data/remark.exe";

}  // namespace

TEST(PeVersionReader, QueriesTheVersionResourceLikeTheWindowsApi) {
    namespace vi = platform::version_info;
    // The calls go in a fixed order: size() gives the buffer length, read() fills the buffer, and
    // the queries then work on the buffer alone. A size of 0 means there is no version
    // information, so the test stops before read().
    std::vector<std::uint8_t> buffer(vi::size(REMARK));
    ASSERT_FALSE(buffer.empty());
    ASSERT_TRUE(vi::read(REMARK, buffer));
    const auto translations = vi::translations(buffer);
    // The pair doubles as the table name in query paths: language 0x0409 and code page 0x04E4 make
    // "040904E4".
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0].language, 0x0409);
    EXPECT_EQ(translations[0].code_page, 0x04E4);
    // Keys are compared without regard to case, as VerQueryValueW does.
    EXPECT_EQ(vi::query_string(buffer, "\\StringFileInfo\\040904e4\\fileversion"),
              "10.0.1 build de teste");
    // A missing key in a table that exists and a table for a language the image lacks both give
    // nullopt. There is no fallback to the one translation present.
    EXPECT_EQ(vi::query_string(buffer, "\\StringFileInfo\\040904E4\\NoSuchKey"), std::nullopt);
    EXPECT_EQ(vi::query_string(buffer, "\\StringFileInfo\\04160000\\ProductName"), std::nullopt);
    // Files without the resource, missing paths and folders share the answer 0, so a caller cannot
    // tell them apart by size() and needs no check of its own beforehand.
    EXPECT_EQ(vi::size(TARVO_TEST_DATA_DIR "/data/plain.exe"), 0u);
    EXPECT_EQ(vi::size(TARVO_TEST_DATA_DIR "/no-such-file"), 0u);
    EXPECT_EQ(vi::size(TARVO_TEST_DATA_DIR), 0u);  // a folder
}

// A FIFO by an installer's name answers "no version information" at once (a reader that waited
// for a writer would hold this test until its time-out): every catalogue load asks for the
// information of each installer in the folder, on the window's thread.
TEST(PeVersionReader, AFifoIsNeverWaitedOn) {
    // mkfifo fails when the path already exists, so the folder must not hold a Setup.exe yet.
    // Nothing here opens the writing end, which is what a plain blocking open for reading would
    // wait for.
    const std::filesystem::path fifo = test_env::make_dir("fifo") / "Setup.exe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(platform::version_info::size(fifo), 0u);
}

TEST(PeVersionReader, MalformedImagesNeverReadOutOfBounds) {
    // Every prefix of a real image, every byte set to 0xFF and 0x7F in turn, and random noise:
    // the reader (checked by AddressSanitizer here) must only ever answer "not found" or a value.
    const std::vector<std::uint8_t> image = bytes_of(REMARK);
    ASSERT_GT(image.size(), 1000u);
    // Counts the inputs that yielded a resource. If the reader refused every input, the loops
    // below would pass without having run a single query, so the count is checked at the end.
    int found = 0;
    auto probe = [&found](const std::vector<std::uint8_t>& data) {
        auto resource = platform::pe::extract_version_resource(data.data(), data.size());
        if (resource) {
            ++found;
            // The answers are dropped on purpose: what matters is that walking the damaged block
            // stays inside it. The three paths reach the translation list, a string table and the
            // root block.
            platform::pe::query_value(*resource, "\\VarFileInfo\\Translation");
            platform::pe::query_value(*resource, "\\StringFileInfo\\040904E4\\ProductName");
            platform::pe::query_value(*resource, "\\");
        }
    };
    // Starts with an empty buffer and, because of <=, ends with the whole image. Each prefix gets
    // a vector of exactly n bytes, so reading one byte too far leaves the heap block and
    // AddressSanitizer reports it.
    for (std::size_t n = 0; n <= image.size(); ++n) {
        probe(std::vector<std::uint8_t>(image.begin(), image.begin() + n));
    }
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Both values blow up offsets and lengths when they hit the high byte of a little-endian
        // field. A 32-bit 0x00000200 becomes 0xFF000200, negative if read as signed, or
        // 0x7F000200, which stays positive but lies far past the end.
        for (std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
            std::vector<std::uint8_t> copy = image;
            copy[i] = value;
            probe(copy);
        }
    }
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 511, which includes the empty buffer.
        std::vector<std::uint8_t> noise(random() % 512);
        for (auto& b : noise) {
            b = static_cast<std::uint8_t>(random());
        }
        // The "MZ" mark keeps the noise from being turned away on its first two bytes alone.
        // Buffers of 0 to 2 bytes stay unmarked.
        if (noise.size() > 2) {
            noise[0] = 'M';
            noise[1] = 'Z';
        }
        probe(noise);
        // Noise hardly ever contains a resource that can be extracted, so the query code is also
        // handed the raw noise as if it were a version block.
        platform::pe::query_value(noise, "\\StringFileInfo\\040904E4\\ProductName");
    }
    EXPECT_GT(found, 0);  // the untouched tail of the image still reads
}

TEST(HttpSettings, ProxyFromTheInternetSettings) {
    using platform::http::proxy_from_internet_settings;
    struct Case {
        bool enabled;
        const char* server;
        const char* scheme;
        const char* proxy;
    } cases[] = {
        {true, "10.0.0.1:3128", "https", "10.0.0.1:3128"},
        {false, "10.0.0.1:3128", "https", ""},
        {true, "", "http", ""},
        {true, "http=web:80;https=secure:443;ftp=f:21", "https", "secure:443"},
        {true, "http=web:80;https=secure:443", "HTTP", "web:80"},
        {true, "http=web:80", "https", ""},
        {true, "ftp=f:21;socks=s:1080", "https", "socks4://s:1080"},
        {true, " https = secure:443 ; ", "https", "secure:443"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proxy_from_internet_settings(c.enabled, c.server, c.scheme), c.proxy)
            << c.server << " " << c.scheme;
    }
}

// Certificates made for one test in `dir`: the roots "ca" and "other", and code-signing
// certificates issued by "ca".
class SigningAuthority {
public:
    // A failure does not throw but clears ok_, and the && then skips the remaining root, so tests
    // must check ok() before signing. With -nodes the keys have no pass phrase, which spares later
    // commands a prompt.
    explicit SigningAuthority(std::filesystem::path dir) : dir_(std::move(dir)) {
        for (const QString name : {"ca", "other"}) {
            ok_ = ok_ && run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                         name + ".key", "-out", name + ".pem", "-days", "2",
                                         "-subj", "/CN=Tarvo test " + name});
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // sign() hands it to openssl as the -extfile.
        std::ofstream(dir_ / "ext") << "keyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n";
    }

    bool ok() const { return ok_; }

    // Signs `input` as `output` (in the folder) with a new certificate for `common_name`.
    bool sign(const QString& key, const QString& common_name, const std::string& input,
              const QString& output) {
        // Three steps, each reading what the one before wrote: a key with its request, a
        // certificate issued by "ca", then the signed copy. The first failure ends the chain.
        // `key` is the stem of the file names, so two signers in one folder need different keys.
        // The commands run inside dir_, so a relative `input` would be looked up there.
        return run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key + ".key",
                               "-out", key + ".csr", "-utf8", "-subj", "/CN=" + common_name}) &&
               run("openssl",
                   {"x509", "-req", "-in", key + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", key + ".pem", "-days", "2", "-extfile", "ext"}) &&
               run("osslsigncode", {"sign", "-certs", key + ".pem", "-key", key + ".key", "-in",
                                    QString::fromStdString(input), "-out", output});
    }

    // The SHA-256 thumbprint of a certificate as openssl prints it ("AB:CD:...").
    std::string thumbprint(const QString& key) {
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(dir_.string()));
        process.start("openssl",
                      {"x509", "-in", key + ".pem", "-noout", "-fingerprint", "-sha256"});
        process.waitForFinished(30000);
        const QString text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        // The wanted text follows the '=' of the printed line. Without one, indexOf gives -1 and
        // mid(0) returns the whole output, so empty output gives an empty thumbprint.
        return text.mid(text.indexOf('=') + 1).toStdString();
    }

private:
    bool run(const QString& program, const QStringList& args) {
        QProcess process;
        // The commands name their keys, certificates and outputs by bare file name, and this is
        // what places them in the test's folder.
        process.setWorkingDirectory(QString::fromStdString(dir_.string()));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        process.waitForFinished(30000);
        // An exit code means something only after a normal exit, so a crashed tool is ruled out
        // first.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    std::filesystem::path dir_;
    bool ok_ = true;
};

TEST(Signature, AuthenticodeIsVerifiedAgainstTheTrustedRoots) {
    const auto dir = test_env::make_dir("sign");
    SigningAuthority authority(dir);
    ASSERT_TRUE(authority.ok());
    ASSERT_TRUE(authority.sign("signer", "Tarvo test signer", REMARK, "signed.exe"));

    using platform::signature::verify_executable;
    // The variable belongs to the whole process and outlives the test, so each signature test that
    // counts on a root sets it before verifying. The last argument 1 lets it replace an earlier
    // value.
    setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
    const auto good = verify_executable(dir / "signed.exe");
    EXPECT_TRUE(good.verified) << good.reason;
    const auto unsigned_file = verify_executable(REMARK);
    EXPECT_FALSE(unsigned_file.verified);
    EXPECT_NE(unsigned_file.reason.find("signature"), std::string::npos) << unsigned_file.reason;
    EXPECT_EQ(unsigned_file.reason.find("checksum"), std::string::npos) << unsigned_file.reason;

    // The file is the same, but its issuer "ca" is no longer among the trusted roots, so an intact
    // signature is not enough.
    setenv("SSL_CERT_FILE", (dir / "other.pem").c_str(), 1);
    EXPECT_FALSE(verify_executable(dir / "signed.exe").verified);

    // A changed byte after signing breaks the signature.
    setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
    {
        // Opening for in and out keeps the existing contents, where out alone would empty the
        // file. The enclosing block closes the stream, so the byte is on disk before the file is
        // verified again.
        std::fstream file(dir / "signed.exe", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0x400);
        file.put('\x90');
    }
    EXPECT_FALSE(verify_executable(dir / "signed.exe").verified);
}

TEST(Signature, AllowedPublishersRefuseAValidSignatureByAnyoneElse) {
    using platform::signature::Refusal;
    using platform::signature::verify_executable;
    const auto dir = test_env::make_dir("publishers");
    SigningAuthority authority(dir);
    ASSERT_TRUE(authority.ok());
    ASSERT_TRUE(authority.sign("ours", "Organização Exemplo", REMARK, "ours.exe"));
    ASSERT_TRUE(authority.sign("theirs", "Outro Editor", REMARK, "theirs.exe"));
    setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
    const std::string ours = authority.thumbprint("ours");
    const std::string theirs = authority.thumbprint("theirs");
    // 64 hex digits and 31 colons between the pairs make 95 characters.
    ASSERT_EQ(ours.size(), 95u) << ours;  // 32 bytes as "AB:" pairs

    struct Case {
        std::vector<std::string> allowed;
        bool ours_pass;
        bool theirs_pass;
    };
    // An empty list accepts any valid signature. Otherwise one matching entry is enough, either a
    // publisher name or a SHA-256 thumbprint. Names ignore case and outer blanks but must match
    // whole, so "Organização" does not admit "Organização Exemplo". Thumbprints match with or
    // without colons and in either case.
    const std::vector<Case> cases = {
        {{}, true, true},
        {{"Organização Exemplo"}, true, false},
        {{"  organização EXEMPLO "}, true, false},
        {{"Organização"}, false, false},
        {{ours}, true, false},
        {{QString::fromStdString(ours).remove(':').toLower().toStdString()}, true, false},
        {{"Ninguém", theirs}, false, true},
        {{std::string(64, '0')}, false, false},
    };
    for (const Case& c : cases) {
        // front() on an empty vector is undefined, hence the separate label for the empty list.
        SCOPED_TRACE(c.allowed.empty() ? "(empty)" : c.allowed.front());
        const auto mine = verify_executable(dir / "ours.exe", c.allowed);
        const auto other = verify_executable(dir / "theirs.exe", c.allowed);
        EXPECT_EQ(mine.verified, c.ours_pass) << mine.reason;
        EXPECT_EQ(other.verified, c.theirs_pass) << other.reason;
        if (!other.verified) {
            EXPECT_EQ(other.refusal, Refusal::PublisherNotAllowed);
            // The reason shows the thumbprint without colons, while openssl prints it with them,
            // so they are removed before searching.
            const std::string digits = QString::fromStdString(theirs).remove(':').toStdString();
            EXPECT_NE(other.reason.find("\"Outro Editor\""), std::string::npos) << other.reason;
            EXPECT_NE(other.reason.find(digits), std::string::npos) << other.reason;
        }
    }
    // A file that fails the check itself keeps its own refusal.
    const auto unsigned_file = verify_executable(REMARK, {"Organização Exemplo"});
    EXPECT_EQ(unsigned_file.refusal, Refusal::Unsigned) << unsigned_file.reason;
}

// With SIGCHLD ignored the system reaps the verifier itself and its exit status is lost: that
// must not read as the exit code 0 of a signature that holds.
TEST(Signature, AVerifierWhoseExitIsLostVerifiesNothing) {
    // The signal's handling is shared by the whole process, so the old setting is saved here and
    // put back right after the call. Left ignored, it would cost later tests the exit status of
    // their own child processes.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &previous);
    const auto unsigned_file = platform::signature::verify_executable(REMARK);
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_FALSE(unsigned_file.verified);
}

TEST(DownloadMark, ZoneIdentifierNamesTheInternetZoneAndTheAddresses) {
    using platform::download_mark::zone_identifier;
    EXPECT_EQ(zone_identifier("https://a.example/Setup.exe", "https://a.example/catalog.csv"),
              "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://a.example/catalog.csv\r\n"
              "HostUrl=https://a.example/Setup.exe\r\n");
    // Line breaks are removed from the address, so text after them cannot start a line of its own:
    // "ZoneId=0" ends up as the tail of the HostUrl line and the zone stays 3. An empty referrer
    // leaves its line out.
    EXPECT_EQ(zone_identifier("https://a.example/x\r\nZoneId=0", ""),
              "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://a.example/xZoneId=0\r\n");
    // Outside Windows the mark does not exist and nothing is written.
    const auto result =
        platform::download_mark::mark_from_internet(REMARK, "https://a.example/x", "");
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.supported);
}

TEST(HttpSettings, BypassListAndProxyListsOfTheAutomaticConfiguration) {
    using platform::http::bypasses_proxy;
    using platform::http::first_proxy;
    // Mixes both separators, ';' and ',', and puts a blank before an entry, so the cases also
    // cover splitting and trimming.
    const std::string list =
        "*.interno.example;<local>; 10.1.*,http://so-http.example;web.example:8080";
    struct Case {
        std::string url;
        bool bypassed;
    };
    const std::vector<Case> cases = {
        {"https://repo.interno.example/Setup.exe", true},
        {"https://REPO.Interno.Example/Setup.exe", true},
        {"https://interno.example/x", false},  // "*." needs a name before the domain
        {"https://intranet/x", true},
        {"https://intranet:8443/x", true},
        {"https://[::1]/x", false},
        {"http://10.1.2.3:8080/x", true},
        {"http://10.10.2.3/x", false},
        {"http://so-http.example/x", true},
        {"https://so-http.example/x", false},
        {"http://web.example:8080/x", true},
        {"http://web.example/x", false},
        {"https://user@assets.example/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bypasses_proxy(c.url, list), c.bypassed) << c.url;
    }
    // Even a name without dots goes through the proxy when the list lacks "<local>".
    EXPECT_FALSE(bypasses_proxy("https://intranet/x", ""));

    // Only the first choice counts: fallbacks after it are dropped, and DIRECT or empty text gives
    // "". Results in the "PROXY host:port" form, plain address lists and scheme=address lists are
    // all accepted.
    EXPECT_EQ(first_proxy("PROXY 127.0.0.1:8081; DIRECT", "https"), "127.0.0.1:8081");
    EXPECT_EQ(first_proxy("127.0.0.1:8081;127.0.0.1:8082", "https"), "127.0.0.1:8081");
    EXPECT_EQ(first_proxy("DIRECT", "https"), "");
    EXPECT_EQ(first_proxy("", "https"), "");
    EXPECT_EQ(first_proxy("SOCKS 127.0.0.1:1080", "https"), "socks4://127.0.0.1:1080");
    EXPECT_EQ(first_proxy("http=web:80;https=secure:443", "https"), "secure:443");
}
