// Downloads against a real HTTP(S) server on 127.0.0.1.

#include "asset_server.h"
#include "support/test_env.h"

#include "common/services/github_assets_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace github_assets;

namespace {

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

QString folder_for(const std::string& name) {
    return QString::fromStdString(test_env::make_dir(name).string());
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

int closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

QString failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const DownloadError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

}  // namespace

TEST(Downloads, CompleteBodiesReportChunksOfSixtyFourKiB) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    struct Case {
        QString route;
        int size;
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
        EXPECT_TRUE(file.readAll() == expected_body(c.size));
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
    }
}

TEST(Downloads, FailuresLeaveNothingAtDestAndUseTheTwoMessageForms) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed_port());
    struct Case {
        QString base;
        int timeout;
        QString message;  // exact text, or a start when `prefix_only`
        bool prefix_only;
    } cases[] = {
        {server.url("status/404"), 5, "Falha ao baixar app.exe: erro HTTP 404 (Not Found)", false},
        {server.url("status/500"), 5,
         "Falha ao baixar app.exe: erro HTTP 500 (Internal Server Error)", false},
        {refused, 5, "Falha ao baixar app.exe: não foi possível conectar ao servidor", true},
        {server.url("stallhead/4"), 1,
         "Falha ao baixar app.exe: tempo esgotado aguardando resposta do servidor (1 s)", false},
        // Failures while receiving carry the cause's own text, without the prefix.
        {server.url("short/200000/100000"), 5,
         "a conexão foi encerrada antes do fim da transferência", true},
        {server.url("drop/200000/100000"), 5, "a conexão", true},
        {server.url("stall/200000/70000/4"), 1, "tempo esgotado aguardando dados do servidor (1 s)",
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
            EXPECT_EQ(message, c.message);
        }
        EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(",").toStdString();
    }
}

TEST(Downloads, TimeOutBoundsEachWaitNotTheWholeTransfer) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    // Five pauses of 0.5 s: the transfer takes longer than the 1 s time-out, no wait does.
    use_assets_base(server.url("drip/100000/5/0.5"));
    const QString dest = folder_for("drip") + "/app.exe";
    EXPECT_EQ(download_app("app.exe", dest, {}, 1), DownloadOutcome::Completed);
    EXPECT_EQ(QFileInfo(dest).size(), 100000);
}

TEST(Downloads, SendsTheFixedHeadersAndEncodesTheNameAsOneSegment) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("echo"));
    const QString dest = folder_for("echo") + "/out";
    download_app("Meu App #1/../x.exe", dest);
    const QString body = QString::fromStdString(test_env::read_file(dest.toStdString()));
    EXPECT_TRUE(body.startsWith("/echo/Meu%20App%20%231%2F..%2Fx.exe\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("User-Agent: tarvo-ombral/1.0\n"));
    EXPECT_TRUE(body.contains("Cache-Control: no-cache\n"));
    EXPECT_TRUE(body.contains("Pragma: no-cache\n"));
}

TEST(Downloads, CancelStopsBeforeTheNextChunkAndRemovesThePartialFile) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString folder = folder_for("cancel");
    std::atomic<bool> cancel{false};
    DownloadControl control;
    control.cancel = &cancel;
    Calls calls;
    use_assets_base(server.url("len/1000000"));
    const auto outcome = download_app(
        "app.exe", folder + "/app.exe",
        [&](std::int64_t done, std::int64_t total) {
            calls.emplace_back(done, total);
            cancel = true;
        },
        120, control);
    EXPECT_EQ(outcome, DownloadOutcome::Cancelled);
    EXPECT_EQ(calls, (Calls{{65536, 1000000}}));
    EXPECT_TRUE(entries(folder).isEmpty());

    // A download that waits for a silent server also stops when asked.
    cancel = false;
    use_assets_base(server.url("stallhead/30"));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    EXPECT_EQ(download_app("app.exe", folder + "/app.exe", {}, 60, control),
              DownloadOutcome::Cancelled);
    stopper.join();
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST(Downloads, Sha256MismatchIsAFailureAndLeavesNoFile) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/1000"));
    const QString folder = folder_for("hash");
    DownloadControl control;
    control.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(expected_body(1000), QCryptographicHash::Sha256)
            .toHex()
            .toUpper());
    EXPECT_EQ(download_app("good.exe", folder + "/good.exe", {}, 120, control),
              DownloadOutcome::Completed);
    control.sha256 = QString(64, '0');
    EXPECT_EQ(failure_of([&] { download_app("bad.exe", folder + "/bad.exe", {}, 120, control); }),
              "o arquivo baixado não confere com o SHA-256 do catálogo");
    EXPECT_EQ(entries(folder), QStringList{"good.exe"});
}

TEST(Downloads, HttpsVerifiesTheCertificate) {
    const QString tls = folder_for("tls");
    AssetServer server({"--tls-dir", tls});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/5000", "https"));
    const QString folder = folder_for("https");

    qputenv("SSL_CERT_FILE", (tls + "/ca.pem").toUtf8());
    EXPECT_EQ(download_app("app.exe", folder + "/app.exe"), DownloadOutcome::Completed);
    EXPECT_EQ(QFileInfo(folder + "/app.exe").size(), 5000);

    qputenv("SSL_CERT_FILE", (tls + "/other-ca.pem").toUtf8());
    const QString message = failure_of([&] { download_app("other.exe", folder + "/other.exe"); });
    EXPECT_TRUE(
        message.startsWith("Falha ao baixar other.exe: o certificado do servidor não é confiável"))
        << message.toStdString();
    EXPECT_EQ(entries(folder), QStringList{"app.exe"});
}

TEST(Downloads, CatalogueIsReplacedOnlyByACompleteBody) {
    const QString root = folder_for("repo");
    {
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
    EXPECT_EQ(failure_of([&] { download_catalog(dest, 2); }),
              "Falha ao baixar catálogo: erro HTTP 404 (Not Found)");
    use_assets_base(server.url("short/5000/100"));
    EXPECT_TRUE(failure_of([&] { download_catalog(dest, 2); }).startsWith("a conexão"));
    EXPECT_EQ(test_env::read_file(dest.toStdString()), old_content);
    EXPECT_EQ(entries(apps), QStringList{"catalog.csv"});

    use_assets_base(server.url("files"));
    download_catalog(dest, 2);
    EXPECT_EQ(test_env::read_file(dest.toStdString()), "id,installer_filename\nnovo,novo.exe\n");
    EXPECT_EQ(entries(apps), QStringList{"catalog.csv"});

    // Without any network the folder for the catalogue is still created.
    use_assets_base(QStringLiteral("http://127.0.0.1:%1").arg(closed_port()));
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
    EXPECT_TRUE(failure_of([&] {
                    download_app("missing.exe", dest + ".exe");
                }).startsWith("Falha ao baixar missing.exe: "));
}
