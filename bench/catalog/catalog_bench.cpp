// Applications dialog with a large catalogue (not a test): catalog_bench [lines] [present].
// A catalogue of 2,000 lines of which 500 installers are present; times the dialog's opening
// (catalogue load with the version information of every present installer, then the grid) and
// one search keystroke, and prints them per entry. Nothing touches the network.

#include "common/theme.h"
#include "modules/app_installer/services/catalog_service.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QTemporaryDir base;
    qputenv("TARVO_OMBRAL_BASE_DIR", base.path().toUtf8());
    qputenv("TARVO_OMBRAL_ASSETS_BASE", "file:///nonexistent-repository");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(Styles::global_app());
    const int lines = argc > 1 ? QString(argv[1]).toInt() : 2000;
    const int present = argc > 2 ? QString(argv[2]).toInt() : 500;

    const QString apps = base.path() + "/assets/apps";
    QDir().mkpath(apps);
    const QString sample = QStringLiteral(TARVO_SOURCE_DIR "/sample-assets/NotasRapidas-Setup.exe");
    {
        QFile catalog(apps + "/catalog.csv");
        catalog.open(QIODevice::WriteOnly);
        catalog.write("id,installer_filename\n");
        for (int i = 0; i < lines; ++i) {
            const QString file = QStringLiteral("App%1-Setup.exe").arg(i, 4, 10, QLatin1Char('0'));
            catalog.write(QStringLiteral("aplicativo_%1,%2\n").arg(i).arg(file).toUtf8());
            if (i % (lines / present) == 0 && i / (lines / present) < present) {
                QFile::copy(sample, apps + "/" + file);
            }
        }
    }

    QElapsedTimer timer;
    timer.start();
    qint64 load_ns = 0;
    {
        app_installer::CatalogService service;
        load_ns = timer.nsecsElapsed();
    }

    qint64 icons_ns = 0;
    qint64 cards_ns = 0;
    {
        app_installer::CatalogService service;
        const auto entries = service.get_all();
        timer.restart();
        for (const auto& entry : entries) {
            app_installer::get_icon(entry);
        }
        icons_ns = timer.nsecsElapsed();
        QWidget holder;
        timer.restart();
        for (const auto& entry : entries) {
            new app_installer::AppCard(entry, &holder);
        }
        cards_ns = timer.nsecsElapsed();
    }

    timer.restart();
    app_installer::AppsDialog dialog;
    const qint64 build_ns = timer.nsecsElapsed();
    dialog.show();
    QApplication::processEvents();
    const qint64 open_ns = timer.nsecsElapsed();

    // The user types into an idle dialog: whatever the opening left queued is handled first.
    QTest::qWait(200);
    timer.restart();
    QTest::keyClick(dialog.search_field(), Qt::Key_A);
    QApplication::processEvents();
    const qint64 search_ns = timer.nsecsElapsed();

    // Typing on until a few cards remain: mostly the removal of the rest.
    const QString all_shown = dialog.count_label()->text();
    QTest::qWait(200);
    timer.restart();
    QTest::keyClicks(dialog.search_field(), QStringLiteral("plicativo 199"));
    QApplication::processEvents();
    const qint64 narrow_ns = timer.nsecsElapsed();

    const auto per = [lines](qint64 ns) { return ns / 1000.0 / lines; };
    std::printf("catalogue: %d lines, %d installers present\n", lines, present);
    std::printf("catalogue load alone      : %8.1f ms  %7.1f us per entry\n", load_ns / 1e6,
                per(load_ns));
    std::printf("get_icon for every entry  : %8.1f ms  %7.1f us per entry\n", icons_ns / 1e6,
                per(icons_ns));
    std::printf("every card, no dialog     : %8.1f ms  %7.1f us per entry\n", cards_ns / 1e6,
                per(cards_ns));
    std::printf("dialog built (load + grid): %8.1f ms  %7.1f us per entry\n", build_ns / 1e6,
                per(build_ns));
    std::printf("dialog open and painted   : %8.1f ms  %7.1f us per entry\n", open_ns / 1e6,
                per(open_ns));
    std::printf("one search keystroke      : %8.1f ms  %7.1f us per entry (%s)\n", search_ns / 1e6,
                per(search_ns), qPrintable(all_shown));
    std::printf("13 keystrokes narrowing   : %8.1f ms  %7.1f us per entry (%s)\n", narrow_ns / 1e6,
                per(narrow_ns), qPrintable(dialog.count_label()->text()));
    return 0;
}
