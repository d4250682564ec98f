// The organisation's support contact below the advice of every error text that sends the user
// to support, and every text exactly as before when the build names no contact.

#include "common/start_failure.h"
#include "common/views/dialogs.h"
#include "modules/checkup/startup/startup_feedback.h"
#include "modules/network_troubleshoot/views/step_widgets.h"
#include "network/network_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <functional>

namespace {

// The middle dot lies outside ASCII, so the comparison also covers the way the variable is
// decoded: it is written as UTF-8 below and has to come back unchanged.
const QString kContact = QStringLiteral("Ramal 4321 · suporte@ombral.example");
const QString kLine = QStringLiteral("Contato do suporte: Ramal 4321 · suporte@ombral.example");

// One place that shows the advice. Its texts come from a function because they must be produced
// anew each time the environment variable has changed.
struct Place {
    const char* name;
    std::function<QStringList()> texts;  // what the user reads there, in order
    QStringList unset;                   // the same without a contact
    QStringList set;                     // and with one
};

// Collects only the labels below "dialogBody", so a label elsewhere in the dialog does not enter
// the comparison.
QStringList body_texts(const QDialog& dialog) {
    QStringList texts;
    for (const QLabel* label :
         dialog.findChild<QWidget*>(QStringLiteral("dialogBody"))->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// The fake refuses every host, which brings the page to its offline outcome without a network. It
// is declared before the page and so outlives it.
QString offline_test_outcome() {
    network_test::FakePing ping("ping");
    ping.answer_all(false);
    network_troubleshoot::Step3Widget page;
    EXPECT_TRUE(network_test::run_test(&page));
    return page.result_label()->text();
}

// Without a message of its own, the window shows just the general advice, plus the contact line
// when there is one.
QString startup_error_detail() {
    StartupFeedbackWindow window;
    window.show_error(QString());
    return window.findChild<QLabel*>(QStringLiteral("sfDetail"))->text();
}

TEST(SupportContact, ShownBelowTheAdviceOnlyWhenTheBuildNamesOne) {
    const QString offline = QStringLiteral(
        "✗  A conexão ainda não foi restabelecida.\nÉ necessário abrir um chamado para o suporte.");
    const QString failed_repair = QStringLiteral(
        "✗  1 problema(s) não pôde ser corrigido(s). Verifique os logs para "
        "detalhes.");
    const QString start = QStringLiteral(
        "Não foi possível iniciar o Tarvo - Ombral.\n\nNão foi possível criar a pasta C:\\logs");
    // The separator depends on the place: the two dialogs give the contact a label of its own, the
    // wizard step and the checkup window add it after one line break, and the start-up box after a
    // blank line.
    const Place places[] = {
        {"error dialog",
         [] { return body_texts(ErrorDialog(nullptr, QStringLiteral("Falha ao ler"))); },
         {"Falha ao ler", "Verifique os logs para mais detalhes."},
         {"Falha ao ler", "Verifique os logs para mais detalhes.", kLine}},
        {"problems dialog with a failed repair",
         [] {
             // The false entry records a failed repair, and the single problem supplies the bullet
             // line.
             RepairMap fixes;
             fixes.set(QStringLiteral("wallpaper"), false);
             CheckResult problem;
             problem.status = QStringLiteral("error");
             problem.message = QStringLiteral("Falhou");
             return body_texts(IssuesDialog(nullptr, {problem}, fixes));
         },
         {failed_repair, "Detalhes:", "• Falhou"},
         {failed_repair, "Detalhes:", "• Falhou", kLine}},
        {"network wizard's support step",
         [] { return QStringList{offline_test_outcome()}; },
         {offline},
         {offline + "\n" + kLine}},
        {"start-up failure box",
         [] {
             return QStringList{
                 start_failure_text(QStringLiteral("Não foi possível criar a pasta C:\\logs"))};
         },
         {start},
         {start + "\n\n" + kLine}},
        {"start-up checkup window after an error",
         [] { return QStringList{startup_error_detail()}; },
         {"Verifique os logs para mais detalhes."},
         {"Verifique os logs para mais detalhes.\n" + kLine}},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        // Clears what the previous place left behind, so the rows do not depend on their order.
        qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
        EXPECT_EQ(place.texts(), place.unset);
        // Blank counts as no contact.
        qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", "   ");
        EXPECT_EQ(place.texts(), place.unset);
        qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", kContact.toUtf8());
        EXPECT_EQ(place.texts(), place.set);
    }
}

TEST(SupportContact, TheLineInTheErrorDialogCanBeSelectedForCopying) {
    // Set here as well, so this test does not rely on the one above having run.
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", kContact.toUtf8());
    ErrorDialog dialog(nullptr, QStringLiteral("Falha"));
    auto* line = dialog.findChild<QLabel*>(QStringLiteral("supportContact"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), kLine);
    // Plain text keeps characters such as < or & in a contact from being read as markup.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
