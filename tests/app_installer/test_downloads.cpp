// Downloads against a real HTTP(S) server on 127.0.0.1.

#include "asset_server.h"
#include "download_outcome.h"
#include "support/small_volume.h"
#include "support/test_env.h"

#include "common/services/github_assets_service.h"
#include "config.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace github_assets;

namespace {

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Drives download_app and download_catalog against a local server whose routes choose how it
// answers: complete, cut short, stalled, redirected, held back or with odd headers.
// use_assets_base sets the address for the downloads that follow, so it is called before them.
// Results are read from the returned outcome or the text of failure_of, from the files in the
// target folder, and from the logs of the program and the server. The base address, SSL_CERT_FILE
// and the program's log belong to the whole process, so a test sets what it needs itself and does
// not count on an empty log.
QString folder_for(const std::string& name) {
    return QString::fromStdString(test_env::make_dir(name).string());
}

// Lists files only, so a subfolder does not show. Hidden is needed because the files kept beside a
// destination begin with a dot; an empty list therefore also means that no part, meta or lock file
// is left.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Listening on port 0 lets the system choose a free port. Once the probe is closed nothing listens
// there, so a connection to that number is refused at once instead of timing out.
int closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Returns the whole log as it stands, earlier entries included. A caller that wants only new
// entries has to remember the size beforehand and search from there.
std::string log_text() {
    config::load();
    return test_env::read_file(config::LOG_CONFIG().file.toStdString());
}

// ASSERT_TRUE leaves only this helper, so the test runs on after a failure to open. Empty data
// still creates the file, which is how the gate file is made.
void write_file(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

}  // namespace

TEST(Downloads, CompleteBodiesReportChunksOfSixtyFourKiB) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    struct Case {
        QString route;
        int size;
        // Expected progress as (done, total) pairs, one for each full 65536 bytes and one for the
        // rest: 140000 gives 65536, 131072 and 140000. The total is 0 when the server announces no
        // length, and an empty body gives no call at all.
        Calls calls;
    } cases[] = {
        {"len/100", 100, {{100, 100}}},
        {"len/65536", 65536, {{65536, 65536}}},
        {"len/0", 0, {}},
        {"nolen/140000", 140000, {{65536, 0}, {131072, 0}, {140000, 0}}},
        {"redirect/70000", 70000, {{65536, 70000}, {70000, 70000}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        const QString folder = folder_for("ok" + std::to_string(index++));
        const QString dest = folder + "/app.exe";
        use_assets_base(server.url(c.route));
        Calls calls;
        const auto outcome = download_app(
            "app.exe", dest,
            [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
        EXPECT_EQ(outcome, DownloadOutcome::Completed);
        EXPECT_EQ(calls, c.calls);
        QFile file(dest);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // For the redirect this is the body of the final answer, and the total in its progress
        // pairs, 70000, is that answer's length too.
        EXPECT_TRUE(file.readAll() == expected_body(c.size));
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
    }
}

// A failure before the body arrives reads "Falha ao baixar", the file and the cause; a failure
// while receiving is the cause alone. The log adds the technical detail in square brackets, which
// must not appear in the message.
TEST(Downloads, FailuresLeaveNothingAtDestAndUseTheTwoMessageForms) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed_port());
    struct Case {
        QString base;
        // Seconds. The two stalled routes use 1 so that the time-out ends them, and the number
        // comes back in the message as "(1 s)".
        int timeout;
        QString message;  // exact text, or a start when `prefix_only`
        bool prefix_only;
    } cases[] = {
        {server.url("status/404"), 5,
         "Falha ao baixar app.exe: arquivo não encontrado no servidor (HTTP 404)", false},
        {server.url("status/500"), 5, "Falha ao baixar app.exe: erro no servidor (HTTP 500)",
         false},
        {server.url("status/418"), 5,
         "Falha ao baixar app.exe: resposta inesperada do servidor (HTTP 418)", false},
        {refused, 5, "Falha ao baixar app.exe: não foi possível conectar ao servidor", false},
        {server.url("stallhead/4"), 1,
         "Falha ao baixar app.exe: tempo esgotado aguardando resposta do servidor (1 s)", false},
        // Failures while receiving carry the cause's own text, without the prefix.
        {server.url("short/200000/100000"), 5,
         "A conexão foi encerrada antes do fim da transferência (100.000 de 200.000 bytes "
         "recebidos)",
         false},
        {server.url("drop/200000/100000"), 5, "A conexão", true},
        {server.url("stall/200000/70000/4"), 1, "Tempo esgotado aguardando dados do servidor (1 s)",
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        const QString folder = folder_for("fail" + std::to_string(index++));
        use_assets_base(c.base);
        const QString message =
            failure_of([&] { download_app("app.exe", folder + "/app.exe", {}, c.timeout); });
        if (c.prefix_only) {
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        } else {
            EXPECT_EQ(message.toStdString(), c.message.toStdString());
        }
        // This holds even for the transfers that broke after part of the body had arrived.
        // ABrokenDownloadIsContinuedWhereItStopped covers the answers whose bytes are kept.
        EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(",").toStdString();
    }
    // The library's and the server's own words reach only the log.
    const std::string log = log_text();
    // The search text stops in the middle of the library's wording, so the rest of that sentence
    // is free to differ.
    EXPECT_NE(log.find("GithubAssets - ERROR - Erro ao baixar app.exe de " + refused.toStdString() +
                       "/app.exe: não foi possível conectar ao servidor [Couldn't connect"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[HTTP 404 Not Found]"), std::string::npos);
}

TEST(Downloads, TimeOutBoundsEachWaitNotTheWholeTransfer) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    // Five pauses of 0.5 s: the transfer takes longer than the 1 s time-out, no wait does.
    use_assets_base(server.url("drip/100000/5/0.5"));
    const QString dest = folder_for("drip") + "/app.exe";
    // The pauses add up to 2.5 s, so a limit of 1 s on the whole transfer would fail here.
    EXPECT_EQ(download_app("app.exe", dest, {}, 1), DownloadOutcome::Completed);
    EXPECT_EQ(QFileInfo(dest).size(), 100000);
}

TEST(Downloads, SendsTheFixedHeadersAndEncodesTheNameAsOneSegment) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("echo"));
    const QString dest = folder_for("echo") + "/out";
    // The space, the # and the slashes have to arrive as %20, %23 and %2F. Left as it is, the #
    // would start a fragment, which is not sent, and "/../" would be read as a step up in the
    // path. The local file is named by dest alone.
    download_app("Meu App #1/../x.exe", dest);
    const QString body = QString::fromStdString(test_env::read_file(dest.toStdString()));
    EXPECT_TRUE(body.startsWith("/echo/Meu%20App%20%231%2F..%2Fx.exe\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("User-Agent: tarvo-ombral/1.0\n"));
    EXPECT_TRUE(body.contains("Cache-Control: no-cache\n"));
    EXPECT_TRUE(body.contains("Pragma: no-cache\n"));
}

// Covers both moments at which a cancel can come: between two chunks, and while no data arrives at
// all.
TEST(Downloads, CancelStopsBeforeTheNextChunkAndRemovesThePartialFile) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString folder = folder_for("cancel");
    std::atomic<bool> cancel{false};
    DownloadControl control;
    // The control holds a pointer, so the flag has to outlive the download and can be changed from
    // the callback or from another thread.
    control.cancel = &cancel;
    Calls calls;
    use_assets_base(server.url("len/1000000"));
    const auto outcome = download_app(
        "app.exe", folder + "/app.exe",
        [&](std::int64_t done, std::int64_t total) {
            calls.emplace_back(done, total);
            // Set during the first report, so a second pair in calls would mean that another chunk
            // was handled after the request to stop.
            cancel = true;
        },
        120, control);
    EXPECT_EQ(outcome, DownloadOutcome::Cancelled);
    EXPECT_EQ(calls, (Calls{{65536, 1000000}}));
    EXPECT_TRUE(entries(folder).isEmpty());

    // A download that waits for a silent server also stops when asked.
    cancel = false;
    use_assets_base(server.url("stallhead/30"));
    // The flag is raised 300 ms into the wait, far below the time-out of 60 s. A download that
    // looked at it only when data arrives would not notice it in time.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    EXPECT_EQ(download_app("app.exe", folder + "/app.exe", {}, 60, control),
              DownloadOutcome::Cancelled);
    // Destroying a thread that is still joinable ends the program. The check above is an EXPECT,
    // so this line is reached even when it fails.
    stopper.join();
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST(Downloads, Sha256MismatchIsAFailureAndLeavesNoFile) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/1000"));
    const QString folder = folder_for("hash");
    DownloadControl control;
    // The digest is given in upper case on purpose: the comparison has to ignore the case of the
    // hex digits.
    control.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(expected_body(1000), QCryptographicHash::Sha256)
            .toHex()
            .toUpper());
    EXPECT_EQ(download_app("good.exe", folder + "/good.exe", {}, 120, control),
              DownloadOutcome::Completed);
    control.sha256 = QString(64, '0');
    EXPECT_EQ(failure_of([&] {
                  download_app("bad.exe", folder + "/bad.exe", {}, 120, control);
              }).toStdString(),
              "O arquivo baixado não confere com o SHA-256 do catálogo");
    // The mismatch removes only the file it belongs to; the earlier download in the same folder
    // stays.
    EXPECT_EQ(entries(folder), QStringList{"good.exe"});
}

TEST(Downloads, HttpsVerifiesTheCertificate) {
    const QString tls = folder_for("tls");
    // The server is started with this folder before the tests point SSL_CERT_FILE at the CA files
    // in it.
    AssetServer server({"--tls-dir", tls});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/5000", "https"));
    const QString folder = folder_for("https");

    qputenv("SSL_CERT_FILE", (tls + "/ca.pem").toUtf8());
    EXPECT_EQ(download_app("app.exe", folder + "/app.exe"), DownloadOutcome::Completed);
    EXPECT_EQ(QFileInfo(folder + "/app.exe").size(), 5000);

    // The variable changes between two downloads of one process, so the second fails only if the
    // CA file is looked up again and not kept from the first.
    qputenv("SSL_CERT_FILE", (tls + "/other-ca.pem").toUtf8());
    const QString message = failure_of([&] { download_app("other.exe", folder + "/other.exe"); });
    EXPECT_TRUE(
        message.startsWith("Falha ao baixar other.exe: o certificado do servidor não é confiável"))
        << message.toStdString();
    EXPECT_EQ(entries(folder), QStringList{"app.exe"});
}

// The three failures hit different stages: connecting, the status line and the middle of the body.
// The old catalogue has to survive all of them, and only the complete answer afterwards may
// replace it.
TEST(Downloads, CatalogueIsReplacedOnlyByACompleteBody) {
    const QString root = folder_for("repo");
    {
        // The enclosing braces close the file and so flush it before the server is asked for it.
        QFile file(root + "/catalog.csv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,installer_filename\nnovo,novo.exe\n");
    }
    AssetServer server({"--root", root});
    ASSERT_TRUE(server.ok());
    const QString apps = folder_for("apps");
    const QString dest = apps + "/catalog.csv";
    {
        QFile file(dest);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,installer_filename\nvelho,velho.exe\n");
    }
    const std::string old_content = test_env::read_file(dest.toStdString());

    use_assets_base(QStringLiteral("http://127.0.0.1:%1").arg(closed_port()));
    EXPECT_TRUE(failure_of([&] {
                    download_catalog(dest, 2);
                }).startsWith("Falha ao baixar catálogo: não foi possível conectar"));
    use_assets_base(server.url("status/404"));
    EXPECT_EQ(failure_of([&] { download_catalog(dest, 2); }).toStdString(),
              "Falha ao baixar catálogo: arquivo não encontrado no servidor (HTTP 404)");
    use_assets_base(server.url("short/5000/100"));
    EXPECT_TRUE(failure_of([&] { download_catalog(dest, 2); }).startsWith("A conexão"));
    // Checked once after all three failures, since any of them could have damaged the file.
    EXPECT_EQ(test_env::read_file(dest.toStdString()), old_content);
    EXPECT_EQ(entries(apps), QStringList{"catalog.csv"});

    use_assets_base(server.url("files"));
    download_catalog(dest, 2);
    EXPECT_EQ(test_env::read_file(dest.toStdString()), "id,installer_filename\nnovo,novo.exe\n");
    EXPECT_EQ(entries(apps), QStringList{"catalog.csv"});

    // Without any network the folder for the catalogue is still created.
    use_assets_base(QStringLiteral("http://127.0.0.1:%1").arg(closed_port()));
    // Neither a nor b exists yet. The download has to create them before it tries to connect,
    // because here the connection fails.
    const QString fresh = folder_for("fresh") + "/a/b/catalog.csv";
    EXPECT_FALSE(failure_of([&] { download_catalog(fresh, 2); }).isEmpty());
    EXPECT_TRUE(QFileInfo(fresh).absoluteDir().exists());
}

TEST(Downloads, SampleRepositoryServesTheCatalogueOffline) {
    use_assets_base(QStringLiteral("file://" TARVO_SOURCE_DIR "/sample-assets"));
    const QString dest = folder_for("sample") + "/catalog.csv";
    download_catalog(dest);
    EXPECT_EQ(test_env::read_file(dest.toStdString()),
              test_env::read_file(TARVO_SOURCE_DIR "/sample-assets/catalog.csv"));
    // Only the start of the message is checked; the cause after it is left open for a file that is
    // missing on disk.
    EXPECT_TRUE(failure_of([&] {
                    download_app("missing.exe", dest + ".exe");
                }).startsWith("Falha ao baixar missing.exe: "));
}

// The header values are, decoded, a number of 20 digits, which is beyond 64 bits, then "abc",
// "-6", "+6", "6, 7", "6, 6" and "6". A repeated length counts only if its values agree, so "6, 6"
// is read as 6 and "6, 7" is refused.
TEST(Downloads, ALengthThatIsNotANumberIsAFailedDownload) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString invalid = QStringLiteral(
        "Falha ao baixar app.exe: o servidor informou um tamanho de arquivo inválido");
    // The HTTP library refuses some forms itself.
    const QString weird = QStringLiteral("Falha ao baixar app.exe: resposta inválida do servidor");
    struct Case {
        const char* length;  // percent-encoded header value
        QString message;     // empty: a complete 6-byte file
    } cases[] = {
        {"99999999999999999999", invalid},
        {"abc", weird},
        {"-6", weird},
        {"%2B6", invalid},
        {"6%2C%207", invalid},
        {"6%2C%206", {}},
        {"6", {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QString folder = folder_for("length" + std::to_string(index++));
        // Some of the inserted values contain %2, so a second arg() chained after this one would
        // take that for a marker and spoil the route.
        use_assets_base(server.url(QStringLiteral("rawlen/%1/6").arg(c.length)));
        const QString message = failure_of([&] { download_app("app.exe", folder + "/app.exe"); });
        if (c.message.isEmpty()) {
            EXPECT_EQ(message.toStdString(), "<no failure>");
            EXPECT_EQ(entries(folder), QStringList{"app.exe"});
        } else {
            EXPECT_EQ(message.toStdString(), c.message.toStdString());
            EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(",").toStdString();
        }
    }
}

// Security may be gained on the way but not lost: http to https is followed and https to http is
// refused. The second case reaches http only at its second hop, so a check of the first redirect
// alone would let it through.
TEST(Downloads, ADownloadStartedOnHttpsIsNeverRedirectedToHttp) {
    const QString tls = folder_for("tls-redirect");
    AssetServer secure({"--tls-dir", tls});
    AssetServer plain;
    ASSERT_TRUE(secure.ok() && plain.ok());
    qputenv("SSL_CERT_FILE", (tls + "/ca.pem").toUtf8());
    // Builds a route that redirects to another one. Since rest may itself be such a route, calls
    // can be nested: to/https/{port}/to/http/{port}/len/5000 makes two hops.
    const auto to = [](const AssetServer& target, const char* scheme, const QString& rest) {
        return QStringLiteral("to/%1/%2/%3").arg(scheme).arg(target.port()).arg(rest);
    };
    const QString refused = QStringLiteral(
        "Falha ao baixar app.exe: redirecionamento para um endereço sem HTTPS recusado");
    struct Case {
        QString base;
        QString message;  // empty: the 5000-byte file arrives
    } cases[] = {
        {secure.url(to(plain, "http", "len/5000"), "https"), refused},
        {secure.url(to(secure, "https", to(plain, "http", "len/5000")), "https"), refused},
        {secure.url(to(secure, "https", "len/5000"), "https"), {}},
        {plain.url(to(plain, "http", "len/5000")), {}},
        {plain.url(to(secure, "https", "len/5000")), {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        const QString folder = folder_for("redirect" + std::to_string(index++));
        use_assets_base(c.base);
        const QString message = failure_of([&] { download_app("app.exe", folder + "/app.exe"); });
        if (c.message.isEmpty()) {
            EXPECT_EQ(message.toStdString(), "<no failure>");
            EXPECT_EQ(QFileInfo(folder + "/app.exe").size(), 5000);
        } else {
            EXPECT_EQ(message.toStdString(), c.message.toStdString());
            EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(",").toStdString();
        }
    }

    // The catalogue keeps its previous content.
    const QString dest = folder_for("redirect-catalog") + "/catalog.csv";
    write_file(dest, "id,installer_filename\n");
    // The same refusal applies to the catalogue, with its own prefix in the message, and must come
    // before the old file is touched.
    use_assets_base(secure.url(to(plain, "http", "len/100"), "https"));
    EXPECT_EQ(failure_of([&] { download_catalog(dest, 5); }).toStdString(),
              "Falha ao baixar catálogo: redirecionamento para um endereço sem HTTPS recusado");
    EXPECT_EQ(test_env::read_file(dest.toStdString()), "id,installer_filename\n");
}

// The limit includes its last byte: a body of exactly MAX_CATALOG_BYTES is accepted and one byte
// more is refused.
TEST(Downloads, ACatalogueOverTheBoundFailsAndKeepsThePreviousFile) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString dest = folder_for("bound") + "/catalog.csv";
    const QByteArray previous = "id,installer_filename\nvelho,velho.exe\n";
    write_file(dest, previous);
    const std::string too_large = "Falha ao baixar catálogo: o catálogo passa do limite de 4 MiB";
    const int bound = static_cast<int>(MAX_CATALOG_BYTES);
    // The first route announces its size, so the header can give it away. The other two do not, so
    // the bytes have to be counted as they arrive, and the endless one finishes only if the
    // download breaks off by itself.
    for (const QString& route :
         {QStringLiteral("len/%1").arg(bound + 1), QStringLiteral("nolen/%1").arg(bound + 1),
          QStringLiteral("endless")}) {
        SCOPED_TRACE(route.toStdString());
        use_assets_base(server.url(route));
        // Searching from this offset makes sure that the entry found was written by this round.
        const std::size_t log_before = log_text().size();
        EXPECT_EQ(failure_of([&] { download_catalog(dest, 5); }).toStdString(), too_large);
        EXPECT_TRUE(test_env::read_file(dest.toStdString()) == previous.toStdString());
        // Catalogue failures are logged as WARNING, while
        // FailuresLeaveNothingAtDestAndUseTheTwoMessageForms expects ERROR for an installer.
        EXPECT_NE(log_text().find("WARNING - Erro ao baixar catalog.csv de " +
                                      server.url(route).toStdString() +
                                      "/catalog.csv: o catálogo passa do limite de 4 MiB",
                                  log_before),
                  std::string::npos);
    }
    use_assets_base(server.url(QStringLiteral("nolen/%1").arg(bound)));
    download_catalog(dest, 5);
    EXPECT_EQ(QFileInfo(dest).size(), bound);
}

namespace {

// What the server logged about one request. The default status of 0 stands for a request that was
// never made.
struct Resume {
    QString range;
    QString if_range;
    int status = 0;
    qint64 sent = 0;
};

// The second request the server saw for `path`.
Resume second_request(const AssetServer& server, const QString& path) {
    const QJsonArray log = QJsonDocument::fromJson(server.get("/log")).array();
    int seen = 0;
    for (const QJsonValue& value : log) {
        const QJsonObject r = value.toObject();
        // The path is compared first, so requests for other paths do not move the counter.
        if (r["path"].toString() == path && ++seen == 2) {
            // The sizes used here are far below the point where a double loses whole numbers, so
            // the conversion is exact.
            return {r["range"].toString(), r["if_range"].toString(), r["status"].toInt(),
                    static_cast<qint64>(r["sent"].toDouble())};
        }
    }
    return {};
}

// A second byte pattern for a file that changed on the server: 3, 10, 17 and so on, passing from
// 255 at i = 36 to 6 at i = 37.
QByteArray other_body(int n) {
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i) {
        data[i] = static_cast<char>((i * 7 + 3) % 256);
    }
    return data;
}

}  // namespace

// Each mode breaks the first transfer after half, 150000 of 300000 bytes, and then tries again.
// The bytes are kept only when the answer carried a strong validator or a modification date; the
// second answer then decides between joining (206) and starting over (200).
TEST(Downloads, ABrokenDownloadIsContinuedWhereItStopped) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    constexpr int n = 300000;
    constexpr int half = n / 2;
    const QStringList kept{".app.exe.part", ".app.exe.part.meta"};
    struct Case {
        const char* mode;
        bool kept;          // the broken part is kept and a range asked for
        QString if_range;   // validator sent with the range
        int status;         // of the second answer
        QByteArray result;  // the installer in the end
    } cases[] = {
        {"etag", true, "\"v1\"", 206, expected_body(n)},
        {"lastmod", true, "Mon, 21 Dec 2026 01:00:00 GMT", 206, expected_body(n)},
        {"norange", true, "\"v1\"", 200, expected_body(n)},
        {"changed", true, "\"v1\"", 200, other_body(n)},
        {"none", false, {}, 200, expected_body(n)},
        // A weak tag may stay while the bytes change: it never guards a range.
        {"weak", false, {}, 200, other_body(n)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString folder = folder_for(std::string("resume-") + c.mode);
        const QString dest = folder + "/app.exe";
        const QString route = QStringLiteral("resume/%1/%2").arg(c.mode).arg(n);
        use_assets_base(server.url(route));
        EXPECT_TRUE(failure_of([&] {
                        download_app("app.exe", dest);
                    }).startsWith("A conexão foi encerrada antes do fim"));
        // Without a usable validator the part is deleted at once, since nothing could prove later
        // that it still matches the file.
        EXPECT_EQ(entries(folder), c.kept ? kept : QStringList{});
        if (c.kept) {
            EXPECT_EQ(QFileInfo(folder + "/.app.exe.part").size(), half);
        }

        // The hash covers the kept bytes as well as the new ones.
        DownloadControl control;
        // Computed over the expected final file, so a resumed download passes only if the bytes
        // kept on disk are hashed before the new ones.
        control.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(c.result, QCryptographicHash::Sha256).toHex());
        Calls calls;
        EXPECT_EQ(
            download_app(
                "app.exe", dest,
                [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); },
                120, control),
            DownloadOutcome::Completed);
        const Resume second = second_request(server, "/" + route + "/app.exe");
        EXPECT_EQ(second.range.toStdString(),
                  c.kept ? "bytes=" + std::to_string(half) + "-" : std::string());
        EXPECT_EQ(second.if_range.toStdString(), c.if_range.toStdString());
        // For the modes without a range this also shows that a second request was made, because a
        // missing one would give 0.
        EXPECT_EQ(second.status, c.status);
        // A joined download transfers only the missing 150000 bytes; with a 200 all 300000 come
        // again and the kept half is discarded.
        EXPECT_EQ(second.sent, c.status == 206 ? n - half : n);
        ASSERT_FALSE(calls.empty());
        // Progress counts from what was already there.
        using Call = std::pair<std::int64_t, std::int64_t>;
        // A resumed download first reports (150000, 300000), before any new chunk. One that starts
        // over reports (65536, 300000) like a fresh download.
        EXPECT_EQ(calls.front(), c.status == 206 ? Call(half, n) : Call(65536, n));
        EXPECT_EQ(calls.back(), Call(n, n));
        QFile file(dest);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == c.result);
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
    }
}

// Here the second answer is a 206 that passes the checks on the range and the validator, yet the
// joined file is wrong. Only the hash over the whole file can reveal that.
TEST(Downloads, AWronglyJoinedFileFailsItsHashAndIsDeleted) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    constexpr int n = 200000;
    const QString route = QStringLiteral("resume/liar/%1").arg(n);
    use_assets_base(server.url(route));
    const QString folder = folder_for("liar");
    DownloadControl control;
    control.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(expected_body(n), QCryptographicHash::Sha256).toHex());
    const auto attempt = [&] {
        return failure_of([&] { download_app("app.exe", folder + "/app.exe", {}, 120, control); });
    };
    EXPECT_TRUE(attempt().startsWith("A conexão"));
    // Status 0 means there was no second request: a broken transfer ends the call and is not
    // retried inside it.
    EXPECT_EQ(second_request(server, "/" + route + "/app.exe").status, 0);
    EXPECT_EQ(attempt().toStdString(), "O arquivo baixado não confere com o SHA-256 do catálogo");
    EXPECT_EQ(second_request(server, "/" + route + "/app.exe").status, 206);
    // The part and its meta file have to go as well, or the next attempt would continue from the
    // same bytes.
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(",").toStdString();
}

TEST(Downloads, ASecondDownloadOfTheSameFileIsRefusedWhileTheFirstRuns) {
    const QString gate = folder_for("gate");
    AssetServer server({"--gate", gate});
    ASSERT_TRUE(server.ok());
    // The server holds this answer back until a file named all appears in the gate folder, so the
    // first download is sure to be still running when the second starts.
    use_assets_base(server.url("gated/len/655360"));
    const QString folder = folder_for("twice");
    // Starts with a value other than the expected one, so the check at the end cannot pass unless
    // the thread has stored its result.
    DownloadOutcome first = DownloadOutcome::Cancelled;
    std::thread runner([&] { first = download_app("app.exe", folder + "/app.exe"); });
    // Waits up to 500 times 10 ms, 5 s, for the part file, the sign that the first download has
    // begun and holds its lock.
    for (int i = 0; i < 500 && !QFileInfo::exists(folder + "/.app.exe.part"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(failure_of([&] { download_app("app.exe", folder + "/app.exe"); }).toStdString(),
              "Falha ao baixar app.exe: outro download deste arquivo já está em andamento");
    // Has to come before join, since the first download cannot finish while the gate is closed.
    write_file(gate + "/all", "");
    runner.join();
    // The other thread writes first, so it may be read only after join. Completed also shows that
    // the refused attempt did not disturb the running one.
    EXPECT_EQ(first, DownloadOutcome::Completed);
    EXPECT_EQ(QFileInfo(folder + "/app.exe").size(), 655360);
    EXPECT_EQ(entries(folder), QStringList{"app.exe"});
}

// The new catalogue has to take the place of the link itself. Writing through it would overwrite
// precioso.txt in the first case and create novo.txt outside the folder in the second.
TEST(Downloads, ALinkInPlaceOfTheCatalogueIsReplacedNeverWrittenThrough) {
    const QString root = folder_for("repo-link");
    write_file(root + "/catalog.csv", "id,installer_filename\nnovo,novo.exe\n");
    AssetServer server({"--root", root});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("files"));
    const QString outside = folder_for("outside-link");
    const QString precious = outside + "/precioso.txt";
    write_file(precious, "não pode mudar\n");
    const struct {
        const char* what;
        QString target;
    } cases[] = {
        {"link to a file", precious},
        {"dangling link", outside + "/novo.txt"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString apps = folder_for("apps-link" + std::to_string(index++));
        const QString dest = apps + "/catalog.csv";
        ASSERT_TRUE(QFile::link(c.target, dest));
        download_catalog(dest, 5);
        EXPECT_FALSE(QFileInfo(dest).isSymLink());
        EXPECT_EQ(test_env::read_file(dest.toStdString()),
                  "id,installer_filename\nnovo,novo.exe\n");
        EXPECT_EQ(test_env::read_file(precious.toStdString()), "não pode mudar\n");
        // Catches the dangling link, where the content check on precioso.txt would notice nothing.
        EXPECT_EQ(entries(outside), QStringList{"precioso.txt"});
    }
}

// The disk fills up during the write: the message names the full disk, the previous catalogue
// stays, and nothing of the installer is left.
TEST(Downloads, AFullDiskIsNamedAndKeepsThePreviousCatalogue) {
    // A volume of 1 MiB can be filled for real without touching the disk that the other tests use.
    const test_env::SmallVolume volume("full-volume", 1 << 20);
    if (!volume.ok()) {
        GTEST_SKIP() << "mounting a small volume needs root";
    }
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString folder = QString::fromStdString(volume.folder().string());
    const QString catalog = folder + "/catalog.csv";
    write_file(catalog, "id,installer_filename\nvelho,velho.exe\n");
    // Has to follow the writing of the old catalogue, which needs room itself. The 24576 bytes
    // left let a download begin but cannot hold its 300000 bytes.
    ASSERT_TRUE(volume.leave_free(24 * 1024));

    use_assets_base(server.url("len/300000"));
    // A failure to write has its own form, "Erro ao gravar" with the full path, and does not carry
    // the "Falha ao baixar" prefix.
    EXPECT_EQ(failure_of([&] { download_catalog(catalog, 5); }).toStdString(),
              "Erro ao gravar " + catalog.toStdString() + ": não há espaço no disco");
    EXPECT_EQ(test_env::read_file(catalog.toStdString()),
              "id,installer_filename\nvelho,velho.exe\n");
    EXPECT_EQ(
        failure_of([&] { download_app("app.exe", folder + "/app.exe", {}, 5); }).toStdString(),
        "Erro ao gravar " + folder.toStdString() + "/app.exe: não há espaço no disco");
    // filler is the file that takes up the space on the volume; beside it only the old catalogue
    // may remain.
    EXPECT_EQ(entries(folder), (QStringList{"catalog.csv", "filler"}));
    EXPECT_NE(
        log_text().find("WARNING - Erro ao baixar catalog.csv de " +
                        server.url("len/300000/catalog.csv").toStdString() + ": Erro ao gravar " +
                        catalog.toStdString() + ": não há espaço no disco"),
        std::string::npos)
        << log_text();
}

// Installer and catalogue have to give the same cause and differ only in the prefix. The ftp
// target is refused although the download started on plain http, so what counts is the scheme of
// the target as well as that of the start.
TEST(Downloads, ARedirectThatLeadsNowhereSaysWhy) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString port = QString::number(server.port());
    struct Case {
        QString route;
        const char* cause;
    } cases[] = {
        {"loop", "redirecionamentos demais"},
        {"to/http/" + port + "/loop", "redirecionamentos demais"},
        // "file://127.0.0.1:<port>/..." is no address of a file.
        {"to/file/" + port + "/etc/passwd", "redirecionamento para um endereço inválido"},
        {"to/ftp/" + port + "/x", "redirecionamento para um endereço sem HTTPS recusado"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        const QString folder = folder_for("nowhere" + std::to_string(index++));
        use_assets_base(server.url(c.route));
        EXPECT_EQ(failure_of([&] { download_app("app.exe", folder + "/app.exe", {}, 5); }),
                  QStringLiteral("Falha ao baixar app.exe: ") + c.cause);
        EXPECT_EQ(failure_of([&] { download_catalog(folder + "/catalog.csv", 5); }),
                  QStringLiteral("Falha ao baixar catálogo: ") + c.cause);
        EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(",").toStdString();
    }
    // 47 is curl's code for too many redirects. Its English text belongs in the log only; the
    // exact comparisons above show that the messages do not contain it.
    EXPECT_NE(log_text().find("redirecionamentos demais [Number of redirects hit maximum amount "
                              "(curl 47)"),
              std::string::npos)
        << log_text();
}
