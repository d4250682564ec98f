// The files that an installer download keeps beside its destination (.{name}.part, its .meta and
// its .lock), planted by hand the way a crash, a power cut or another program can leave them,
// against a real HTTP server on 127.0.0.1.

#include "asset_server.h"
#include "download_outcome.h"
#include "support/test_env.h"

#include "common/services/github_assets_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using namespace github_assets;

namespace {

// Checks how download_app copes with what it finds beside its destination: a half-finished
// download, links, FIFOs, folders, stale locks, or a lock name too long to create. The helpers
// plant these files and read back the results, and failure_of turns the outcome into text, "<no
// failure>" on success. use_assets_base has to come before plant_half, because the planted meta
// file records the address in use. The server's request log shows whether a download resumed or
// began again, and the folder listing shows what it left behind.
constexpr int HALF = 524288;
// Twice HALF, so a download resumed at HALF has exactly 524288 bytes to go. The expected range
// strings spell HALF out as "bytes=524288-" and have to change with it.
constexpr int WHOLE = 1048576;

QString folder_for(const std::string& name) {
    return QString::fromStdString(test_env::make_dir(name).string());
}

// System adds FIFOs and dangling links to the list and AllEntries adds folders, so leftovers of
// those kinds show up too. QDir sorts by name unless told otherwise, which lets callers compare
// with a list in a fixed order.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A file that cannot be opened reads as empty, so comparing with non-empty expected bytes also
// fails when the file is missing.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper: the test is marked as failed, but its body runs on. Opening
// follows links, so writing to a path that is a link changes its target.
void write_file(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

// Ties kept bytes to their origin: the address they came from and the validator they were received
// under. JSON escapes control characters, so a validator with a CR or LF in it survives being
// stored and read back.
QByteArray meta_for(const QString& url, const QString& validator) {
    QJsonObject meta;
    meta.insert("url", url);
    meta.insert("validator", validator);
    return QJsonDocument(meta).toJson(QJsonDocument::Compact);
}

// The first HALF bytes of the installer and their meta file, as an earlier broken download
// leaves them in `folder` for the asset address in use.
void plant_half(const QString& folder, const QString& validator = "\"v1\"") {
    write_file(folder + "/.app.exe.part", expected_body(HALF));
    write_file(folder + "/.app.exe.part.meta", meta_for(asset_url("app.exe"), validator));
}

// The Range header of each request the server saw for `path`, in order.
QStringList ranges_asked(const AssetServer& server, const QString& path) {
    QStringList ranges;
    // The log spans the whole life of the server, so a route used by several cases also returns
    // the requests of the earlier ones.
    for (const QJsonValue& value : QJsonDocument::fromJson(server.get("/log")).array()) {
        if (value["path"].toString() == path) {
            // A request without a Range header adds an empty string, so {"bytes=524288-", ""}
            // reads as one attempt to resume followed by a fetch of the whole file.
            ranges << value["range"].toString();
        }
    }
    return ranges;
}

bool is_plain_file(const QString& path) {
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link fails S_ISREG even when its target is a
    // regular file. A hard link looks like any regular file and is caught only by its link count,
    // which is then at least 2.
    return ::lstat(path.toUtf8().constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_nlink == 1;
}

// Gives for example partial/v1/close/524288/1048576/5000: validator tag, framing, start of the
// range, announced total and bytes sent. The total is text so that a test can announce figures
// that do not fit an int.
QString partial_route(const char* tag, const char* framing, const QString& total, int sent) {
    return QStringLiteral("partial/%1/%2/%3/%4/%5")
        .arg(tag, framing)
        .arg(HALF)
        .arg(total)
        .arg(sent);
}

}  // namespace

// Each case starts from the same half kept under "v1"; the route decides whether the answer may be
// added to it. The file becomes app.exe only once the announced total is reached: 524288 + 5000 =
// 529288 falls short of 1048576 and is a failure.
TEST(DownloadFiles, APartialAnswerIsJoinedOnlyWhenWholeAndUnderTheSameValidator) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString whole = QString::number(WHOLE);
    const QString short_body = "A conexão foi encerrada antes do fim da transferência";
    struct Case {
        QString route;
        QString failure;  // a start of the message; empty: the download completes
        QStringList ranges;
    } cases[] = {
        // Announced by Content-Range alone, then cut off by a close or by a proper end chunk.
        {partial_route("v1", "close", whole, 5000), short_body, {"bytes=524288-"}},
        {partial_route("v1", "chunked", whole, 1000), short_body, {"bytes=524288-"}},
        // A range without the validator the bytes were kept with belongs to no known file.
        {partial_route("none", "close", whole, WHOLE - HALF), {}, {"bytes=524288-", ""}},
        {partial_route("v2", "close", whole, WHOLE - HALF), {}, {"bytes=524288-", ""}},
        // The whole rest: joined.
        {partial_route("v1", "chunked", whole, WHOLE - HALF), {}, {"bytes=524288-"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        const QString folder = folder_for("partial" + std::to_string(index++));
        const QString dest = folder + "/app.exe";
        use_assets_base(server.url(c.route));
        plant_half(folder);
        const QString message = failure_of([&] { download_app("app.exe", dest); });
        // No two cases share a route, so the log holds exactly this case's requests for the path
        // although the server is shared.
        EXPECT_EQ(ranges_asked(server, "/" + c.route + "/app.exe"), c.ranges);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(message.toStdString(), "<no failure>");
            EXPECT_TRUE(read_all(dest) == expected_body(WHOLE));
            EXPECT_EQ(entries(folder), QStringList{"app.exe"});
        } else {
            // Never the installer; the bytes stay for the next attempt.
            EXPECT_TRUE(message.startsWith(c.failure)) << message.toStdString();
            EXPECT_FALSE(QFileInfo::exists(dest));
            EXPECT_EQ(entries(folder), (QStringList{".app.exe.part", ".app.exe.part.meta"}));
            const QByteArray kept = read_all(folder + "/.app.exe.part");
            // Growth past HALF shows that the bytes of the broken answer were added to the kept
            // ones, not thrown away.
            EXPECT_GT(kept.size(), HALF);
            // Comparing with the same length of the true body proves that the new bytes landed
            // right after the old ones, without a gap or an overlap.
            EXPECT_TRUE(kept == expected_body(WHOLE).left(kept.size()));
        }
    }
}

// A 206 for another range than the one asked for continues nothing: the file is fetched whole.
TEST(DownloadFiles, ARangeOtherThanTheOneAskedForIsNeverJoined) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    // Starts 0 and 1000 would repeat bytes that are already kept, while HALF + 1 = 524289 would
    // leave out the byte at 524288. The last value catches a check that is off by one.
    for (const int start : {0, 1000, HALF + 1}) {
        const QString route = QStringLiteral("skewed/v1/%1/%2").arg(start).arg(WHOLE);
        SCOPED_TRACE(route.toStdString());
        const QString folder = folder_for("skewed" + std::to_string(start));
        const QString dest = folder + "/app.exe";
        use_assets_base(server.url(route));
        plant_half(folder);
        EXPECT_EQ(failure_of([&] { download_app("app.exe", dest); }).toStdString(), "<no failure>");
        EXPECT_EQ(ranges_asked(server, "/" + route + "/app.exe"),
                  (QStringList{"bytes=524288-", ""}));
        EXPECT_TRUE(read_all(dest) == expected_body(WHOLE));
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
    }
}

// The target of a part or meta link holds what a genuine leftover would hold, so following the
// link would look like a normal resume. Writing through it would change precioso.bin, and moving
// it into place would make app.exe a link.
TEST(DownloadFiles, LinksAtTheDownloadsOwnFilesAreRemovedAndNeverFollowed) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString outside = folder_for("outside") + "/precioso.bin";
    const QByteArray precious = expected_body(HALF);  // what a resumed answer would continue
    const QString resumed = partial_route("v1", "close", QString::number(WHOLE), WHOLE - HALF);
    const QString whole = QStringLiteral("len/%1").arg(WHOLE);
    struct Case {
        const char* name;
        const char* file;  // which of the three is a link to `outside`
        bool hard;         // a hard link rather than a symbolic one
        QString route;
    } cases[] = {
        {"symbolic part, 206", ".app.exe.part", false, resumed},
        {"hard part, 206", ".app.exe.part", true, resumed},
        {"symbolic part, 200", ".app.exe.part", false, whole},
        {"hard part, 200", ".app.exe.part", true, whole},
        {"symbolic meta", ".app.exe.part.meta", false, resumed},
        {"hard meta", ".app.exe.part.meta", true, resumed},
        {"symbolic lock", ".app.exe.part.lock", false, whole},
        {"hard lock", ".app.exe.part.lock", true, whole},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = folder_for("links" + std::to_string(index++));
        const QString dest = folder + "/app.exe";
        use_assets_base(server.url(c.route));
        plant_half(folder);
        const QString link = folder + "/" + c.file;
        const bool meta = QString(c.file).endsWith(".meta");
        // A meta link leads to a description that would be accepted if it were read; the other
        // links lead to the first half of the installer.
        const QByteArray outside_content =
            meta ? meta_for(asset_url("app.exe"), "\"v1\"") : precious;
        // Written again for each case, since the content depends on which file is replaced, and
        // before the link exists.
        write_file(outside, outside_content);
        // plant_half has already put plain files at the part and meta names, and both ways of
        // making a link fail when the name is taken. For the lock there is nothing to remove, and
        // the result is ignored.
        QFile::remove(link);
        if (c.hard) {
            // A hard link needs both folders on one file system; otherwise link() fails and the
            // assertion ends the test.
            ASSERT_EQ(::link(outside.toUtf8().constData(), link.toUtf8().constData()), 0);
        } else {
            ASSERT_TRUE(QFile::link(outside, link));
        }
        if (meta) {
            // Through the link the kept bytes would look resumable.
            write_file(folder + "/.app.exe.part", expected_body(HALF));
        }

        EXPECT_EQ(failure_of([&] { download_app("app.exe", dest); }).toStdString(), "<no failure>");
        EXPECT_TRUE(read_all(outside) == outside_content);
        // A hard link moved into place would have the right bytes but a link count of 2, so the
        // content check alone would miss it.
        EXPECT_TRUE(is_plain_file(dest));
        EXPECT_TRUE(read_all(dest) == expected_body(WHOLE));
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
        // Several cases share the resumed route, so only the last logged request is sure to belong
        // to this one.
        if (meta) {
            // A meta file that is not our own describes nothing: no range is asked for.
            EXPECT_EQ(ranges_asked(server, "/" + c.route + "/app.exe").last(), "");
        }
    }
}

// Whatever an old lock file contains, the download has to go ahead and leave no lock behind when
// it ends.
TEST(DownloadFiles, ALockFileLeftBehindMeansNothing) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/70000"));
    // The second entry needs its length of 9 because it begins with a NUL, which would otherwise
    // end the string at once. The third names a process on another host. The last names this very
    // process on this machine, so even an owner that is alive does not count when only the file
    // says so.
    const QByteArray leftovers[] = {
        "",
        QByteArray("\x00\xff lixo \x01", 9),
        "4242\ntarvo-ombral\noutra-maquina\n",
        QByteArray::number(::getpid()) + "\napp\n" + QSysInfo::machineHostName().toUtf8() + "\n",
    };
    int index = 0;
    for (const QByteArray& content : leftovers) {
        SCOPED_TRACE(index);
        const QString folder = folder_for("stale" + std::to_string(index++));
        write_file(folder + "/.app.exe.part.lock", content);
        EXPECT_EQ(failure_of([&] { download_app("app.exe", folder + "/app.exe"); }).toStdString(),
                  "<no failure>");
        EXPECT_EQ(QFileInfo(folder + "/app.exe").size(), 70000);
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
    }
}

// Opening a FIFO for reading normally blocks until something opens it for writing, so a download
// that simply opened its leftovers would hang. It runs in a second thread to let the test notice
// that.
TEST(DownloadFiles, AFifoInPlaceOfTheMetaOrThePartNeverBlocks) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/70000"));
    for (const char* name : {".app.exe.part.meta", ".app.exe.part"}) {
        SCOPED_TRACE(name);
        const QString folder = folder_for(std::string("fifo") + name);
        plant_half(folder);
        const QString fifo = folder + "/" + name;
        // mkfifo fails when the name exists. The other planted file stays, so apart from the FIFO
        // the folder looks like a download that can be resumed.
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
        // launch::async forces a thread of its own; a deferred task would make wait_for return at
        // once with a status other than ready.
        auto run = std::async(std::launch::async, [&] {
            return failure_of([&] { download_app("app.exe", folder + "/app.exe"); });
        });
        // A future from std::async waits for its task when it is destroyed, so leaving the test
        // while the download still blocks would hang the test program.
        if (run.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            // Let the blocked open return so that the test can end.
            QFile writer(fifo);
            writer.open(QIODevice::WriteOnly);
            writer.close();
            FAIL() << "the download waited on the FIFO";
        }
        EXPECT_EQ(run.get().toStdString(), "<no failure>");
        EXPECT_EQ(QFileInfo(folder + "/app.exe").size(), 70000);
        EXPECT_EQ(entries(folder), QStringList{"app.exe"});
    }
}

// A CR or LF inside a header value would end that header and begin another. Such a validator has
// to count as none, so the file is fetched whole and without a range.
TEST(DownloadFiles, AValidatorThatIsNoHeaderValueIsNeverSent) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("echo"));
    for (const QString& validator :
         {QStringLiteral("\"v1\"\r\nX-Injected: 1"), QStringLiteral("\"v1\"\nX-Injected: 1"),
          QStringLiteral("\"v1\"\rX-Injected: 1")}) {
        SCOPED_TRACE(validator.toStdString());
        const QString folder = folder_for("inject");
        plant_half(folder, validator);
        const QString dest = folder + "/app.exe";
        EXPECT_EQ(failure_of([&] { download_app("app.exe", dest); }).toStdString(), "<no failure>");
        // The server echoes the request: the kept bytes were dropped, not resumed.
        const QByteArray echoed = read_all(dest);
        EXPECT_TRUE(echoed.startsWith("/echo/app.exe\n")) << echoed.toStdString();
        EXPECT_FALSE(echoed.contains("X-Injected")) << echoed.toStdString();
        // This also matches If-Range, so one check covers both headers.
        EXPECT_FALSE(echoed.contains("Range")) << echoed.toStdString();
    }
}

// An empty folder at one of the two names is removed and the download completes. One with content
// is left as it is, and the error names both the destination and the folder in the way.
TEST(DownloadFiles, AFolderInPlaceOfThePartOrTheLockIsClearedOrNamed) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/70000"));
    struct Case {
        const char* name;
        bool empty;
    } cases[] = {
        {".app.exe.part", true},
        {".app.exe.part.lock", true},
        {".app.exe.part", false},
        {".app.exe.part.lock", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.empty ? " empty" : " with a file"));
        const QString folder = folder_for("folder" + std::to_string(index++));
        const QString dest = folder + "/app.exe";
        const QString in_the_way = folder + "/" + c.name;
        ASSERT_TRUE(QDir().mkpath(in_the_way));
        if (!c.empty) {
            write_file(in_the_way + "/guardado.txt", "do usuário");
        }
        const QString message = failure_of([&] { download_app("app.exe", dest); });
        if (c.empty) {
            EXPECT_EQ(message.toStdString(), "<no failure>");
            EXPECT_EQ(entries(folder), QStringList{"app.exe"});
        } else {
            // arg() with two arguments fills both places in one pass, so a percent sign in the
            // first path cannot be taken for a marker.
            EXPECT_EQ(message.toStdString(),
                      QStringLiteral("Erro ao gravar %1: a pasta %2 ocupa o lugar de um arquivo "
                                     "do download")
                          .arg(dest, in_the_way)
                          .toStdString());
            EXPECT_EQ(read_all(in_the_way + "/guardado.txt"), "do usuário");
            EXPECT_FALSE(QFileInfo::exists(dest));
        }
    }
}

// 9223372036854775807 is the largest signed 64-bit value, so adding even 1 to it overflows;
// 999999999999999999 fits but is far beyond the disk. The third route announces such a length for
// a whole body instead of a range. The message has to blame the server's answer, not a full disk.
TEST(DownloadFiles, ATotalBeyondTheVolumeIsABadAnswer) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    const QString routes[] = {
        partial_route("v1", "close", "9223372036854775807", 5000),
        partial_route("v1", "close", "999999999999999999", 5000),
        "rawlen/999999999999999999/6",
    };
    int index = 0;
    for (const QString& route : routes) {
        SCOPED_TRACE(route.toStdString());
        const QString folder = folder_for("total" + std::to_string(index++));
        const QString dest = folder + "/app.exe";
        use_assets_base(server.url(route));
        plant_half(folder);
        std::vector<std::pair<std::int64_t, std::int64_t>> calls;
        const QString message = failure_of([&] {
            download_app("app.exe", dest, [&](std::int64_t done, std::int64_t total) {
                calls.emplace_back(done, total);
            });
        });
        EXPECT_EQ(message.toStdString(),
                  "Falha ao baixar app.exe: o servidor informou um tamanho de arquivo inválido");
        // The size is refused before any progress is reported, the kept half included.
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(QFileInfo::exists(dest));
    }
}

TEST(DownloadFiles, ALockFileThatCannotBeMadeSaysWhy) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("len/100"));
    // The installer's name fits the file system; the lock's longer name does not.
    const QString name = QString(246, QLatin1Char('a')) + ".exe";
    const QString folder = folder_for("long-name");
    const QString dest = folder + "/" + name;
    const QString message = failure_of([&] { download_app(name, dest); });
    const QString expected =
        QStringLiteral("Erro ao gravar %1: não foi possível criar %2/.%3.part.lock: ")
            .arg(dest, folder, name);
    EXPECT_TRUE(message.startsWith(expected)) << message.toStdString();
    EXPECT_GT(message.size(), expected.size());  // followed by the system's cause
    EXPECT_TRUE(entries(folder).isEmpty());
}
