/*
 * Checks the program's dialogs by building them in process and reading their child widgets: title,
 * header, body, footer, styles and keyboard behaviour. Most tests walk a table of cases, and a
 * case that needs a fresh dialog holds a factory or a callable for it. Tests of structure and text
 * read a dialog that was never shown, while those on focus, scrolling and keys show it first.
 * Where a call blocks in a modal loop, a callback is registered beforehand to act on the dialog
 * from inside that loop. The helpers at the top build input data and find widgets by C++ type or
 * by object name.
 */
#include "common/views/dialogs.h"
#include "common/program_start.h"
#include "common/theme.h"
#include "common/widgets.h"
#include "config.h"
#include "modal.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Both arguments are optional so that a case can leave the status or the message out altogether,
// which is a different input from an empty string. The module is the same for each result, so
// cases differ only in status and message.
CheckResult check(std::optional<QString> status, std::optional<QString> message) {
    CheckResult result;
    result.module = QStringLiteral("wallpaper");
    result.status = std::move(status);
    result.message = std::move(message);
    return result;
}

// Turns a literal such as {{"a", true}, {"b", false}} into a map by calling set() once per pair,
// in the order written. True stands for a repair that succeeded.
RepairMap repairs(std::initializer_list<std::pair<const char*, bool>> outcomes) {
    RepairMap map;
    for (const auto& [module, outcome] : outcomes) {
        map.set(QString::fromUtf8(module), outcome);
    }
    return map;
}

// The shared widgets have no meta-object of their own, so findChildren<BodyLabel*> would match
// every QLabel; this filters by the C++ type instead.
template <typename T>
QList<T*> children_of_type(const QWidget* root) {
    QList<T*> found;
    // The search covers the whole subtree, not just direct children. Since the filter is a
    // dynamic_cast, widgets of a class derived from T are found as well.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            found << typed;
        }
    }
    return found;
}

// Finds a part of the dialog by its object name, so the names "dialogHeader", "dialogBody" and
// "dialogFooter" must stay in step with the dialogs. Gives nullptr when no widget has that name.
QWidget* band(const QDialog& dialog, const char* name) {
    return dialog.findChild<QWidget*>(QString::fromLatin1(name));
}

// One input for IssuesDialog and the texts expected from it. The header and body lists are
// compared whole, so an additional label or a changed order fails the case.
struct IssuesCase {
    const char* name;
    QList<CheckResult> checks;
    RepairMap fixes;
    QStringList header;
    QStringList body;
    QStringList banner_surfaces;  // background colour of each banner, in order
};

TEST(IssuesDialog, HeaderBannersAndDetailsFollowTheRepairOutcomes) {
    const QString fixed2 = QStringLiteral("✓  2 problema(s) corrigido(s) automaticamente.");
    // The banner numbers come from the repair map, not from the checks: the third case has a
    // single check but outcomes true, false, true, which gives "2 corrigido(s)" and "1 não pôde".
    // One failed repair is enough to switch the header to the warning. Checks with status "ok" add
    // no detail line, while a missing status counts as a problem and a missing message reads "Sem
    // descrição".
    const IssuesCase cases[] = {
        {"only warnings, nothing repaired",
         {check(QStringLiteral("warning"), QStringLiteral("Proxy diferente do esperado")),
          check(QStringLiteral("ok"), QStringLiteral("Papel de parede correto"))},
         RepairMap(),
         {QStringLiteral("✅"), QStringLiteral("Problemas corrigidos")},
         {QStringLiteral("Detalhes:"), QStringLiteral("• Proxy diferente do esperado")},
         {}},
        {"every repair succeeded",
         {check(QStringLiteral("needs_update"), QStringLiteral("Papel de parede desatualizado")),
          check(std::nullopt, std::nullopt)},
         repairs({{"wallpaper", true}, {"other", true}}),
         {QStringLiteral("✅"), QStringLiteral("Problemas corrigidos")},
         {fixed2, QStringLiteral("Detalhes:"), QStringLiteral("• Papel de parede desatualizado"),
          QStringLiteral("• Sem descrição")},
         {Colors::SUCCESS_SURFACE}},
        {"one of three repairs failed",
         {check(QStringLiteral("error"), QStringLiteral("Falha ao ler o registro"))},
         repairs({{"a", true}, {"b", false}, {"c", true}}),
         {QStringLiteral("⚠️"), QStringLiteral("Atenção necessária")},
         {fixed2,
          QStringLiteral("✗  1 problema(s) não pôde ser corrigido(s). Verifique os logs para "
                         "detalhes."),
          QStringLiteral("Detalhes:"), QStringLiteral("• Falha ao ler o registro")},
         {Colors::SUCCESS_SURFACE, Colors::DANGER_SURFACE}},
        {"two repairs failed",
         {check(QStringLiteral("error"), std::nullopt),
          check(QStringLiteral("ok"), QStringLiteral("ok"))},
         repairs({{"a", false}, {"b", false}}),
         {QStringLiteral("⚠️"), QStringLiteral("Atenção necessária")},
         {QStringLiteral("✗  2 problema(s) não puderam ser corrigido(s). Verifique os logs "
                         "para detalhes."),
          QStringLiteral("Detalhes:"), QStringLiteral("• Sem descrição")},
         {Colors::DANGER_SURFACE}},
        {"no problem at all",
         {check(QStringLiteral("ok"), QStringLiteral("ok"))},
         RepairMap(),
         {QStringLiteral("✅"), QStringLiteral("Problemas corrigidos")},
         {},
         {}},
    };
    for (const IssuesCase& c : cases) {
        SCOPED_TRACE(c.name);
        IssuesDialog dialog(nullptr, c.checks, c.fixes);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Checkup Concluído"));
        EXPECT_EQ(dialog.minimumWidth(), 500);
        EXPECT_EQ(modal::label_texts(band(dialog, "dialogHeader")), c.header);
        QWidget* body = band(dialog, "dialogBody");
        // The body is searched and dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(modal::label_texts(body), c.body);
        const QList<InfoBanner*> banners = children_of_type<InfoBanner>(body);
        // Equal sizes are required before the loop, because it uses one index for both lists.
        ASSERT_EQ(banners.size(), c.banner_surfaces.size());
        for (int i = 0; i < banners.size(); ++i) {
            // Looks for the colour anywhere in the banner's style sheet, so other style rules may
            // change freely. Success comes before danger when both banners are present.
            EXPECT_TRUE(banners[i]->styleSheet().contains(c.banner_surfaces[i]))
                << banners[i]->styleSheet().toStdString();
        }
    }
}

// Expected frame of one dialog. The dialog comes from a factory because widgets cannot be copied
// into a table, and so each one exists only during its own round of the loop.
struct FrameCase {
    const char* name;
    std::function<std::unique_ptr<BaseDialog>()> make;
    QString window_title;
    QStringList header;
    QStringList body;
    QString button;
};

TEST(Dialogs, EachDialogHasHeaderBodyAndFooterWithItsTexts) {
    // Built from the same config call that names the logs folder, so the expected line holds on
    // whatever machine or base folder the test runs with.
    const QString logs =
        QStringLiteral("Pasta dos logs: ") + QDir::toNativeSeparators(config::LOGS_DIR());
    const FrameCase cases[] = {
        {"info with the default icon",
         [] {
             return std::make_unique<InfoDialog>(nullptr, QStringLiteral("Proxy Configurado"),
                                                 QStringLiteral("Linha 1\nLinha 2"));
         },
         QStringLiteral("Proxy Configurado"),
         {QStringLiteral("ℹ️"), QStringLiteral("Proxy Configurado")},
         {QStringLiteral("Linha 1\nLinha 2")},
         QStringLiteral("OK")},
        {"info with its own icon",
         [] {
             return std::make_unique<InfoDialog>(nullptr, QStringLiteral("Papel de Parede"),
                                                 QStringLiteral("Feito"),
                                                 QStringLiteral("🖼️"));
         },
         QStringLiteral("Papel de Parede"),
         {QStringLiteral("🖼️"), QStringLiteral("Papel de Parede")},
         {QStringLiteral("Feito")},
         QStringLiteral("OK")},
        {"success",
         [] { return std::make_unique<SuccessDialog>(nullptr); },
         QStringLiteral("Checkup Concluído"),
         {QStringLiteral("✅"), QStringLiteral("Sistema OK"),
          QStringLiteral("Nenhum problema foi encontrado.")},
         {QStringLiteral("O sistema está funcionando corretamente.")},
         QStringLiteral("OK")},
        {"error",
         [] { return std::make_unique<ErrorDialog>(nullptr, QStringLiteral("Falhou\nde novo")); },
         QStringLiteral("Erro"),
         {QStringLiteral("❌"), QStringLiteral("Ocorreu um problema")},
         {QStringLiteral("Falhou\nde novo"),
          QStringLiteral("Verifique os logs para mais detalhes.")},
         QStringLiteral("OK")},
        {"about",
         [] {
             return std::make_unique<AboutDialog>(QStringLiteral("Tarvo - Ombral"),
                                                  QStringLiteral("1.0.0"));
         },
         QStringLiteral("Sobre Tarvo - Ombral"),
         {QStringLiteral("📌"), QStringLiteral("Tarvo - Ombral"), QStringLiteral("Quelvane")},
         {QStringLiteral("Versão: 1.0.0"), QStringLiteral("Desenvolvido para Ombral"), logs},
         QStringLiteral("Fechar")},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BaseDialog> dialog = c.make();
        EXPECT_EQ(dialog->windowTitle(), c.window_title);
        EXPECT_TRUE(dialog->isModal());
        // No "?" in the title bar (Windows shows one for every dialog unless told otherwise):
        // these dialogs have no help to give.
        EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

        QLayout* root = dialog->layout();
        // The count is asserted first because itemAt() returns nullptr past the end, and the lines
        // below dereference its result.
        ASSERT_EQ(root->count(), 3);
        EXPECT_EQ(root->itemAt(0)->widget(), band(*dialog, "dialogHeader"));
        // The body scrolls where the screen leaves the dialog less height than it needs.
        const auto* body_area = qobject_cast<QScrollArea*>(root->itemAt(1)->widget());
        ASSERT_NE(body_area, nullptr);
        EXPECT_EQ(body_area->widget(), band(*dialog, "dialogBody"));
        EXPECT_EQ(root->itemAt(2)->widget(), band(*dialog, "dialogFooter"));

        EXPECT_EQ(modal::label_texts(band(*dialog, "dialogHeader")), c.header);
        EXPECT_EQ(modal::label_texts(band(*dialog, "dialogBody")), c.body);

        const QList<QPushButton*> buttons =
            band(*dialog, "dialogFooter")->findChildren<QPushButton*>();
        // Exactly one button is allowed, which also makes the index 0 used from here on valid.
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_NE(dynamic_cast<PrimaryButton*>(buttons[0]), nullptr);
        EXPECT_EQ(buttons[0]->text(), c.button);
        EXPECT_EQ(buttons[0]->minimumWidth(), 100);
        // The default button is the one a QDialog presses on Enter, so this property is what lets
        // the keyboard confirm the dialog.
        EXPECT_TRUE(buttons[0]->isDefault());

        // The spy must be connected before the click. The click runs its slots directly, so the
        // count can be read at once, without an event loop and without showing the dialog.
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        buttons[0]->click();
        EXPECT_EQ(accepted.count(), 1);
    }
}

TEST(Dialogs, ErrorHintIsMutedAndSubtitleIsSecondary) {
    ErrorDialog error(nullptr, QStringLiteral("x"));
    const QList<BodyLabel*> labels = children_of_type<BodyLabel>(band(error, "dialogBody"));
    // The error body shows two texts, the message and the hint, yet only the hint is a BodyLabel.
    // A count of one therefore makes sure that labels[0] is the hint.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->styleSheet(), QStringLiteral("color: %1;").arg(Colors::TEXT_MUTED));

    SuccessDialog success(nullptr);
    const QList<BodyLabel*> subtitle = children_of_type<BodyLabel>(band(success, "dialogHeader"));
    ASSERT_EQ(subtitle.size(), 1);
    EXPECT_TRUE(subtitle[0]->styleSheet().contains(Colors::TEXT_SECONDARY));
}

// A key and the value exec() must return for it.
struct KeyCase {
    const char* name;
    Qt::Key key;
    int result;
};

TEST(Dialogs, EnterAcceptsAndEscapeRejectsFromTheKeyboard) {
    const KeyCase cases[] = {
        {"enter", Qt::Key_Return, QDialog::Accepted},
        {"keypad enter", Qt::Key_Enter, QDialog::Accepted},
        {"escape", Qt::Key_Escape, QDialog::Rejected},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorDialog dialog(nullptr, QStringLiteral("Falhou"));
        // exec() does not return until the dialog closes, so the key press has to be arranged
        // before it and sent from inside its loop. The key goes to the focused widget as real
        // typing would, or to the dialog itself when nothing has focus.
        modal::when_shown([key = c.key](QWidget* widget) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
            QTest::keyClick(target, key);
        });
        EXPECT_EQ(dialog.exec(), c.result);
    }
}

// Where the screen leaves a dialog less height than its body needs, the body scrolls, and Page Down
// and Page Up scroll it from the focused button.
TEST(Dialogs, PageDownAndPageUpScrollASqueezedBody) {
    // Twelve lines of text make the body tall enough that half of the dialog's height cannot hold
    // it.
    ErrorDialog dialog(nullptr, QStringLiteral("Falhou.\n").repeated(12));
    const int natural_height = dialog.height();
    dialog.resize(dialog.width(), natural_height / 2);
    dialog.show();
    // Lets the pending layout and show events run, so that the scroll bar has its range and
    // visibility before they are read.
    QApplication::processEvents();
    // A QScrollArea puts its widget inside a viewport, so the area is two parents above the body:
    // body, viewport, scroll area.
    const auto* body_area =
        qobject_cast<QScrollArea*>(band(dialog, "dialogBody")->parentWidget()->parentWidget());
    ASSERT_NE(body_area, nullptr);
    const QScrollBar* vertical = body_area->verticalScrollBar();
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    // A visible bar proves that the body really is squeezed. Without something to scroll, the Page
    // Down check below would say nothing about the keys.
    ASSERT_TRUE(vertical->isVisible());
    EXPECT_EQ(vertical->value(), 0);
    QTest::keyClick(focused, Qt::Key_PageDown);
    EXPECT_GT(vertical->value(), 0);
    QTest::keyClick(focused, Qt::Key_PageUp);
    EXPECT_EQ(vertical->value(), 0);
    // The scrolling keys must not close the dialog as Enter or Escape would.
    EXPECT_TRUE(dialog.isVisible());
}

// The lines meant to be copied into a help-desk ticket (the support contact, the logs folder) are
// reached from the dialog's button with Tab and copied with Ctrl+A and Ctrl+C, without the mouse.
TEST(Dialogs, LinesToCopyAreReachedAndCopiedByKeyboard) {
    const QString contact = QStringLiteral("Ramal 4321 · suporte@ombral.example");
    // Set before any dialog is made, because the error dialog's expected line contains this
    // contact.
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", contact.toUtf8());
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        QString line;
    };
    const Case cases[] = {
        {"about",
         [] {
             return std::make_unique<AboutDialog>(QStringLiteral("Tarvo - Ombral"),
                                                  QStringLiteral("1.0.0"));
         },
         QStringLiteral("Pasta dos logs: ") + QDir::toNativeSeparators(config::LOGS_DIR())},
        {"error", [] { return std::make_unique<ErrorDialog>(nullptr, QStringLiteral("Falhou")); },
         QStringLiteral("Contato do suporte: ") + contact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks below have to wait for the activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // The button must hold the focus at the start, so that the single Tab below is proven to
        // lead from it to the line.
        ASSERT_NE(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* label = qobject_cast<QLabel*>(QApplication::focusWidget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.line);
        // Emptied in each round, so that text copied earlier cannot pass for the result of this
        // Ctrl+C.
        QApplication::clipboard()->clear();
        QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.line);
    }
    qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
}

// The show functions block until their dialog is closed and hand no dialog back. The title and
// parent are therefore recorded by a callback while the dialog is up, and compared after the call
// returns.
TEST(ResultDialogs, EachFunctionShowsItsDialogModallyOverTheParent) {
    QWidget parent;
    parent.show();
    struct Case {
        const char* name;
        std::function<void()> show;
        QString title;
    };
    const Case cases[] = {
        {"success", [&] { ResultDialogs::show_success(&parent); },
         QStringLiteral("Checkup Concluído")},
        {"issues",
         [&] {
             ResultDialogs::show_issues(&parent, {check(QStringLiteral("warning"), QString())},
                                        RepairMap());
         },
         QStringLiteral("Checkup Concluído")},
        {"error", [&] { ResultDialogs::show_error(&parent, QStringLiteral("x")); },
         QStringLiteral("Erro")},
        {"info", [&] { ResultDialogs::show_info(&parent, QStringLiteral("Título"), QString()); },
         QStringLiteral("Título")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title;
        QWidget* dialog_parent = nullptr;
        // Capturing by reference works here because the callback runs during c.show(), while both
        // variables are alive. If it never ran, the title would stay empty and the comparison
        // below would fail.
        modal::when_shown([&](QWidget* widget) {
            title = widget->windowTitle();
            dialog_parent = widget->parentWidget();
            // Closing the dialog is what ends its modal loop; without it c.show() would not
            // return.
            static_cast<QDialog*>(widget)->accept();
        });
        c.show();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(dialog_parent, &parent);
    }
}

}  // namespace

namespace {

// Has both tags and a bare ampersand, so it looks like rich text to a QLabel that is left to guess
// the format.
const QString kMarkup = QStringLiteral("<b>negrito</b> & <i>x</i>");

// Every label showing the text holds it as plain text, so the tags show as typed.
::testing::AssertionResult shown_as_typed(const QWidget& root, const QString& text) {
    // Counts the labels that contain the text, so that a dialog which dropped it fails instead of
    // passing with nothing checked.
    int found = 0;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->text().contains(text)) {
            continue;
        }
        ++found;
        // text() returns the stored string with its tags even when the label renders them as
        // markup, so comparing texts would not show the difference. The format has to be plain
        // explicitly, as the default lets QLabel guess.
        if (label->textFormat() != Qt::PlainText) {
            return ::testing::AssertionFailure()
                   << "taken for markup: " << label->text().toStdString();
        }
    }
    if (found == 0) {
        return ::testing::AssertionFailure() << "no label shows the text";
    }
    return ::testing::AssertionSuccess();
}

// Covers each place where a caller's text enters a dialog here: a problem's message, an
// information message, an information title and an error message.
TEST(Dialogs, MessagesFromDataShowTheirTagsAsTyped) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Case cases[] = {
        {"problem line",
         [] {
             return std::make_unique<IssuesDialog>(
                 nullptr, QList<CheckResult>{check(QStringLiteral("error"), kMarkup)}, RepairMap());
         }},
        {"information message",
         [] { return std::make_unique<InfoDialog>(nullptr, QStringLiteral("Título"), kMarkup); }},
        {"information title",
         [] { return std::make_unique<InfoDialog>(nullptr, kMarkup, QStringLiteral("Mensagem")); }},
        {"error message", [] { return std::make_unique<ErrorDialog>(nullptr, kMarkup); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> dialog = c.make();
        EXPECT_TRUE(shown_as_typed(*dialog, kMarkup));
    }
}

TEST(Dialogs, NoDialogOfAWindowedProgramHasAHelpButton) {
    // Any dialog, not only the styled ones: the solutions picker, the wizards and the
    // applications dialog are plain QDialogs.
    start_windowed_program();
    // Constructed after start_windowed_program() and with no flags of its own, so the check sees
    // what a plain QDialog gets by default once the program has started.
    QDialog dialog;
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

}  // namespace
