// A sample window built from every shared widget under the application style sheet. With a file
// name as argument it saves a picture of itself there and quits; without, it stays open.

#include "common/theme.h"
#include "common/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Returns a window without a parent, which the caller has to delete. The widgets and layouts made
// here end up below it in the parent tree and go with it.
QWidget* build_gallery() {
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Tarvo - Ombral — widgets"));
    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(14);

    root->addWidget(new HeaderBar(QStringLiteral("Tarvo - Ombral"),
                                  QStringLiteral("Central de autoatendimento de suporte"), window));
    // An empty subtitle gives the header with the title alone, for comparison with the one above.
    root->addWidget(new HeaderBar(QStringLiteral("Cabeçalho sem subtítulo"), QString(), window));

    // Created without a parent; addLayout() hands it to the root layout.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    root->addLayout(columns);

    auto* card = new Card(window);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(20, 18, 20, 18);
    card_layout->setSpacing(8);
    card_layout->addWidget(new TitleLabel(QStringLiteral("Título da página"), card));
    card_layout->addWidget(new HeadingLabel(QStringLiteral("🔍  Rodar Checkup"), card));
    card_layout->addWidget(new BodyLabel(
        QStringLiteral("Verifica o papel de parede e corrige automaticamente o que estiver "
                       "desatualizado. Acentuação: ção, ê, á, ü."),
        card));
    card_layout->addWidget(new CaptionLabel(QStringLiteral("Legenda — versão 1.0.0"), card));
    card_layout->addWidget(new Divider(card));
    auto* progress = new QProgressBar(card);
    // The default range of a progress bar is 0 to 100, so this fills 60 percent.
    progress->setValue(60);
    // The percentage text is switched off because the bar is fixed at 8 pixels high, too low for
    // it.
    progress->setTextVisible(false);
    progress->setFixedHeight(8);
    card_layout->addWidget(progress);
    auto* check = new QCheckBox(QStringLiteral("Marcado"), card);
    check->setChecked(true);
    auto* unchecked = new QCheckBox(QStringLiteral("Desmarcado"), card);
    // On a white card, as the screens do: the page background would otherwise show.
    for (QCheckBox* box : {check, unchecked}) {
        box->setStyleSheet(QStringLiteral("background: transparent;"));
        card_layout->addWidget(box);
    }
    // Takes up the spare height, so the contents stay together at the top of the card.
    card_layout->addStretch();
    // Stretch 1 here against 2 for the right-hand column shares the width at roughly one third to
    // two thirds, as far as minimum sizes allow.
    columns->addWidget(card, 1);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(10);
    const QString texts[] = {QStringLiteral("Iniciar Checkup"), QStringLiteral("Cancelar"),
                             QStringLiteral("✓  Concluir"), QStringLiteral("Remover")};
    // Row 0 is enabled and row 1 disabled, so the two looks of a kind stand one above the other.
    // The buttons are created anew for each row because a widget can sit in only one cell.
    for (int row = 0; row < 2; ++row) {
        QPushButton* line[] = {
            new PrimaryButton(texts[0], window), new SecondaryButton(texts[1], window),
            new SuccessButton(texts[2], window), new GhostDangerButton(texts[3], window)};
        for (int col = 0; col < 4; ++col) {
            line[col]->setEnabled(row == 0);
            buttons->addWidget(line[col], row, col);
        }
    }
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(
        new CaptionLabel(QStringLiteral("Botões (linha de baixo: desativados)"), window));
    right->addLayout(buttons);
    right->addWidget(new InfoBanner(QStringLiteral("ℹ️  Banner \"info\": informação neutra."),
                                    QStringLiteral("info"), window));
    right->addWidget(new InfoBanner(QStringLiteral("✅  Banner \"success\": correção aplicada."),
                                    QStringLiteral("success"), window));
    right->addWidget(new InfoBanner(
        QStringLiteral(
            "⚠️  Banner \"warning\": atenção necessária.\nSegunda linha do aviso."),
        QStringLiteral("warning"), window));
    right->addWidget(new InfoBanner(QStringLiteral("❌  Banner \"error\": falha ao corrigir."),
                                    QStringLiteral("error"), window));
    // "debug" is none of the four kinds shown above; it makes the fallback colours visible beside
    // the real "info" banner.
    right->addWidget(new InfoBanner(
        QStringLiteral("Banner de tipo desconhecido (\"debug\"): mesmas cores de \"info\"."),
        QStringLiteral("debug"), window));
    right->addStretch();
    columns->addLayout(right, 2);

    return window;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Fusion is drawn by Qt itself rather than by the platform, which keeps pictures comparable
    // between systems. QApplication takes ownership of the style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(Styles::global_app());

    QWidget* window = build_gallery();
    window->resize(1100, 720);
    window->show();

    if (argc > 1) {
        // Command line arguments arrive in the local 8-bit encoding, so a path with accents has to
        // be decoded this way.
        const QString target = QString::fromLocal8Bit(argv[1]);
        // The timer can fire only once exec() runs the event loop; the half second leaves time for
        // layout and painting. The window pointer and the path are captured by value, while app is
        // a reference that outlives the loop.
        QTimer::singleShot(500, [&app, window, target] {
            // The image format follows from the file's suffix, so an unknown suffix fails here
            // just as an unwritable folder does.
            if (!window->grab().save(target)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
                // exec() returns this 1 as the program's status. The return after it keeps quit()
                // from being called as well, which stands for status 0.
                app.exit(1);
                return;
            }
            app.quit();
        });
    }
    const int status = app.exec();
    // The window has to go while the QApplication still exists; app is destroyed only when main
    // returns.
    delete window;
    return status;
}
