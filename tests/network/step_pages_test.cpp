/*
 * Builds the three troubleshooting step pages as real widgets and checks what a user would see:
 * texts, pictures, completeness and the connection test's outcome. Small helpers create a page by
 * number and read its picture and label texts back. Pictures come from an assets folder under the
 * test base directory, so a test that needs them writes the files before it creates a page. The
 * fixture deletes that folder after each test, which keeps the placeholder test independent of the
 * others. The last two tests drive the third page against a fake ping whose answer is set before
 * each run.
 */
#include "common/theme.h"
#include "modules/network_troubleshoot/config.h"
#include "modules/network_troubleshoot/views/step_widgets.h"
#include "network_test_support.h"
#include "support/in_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <fstream>
#include <memory>
#include <vector>

using namespace network_troubleshoot;
using network_test::FakePing;
namespace fs = std::filesystem;

namespace {

fs::path installed_assets() {
    return test_env::base_dir() / "modules" / "network_troubleshoot" / "assets";
}

// Step 3 is also the default branch, so a number outside 1 to 3 would yield that page; the callers
// here pass only 1, 2 and 3.
std::unique_ptr<BaseStepWidget> make_page(int step) {
    switch (step) {
        case 1:
            return std::make_unique<Step1Widget>();
        case 2:
            return std::make_unique<Step2Widget>();
        default:
            return std::make_unique<Step3Widget>();
    }
}

// The by-value overload returns a null pixmap when the label holds none, so callers can test
// isNull() without handling a pointer.
QPixmap shown(BaseStepWidget* page) {
    return page->image_label()->pixmap(Qt::ReturnByValue);
}

// The search is recursive, so texts from nested layouts and the picture label are included; tests
// look for a text with contains() and don't depend on label order.
QStringList label_texts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

class StepPagesTest : public ::testing::Test {
protected:
    // remove_all accepts a path that does not exist, so tests that never create the folder pass
    // through here too.
    void TearDown() override { fs::remove_all(installed_assets()); }
};

}  // namespace

TEST_F(StepPagesTest, WithoutPicturesEveryPageShowsItsPlaceholder) {
    const QStringList titles = {"Verificar Cabos e Equipamento", "Reiniciar Modem/Roteador",
                                "Testar Conexão"};
    const QStringList instructions = {"Confirme os itens físicos antes de continuar.",
                                      "Reinicie o modem/roteador para restabelecer a conexão.",
                                      "Agora vamos verificar se a internet foi restabelecida."};
    for (int step = 1; step <= 3; ++step) {
        auto page = make_page(step);
        EXPECT_EQ(page->step_number(), step);
        EXPECT_EQ(page->image_label()->text(), QStringLiteral("[Imagem — Etapa %1]").arg(step));
        EXPECT_TRUE(shown(page.get()).isNull());
        const QStringList texts = label_texts(page.get());
        EXPECT_TRUE(texts.contains(titles[step - 1]));
        EXPECT_TRUE(texts.contains(instructions[step - 1]));
    }
}

// Fitting keeps the aspect ratio and also enlarges. 920x400 is halved to 460x200, while 100x100
// grows by the smaller of 460/100 and 200/100, which is 2, and ends as 200x200.
TEST_F(StepPagesTest, PicturesAreFittedInto460By200) {
    fs::create_directories(installed_assets());
    QImage wide(920, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkBlue);
    ASSERT_TRUE(
        wide.save(QString::fromStdString((installed_assets() / "step1_placeholder.png").string())));
    QImage small(100, 100, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    ASSERT_TRUE(small.save(
        QString::fromStdString((installed_assets() / "step2_placeholder.png").string())));
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before a page tries to load it.
    std::ofstream(installed_assets() / "step3_placeholder.png") << "not a picture";

    struct Case {
        int step;
        QSize shown;
    };
    for (const Case& c : std::vector<Case>{{1, {460, 200}}, {2, {200, 200}}}) {
        auto page = make_page(c.step);
        EXPECT_EQ(shown(page.get()).size(), c.shown);
        // An empty text shows that the picture replaced the placeholder caption.
        EXPECT_TRUE(page->image_label()->text().isEmpty());
    }
    // A file that does not decode leaves the box empty.
    auto broken = make_page(3);
    EXPECT_TRUE(broken->image_label()->text().isEmpty());
    EXPECT_TRUE(shown(broken.get()).isNull());
}

// Reads the pictures from the source tree, not from the installed folder the other tests fill.
TEST_F(StepPagesTest, ShippedIllustrationsFillTheBox) {
    for (int step = 1; step <= 3; ++step) {
        const QString file =
            QStringLiteral(TARVO_SOURCE_DIR) +
            QStringLiteral("/src/modules/network_troubleshoot/assets/step%1_placeholder.png")
                .arg(step);
        const QPixmap picture(file);
        // Stops here on a missing or undecodable file, because a null pixmap would make the size
        // check below fail for a misleading reason.
        ASSERT_FALSE(picture.isNull()) << file.toStdString();
        // Only a picture of about 2.3:1 reaches both limits at once; a square one would come out
        // as 200x200.
        EXPECT_EQ(picture.scaled(460, 200, Qt::KeepAspectRatio).size(), QSize(460, 200));
    }
}

TEST_F(StepPagesTest, ChecklistAndRestartPagesAreAlwaysComplete) {
    Step1Widget cabling;
    const QList<QCheckBox*> boxes = cabling.findChildren<QCheckBox*>();
    QStringList items;
    for (QCheckBox* box : boxes) {
        items << box->text();
        // Nothing is ticked, yet the page reports itself complete further down: the boxes do not
        // gate progress.
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(items,
              QStringList({"Cabo conectado ao computador e ao roteador", "Cabo sem danos visíveis",
                           "Roteador/modem ligado e com luzes acesas"}));
    EXPECT_TRUE(label_texts(&cabling).contains("Confirme os itens abaixo:"));
    EXPECT_TRUE(cabling.is_complete());

    Step2Widget restart;
    EXPECT_EQ(restart.findChildren<QFrame*>("infoBanner").size(), 2);
    const QStringList texts = label_texts(&restart);
    EXPECT_TRUE(
        texts.contains("1. Desligue o modem/roteador da tomada\n2. Aguarde 30 segundos\n3. "
                       "Ligue novamente o equipamento\n4. Aguarde aproximadamente 2 "
                       "minutos para inicialização completa"));
    EXPECT_TRUE(
        texts.contains("⏱️  Após realizar os passos acima, clique em 'Próximo' para "
                       "testar a conectividade."));
    EXPECT_TRUE(restart.is_complete());
}

// Runs offline, online, offline on one page, so each outcome has to replace the text, colour and
// result left by the run before it.
TEST_F(StepPagesTest, TestPageKeepsTheLastOutcome) {
    FakePing ping("pages-ping");
    Step3Widget page;
    QSignalSpy completed(&page, &Step3Widget::test_completed);
    EXPECT_EQ(page.test_button()->text(), "▶  Testar Conexão");
    EXPECT_FALSE(page.is_complete());
    // The result is false before any run, just as after a failed one; is_complete() is what tells
    // the two apart.
    EXPECT_FALSE(page.get_test_result());
    EXPECT_TRUE(page.result_label()->text().isEmpty());

    struct Case {
        bool online;
        QString text;
        QString colour;
    };
    const std::vector<Case> runs = {
        {false,
         "✗  A conexão ainda não foi restabelecida.\nÉ necessário abrir um chamado para o suporte.",
         Colors::DANGER},
        {true, "✓  Conexão restabelecida! O problema foi resolvido.", Colors::SUCCESS},
        {false,
         "✗  A conexão ainda não foi restabelecida.\nÉ necessário abrir um chamado para o suporte.",
         Colors::DANGER},
    };
    for (const Case& run : runs) {
        ping.answer_all(run.online);
        ASSERT_TRUE(network_test::run_test(&page));
        EXPECT_TRUE(page.is_complete());
        EXPECT_EQ(page.get_test_result(), run.online);
        EXPECT_EQ(page.result_label()->text(), run.text);
        EXPECT_TRUE(page.result_label()->styleSheet().contains("color: " + run.colour));
        EXPECT_TRUE(page.test_button()->isEnabled());
        // takeLast() needs a non-empty list, so a missing signal must end the test here.
        ASSERT_FALSE(completed.isEmpty());
        EXPECT_EQ(completed.takeLast().at(0).toBool(), run.online);
        EXPECT_TRUE(completed.isEmpty());  // exactly one signal per run
    }
    // Three runs add up to six pings, two per run on average.
    EXPECT_EQ(ping.calls().size(), 6);
}

TEST_F(StepPagesTest, TheTestOutcomeIsScrolledIntoViewOnAPageTallerThanItsWindow) {
    // At a large display scale on a small screen the page is cut below its button.
    FakePing ping("outcome-ping");
    Step3Widget page;
    page.resize(700, 900);
    page.show();
    // Geometry and visibility are only meaningful once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* area = page.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    in_view::cut_above(&page, page.result_label(), area);
    QApplication::processEvents();
    // Precondition of the test: if the label were already fully visible, the checks after each run
    // would pass without any scrolling.
    ASSERT_FALSE(in_view::shows_whole(page.result_label()));

    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        // The first run leaves the area scrolled to the result, so the starting position is
        // restored before each run.
        area->ensureWidgetVisible(page.test_button());  // as the user left it: button in view
        ping.answer_all(online);
        ASSERT_TRUE(network_test::run_test(&page));
        EXPECT_TRUE(in_view::shows_whole(page.result_label()));
    }
}
