// The applications dialog, offscreen: grid, search, count, refresh, download with progress.

#include "asset_server.h"
#include "installer_fixtures.h"
#include "support/test_env.h"

#include "modules/app_installer/main.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

void five_entries() {
    write_catalog(FIVE);
    place_installer(sample_installer("NotasRapidas-Setup.exe"), "NotasRapidas-Setup.exe");
    place_installer(sample_installer("LeitorPDF-Setup.exe"), "LeitorPDF-Setup.exe");
}

// A refresh that fails at once, so the grid stays as loaded.
void no_repository() {
    use_assets_base(QStringLiteral("file:///nonexistent-repository"));
}

AppCard* card_at(const AppsDialog& dialog, int row, int column) {
    QLayoutItem* item = dialog.grid()->itemAtPosition(row, column);
    return item ? qobject_cast<AppCard*>(item->widget()) : nullptr;
}

QStringList shown_ids(const AppsDialog& dialog) {
    QStringList ids;
    for (int i = 0; i < dialog.grid()->count(); ++i) {
        if (auto* card = qobject_cast<AppCard*>(dialog.grid()->itemAt(i)->widget())) {
            ids << card->app().id;
        }
    }
    return ids;
}

void wait_for_refresh(AppsDialog& dialog) {
    for (auto* worker : dialog.findChildren<CatalogUpdateThread*>()) {
        worker->wait();
    }
    QCoreApplication::processEvents();
}

// Runs `step` every few milliseconds while modal loops run, until it returns true.
class Poller {
public:
    explicit Poller(std::function<bool()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (step_()) {
                timer_.stop();
            }
        });
        timer_.start(5);
    }

private:
    std::function<bool()> step_;
    QTimer timer_;
};

void touch(const std::filesystem::path& file) {
    std::ofstream(file).put('x');
}

}  // namespace

TEST(AppsDialog, GridHasFourColumnsAndCountsAvailableInstallers) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Instalador de Aplicativos");
    for (int column = 0; column < 4; ++column) {
        EXPECT_NE(card_at(dialog, 0, column), nullptr) << column;
    }
    ASSERT_NE(card_at(dialog, 1, 0), nullptr);
    EXPECT_EQ(card_at(dialog, 1, 0)->app().id, "editor");
    EXPECT_EQ(card_at(dialog, 1, 1), nullptr);
    EXPECT_EQ(dialog.grid()->rowStretch(2), 1);
    EXPECT_EQ(dialog.count_label()->text(), "5 aplicativo(s) — 2 disponível(is)");

    AppCard* present = card_at(dialog, 0, 0);
    EXPECT_EQ(present->findChild<QLabel*>("appName")->text(), "Notas Rápidas");
    EXPECT_EQ(present->findChild<QLabel*>("appVersion")->text(), "v2.4.1");
    EXPECT_EQ(present->findChild<QLabel*>("appCompany")->text(), "Exemplo Software Ltda.");
    EXPECT_EQ(present->findChild<QLabel*>("appBadge")->text(), "● Disponível");
    AppCard* absent = card_at(dialog, 0, 2);
    EXPECT_EQ(absent->findChild<QLabel*>("appName")->text(), "Google Chrome");
    EXPECT_EQ(absent->findChild<QLabel*>("appVersion"), nullptr);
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
    for (const Case& c : cases) {
        dialog.search_field()->setText(c.text);
        EXPECT_EQ(shown_ids(dialog), c.ids) << c.text.toStdString();
    }
    dialog.search_field()->setText("nada parecido");
    EXPECT_TRUE(shown_ids(dialog).isEmpty());
    ASSERT_EQ(dialog.grid()->count(), 1);
    auto* label = qobject_cast<QLabel*>(dialog.grid()->itemAtPosition(0, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Nenhum aplicativo encontrado.");
    int row, column, row_span, column_span;
    dialog.grid()->getItemPosition(0, &row, &column, &row_span, &column_span);
    EXPECT_EQ(column_span, 4);
    EXPECT_EQ(dialog.count_label()->text(), "0 aplicativos");
}

TEST(AppsDialog, EnterInTheSearchFieldKeepsTheDialogOpen) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    dialog.show();
    dialog.search_field()->setFocus();
    QTest::keyClicks(dialog.search_field(), "leitor");
    QTest::keyClick(dialog.search_field(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(shown_ids(dialog), QStringList({"leitor_pdf"}));
}

TEST(AppsDialog, FourColumnsStayEvenWithFewCardsAndAlwaysFit) {
    five_entries();
    no_repository();
    AppsDialog dialog;
    dialog.search_field()->setText("google");
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(dialog.grid()->columnMinimumWidth(column), 168) << column;
    }
    // Margins, four cards, three gaps and the slim scroll bar fit in the minimum width.
    EXPECT_GE(dialog.minimumWidth(), 28 * 2 + 4 * 168 + 3 * 16 + 8);
    EXPECT_EQ(dialog.minimumHeight(), 540);
}

TEST(AppsDialog, RefreshRerendersOnlyWhenTheCatalogueChanged) {
    const QString root = QString::fromStdString(test_env::make_dir("repo").string());
    write_catalog(FIVE);
    QFile::copy(CATALOG_PATH(), root + "/catalog.csv");
    AssetServer server({"--root", root});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("files"));
    {
        AppsDialog dialog;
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
    dialog.search_field()->setText("NOVO");
    EXPECT_TRUE(shown_ids(dialog).isEmpty());
    wait_for_refresh(dialog);
    EXPECT_EQ(shown_ids(dialog), QStringList{"novo_app"});
    dialog.search_field()->clear();
    EXPECT_EQ(shown_ids(dialog).size(), 6);
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        gate_ = test_env::make_dir("gate");
        write_catalog("id,installer_filename\nbaixar,Baixar.exe\n");
    }

    // Clicks "Instalar" on the only card, records the progress bar and closes any message box
    // (remembering its title and text). `on_progress` decides which gates to open.
    void install(AppsDialog& dialog, const std::function<void(QProgressDialog*)>& on_progress) {
        bool hooked = false;
        Poller poller([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box_title_ = box->windowTitle();
                box_text_ = box->text();
                box->reject();
                return true;
            }
            auto* progress = dialog.findChild<QProgressDialog*>("downloadProgress");
            if (progress && !hooked) {
                hooked = true;
                progress_title_ = progress->windowTitle();
                progress_label_ = progress->labelText();
                QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                                 [this](int value) { values_.push_back(value); });
            }
            if (progress) {
                on_progress(progress);
            }
            return false;
        });
        card_at(dialog, 0, 0)->findChild<QPushButton*>()->click();
    }

    QString dest() const { return QDir(INSTALLERS_DIR()).filePath("Baixar.exe"); }

    std::filesystem::path gate_;
    std::vector<int> values_;
    QString progress_title_, progress_label_, box_title_, box_text_;
};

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
    // The download is not an installer that verifies, so it is not started.
    EXPECT_EQ(box_title_, "Não foi possível iniciar a instalação");
    EXPECT_EQ(box_text_,
              "Não foi possível iniciar a instalação de <b>Baixar</b>.<br><br>Verifique se o "
              "instalador está disponível e tente novamente.");

    // The grid is only brought up to date by its next rendering, here a search.
    auto badge = [&] { return card_at(dialog, 0, 0)->findChild<QLabel*>("appBadge")->text(); };
    EXPECT_EQ(badge(), "⬇ Download ao instalar");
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
    EXPECT_EQ(dialog.count_label()->text(), "2 aplicativo(s) — 1 disponível(is)");
}

TEST_F(Download, UnknownLengthAdvancesOnePerChunkAndStopsAtNinetyNine) {
    AssetServer server({"--gate", QString::fromStdString(gate_.string())});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("gated/nolen/6619136"));  // 101 chunks
    AppsDialog dialog;
    install(dialog, [this](QProgressDialog*) { touch(gate_ / "all"); });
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
    use_assets_base(server.url("status/404"));
    AppsDialog dialog;
    install(dialog, [](QProgressDialog*) {});
    EXPECT_EQ(box_title_, "Erro no download");
    EXPECT_EQ(box_text_,
              "Não foi possível baixar <b>Baixar</b>.<br><br>Falha ao baixar Baixar.exe: arquivo "
              "não encontrado no servidor (HTTP 404)");
    EXPECT_FALSE(QFileInfo::exists(dest()));
}

TEST_F(Download, CancelEndsQuietlyAndTheClosedDialogWaitsForItsWorker) {
    AssetServer server({"--gate", QString::fromStdString(gate_.string())});
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("gated/len/655360"));
    auto dialog = std::make_unique<AppsDialog>();
    install(*dialog, [this](QProgressDialog* progress) {
        touch(gate_ / "chunk0");
        if (!values_.empty() && values_.back() == 10) {
            progress->findChild<QPushButton*>()->click();  // "Cancelar"
        }
    });
    EXPECT_EQ(values_, std::vector<int>{10});
    EXPECT_TRUE(box_title_.isEmpty());
    dialog.reset();  // returns only once the worker has ended
    EXPECT_EQ(QDir(INSTALLERS_DIR()).entryList(QDir::Files), QStringList{"catalog.csv"});

    // The next opening offers the download again.
    AppsDialog again;
    EXPECT_EQ(card_at(again, 0, 0)->findChild<QLabel*>("appBadge")->text(),
              "⬇ Download ao instalar");
}

TEST(AppsDialogLifetime, ClosingWhileTheRefreshWaitsForTheServerEndsPromptly) {
    write_catalog(FIVE);
    AssetServer server;
    ASSERT_TRUE(server.ok());
    use_assets_base(server.url("stallhead/30"));
    QElapsedTimer timer;
    timer.start();
    {
        AppsDialog dialog;
        dialog.show();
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
