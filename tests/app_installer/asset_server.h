#pragma once

// Starts asset_server.py on 127.0.0.1 for the duration of a test.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <filesystem>

class AssetServer {
public:
    // Extra arguments: --root DIR, --gate DIR, --tls-dir DIR.
    explicit AssetServer(const QStringList& args = {}) {
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(python,
                       QStringList{QStringLiteral(TARVO_TEST_DATA_DIR "/asset_server.py")} + args);
        if (!process_.waitForStarted(10000)) {
            return;
        }
        while (process_.state() == QProcess::Running && !process_.canReadLine()) {
            process_.waitForReadyRead(20000);
            if (!process_.canReadLine()) {
                break;
            }
        }
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT ")) {
            port_ = line.mid(5).toInt();
        }
    }

    ~AssetServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }

    // Base address for a route, for example url("http", "len/100").
    QString url(const QString& route, const QString& scheme = QStringLiteral("http")) const {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(port_).arg(route);
    }

    // Body of a plain-HTTP GET of `path` ("/log"), read over a raw socket.
    QByteArray get(const QString& path) const {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
        if (!socket.waitForConnected(5000)) {
            return {};
        }
        socket.write("GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000)) {
            answer += socket.readAll();
        }
        answer += socket.readAll();
        const int body = answer.indexOf("\r\n\r\n");
        return body < 0 ? QByteArray() : answer.mid(body + 4);
    }

private:
    QProcess process_;
    int port_ = 0;
};

// Points the asset address of this process at `base`.
inline void use_assets_base(const QString& base) {
    qputenv("TARVO_OMBRAL_ASSETS_BASE", base.toUtf8());
}

// Same bytes as the server's bodies.
inline QByteArray expected_body(int n) {
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i) {
        data[i] = static_cast<char>(i % 251);
    }
    return data;
}
