// The applications dialog, offscreen: grid, search, count, refresh, download with progress.

#include "asset_server.h"
#include "installer_fixtures.h"
#include "support/in_view.h"
#include "support/test_env.h"

#include "modules/app_installer/main.h"
#include "modules/app_installer/services/download_progress_text.h"
#include "modules/app_installer/views/app_grid.h"
#include "modules/app_installer/views/apps_dialog.h"
#include "modules/app_installer/views/download_progress_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

using namespace app_installer;

namespace {

// Five entries; the first two installers are present.
const char* const FIVE =
    "id,installer_filename\n"
    "notas_rapidas,NotasRapidas-Setup.exe\n"
    "leitor_pdf,LeitorPDF-Setup.exe\n"
    "google_chrome,ChromeSetup.exe\n"
    "7zip,7z-x64.exe\n"
    "editor,EditorInstaller.msi\n";

// The catalogue has no name or version column, so what a card shows for the two copied files
// beyond the id comes from the files themselves. The other three entries stay without a file,
// which gives the "2 disponível(is)" that callers expect. Call it before building a dialog, which
// shows the catalogue it finds at that moment.
void five_entries() {
    write_catalog(FIVE);
    place_installer(sample_installer("NotasRapidas-Setup.exe"), "NotasRapidas-Setup.exe");
    place_installer(sample_installer("LeitorPDF-Setup.exe"), "LeitorPDF-Setup.exe");
}

// A refresh that fails at once, so the grid stays as loaded.
void no_repository() {
    // The address is an environment variable of the whole process, so it has to be set before the
    // dialog is built: the dialog already has its refresh worker when its constructor returns.
    use_assets_base(QStringLiteral("file:///nonexistent-repository"));
}

// The card in that cell, when it is in view; the cell must show the entry of that position.
AppCard* card_at(const AppsDialog& dialog, int row, int column) {
    AppCard* card = dialog.grid()->card_at(row, column);
    if (card) {
        // Entries fill the grid row by row, four to a row, so row 1, column 0 is entry 4. The
        // checks are EXPECT and not ASSERT because ASSERT returns without a value and does not
        // compile in a function that returns a card.
        EXPECT_EQ(card->app().id, dialog.grid()->entry(row * 4 + column).id);
        EXPECT_EQ(card->pos(), dialog.grid()->cell_rect(row, column).topLeft());
    }
    return card;
}

// Reads the grid's entries and not its cards, so entries scrolled out of view are listed too, in
// the order shown, and the dialog need not be visible.
QStringList shown_ids(const AppsDialog& dialog) {
    QStringList ids;
    for (int i = 0; i < dialog.grid()->count(); ++i) {
        ids << dialog.grid()->entry(i).id;
    }
    return ids;
}

// Waiting blocks this thread, so what a worker has sent to the dialog is still undelivered when
// wait() returns. The processEvents() after it hands the result over; without it a test would
// still see the old grid.
void wait_for_refresh(AppsDialog& dialog) {
    for (auto* worker : dialog.findChildren<CatalogUpdateThread*>()) {
        worker->wait();
    }
    QCoreApplication::processEvents();
}

// Runs `step` every few milliseconds while modal loops run, until it returns true.
class Poller {
public:
    // The timer belongs to the thread that runs the test, so its ticks arrive inside whatever
    // modal loop that thread is in. Create the poller before the call that blocks, since nothing
    // after that call runs until the loop ends. The connection ends with the timer, so the
    // captured `this` is not used after destruction.
    explicit Poller(std::function<bool()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A step that returns true is not called again; one that returns false is called at
            // the next tick, so it must cope with seeing the same state many times.
            if (step_()) {
                timer_.stop();
            }
        });
        timer_.start(5);
    }

private:
    // Declared before the timer so that it is destroyed after it: no tick can reach a step that is
    // already gone.
    std::function<bool()> step_;
    QTimer timer_;
};

// What the box says when the signature check refused the downloaded "Baixar.exe".
const QString kRefusedBaixar =
    "Não foi possível iniciar a instalação de <b>Baixar</b>.<br><br>O instalador não tem uma "
    "assinatura digital válida e, por segurança, não foi iniciado. Avise o suporte.";

// Closes every message box that opens while it lives (a failed download tells of itself in one).
struct MessageBoxCloser : Poller {
    MessageBoxCloser()
        : Poller([] {
              // The cast gives null both when no modal widget is open and when the open one is
              // something else, such as the progress dialog, which is then left alone.
              if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                  box->reject();
              }
              // Returning false keeps the timer going, so a second box that opens later is closed
              // as well.
              return false;
          }) {}
};

// The stream is closed at the end of the statement, so the file is complete when the function
// returns. Touching the same file again only rewrites its one byte, which lets the download
// callbacks open a gate at every tick.
void touch(const std::filesystem::path& file) {
    std::ofstream(file).put('x');
}

}  // namespace

// Five entries fill the first row and put one card in the second, so the test sees a full row, a
// row with one card, and an empty cell. Entries 0 and 2 then stand for an installer that is in the
// folder and one that is not.
TEST(AppsDialog, GridHasFourColumnsAndCountsAvailableInstallers) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Instalador de Aplicativos");
    for (int column = 0; column < 4; ++column) {
        EXPECT_NE(card_at(dialog, 0, column), nullptr) << column;
    }
    ASSERT_NE(card_at(dialog, 1, 0), nullptr);
    EXPECT_EQ(card_at(dialog, 1, 0)->app().id, "editor");
    EXPECT_EQ(card_at(dialog, 1, 1), nullptr);
    // The cards stay at the top, each row below the previous one.
    EXPECT_EQ(dialog.grid()->cell_rect(0, 0).top(), 24);
    // The first row starts 24 pixels down, a card is 190 high and the gap is 16, so the second row
    // starts at 230. The scrolling tests rely on the same step of 190 + 16 = 206 pixels.
    EXPECT_EQ(dialog.grid()->cell_rect(1, 0).top(), 24 + 190 + 16);
    EXPECT_EQ(dialog.count_label()->text(), "5 aplicativo(s) — 2 disponível(is)");

    AppCard* present = card_at(dialog, 0, 0);
    // The accent shows where the name comes from: the id "notas_rapidas" has none, so the text was
    // read from the installer.
    EXPECT_EQ(present->findChild<QLabel*>("appName")->text(), "Notas Rápidas");
    EXPECT_EQ(present->findChild<QLabel*>("appVersion")->text(), "v2.4.1");
    EXPECT_EQ(present->findChild<QLabel*>("appCompany")->text(), "Exemplo Software Ltda.");
    EXPECT_EQ(present->findChild<QLabel*>("appBadge")->text(), "● Disponível");
    AppCard* absent = card_at(dialog, 0, 2);
    // With no file to read, the name is built from the id: "google_chrome" becomes "Google
    // Chrome". Version and company are unknown, and their labels are hidden instead of being left
    // empty.
    EXPECT_EQ(absent->findChild<QLabel*>("appName")->text(), "Google Chrome");
    EXPECT_TRUE(absent->findChild<QLabel*>("appVersion")->isHidden());
    EXPECT_TRUE(absent->findChild<QLabel*>("appCompany")->isHidden());
    EXPECT_EQ(absent->findChild<QLabel*>("appBadge")->text(), "⬇ Download ao instalar");
}

TEST(AppsDialog, SearchMatchesNamesAndFileNamesInAnyCase) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    const QStringList all{"notas_rapidas", "leitor_pdf", "google_chrome", "7zip", "editor"};
    struct Case {
        QString text;
        QStringList ids;
    } cases[] = {
        {"GOOGLE", {"google_chrome"}},
        {"google", {"google_chrome"}},
        {"x64", {"7zip"}},
        {"RÁPIDAS", {"notas_rapidas"}},
        {"  pdf ", {"leitor_pdf"}},
        {".MSI", {"editor"}},
        {"e", {"notas_rapidas", "leitor_pdf", "google_chrome", "7zip", "editor"}},
        {"   ", all},
    };
    // The cases run on a dialog that is not shown, as only the entries matter. "e" finds all five:
    // "7zip" has no such letter in its name, but its file 7z-x64.exe does. Blanks around the text
    // do not count, so "  pdf " searches for "pdf" and blanks alone bring everything back.
    for (const Case& c : cases) {
        dialog.search_field()->setText(c.text);
        EXPECT_EQ(shown_ids(dialog), c.ids) << c.text.toStdString();
    }
    // Shown only now because isVisible() is true for a label only when its window is visible as
    // well.
    dialog.show();
    dialog.search_field()->setText("nada parecido");
    EXPECT_TRUE(shown_ids(dialog).isEmpty());
    EXPECT_EQ(dialog.grid()->card_at(0, 0), nullptr);
    QLabel* label = dialog.grid()->empty_label();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "Nenhum aplicativo encontrado.");
    // Centred over the four columns.
    const QRect columns = dialog.grid()->cell_rect(0, 0).united(dialog.grid()->cell_rect(0, 3));
    // One pixel of tolerance, since QRect::center() rounds to whole pixels and the two widths may
    // differ in parity.
    EXPECT_LE(std::abs(label->geometry().center().x() - columns.center().x()), 1);
    EXPECT_EQ(dialog.count_label()->text(), "0 aplicativos");
    // Card objects may still exist as children of the dialog after the search, so the test asks
    // that none is visible and not that none is left.
    for (AppCard* card : dialog.findChildren<AppCard*>()) {
        EXPECT_FALSE(card->isVisible());
    }
}

TEST(AppsDialog, SearchIgnoresAccentsAsWellAsCase) {
    write_catalog(
        "id,installer_filename,name\n"
        "impressao_fiscal,Fiscal.exe,Impressão Fiscal\n"
        "impressao_simples,Simples.exe,Impressao Simples\n"
        "configuracao,Configurador-Ação.exe,Configuração de Rede\n"
        "leitor,Leitor.exe,\n");
    no_repository();
    AppsDialog dialog;
    struct Case {
        QString text;
        QStringList ids;
    } cases[] = {
        {"impressao", {"impressao_fiscal", "impressao_simples"}},
        {"impressão", {"impressao_fiscal", "impressao_simples"}},
        {"IMPRESSÃO FISCAL", {"impressao_fiscal"}},
        {"impressâo simples", {"impressao_simples"}},
        {"configuracao", {"configuracao"}},
        {"acao.exe", {"configuracao"}},  // the file name too
        {"CONFIGURAÇÃO DE", {"configuracao"}},
        {"leitor", {"leitor"}},  // named from its id: the column's field is empty
        {"ção", {"configuracao"}},
    };
    // Accents are dropped on both sides, so a typed accent need not be the right one: "impressâo
    // simples" finds "Impressao Simples". "ção" is compared as "cao", which is in "Configuração"
    // but not in "Impressão", where the letters are "sao".
    for (const Case& c : cases) {
        dialog.search_field()->setText(c.text);
        EXPECT_EQ(shown_ids(dialog), c.ids) << c.text.toStdString();
    }
}

// Enter in a QDialog normally presses the default button, which would close the dialog or start
// something while the user is still typing. Here the key must leave both the dialog and the
// narrowed list as they are.
TEST(AppsDialog, EnterInTheSearchFieldKeepsTheDialogOpen) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    dialog.show();
    dialog.search_field()->setFocus();
    QTest::keyClicks(dialog.search_field(), "leitor");
    QTest::keyClick(dialog.search_field(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is the result of a dialog that has not finished and also that of a rejected one, so this
    // line only rules out an accepted dialog; the visibility check above it covers the rest.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(shown_ids(dialog), QStringList({"leitor_pdf"}));
}

TEST(AppsDialog, FourColumnsStayEvenWithFewCardsAndAlwaysFit) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    dialog.show();
    // One result is left, so the rectangles of columns 1 to 3 belong to cells without a card; the
    // geometry must not depend on how many entries are shown.
    dialog.search_field()->setText("google");
    for (int column = 0; column < 4; ++column) {
        const QRect cell = dialog.grid()->cell_rect(0, column);
        EXPECT_EQ(cell.width(), 168) << column;
        if (column > 0) {
            // QRect::right() is left + width - 1, so for a cell at 0 that is 168 wide it is 167,
            // and a neighbour after a 16 pixel gap starts at 184, one more than the 183 asked for
            // here.
            EXPECT_GE(cell.left(), dialog.grid()->cell_rect(0, column - 1).right() + 16);
        }
    }
    EXPECT_LE(dialog.grid()->cell_rect(0, 3).right() + 28, dialog.grid()->viewport()->width());
    // Margins, four cards, three gaps and the slim scroll bar fit in the minimum width.
    EXPECT_GE(dialog.minimumWidth(), 28 * 2 + 4 * 168 + 3 * 16 + 8);
    EXPECT_EQ(dialog.minimumHeight(), 540);
}

TEST(AppsDialog, RefreshRerendersOnlyWhenTheCatalogueChanged) {
    const QString root = QString::fromStdString(test_env::make_dir("repo").string());
    // The served file is a copy of the one the dialog loads, byte for byte, so the first refresh
    // has nothing new to bring.
    write_catalog(FIVE);
    QFile::copy(CATALOG_PATH(), root + "/catalog.csv");
    AssetServer server({"--root", root});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("files"));
    {
        // The inner block destroys this dialog and its worker before the served file changes, so
        // the first refresh cannot pick up the new line.
        AppsDialog dialog;
        // The address of the card is kept for comparison: a rebuilt grid could show the same
        // texts, so only the same object tells that nothing was rendered again.
        AppCard* before = card_at(dialog, 0, 0);
        wait_for_refresh(dialog);
        EXPECT_EQ(card_at(dialog, 0, 0), before);  // same bytes: the grid is left alone
    }
    {
        QFile file(root + "/catalog.csv");
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("novo_app,Novo.exe\n");
    }
    AppsDialog dialog;
    // The search is typed before the refresh arrives. The new entry must then appear under that
    // search, which shows that a refreshed catalogue is filtered by the text already in the field.
    dialog.search_field()->setText("NOVO");
    EXPECT_TRUE(shown_ids(dialog).isEmpty());
    wait_for_refresh(dialog);
    EXPECT_EQ(shown_ids(dialog), QStringList{"novo_app"});
    dialog.search_field()->clear();
    EXPECT_EQ(shown_ids(dialog).size(), 6);
}

// An error page served with status 200 in place of the catalogue (a proxy's or a portal's)
// never replaces the catalogue: the cards stay, the log says why.
TEST(AppsDialog, ARefreshThatBringsNoCatalogueKeepsTheCards) {
    const QString root = QString::fromStdString(test_env::make_dir("repo").string());
    {
        QFile page(root + "/catalog.csv");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        // The transfer itself succeeds, so the content is the only sign that something is wrong:
        // the first line is no header with an "id" column.
        page.write("<!DOCTYPE html>\n<html><body>Acesso bloqueado pelo proxy</body></html>\n");
    }
    write_catalog(FIVE);
    AssetServer server({"--root", root});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("files"));
    AppsDialog dialog;
    wait_for_refresh(dialog);
    EXPECT_EQ(shown_ids(dialog).size(), 5);
    // Checks the file as well as the grid: had the page been written over the catalogue, this
    // dialog could still look right and the next one would open empty.
    EXPECT_EQ(test_env::read_file(CATALOG_PATH().toStdString()), FIVE);
    EXPECT_NE(log_text().find("WARNING - Erro ao baixar catalog.csv de " +
                              server.url("files/catalog.csv").toStdString() +
                              ": a resposta do servidor não é um catálogo (coluna obrigatória "
                              "ausente: id)"),
              std::string::npos)
        << log_text();
}

// Each test gets a new fixture, so the recorded values and texts start empty. The tests hold the
// transfer back with files in the gate folder, let install() run the download to its end, and then
// check what it recorded.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        gate_ = test_env::make_dir("gate");
        write_catalog("id,installer_filename\nbaixar,Baixar.exe\n");
        // The downloads pass the signature check (a refused one would be removed at once), and
        // then cannot run here.
        const auto bin = test_env::make_dir("verifier");
        // Exit code 0 makes the verifier accept every file. The folder goes to the front of the
        // path, so this script is found before an installed one; a test that prepends another
        // folder later overrides it in turn.
        test_env::write_script(bin / "osslsigncode", "exit 0\n");
        test_env::prepend_path(bin);
    }

    // Clicks "Instalar" on the only card, records the progress bar and closes any message box
    // (remembering its title and text). `on_progress` decides which gates to open.
    void install(AppsDialog& dialog, const std::function<void(QProgressDialog*)>& on_progress) {
        // The poller has to exist before the click at the end, because the click returns only
        // after the download and its boxes are over. While it blocks, each tick looks first for a
        // message box and then for the progress dialog.
        bool hooked = false;
        Poller poller([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box_title_ = box->windowTitle();
                box_text_ = box->text();
                // Compares the frame and not only the content, so a title bar or border beyond the
                // screen's usable area counts as not fitting.
                box_fits_ = box->screen()->availableGeometry().contains(box->frameGeometry());
                box->reject();
                // Stops the poller after the first box. A test that expects a second one, such as
                // the one for "Tentar novamente", needs its own poller.
                return true;
            }
            auto* progress = dialog.findChild<QProgressDialog*>("downloadProgress");
            // Connects once per download. Without the flag every tick would add another
            // connection, and each value of the bar would be recorded several times.
            if (progress && !hooked) {
                hooked = true;
                progress_title_ = progress->windowTitle();
                progress_label_ = progress->labelText();
                // The label and the line below it.
                const auto labels = progress->findChildren<QLabel*>();
                progress_label_plain_ =
                    labels.size() == 2 && std::all_of(labels.begin(), labels.end(), [](QLabel* l) {
                        return l->textFormat() == Qt::PlainText;
                    });
                QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                                 [this](int value) { values_.push_back(value); });
            }
            if (progress) {
                // Called at every tick while the progress dialog exists, not once per chunk, so
                // the callbacks look at `values_` to decide when to act and may open the same gate
                // repeatedly.
                on_progress(progress);
            }
            return false;
        });
        // Needs an entry in the first cell, since the returned card is used without a check. The
        // dialog does not have to be shown for that.
        card_at(dialog, 0, 0)->findChild<QPushButton*>()->click();
    }

    QString dest() const { return QDir(INSTALLERS_DIR()).filePath("Baixar.exe"); }

    std::filesystem::path gate_;
    std::vector<int> values_;
    QString progress_title_, progress_label_, box_title_, box_text_;
    bool progress_label_plain_ = false;
    bool box_fits_ = false;
};

// A chunk is 64 KB, so 131072 bytes arrive in two and the bar goes to 50 and then 100. The second
// gate opens only after 50 was recorded; with both open from the start the two chunks could run
// together and the middle value might be missed.
TEST_F(Download, KnownLengthOfTwoChunksShowsFiftyThenHundred) {
    AssetServer server({"--gate", QString::fromStdString(gate_.string())});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("gated/len/131072"));
    AppsDialog dialog;
    install(dialog, [this](QProgressDialog*) {
        touch(gate_ / "chunk0");
        if (!values_.empty() && values_.back() == 50) {
            touch(gate_ / "chunk1");
        }
    });
    EXPECT_EQ(progress_title_, "Baixando");
    EXPECT_EQ(progress_label_, "Baixando Baixar...");
    EXPECT_EQ(values_, (std::vector<int>{50, 100}));
    EXPECT_EQ(QFileInfo(dest()).size(), 131072);
    // The download passes the stand-in verifier but is no program that can run here.
    EXPECT_EQ(box_title_, "Não foi possível iniciar a instalação");
    EXPECT_EQ(box_text_,
              "Não foi possível iniciar a instalação de <b>Baixar</b>.<br><br>Verifique se o "
              "instalador está disponível e tente novamente.");

    // The grid is only brought up to date by its next rendering, here a search.
    auto badge = [&] { return card_at(dialog, 0, 0)->findChild<QLabel*>("appBadge")->text(); };
    EXPECT_EQ(badge(), "⬇ Download ao instalar");
    // The text is the entry's own name in capitals, so the same single card stays in the results
    // and only its state is read anew.
    dialog.search_field()->setText("BAIXAR");
    EXPECT_EQ(badge(), "● Disponível");
    EXPECT_EQ(card_at(dialog, 0, 0)->findChild<QLabel*>("appName")->text(), "Baixar");
    EXPECT_EQ(dialog.count_label()->text(), "1 aplicativo(s) — 1 disponível(is)");
}

TEST_F(Download, CatalogueChangedDuringTheDownloadIsShownAfterIt) {
    const QString root = QString::fromStdString(test_env::make_dir("repo").string());
    {
        QFile file(root + "/catalog.csv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,installer_filename\nbaixar,Baixar.exe\nextra,Extra.exe\n");
    }
    AssetServer server({"--gate", QString::fromStdString(gate_.string()), "--root", root});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("gated/len/131072"));
    AppsDialog dialog;
    // Taken before the download starts, so that the callback can tell when the refresh has ended
    // while the progress dialog is still open.
    auto* refresh = dialog.findChild<CatalogUpdateThread*>();
    int ticks_after_refresh = 0;
    QStringList during;
    install(dialog, [&](QProgressDialog*) {
        // The changed catalogue reaches the dialog while the progress dialog runs.
        if (refresh->isFinished() && ++ticks_after_refresh == 5) {
            during = shown_ids(dialog);
            touch(gate_ / "all");
        }
    });
    // The grid is not rebuilt under the card being installed, only after the download.
    EXPECT_EQ(during, QStringList{"baixar"});
    EXPECT_EQ(values_, (std::vector<int>{50, 100}));
    EXPECT_EQ(QFileInfo(dest()).size(), 131072);
    EXPECT_EQ(shown_ids(dialog), (QStringList{"baixar", "extra"}));
    // Two entries after the late refresh, one of them now present because its download has just
    // finished.
    EXPECT_EQ(dialog.count_label()->text(), "2 aplicativo(s) — 1 disponível(is)");
}

TEST_F(Download, UnknownLengthAdvancesOnePerChunkAndStopsAtNinetyNine) {
    AssetServer server({"--gate", QString::fromStdString(gate_.string())});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("gated/nolen/6619136"));  // 101 chunks
    AppsDialog dialog;
    install(dialog, [this](QProgressDialog*) { touch(gate_ / "all"); });
    // 6619136 bytes are 101 chunks of 65536. The first 99 raise the bar by one each; the last two
    // leave it at 99, and as valueChanged is emitted only on a change they add nothing to the
    // list. The closing 100 comes with the end of the download.
    std::vector<int> expected;
    for (int value = 1; value <= 99; ++value) {
        expected.push_back(value);
    }
    expected.push_back(100);
    EXPECT_EQ(values_, expected);
}

TEST_F(Download, FailureShowsTheMessageAndLeavesNoFile) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    // The catalogue is requested from the same address and fails there too, so the one written by
    // the fixture stays in use.
    use_assets_base(server.url("status/404"));
    AppsDialog dialog;
    install(dialog, [](QProgressDialog*) {});
    EXPECT_EQ(box_title_, "Erro no download");
    EXPECT_EQ(box_text_,
              "Não foi possível baixar <b>Baixar</b>.<br><br>Falha ao baixar Baixar.exe: arquivo "
              "não encontrado no servidor (HTTP 404)");
    EXPECT_FALSE(QFileInfo::exists(dest()));
}

// A file name or an application name without blanks to wrap at breaks inside the box, which
// stays on the screen with every character in it.
TEST_F(Download, ALongNameWithoutBlanksBreaksInsideTheFailureBox) {
    // The name has 11 + 200 + 4 = 215 characters, long enough to be wider than a box but still
    // below the 255 bytes that common file systems allow for one name.
    const QString file = "Instalador_" + QString(200, 'x') + ".exe";
    const QString name = "Aplicativo" + QString(150, 'y');
    // The columns stand in a different order here than in the other catalogues; they are found by
    // the header line and not by position.
    write_catalog(("id,name,installer_filename\nlongo," + name + "," + file + "\n").toStdString());
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("status/404"));
    AppsDialog dialog;
    install(dialog, [](QProgressDialog*) {});
    EXPECT_TRUE(box_fits_);
    // U+200B is the zero-width space, an invisible place where a line may break. Taking these out
    // before comparing shows that the names are otherwise whole, with nothing shortened.
    EXPECT_EQ(box_text_.remove(QChar(0x200B)),
              "Não foi possível baixar <b>" + name + "</b>.<br><br>Falha ao baixar " + file +
                  ": arquivo não encontrado no servidor (HTTP 404)");
}

TEST_F(Download, MarkupInTheNameShowsAsTyped) {
    write_catalog("id,installer_filename\n<b>baixar</b>,Baixar.exe\n");
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("status/404"));
    AppsDialog dialog;
    dialog.show();
    auto* name = card_at(dialog, 0, 0)->findChild<QLabel*>("appName");
    // The name is made from the id, and the first letter of each run of letters becomes a capital,
    // the one inside a tag included: "<b>" turns into "<B>".
    EXPECT_EQ(name->text(), "<B>Baixar</B>");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    install(dialog, [](QProgressDialog*) {});
    EXPECT_EQ(progress_label_, "Baixando <B>Baixar</B>...");
    EXPECT_TRUE(progress_label_plain_);
    EXPECT_EQ(box_title_, "Erro no download");
    // The message box takes rich text, as its own <b> shows, so the name must be escaped there.
    // The progress label is plain text and holds the name unescaped; escaping it as well would put
    // "&lt;" on the screen.
    EXPECT_TRUE(box_text_.startsWith("Não foi possível baixar <b>&lt;B&gt;Baixar&lt;/B&gt;</b>"))
        << box_text_.toStdString();
}

TEST_F(Download, CancelEndsQuietlyAndTheClosedDialogWaitsForItsWorker) {
    AssetServer server({"--gate", QString::fromStdString(gate_.string())});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("gated/len/655360"));
    // Held by pointer so that the test can destroy the dialog at a chosen moment and look at the
    // folder right afterwards.
    auto dialog = std::make_unique<AppsDialog>();
    install(*dialog, [this](QProgressDialog* progress) {
        touch(gate_ / "chunk0");
        // 655360 bytes are ten chunks, so the first one brings the bar to 10. The other gates stay
        // shut, which means the worker is still waiting for data when the button is clicked.
        if (!values_.empty() && values_.back() == 10) {
            progress->findChild<QPushButton*>()->click();  // "Cancelar"
        }
    });
    EXPECT_EQ(values_, std::vector<int>{10});
    EXPECT_TRUE(box_title_.isEmpty());
    dialog.reset();  // returns only once the worker has ended
    // The catalogue is stored in the same folder and is the only file left: neither an installer
    // nor a partly written file remains after the cancel.
    EXPECT_EQ(QDir(INSTALLERS_DIR()).entryList(QDir::Files), QStringList{"catalog.csv"});

    // The next opening offers the download again.
    AppsDialog again;
    EXPECT_EQ(card_at(again, 0, 0)->findChild<QLabel*>("appBadge")->text(),
              "⬇ Download ao instalar");
}

TEST_F(Download, RefusedInstallerSaysWhyAndEveryOtherBoxKeepsItsAdvice) {
    const QString root = QString::fromStdString(test_env::make_dir("repo").string());
    // A real Windows program without a signature.
    QFile::copy(sample_installer("NotasRapidas-Setup.exe"), root + "/Baixar.exe");
    AssetServer server({"--root", root});
    ASSERT_TRUE(server.ok());
    // The system's own verifier, in place of the fixture's accepting stand-in.
    const auto real_verifier = test_env::make_dir("real-verifier");
    // Passes all arguments on to the installed program and, through exec, its exit code as well.
    // Its folder is prepended after the fixture's, so it is the one that is found.
    test_env::write_script(real_verifier / "osslsigncode", "exec /usr/bin/osslsigncode \"$@\"\n");
    test_env::prepend_path(real_verifier);
    const QString contact = "Ramal 4321 <suporte@ombral.example>";
    // The message is rich text, so the angle brackets around the address have to arrive escaped;
    // otherwise they would be read as a tag and the address would vanish from the box.
    const QString contact_html =
        "<br><br>Contato do suporte: Ramal 4321 &lt;suporte@ombral.example&gt;";
    struct Case {
        const char* what;
        // Sets up the catalogue, the folder and the server address for one case. It has to run
        // before the dialog is built, since the dialog takes in the catalogue then and starts its
        // refresh.
        std::function<void()> prepare;
        QString title, text;
    } cases[] = {
        {"an unsigned installer from the server",
         [&] {
             write_catalog("id,installer_filename\nbaixar,Baixar.exe\n");
             QFile::remove(dest());
             use_assets_base(server.url("files"));
         },
         "Não foi possível iniciar a instalação", kRefusedBaixar},
        {"an installer that does not match the catalogue's SHA-256",
         [&] {
             write_catalog("id,installer_filename,sha256\nbaixar,Baixar.exe," +
                           std::string(64, '0') + "\n");
             // The file is already in place, so no download runs. It is a copy of another program,
             // and the name shown is the one it carries, which is why the expected box speaks of
             // "Notas Rápidas" and not "Baixar".
             place_installer(sample_installer("NotasRapidas-Setup.exe"), "Baixar.exe");
         },
         "Não foi possível iniciar a instalação",
         "Não foi possível iniciar a instalação de <b>Notas Rápidas</b>.<br><br>Verifique se o "
         "instalador está disponível e tente novamente."},
        {"a download that failed",
         [&] {
             write_catalog("id,installer_filename\nbaixar,Baixar.exe\n");
             QFile::remove(dest());
             use_assets_base(server.url("status/404"));
         },
         "Erro no download",
         "Não foi possível baixar <b>Baixar</b>.<br><br>Falha ao baixar Baixar.exe: arquivo não "
         "encontrado no servidor (HTTP 404)"},
    };
    for (const Case& c : cases) {
        for (const bool with_contact : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (with_contact ? ", with a contact" : ""));
            if (with_contact) {
                qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", contact.toUtf8());
            } else {
                // The variable outlives a pass of the loop, so it is removed again for the next
                // case without a contact.
                qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
            }
            c.prepare();
            // Emptied so that a pass in which no box opens fails here instead of matching the
            // title left by the pass before.
            box_title_.clear();
            AppsDialog dialog;
            install(dialog, [](QProgressDialog*) {});
            EXPECT_EQ(box_title_, c.title);
            EXPECT_EQ(box_text_, c.text + (with_contact ? contact_html : QString()));
        }
    }
}

// Each case starts the same broken download and answers the first box with a different button. The
// server's own log then tells how many requests were made and for which bytes.
TEST_F(Download, TryAgainAsksForTheRestOfTheBrokenTransfer) {
    AssetServer server;
    ASSERT_TRUE(server.ok());
    constexpr int size = 300000;  // the server breaks the first answer off at half
    struct Case {
        QString button;
        int requests;
    } cases[] = {{"OK", 1}, {"Tentar novamente", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        // A route of its own for each case, so the server breaks off each first answer.
        use_assets_base(server.url(QString("resume/etag/%1/%2").arg(size).arg(c.requests)));
        AppsDialog dialog;
        QList<QStringList> boxes;  // title, text, then the buttons' texts, sorted
        // Returns false on purpose: after "Tentar novamente" a second box follows within the same
        // click on the card, and it must be recorded and closed too, or the click would not
        // return.
        Poller poller([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Clicking or rejecting a box hides it at once, so checking visibility keeps one box
            // from being listed twice.
            if (!box || !box->isVisible()) {
                return false;
            }
            QStringList seen{box->windowTitle(), box->text()};
            QStringList buttons;
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            // The order of buttons in a message box depends on the platform's style, so they are
            // sorted to compare the same way everywhere.
            buttons.sort();
            boxes << seen + buttons;
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                // Only the first box gets the button of the case; this box was just added to the
                // list, so the size is 1 for it. Any later box is simply rejected.
                if (boxes.size() == 1 && button->text() == c.button) {
                    chosen = button;
                }
            }
            if (chosen) {
                chosen->click();
            } else {
                box->reject();
            }
            return false;
        });
        card_at(dialog, 0, 0)->findChild<QPushButton*>()->click();

        ASSERT_GE(boxes.size(), 1);
        EXPECT_EQ(boxes[0].value(0), "Erro no download");
        EXPECT_TRUE(boxes[0].value(1).startsWith("Não foi possível baixar <b>Baixar</b>.<br><br>"))
            << boxes[0].value(1).toStdString();
        EXPECT_EQ(boxes[0].mid(2), (QStringList{"OK", "Tentar novamente"}));

        const QJsonArray log = QJsonDocument::fromJson(server.get("/log")).array();
        QJsonArray mine;
        for (const QJsonValue& request : log) {
            // The number at the end of the route separates the cases: "/1/Baixar.exe" for the
            // first, "/2/Baixar.exe" for the second. Requests for the catalogue do not match and
            // drop out.
            if (request.toObject()["path"].toString().contains(
                    QString("/%1/Baixar.exe").arg(c.requests))) {
                mine.append(request);
            }
        }
        ASSERT_EQ(mine.size(), c.requests);
        // A default QJsonValue is null, so the first request must have been logged without a
        // range, that is, as one for the whole file.
        EXPECT_EQ(mine[0].toObject()["range"], QJsonValue());
        EXPECT_EQ(mine[0].toObject()["sent"].toInt(), size / 2);
        if (c.requests == 1) {
            // "OK": nothing more happens, and no file stands under the installer's name.
            EXPECT_EQ(boxes.size(), 1);
            EXPECT_FALSE(QFileInfo::exists(dest()));
            continue;
        }
        // The first answer ended after 150000 bytes, so the second request asks for
        // "bytes=150000-" and the server sends the other 150000.
        EXPECT_EQ(mine[1].toObject()["range"].toString(), QString("bytes=%1-").arg(size / 2));
        EXPECT_EQ(mine[1].toObject()["status"].toInt(), 206);
        EXPECT_EQ(mine[1].toObject()["sent"].toInt(), size / 2);
        QFile file(dest());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bytes repeat every 251, so the second half starts with 150000 % 251 = 153 and not
        // with 0. A file that was started over, or joined at the wrong place, would therefore
        // differ. Comparing inside EXPECT_TRUE keeps 300000 bytes out of the failure message.
        EXPECT_TRUE(file.readAll() == expected_body(size));
        // The whole file was then checked like any download, and refused.
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[1].value(0), "Não foi possível iniciar a instalação");
        QFile::remove(dest());
    }
}

TEST_F(Download, TheBoxShowsAReadableLineBelowItsLabelAndRunsWithoutEndWithoutALength) {
    struct Case {
        QString route;
        QString line;  // what the line starts with once the first chunk is in
        int maximum;   // of the bar
    } cases[] = {
        {"gated/len/655360", "0,1 de 0,6 MB", 100},
        {"gated/nolen/655360", "0,1 MB", 0},
    };
    AssetServer server({"--gate", QString::fromStdString(gate_.string())});
    ASSERT_TRUE(server.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        use_assets_base(server.url(c.route));
        // An installer that is already in the folder would be used without a download, and the
        // progress dialog would not appear.
        QFile::remove(dest());
        AppsDialog dialog;
        QString line, label;
        // -1 is no value the bar can have here, while 0 is an expected one, so a callback that did
        // not get to record anything is noticed.
        int maximum = -1;
        bool below = false, fits = false;
        install(dialog, [&](QProgressDialog* progress) {
            touch(gate_ / "chunk0");
            auto* detail = progress->findChild<QLabel*>("downloadDetail");
            // Waits until the first chunk shows in the text, and does nothing more once a line has
            // been recorded. The expected starts follow from one chunk of ten: 64 KB are 0.0625
            // MB, shown as 0,1, and 640 KB are 0.625 MB, shown as 0,6.
            if (!detail || !detail->text().startsWith(c.line) || !line.isEmpty()) {
                return;
            }
            line = detail->text();
            label = progress->labelText();
            maximum = progress->maximum();
            const QLabel* top = nullptr;
            for (QLabel* candidate : progress->findChildren<QLabel*>()) {
                if (candidate != detail) {
                    top = candidate;
                }
            }
            const auto* bar = progress->findChild<QProgressBar*>();
            // From top to bottom the order must be label, detail line, bar, without overlap.
            below = top->geometry().bottom() < detail->geometry().top() &&
                    detail->geometry().bottom() < bar->geometry().top();
            fits = detail->fontMetrics().horizontalAdvance(line) <= detail->width() &&
                   detail->height() >= detail->fontMetrics().height();
            progress->cancel();
        });
        EXPECT_EQ(label, "Baixando Baixar...");
        EXPECT_TRUE(line.startsWith(c.line)) << line.toStdString();
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_TRUE(below);
        EXPECT_TRUE(fits);
        // Shuts the gate again, so that the next case also starts with no data and is held after
        // its own first chunk.
        std::filesystem::remove(gate_ / "chunk0");
    }
}

// Speed is what arrived between samples over the time it took, and the time left is rounded up.
// For the known size: (12.3 - 1.9) / 2 s = 5.2 MB/s, and (48 - 12.3) / 5.2 = 6.9, shown as 7 s.
// For the gigabytes: 1536 MB left at 100 MB/s make 15.4, shown as 16 s.
TEST(DownloadProgressText, ReadsAsAmountsSpeedAndTimeLeft) {
    constexpr std::int64_t MiB = 1 << 20;
    const auto mib = [](double value) { return static_cast<std::int64_t>(value * MiB); };
    // Amounts are in bytes and times in milliseconds. `done` counts from the start of the file, so
    // a resumed download begins above zero: from 24 to 34.4 MB in 2 s is 5.2 MB/s, not 17.2. A
    // `total` of 0 means the size is unknown, and then neither a total nor a time left is shown.
    struct Sample {
        std::int64_t done, total, time;
    };
    struct Case {
        const char* what;
        std::vector<Sample> samples;
        // On the same clock as the samples, and it may lie after the last one, where the idle time
        // counts too. In the slowing case 0.3 MB arrived between 1000 and 5000, but with `now` at
        // 5500 the speed is 307 KB / 4.5 s = 68 KB/s. In the stalled case 2.5 s without data
        // replace the speed by a waiting text.
        std::int64_t now;
        QString text;
    } cases[] = {
        {"nothing arrived yet", {}, 0, "Aguardando o servidor..."},
        {"known size",
         {{mib(1.9), mib(48), 0}, {mib(7), mib(48), 1000}, {mib(12.3), mib(48), 2000}},
         2000,
         "12,3 de 48,0 MB · 5,2 MB/s · cerca de 7 s"},
        {"unknown size", {{mib(1.9), 0, 0}, {mib(12.3), 0, 2000}}, 2000, "12,3 MB · 5,2 MB/s"},
        {"stalled",
         {{mib(1.9), mib(48), 0}, {mib(12.3), mib(48), 2000}},
         4500,
         "12,3 de 48,0 MB · aguardando o servidor"},
        {"slowing down: the speed of the last seconds",
         {{0, mib(48), 0}, {mib(10), mib(48), 1000}, {mib(10.3), mib(48), 5000}},
         5500,
         "10,3 de 48,0 MB · 68 KB/s · cerca de 10 min"},
        {"slow, in KB/s and minutes",
         {{0, mib(48), 0}, {600 * 1024, mib(48), 2000}},
         2000,
         "0,6 de 48,0 MB · 300 KB/s · cerca de 3 min"},
        {"resumed: only what arrives now counts for the speed",
         {{mib(24), mib(48), 0}, {mib(34.4), mib(48), 2000}},
         2000,
         "34,4 de 48,0 MB · 5,2 MB/s · cerca de 3 s"},
        {"gigabytes",
         {{mib(1336), 3 * 1024 * MiB, 0}, {mib(1536), 3 * 1024 * MiB, 2000}},
         2000,
         "1,5 de 3,0 GB · 100,0 MB/s · cerca de 16 s"},
        {"too early for a speed", {{64 * 1024, mib(48), 0}}, 200, "0,1 de 48,0 MB"},
        {"complete", {{mib(10), mib(48), 0}, {mib(48), mib(48), 1000}}, 1000, "48,0 de 48,0 MB"},
    };
    for (const Case& c : cases) {
        // A new object for each case, because it keeps the samples it was given and they would
        // enter the next speed.
        DownloadProgressText line;
        for (const Sample& sample : c.samples) {
            line.record(sample.done, sample.total, sample.time);
        }
        EXPECT_EQ(line.text(c.now), c.text) << c.what;
    }
}

TEST(AppsDialogLifetime, ClosingWhileTheRefreshWaitsForTheServerEndsPromptly) {
    write_catalog(FIVE);
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("stallhead/30"));
    QElapsedTimer timer;
    // Started before the dialog is built, so the measured time includes the destructor, which
    // waits for the worker. The limit lies below the refresh's own time-out, so passing means the
    // waiting request was broken off.
    timer.start();
    {
        AppsDialog dialog;
        dialog.show();
        // A few turns of the event loop let the dialog appear and begin its work before the block
        // ends and destroys it.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // The refresh alone would wait up to its 10 s time-out.
    EXPECT_LT(timer.elapsed(), 8000);
}

TEST(AppInstallerModule, ExecuteShowsTheDialogUntilItIsClosed) {
    five_entries();
    no_repository();
    QString title;
    // Queued before execute(), which blocks in the dialog's modal loop; the timer fires inside
    // that loop and closes the dialog so that the call can return.
    QTimer::singleShot(200, [&title] {
        if (auto* dialog = qobject_cast<AppsDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    AppInstallerModule().execute();
    EXPECT_EQ(title, "Instalador de Aplicativos");
    EXPECT_NE(log_text().find("AppInstaller - INFO - Abrindo instalador de aplicativos..."),
              std::string::npos);
}

// `count` entries "app_0"... with installers named A0.exe..., none present.
void many_entries(int count) {
    std::string text = "id,installer_filename\n";
    for (int i = 0; i < count; ++i) {
        text += "app_" + std::to_string(i) + ",A" + std::to_string(i) + ".exe\n";
    }
    write_catalog(text);
}

// The keyboard focus is on a card's button, whose parent is the card. With the focus on anything
// else, or nowhere, the cast gives null and the result is an empty string, which matches no entry.
QString focused_entry() {
    QWidget* focused = QApplication::focusWidget();
    auto* card = focused ? qobject_cast<AppCard*>(focused->parentWidget()) : nullptr;
    return card ? card->app().id : QString();
}

// A card's geometry is relative to the viewport and moves with scrolling, so it can be compared
// with the viewport's own rectangle directly. The card must not be null.
bool shown_whole(const AppsDialog& dialog, const AppCard* card) {
    return dialog.grid()->viewport()->rect().contains(card->geometry());
}

TEST(AppsDialog, OnlyTheCardsInViewExistHoweverLongTheCatalogue) {
    many_entries(2000);
    no_repository();
    AppsDialog dialog;
    dialog.show();
    const int in_view = dialog.findChildren<AppCard*>().size();
    // Between two and four rows of four cards, counting rows that are only partly visible; the
    // 2000 entries must not show in the number of objects.
    EXPECT_GE(in_view, 8);
    EXPECT_LE(in_view, 4 * 4);
    EXPECT_EQ(dialog.count_label()->text(), "2000 aplicativo(s) — 0 disponível(is)");
    QScrollBar* bar = dialog.grid()->verticalScrollBar();
    // A scroll bar's maximum plus its page step is the height of the whole content: 2000 entries
    // make 500 rows of 206 pixels, less the gap after the last one, plus 24 pixels above and
    // below.
    EXPECT_EQ(bar->maximum() + bar->pageStep(), 24 + 500 * 206 - 16 + 24);
    for (int value : {bar->maximum() / 2, bar->maximum(), 333}) {
        bar->setValue(value);
        // Gives a row that is at least partly in view at that position. For 333 it is 357 / 206 =
        // 1: row 1 begins at 24 + 206 = 230 and ends at 420, so its lower part is visible, and
        // column 1 holds "app_5".
        const int row = (value + 24) / 206;
        AppCard* card = card_at(dialog, row, 1);
        ASSERT_NE(card, nullptr) << value;
        EXPECT_EQ(card->app().id, QString("app_%1").arg(row * 4 + 1));
    }
    dialog.search_field()->setText("App 19");
    EXPECT_EQ(dialog.grid()->count(), 111);  // 19, 190-199, 1900-1999
    EXPECT_EQ(dialog.grid()->entry(0).id, "app_19");
    dialog.search_field()->clear();
    // Going back to the full list must not add to the cards already made for the earlier views.
    EXPECT_LE(dialog.findChildren<AppCard*>().size(), 4 * 4);
}

TEST(AppsDialog, TabLeadsThroughTheCardsInOrderAndScrollsThemIntoView) {
    many_entries(40);
    no_repository();
    AppsDialog dialog;
    dialog.show();
    // Without an active window QApplication::focusWidget() is null, and the key presses below
    // would have no receiver.
    QApplication::setActiveWindow(&dialog);
    dialog.search_field()->setFocus(Qt::OtherFocusReason);
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_entry(), "app_0");
    for (int i = 1; i < 40; ++i) {
        // Tab and Right take turns, as both lead to the next entry in reading order. Forty entries
        // make ten rows, more than fit, so the walk has to scroll on its way.
        press(i % 2 ? Qt::Key_Tab : Qt::Key_Right);
        ASSERT_EQ(focused_entry(), QString("app_%1").arg(i));
        auto* card = qobject_cast<AppCard*>(QApplication::focusWidget()->parentWidget());
        EXPECT_TRUE(shown_whole(dialog, card)) << i;
        EXPECT_TRUE(card->is_focus_marked()) << i;
    }
    press(Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), "Fechar");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused_entry(), "app_39");
    press(Qt::Key_Left);
    EXPECT_EQ(focused_entry(), "app_38");

    // The focused card stays the focused entry while the view scrolls away from it and back.
    dialog.grid()->verticalScrollBar()->setValue(0);
    // Entry 38 is in the tenth row, far out of view at the top position, yet it must keep the
    // focus; otherwise the next key would start from the wrong place.
    EXPECT_EQ(focused_entry(), "app_38");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused_entry(), "app_37");
    // Entry 37 is 9 * 4 + 1, so row 9, column 1, and going back to it must have scrolled it into
    // view again.
    EXPECT_TRUE(shown_whole(dialog, dialog.grid()->card_at(9, 1)));

    dialog.grid()->focus_entry(0, Qt::TabFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.search_field());
    EXPECT_FALSE(dialog.grid()->card_at(0, 0)->is_focus_marked());

    // With nothing found, Tab goes on from the search field to "Fechar".
    dialog.search_field()->setText("nada");
    press(Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), "Fechar");
}

// A dialog narrower than the four columns (200 % on a 1366 x 768 screen leaves it 683 pixels)
// scrolls sideways: the last column is reached with the keys and with the scroll bar.
TEST(AppsDialog, ANarrowDialogScrollsSidewaysToTheLastColumn) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    // 600 pixels is less than the 784 that the columns, margins and scroll bar take, so there is
    // something to scroll sideways. All later checks depend on this size, hence the ASSERT.
    ASSERT_TRUE(in_view::shown_active_at(dialog, QSize(600, 540)));
    QScrollBar* across = dialog.grid()->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible());
    EXPECT_GT(across->height(), 0);
    // The range is just the part of the columns that does not fit, so the far end shows the last
    // column and no empty space after it.
    EXPECT_EQ(across->maximum(), AppGrid::columns_width() - dialog.grid()->viewport()->width());

    dialog.grid()->focus_entry(0, Qt::TabFocusReason);
    for (int column = 1; column < 4; ++column) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        ASSERT_EQ(focused_entry(), dialog.grid()->entry(column).id);
        EXPECT_TRUE(shown_whole(dialog, dialog.grid()->card_at(0, column))) << column;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_TRUE(shown_whole(dialog, dialog.grid()->card_at(0, 0)));
    // Showing the first card whole is not enough: the view has to go back to the very edge, with
    // the left margin in sight.
    EXPECT_EQ(across->value(), 0);

    across->setValue(across->maximum());
    EXPECT_LE(dialog.grid()->cell_rect(0, 3).right(), dialog.grid()->viewport()->width());
}

// Ten entries in rows of four (0-3, 4-7, 8-9): Up and Down keep the column, Left and Right go
// on in reading order, Home and End reach the ends; nothing leaves the grid.
TEST(AppsDialog, ArrowsMoveByRowAndColumn) {
    many_entries(10);
    no_repository();
    AppsDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // Down adds four: 5 goes to 9, while 6 would go to 10, which does not exist, and so ends on
    // the last entry, 9. Up from 2 has no row above and stays. Right from 3 and Left from 4 cross
    // the end of a row.
    const Case cases[] = {
        {0, Qt::Key_Down, 4}, {5, Qt::Key_Down, 9},  {6, Qt::Key_Down, 9},  {9, Qt::Key_Down, 9},
        {9, Qt::Key_Up, 5},   {2, Qt::Key_Up, 2},    {3, Qt::Key_Right, 4}, {4, Qt::Key_Left, 3},
        {0, Qt::Key_Left, 0}, {9, Qt::Key_Right, 9}, {6, Qt::Key_Home, 0},  {1, Qt::Key_End, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + QTest::toString(c.key));
        dialog.grid()->focus_entry(c.from, Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(focused_entry(), QString("app_%1").arg(c.to));
    }

    // Down goes row by row through a longer grid and scrolls each card into view.
    many_entries(40);
    // The dialog takes in the catalogue when it is built, so the longer one needs a dialog of its
    // own.
    AppsDialog longer;
    longer.show();
    QApplication::setActiveWindow(&longer);
    longer.grid()->focus_entry(1, Qt::TabFocusReason);
    // Shift alone moves nothing: the first Down of the loop must still go from entry 1 to entry 5.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Shift);
    for (int row = 1; row < 10; ++row) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(focused_entry(), QString("app_%1").arg(row * 4 + 1));
        auto* card = qobject_cast<AppCard*>(QApplication::focusWidget()->parentWidget());
        EXPECT_TRUE(shown_whole(longer, card)) << row;
        EXPECT_TRUE(card->is_focus_marked()) << row;
    }
}

// Enter, like Space, presses the focused "Instalar" and "Fechar"; in the search field it
// presses neither.
TEST(AppsDialog, EnterPressesTheFocusedInstallAndCloseButtons) {
    many_entries(6);
    no_repository();
    AppsDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The signal is watched on the grid, so the test sees which entry was asked for whatever
    // becomes of the installation afterwards.
    QSignalSpy requested(dialog.grid(), &AppGrid::install_requested);
    // Asking for an installation here ends in a failed download and its message box. The box runs
    // a modal loop inside the key press, so something has to close it or the key press would not
    // return.
    MessageBoxCloser close_boxes;
    dialog.grid()->focus_entry(5, Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.front().front().value<AppEntry>().id, "app_5");

    dialog.search_field()->setFocus(Qt::OtherFocusReason);
    // The Enter key of the number pad has a key code of its own, apart from Return, and must be
    // ignored here just the same.
    QTest::keyClick(dialog.search_field(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(requested.size(), 1);
    EXPECT_TRUE(dialog.isVisible());

    QPushButton* close_button = nullptr;
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Fechar") {
            close_button = button;
        }
    }
    ASSERT_NE(close_button, nullptr);
    // The message box had the activation in the meantime, so the dialog is made active again
    // before a button in it is given the focus.
    QApplication::setActiveWindow(&dialog);
    close_button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close_button, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(AppsDialog, SpaceOnAFocusedCardInstallsItsEntryAndAClickShowsNoMark) {
    many_entries(12);
    no_repository();
    AppsDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QSignalSpy requested(dialog.grid(), &AppGrid::install_requested);
    MessageBoxCloser close_boxes;
    dialog.search_field()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(dialog.search_field(), Qt::Key_Tab);
    // Nine steps from entry 0 lead to entry 9, which is row 2, column 1. The step back to entry 8
    // and forward again shows that the mark moves with the focus and does not stay behind.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    }
    EXPECT_TRUE(dialog.grid()->card_at(2, 1)->is_focus_marked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(dialog.grid()->card_at(2, 0)->is_focus_marked());
    EXPECT_FALSE(dialog.grid()->card_at(2, 1)->is_focus_marked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.front().front().value<AppEntry>().id, "app_9");

    // The pointer: a click gives the focus but no keyboard mark.
    AppCard* other = dialog.grid()->card_at(0, 2);
    QTest::mouseClick(other->install_button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested.back().front().value<AppEntry>().id, "app_2");
    EXPECT_FALSE(other->is_focus_marked());
    // The mark must also leave the card that had it, although that card lost the focus to a click
    // and not to a key.
    EXPECT_FALSE(dialog.grid()->card_at(2, 1)->is_focus_marked());
}

// Walks one object through a series of folder changes without resetting it, so every count after
// the first depends on it noticing the change by itself.
TEST(InstallerPresence, CountsWhatIsInTheFolderNowAfterEveryChange) {
    namespace fs = std::filesystem;
    config::load();
    const fs::path folder = INSTALLERS_DIR().toStdString();
    QList<AppEntry> apps;
    for (const char* file : {"A.exe", "B.exe", "C.exe", "D.exe"}) {
        // The fields are given in order: id, file name, and then four that this test leaves empty.
        apps.append({QString(file).toLower(), file, {}, {}, {}, {}});
    }
    const QVector<int> all{0, 1, 2, 3};
    InstallerPresence presence;
    presence.reset(apps);
    EXPECT_EQ(presence.count_present(apps, all), 0);
    touch(folder / "A.exe");
    EXPECT_EQ(presence.count_present(apps, all), 1);
    // A name that differs only in case or trailing dots counts where the file system opens it.
    touch(folder / "b.EXE");
    touch(folder / "C.exe.");
    // Whether "b.EXE" also answers to "B.exe", and "C.exe." to "C.exe", depends on the file
    // system, so the expected number is asked from it: 0 where names must match exactly, up to 2
    // elsewhere.
    const int loose = int(QFileInfo::exists(apps[1].installer_path())) +
                      int(QFileInfo::exists(apps[2].installer_path()));
    EXPECT_EQ(presence.count_present(apps, all), 1 + loose);
    // Only the listed positions are counted, so A.exe alone gives 1 here although more files may
    // match.
    EXPECT_EQ(presence.count_present(apps, {0}), 1);

    // Answers kept while the folder is unchanged give way to the next change.
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(presence.count_present(apps, all), 1 + loose);
    // With the folder's time set an hour back, these two changes give it a clearly newer one,
    // however coarse the file system's clock is.
    fs::remove(folder / "A.exe");
    touch(folder / "D.exe");
    // One file went and one came, so the total is the same as before and would hide a stale
    // answer. The two single counts after it tell them apart: A.exe must be gone and D.exe found.
    EXPECT_EQ(presence.count_present(apps, all), 1 + loose);
    EXPECT_EQ(presence.count_present(apps, {0}), 0);
    EXPECT_EQ(presence.count_present(apps, {3}), 1);
}

TEST(AppsDialog, TheCardUnderAStillPointerLooksHoveredAsTheViewScrolls) {
    many_entries(40);
    no_repository();
    AppsDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* viewport = dialog.grid()->viewport();
    const QPoint pointer = dialog.grid()->cell_rect(1, 1).center();
    // Two moves a pixel apart, so that the second is a real change of position inside the
    // viewport.
    QTest::mouseMove(viewport, pointer - QPoint(1, 1));
    QTest::mouseMove(viewport, pointer);
    QCoreApplication::processEvents();
    ASSERT_TRUE(card_at(dialog, 1, 1)->is_hovered());
    const auto hovered = [&] {
        QStringList ids;
        for (AppCard* card : dialog.findChildren<AppCard*>()) {
            if (card->isVisible() && card->is_hovered()) {
                ids << card->app().id;
            }
        }
        return ids;
    };
    EXPECT_EQ(hovered(), QStringList{"app_5"});
    // One row further down, the next row's card is under the pointer.
    dialog.grid()->verticalScrollBar()->setValue(206);
    // 206 pixels are one card and one gap, so the same point of the next card, entry 9, comes
    // under the pointer although no mouse event was sent.
    EXPECT_EQ(hovered(), QStringList{"app_9"});
    // Half a gap lower the pointer is between two cards.
    dialog.grid()->verticalScrollBar()->setValue(206 + 103);
    // The pointer was about 95 pixels below the top of a card; 103 more make 198, which lies in
    // the gap between 190 and 206.
    EXPECT_TRUE(hovered().isEmpty());
}

TEST(AppCard, ElidedTextsKeepTheirFirstLetterAndFitTheirLabel) {
    const QString company = "Companhia Brasileira de Programas para Escritório e Sistemas Ltda.";
    const QString name = "Editor de Planilhas e Documentos Corporativos Profissional Plus";
    struct Case {
        AppEntry app;
        QStringList elided;
    } cases[] = {
        {{"x", "X.exe", "Nome", "1.0", company, {}}, {"appCompany"}},
        {{"x", "X.exe", name, "1.0", company, {}}, {"appCompany", "appName"}},
        // One word too long for a line: wrapping cannot break it.
        {{"x", "X.exe", "Supercalifragilisticexpialidociousextraordinariamente", "1.0", "Acme", {}},
         {"appName"}},
        {{"x", "X.exe", "Nome", "1.0", "Desenvolvimentoscorporativosinternacionais", {}},
         {"appCompany"}},
        {{"x", "X.exe", "Nome", "2024.12.31.1234567890-beta.rc1+build", "Acme", {}},
         {"appVersion"}},
    };
    for (const Case& c : cases) {
        AppCard card(c.app);
        card.show();
        for (const QString& object : c.elided) {
            auto* label = card.findChild<QLabel*>(object);
            ASSERT_NE(label, nullptr) << object.toStdString();
            // The text before shortening, to compare the first letter with: a text that is cut or
            // centred wrongly loses its beginning first.
            const QString full = object == "appName"      ? c.app.name
                                 : object == "appVersion" ? c.app.display_version()
                                                          : c.app.company;
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_EQ(label->text().front(), full.front());
            // Measured with the label's own font against the space inside its margins, so the
            // shortened text is really visible in full and not cut off again at the edge.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width())
                << label->text().toStdString();
        }
    }
}

// The box keeps a width the screen holds whatever the name's length: a very long name wraps,
// whole, above the detail, even one without blanks; a usual one keeps its one line.
TEST(DownloadProgress, AVeryLongNameWrapsAboveTheDetail) {
    // Three kinds of name: one that fits on a line, one with blanks to wrap at, and one of 150
    // letters without any place to break.
    const QString usual = QStringLiteral("Notas Rapidas");
    const QString long_name =
        QStringLiteral("Aplicativo De Gestao De Documentos Corporativos ").repeated(4).trimmed();
    const QString one_word = QStringLiteral("GestaoDeDocumentosCorporativos").repeated(5);
    for (const QString& name : {usual, long_name, one_word}) {
        SCOPED_TRACE(name.toStdString());
        DownloadProgressDialog progress(name, nullptr);
        progress.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
        const QLabel* detail = progress.detail_label();
        const QLabel* label = nullptr;
        for (QLabel* candidate : progress.findChildren<QLabel*>()) {
            if (candidate != detail) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr);
        const bool wraps = name != usual;
        EXPECT_EQ(label->wordWrap(), wraps);
        // A sample of about the longest detail line there can be. Measured in the current font, it
        // makes the limit for the box follow the font size instead of being a fixed number of
        // pixels.
        const int widest_detail = detail->fontMetrics().horizontalAdvance(
            QStringLiteral("9.999,9 de 9.999,9 MB · 999,9 MB/s · cerca de 59 min"));
        EXPECT_LE(progress.width(), 3 * widest_detail);
        // For a wrapped label the height depends on the width it was given, so it is asked for
        // that width; a lower label would cut off the last lines.
        const int needed =
            wraps ? label->heightForWidth(label->width()) : label->fontMetrics().height();
        EXPECT_GE(label->height(), needed);
        EXPECT_GE(label->width(),
                  wraps ? 0 : label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_LT(label->geometry().bottom(), detail->geometry().top());
        // The text of a label may have been altered so that it can wrap. The full name is then in
        // the accessible name, which is what a screen reader speaks, and that must be free of such
        // changes.
        const QString read =
            label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        EXPECT_EQ(read, "Baixando " + name + "...");
    }
}

TEST(AppCard, TextsFromDataShowAsPlainText) {
    const QString markup = "<b>Nota</b>";
    // Long enough to be shortened on the card, so that the tool tip with the full text comes into
    // play.
    const QString company = markup + " Programas para Escritório e Sistemas Corporativos Ltda.";
    AppCard card({"x", "X.exe", markup, "<i>1.0</i>", company, {}});
    card.show();
    for (const char* object : {"appName", "appVersion", "appCompany", "appBadge"}) {
        auto* label = card.findChild<QLabel*>(object);
        ASSERT_NE(label, nullptr) << object;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << object;
    }
    EXPECT_EQ(card.findChild<QLabel*>("appName")->text(), markup);
    EXPECT_EQ(card.findChild<QLabel*>("appVersion")->text(), "v<i>1.0</i>");
    // The elided company's tool tip reads as the full text, tags and all.
    QTextDocument tip;
    // Tool tips can be read as HTML. Rendering this one and getting the original string back, tags
    // included, shows that the markup was escaped.
    tip.setHtml(card.findChild<QLabel*>("appCompany")->toolTip());
    EXPECT_EQ(tip.toPlainText(), company);
}

TEST(AppsDialog, CardsKeepTheirColumnsAsASearchNarrowsTheResults) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    // Positions are taken relative to the dialog, so a shift of the whole grid is noticed as well
    // as one of a card within it. -1 stands for a cell without a card.
    auto left = [&](int column) {
        AppCard* card = card_at(dialog, 0, column);
        return card ? card->mapTo(&dialog, QPoint()).x() : -1;
    };
    // Measured with all five entries shown, before any search, as the reference for the narrowed
    // lists.
    const int columns[] = {left(0), left(1), left(2), left(3)};
    for (const char* text : {"google", "leitor", "rapidas", "o"}) {
        dialog.search_field()->setText(text);
        QCoreApplication::processEvents();
        const int shown = shown_ids(dialog).size();
        // Without a result the loop below would have nothing to compare and the case would pass
        // without having checked anything.
        ASSERT_GT(shown, 0) << text;
        for (int column = 0; column < std::min(shown, 4); ++column) {
            EXPECT_EQ(left(column), columns[column]) << text << " column " << column;
        }
    }
}
