// Renders the applications dialog with the sample repository and its progress dialog into PNG
// files (not a test): screenshots <output folder>. Also a narrowed search, the keyboard focus on
// a card, and cards with long or marked-up texts.

#include "common/screen_fit.h"
#include "common/theme.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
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
#include <functional>
#include <utility>
#include <vector>

namespace {

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Cards whose company or name is too long for them, and one whose texts carry markup.
void save_long_texts(const QString& file) {
    using app_installer::AppEntry;
    QWidget strip;
    strip.setStyleSheet(
        QStringLiteral("QWidget { background-color: %1; }").arg(Colors::BACKGROUND));
    auto* layout = new QHBoxLayout(&strip);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);
    const QString company =
        QStringLiteral("Companhia Brasileira de Programas para Escritório Ltda.");
    for (const AppEntry& app :
         {AppEntry{QStringLiteral("planilhas"),
                   QStringLiteral("Planilhas.exe"),
                   QStringLiteral("Planilhas"),
                   QStringLiteral("3.1"),
                   company,
                   {}},
          AppEntry{QStringLiteral("editor"),
                   QStringLiteral("Editor.exe"),
                   QStringLiteral("Editor de Documentos Corporativos Profissional"),
                   QStringLiteral("12.0"),
                   company,
                   {}},
          AppEntry{QStringLiteral("<b>negrito</b>"),
                   QStringLiteral("Negrito.exe"),
                   QString(),
                   QString(),
                   QString(),
                   {}}}) {
        layout->addWidget(new app_installer::AppCard(app, &strip));
    }
    strip.show();
    QApplication::processEvents();
    strip.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir base;
    qputenv("TARVO_OMBRAL_BASE_DIR", base.path().toUtf8());
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // As the programs start: scaled with the display, every window inside the screen.
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    keep_windows_on_screen(app);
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
    const auto shot = [&](const char* name) { dialog.grab().save(out + "/" + name); };
    // Each step starts this many milliseconds after the one before, even while that one runs
    // a modal loop.
    const std::vector<std::pair<int, std::function<void()>>> steps = {
        {500,
         [&] {
             shot("apps-dialog.png");
             dialog.search_field()->setText(QStringLiteral("zzz"));
         }},
        {200,
         [&] {
             shot("apps-empty-search.png");
             dialog.search_field()->setText(QStringLiteral("dor"));
         }},
        {200,
         [&] {
             shot("apps-narrowed-search.png");
             dialog.search_field()->clear();
         }},
        {200,
         [&] {
             // "Instalar" on the first card whose installer is missing.
             for (auto* card : dialog.findChildren<app_installer::AppCard*>()) {
                 if (card->isVisible() && !card->app().is_available()) {
                     card->install_button()->click();
                     return;
                 }
             }
         }},
        {1500,
         [&] {
             auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
             if (!progress) {
                 return;
             }
             QImage picture = dialog.grab().toImage();
             QPainter painter(&picture);
             painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
             const QPixmap box = progress->grab();
             painter.drawPixmap((picture.width() - box.width()) / 2,
                                (picture.height() - box.height()) / 2, box);
             painter.end();
             picture.save(out + "/apps-progress.png");
             progress->cancel();
         }},
        {200,
         [&] {
             // The keyboard: Tab from the search field to the second card's "Instalar".
             QApplication::setActiveWindow(&dialog);
             dialog.search_field()->setFocus(Qt::OtherFocusReason);
             press(dialog.search_field(), Qt::Key_Tab);
             press(QApplication::focusWidget(), Qt::Key_Tab);
         }},
        {200,
         [&] {
             shot("apps-focus.png");
             press(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
             press(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
         }},
        {200,
         [&] {
             shot("apps-focus-search.png");
             dialog.reject();
         }},
    };
    std::function<void(std::size_t)> run_from = [&](std::size_t i) {
        if (i < steps.size()) {
            QTimer::singleShot(steps[i].first, [&, i] {
                run_from(i + 1);
                steps[i].second();
            });
        }
    };
    run_from(0);
    dialog.exec();
    save_long_texts(out + "/apps-long-texts.png");
    return 0;
}
