// Renders the applications dialog with the sample repository and its progress dialog into PNG
// files (not a test): screenshots <output folder>. Also a narrowed search, the keyboard focus on
// a card, cards with long or marked-up texts, a catalogue with accented names (and a search
// typed without its accents), and a download that broke off with its "Tentar novamente" box.

#include "common/screen_fit.h"
#include "common/theme.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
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

constexpr int kSteadySize = 50 * 1024 * 1024;
constexpr int kSteadyPiece = 512 * 1024;  // every 100 ms: 5 MB/s

// A loopback server for the downloads: no catalogue (the one in the folder stays); a file whose
// name has "Terminal" in it breaks off after 700 KB of 2 MB, one with "Gestao" comes whole at
// once; any other arrives steadily at 5 MB/s, without a length for "Camera".
void serve(QTcpServer& server) {
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray request = socket->readAll();
            if (request.contains("catalog.csv")) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            if (request.contains("Gestao")) {
                // Whole at once: the "installer" (no signature) is then refused.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 131072\r\n\r\n");
                socket->write(QByteArray(131072, 'x'));
                return;
            }
            if (request.contains("Terminal")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n");
                socket->write(QByteArray(700 * 1024, 'x'));
                QTimer::singleShot(300, socket, [socket] { socket->disconnectFromHost(); });
                return;
            }
            // Without a length for "Camera": the bar runs without an end.
            socket->write(request.contains("Camera")
                              ? QByteArray("HTTP/1.1 200 OK\r\n\r\n")
                              : "HTTP/1.1 200 OK\r\nContent-Length: " +
                                    QByteArray::number(kSteadySize) + "\r\n\r\n");
            auto* feed = new QTimer(socket);
            QObject::connect(feed, &QTimer::timeout, socket,
                             [socket] { socket->write(QByteArray(kSteadyPiece, 'x')); });
            feed->start(100);
        });
    });
}

// `dialog` darkened, with the modal box on top of it in the middle.
void save_with_box(QWidget* dialog, QWidget* box, const QString& file) {
    QImage picture = dialog->grab().toImage();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
    const QPixmap pixmap = box->grab();
    painter.drawPixmap((picture.width() - pixmap.width()) / 2,
                       (picture.height() - pixmap.height()) / 2, pixmap);
    painter.end();
    picture.save(file);
}

// "Instalar" on the first card in view whose entry `pick` accepts.
void install_first(QWidget& dialog,
                   const std::function<bool(const app_installer::AppEntry&)>& pick) {
    for (auto* card : dialog.findChildren<app_installer::AppCard*>()) {
        if (card->isVisible() && pick(card->app())) {
            card->install_button()->click();
            return;
        }
    }
}

// The modal box of type `Box` that is open now, saved over its darkened dialog; null when none.
template <typename Box>
Box* save_modal(QWidget* dialog, const QString& file) {
    auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
    if (box) {
        save_with_box(dialog, box, file);
    }
    return box;
}

// Runs `steps` one after the other, each this many milliseconds after the one before, even
// while that one runs a modal loop.
void run_steps(const std::vector<std::pair<int, std::function<void()>>>& steps,
               std::size_t from = 0) {
    if (from < steps.size()) {
        QTimer::singleShot(steps[from].first, [&steps, from] {
            run_steps(steps, from + 1);
            steps[from].second();
        });
    }
}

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

    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    serve(server);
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
             // The first card whose installer is missing.
             install_first(dialog, [](const auto& entry) { return !entry.is_available(); });
         }},
        {1800,
         [&] {
             if (auto* progress =
                     save_modal<QProgressDialog>(&dialog, out + "/apps-progress.png")) {
                 progress->cancel();
             }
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
    run_steps(steps);
    dialog.exec();
    save_long_texts(out + "/apps-long-texts.png");

    // A catalogue that names its applications, accents and all, in the optional column.
    {
        QFile catalog(apps + "/catalog.csv");
        catalog.open(QIODevice::WriteOnly | QIODevice::Truncate);
        catalog.write(
            "id,installer_filename,name\n"
            "notas_rapidas,NotasRapidas-Setup.exe,\n"
            "impressao_fiscal,ImpressaoFiscal-Setup.exe,Impressão Fiscal\n"
            "configuracao_rede,ConfiguracaoRede-Setup.exe,Configuração de Rede\n"
            "gestao_ponto,GestaoPonto-Setup.exe,Gestão de Ponto Eletrônico\n"
            "camera_seguranca,Camera-Setup.exe,Câmeras de Segurança\n"
            "terminal_remoto,TerminalRemoto-Setup.exe,Terminal de Acesso Remoto\n"
            "leitor_pdf,LeitorPDF-Setup.exe,Leitor de PDF\n");
    }
    app_installer::AppsDialog named;
    named.show();
    const auto named_shot = [&](const char* name) { named.grab().save(out + "/" + name); };
    const std::vector<std::pair<int, std::function<void()>>> named_steps = {
        {500,
         [&] {
             named_shot("apps-accented-names.png");
             named.search_field()->setText(QStringLiteral("impressao"));
         }},
        {200,
         [&] {
             named_shot("apps-accented-search.png");
             named.search_field()->clear();
         }},
        {200,
         [&] {
             // A download that breaks off: the box offers "Tentar novamente".
             install_first(named, [](const auto& entry) { return entry.id == "terminal_remoto"; });
         }},
        {2500,
         [&] {
             if (auto* box = save_modal<QMessageBox>(&named, out + "/apps-download-failed.png")) {
                 box->reject();
             }
         }},
        {200,
         [&] {
             install_first(named, [](const auto& entry) { return entry.id == "camera_seguranca"; });
         }},
        {1800,
         [&] {
             if (auto* progress =
                     save_modal<QProgressDialog>(&named, out + "/apps-progress-unknown-size.png")) {
                 progress->cancel();
             }
         }},
        {200,
         [&] {
             install_first(named, [](const auto& entry) { return entry.id == "gestao_ponto"; });
         }},
        {1000,
         [&] {
             if (auto* box = save_modal<QMessageBox>(&named, out + "/apps-refused-installer.png")) {
                 box->reject();
             }
         }},
        {200, [&] { named.reject(); }},
    };
    run_steps(named_steps);
    named.exec();
    return 0;
}
