// Renders the applications dialog with the sample repository and its progress dialog into PNG
// files (not a test): screenshots <output folder>.

#include "common/theme.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyleFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir base;
    qputenv("TARVO_OMBRAL_BASE_DIR", base.path().toUtf8());
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(QFont(Fonts::FAMILY, 10));
    app.setStyleSheet(Styles::global_app());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    // The sample catalogue with three of its five installers already downloaded.
    const QString sample = QStringLiteral(TARVO_SOURCE_DIR "/sample-assets");
    const QString apps = base.path() + "/assets/apps";
    QDir().mkpath(apps);
    QFile::copy(sample + "/catalog.csv", apps + "/catalog.csv");
    for (const char* name :
         {"NotasRapidas-Setup.exe", "LeitorPDF-Setup.exe", "Compactador-Setup.exe"}) {
        QFile::copy(sample + "/" + name, apps + "/" + name);
    }

    // A server that sends the first half of a body and then waits, so the progress dialog
    // stays open at 50 %.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 262144\r\n\r\n");
            socket->write(QByteArray(131072, 'x'));
        });
    });
    qputenv("TARVO_OMBRAL_ASSETS_BASE",
            QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toUtf8());

    app_installer::AppsDialog dialog;
    dialog.show();
    QTimer::singleShot(500, [&] {
        dialog.grab().save(out + "/apps-dialog.png");
        dialog.search_field()->setText(QStringLiteral("zzz"));
        QTimer::singleShot(200, [&] {
            dialog.grab().save(out + "/apps-empty-search.png");
            dialog.search_field()->clear();
            QTimer::singleShot(200, [&] {
                // "Instalar" on the first card whose installer is missing.
                for (auto* card : dialog.findChildren<app_installer::AppCard*>()) {
                    if (card->isVisible() && !card->app().is_available()) {
                        QTimer::singleShot(1500, [&] {
                            auto* progress =
                                qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                            if (progress) {
                                QImage shot = dialog.grab().toImage();
                                QPainter painter(&shot);
                                painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
                                const QPixmap box = progress->grab();
                                painter.drawPixmap((shot.width() - box.width()) / 2,
                                                   (shot.height() - box.height()) / 2, box);
                                painter.end();
                                shot.save(out + "/apps-progress.png");
                                progress->cancel();
                            }
                            QTimer::singleShot(200, [&] { dialog.reject(); });
                        });
                        card->findChild<QPushButton*>()->click();
                        return;
                    }
                }
            });
        });
    });
    dialog.exec();
    return 0;
}
