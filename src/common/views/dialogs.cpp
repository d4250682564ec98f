/*
 * Builds the modal result, error and information boxes from one frame. Each constructor calls
 * _add_header(), _add_body() and _add_footer() in that order: the first and last append to the
 * root layout, and the body call returns the layout that the constructor then fills. The footer
 * has to come last, because it also measures the finished content and sets the window's size.
 * ResultDialogs creates a dialog on the stack, runs it until the user closes it and passes no
 * result back.
 */
#include "common/views/dialogs.h"

#include "common/accessibility.h"
#include "common/content_scroll_area.h"
#include "common/focus_ring.h"
#include "common/support_contact.h"
#include "common/theme.h"
#include "common/widgets.h"
#include "config.h"

#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The button is created without a parent; _add_footer() gives it one. Clicking it accepts the
// dialog, which ends exec().
PrimaryButton* ok_button(QDialog* dialog, const QString& text) {
    auto* button = new PrimaryButton(text);
    button->setMinimumWidth(100);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    return button;
}

// For labels on a coloured strip, which would otherwise paint the background they inherit from a
// wider style sheet.
QString transparent_label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent;").arg(color);
}

// A line to be copied into an e-mail or a help-desk ticket: selectable with the mouse, and
// reached with Tab and selected with the keys (Ctrl+A, Ctrl+C) without it.
void make_copyable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);  // the flags alone leave a label to the mouse
    focus_ring::set_focus_ring(label, 4);
}

// The organisation's support contact below everything else in the body; nothing when the build
// names none.
void add_support_contact(QVBoxLayout* body) {
    const QString line = support_contact_line();
    if (line.isEmpty()) {
        return;
    }
    auto* contact = new BodyLabel(line);
    contact->setObjectName(QStringLiteral("supportContact"));
    contact->setStyleSheet(transparent_label_style(Colors::TEXT_SECONDARY));
    make_copyable(contact);
    body->addWidget(contact);
}

// How many problems were repaired and how many were not, each in a banner of its own.
void add_repair_banners(QVBoxLayout* body, int fixed, int failed) {
    // A count of zero adds no banner, so a run with nothing left over shows only the success line.
    if (fixed > 0) {
        body->addWidget(new InfoBanner(
            QStringLiteral("✓  %1 problema(s) corrigido(s) automaticamente.").arg(fixed),
            QStringLiteral("success")));
    }
    if (failed > 0) {
        // "pôde" for one, "puderam" for more.
        const QString verb = failed == 1 ? QStringLiteral("pôde") : QStringLiteral("puderam");
        body->addWidget(new InfoBanner(
            QStringLiteral("✗  %1 problema(s) não %2 ser corrigido(s). Verifique os logs para "
                           "detalhes.")
                .arg(failed)
                .arg(verb),
            QStringLiteral("error")));
    }
}

// Every check that did not come out "ok", with its message.
void add_problem_details(QVBoxLayout* body, const QList<CheckResult>& checks) {
    QList<CheckResult> problems;
    for (const CheckResult& check : checks) {
        // A check with no status at all counts as a problem: out of "ok", another status and an
        // unset one, the last two are listed.
        if (!check.status || *check.status != QStringLiteral("ok")) {
            problems.append(check);
        }
    }
    if (!problems.isEmpty()) {
        auto* details = new QLabel(QStringLiteral("Detalhes:"));
        details->setFont(Fonts::heading(10));
        details->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::TEXT_PRIMARY));
        body->addWidget(details);
        for (const CheckResult& problem : problems) {
            const QString text =
                problem.message ? *problem.message : QStringLiteral("Sem descrição");
            auto* item = new BodyLabel(QStringLiteral("• ") + text);
            accessibility::name_after_text(item, item->text());
            body->addWidget(item);
        }
    }
}

}  // namespace

BaseDialog::BaseDialog(QWidget* parent, const QString& title, int min_width) : QDialog(parent) {
    setWindowTitle(title);
    // Qt gives every dialog a "?" title-bar button on Windows; these have no help to give.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Blocks input to the program's other windows while the dialog is open.
    setModal(true);
    setMinimumWidth(min_width);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(Colors::SURFACE));

    // Margins and spacing are zero so that header and footer reach the window's edges; each part
    // sets its own inner margins.
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
}

void BaseDialog::_add_header(const QString& icon, const QString& title, const QString& subtitle) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("dialogHeader"));
    // The selector names the strip itself, so that the labels inside it do not draw the bottom
    // border too.
    header->setStyleSheet(
        QStringLiteral(
            "QWidget#dialogHeader { background-color: %1; border-bottom: 1px solid %2; }")
            .arg(Colors::BACKGROUND, Colors::BORDER));

    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(6);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);

    auto* icon_label = new QLabel(icon, header);
    icon_label->setFont(QFont(Fonts::FAMILY, 20));
    icon_label->setStyleSheet(QStringLiteral("background: transparent;"));
    // The icon only repeats what the title says.
    accessibility::mark_decorative(icon_label);
    row->addWidget(icon_label);

    auto* title_label = new QLabel(title, header);
    // Titles can come from the caller; plain text keeps Qt from reading markup in them.
    title_label->setTextFormat(Qt::PlainText);
    title_label->setFont(Fonts::heading(13));
    title_label->setStyleSheet(transparent_label_style(Colors::TEXT_PRIMARY));
    row->addWidget(title_label);
    row->addStretch();
    layout->addLayout(row);

    if (!subtitle.isEmpty()) {
        auto* subtitle_label = new BodyLabel(subtitle, header);
        subtitle_label->setStyleSheet(transparent_label_style(Colors::TEXT_SECONDARY));
        layout->addWidget(subtitle_label);
    }

    root_->addWidget(header);
}

// Returns the inner layout, already wrapped in the scroll area, so rows added later scroll with
// the rest.
QVBoxLayout* BaseDialog::_add_body() {
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("dialogBody"));
    // No selector here, so the surface colour carries over to the rows placed in the body.
    body->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::SURFACE));

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(12);

    body_area_ = new ContentScrollArea(body, this);
    // Stretch 1 gives the body all spare height, and makes it the part that shrinks and scrolls
    // when the window is low; header and footer keep theirs.
    root_->addWidget(body_area_, 1);
    return layout;
}

// Lets Page Up and Page Down scroll the body wherever the focus is, provided the focused widget
// leaves the key unused. Other keys go to QDialog, which handles Escape and Enter.
void BaseDialog::keyPressEvent(QKeyEvent* event) {
    const bool down = event->key() == Qt::Key_PageDown;
    // The keypad flag is masked out so that the numeric pad's page keys work too, while Ctrl,
    // Shift or Alt with a page key is passed on.
    if (!body_area_ || (!down && event->key() != Qt::Key_PageUp) ||
        (event->modifiers() & ~Qt::KeypadModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Moves by one visible page and stops at either end of the range.
    body_area_->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderPageStepAdd
                                                        : QAbstractSlider::SliderPageStepSub);
}

// Buttons appear from left to right in list order, pushed to the right edge by the stretch, so the
// main one must be passed last.
void BaseDialog::_add_footer(const QList<QPushButton*>& buttons) {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("dialogFooter"));
    footer->setStyleSheet(
        QStringLiteral("QWidget#dialogFooter { background-color: %1; border-top: 1px solid %2; }")
            .arg(Colors::BACKGROUND, Colors::BORDER));

    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(24, 14, 24, 14);
    layout->setSpacing(10);
    layout->addStretch();
    for (QPushButton* button : buttons) {
        // From here the footer owns the button and deletes it together with the dialog.
        button->setParent(footer);
        layout->addWidget(button);
    }
    // Enter closes the dialog through its last (main) button, which also takes the focus.
    if (!buttons.isEmpty()) {
        QPushButton* main_button = buttons.last();
        main_button->setDefault(true);
        main_button->setFocus();
    }

    root_->addWidget(footer);

    // The frame is complete: size it so that wrapped labels get exactly the height they need at
    // the final width (the default sizing measures them at a narrower width and the surplus
    // would be spread between the body's rows).
    root_->activate();
    // The wider of the two wins: a minimum of 500 with a hint of 430 gives 500, and the height is
    // then computed for 500.
    const int width = qMax(minimumWidth(), sizeHint().width());
    const int height =
        root_->hasHeightForWidth() ? root_->totalHeightForWidth(width) : sizeHint().height();
    resize(width, height);
}

InfoDialog::InfoDialog(QWidget* parent, const QString& title, const QString& message,
                       const QString& icon)
    : BaseDialog(parent, title) {
    _add_header(icon, title);
    QVBoxLayout* body = _add_body();
    body->addWidget(new BodyLabel(message));
    _add_footer({ok_button(this, QStringLiteral("OK"))});
}

SuccessDialog::SuccessDialog(QWidget* parent)
    : BaseDialog(parent, QStringLiteral("Checkup Concluído")) {
    _add_header(QStringLiteral("✅"), QStringLiteral("Sistema OK"),
                QStringLiteral("Nenhum problema foi encontrado."));
    QVBoxLayout* body = _add_body();
    body->addWidget(new InfoBanner(QStringLiteral("O sistema está funcionando corretamente."),
                                   QStringLiteral("success")));
    _add_footer({ok_button(this, QStringLiteral("OK"))});
}

IssuesDialog::IssuesDialog(QWidget* parent, const QList<CheckResult>& checks,
                           const RepairMap& fixes)
    : BaseDialog(parent, QStringLiteral("Checkup Concluído"), 500) {
    // Each entry of the map is one attempted repair and true means it worked: three entries with
    // two true give 2 fixed and 1 failed, hence the singular verb in the banner.
    const int fixed = fixes.count_true();
    const int failed = fixes.size() - fixed;

    if (failed > 0) {
        _add_header(QStringLiteral("⚠️"), QStringLiteral("Atenção necessária"));
    } else {
        _add_header(QStringLiteral("✅"), QStringLiteral("Problemas corrigidos"));
    }

    QVBoxLayout* body = _add_body();
    add_repair_banners(body, fixed, failed);
    // The list relies on the checks' own status and ignores the repair map, so a repaired problem
    // still appears if its check carries the earlier status.
    add_problem_details(body, checks);
    // The contact is offered only when something is left that the program could not repair.
    if (failed > 0) {
        add_support_contact(body);
    }

    _add_footer({ok_button(this, QStringLiteral("OK"))});
}

ErrorDialog::ErrorDialog(QWidget* parent, const QString& message)
    : BaseDialog(parent, QStringLiteral("Erro")) {
    _add_header(QStringLiteral("❌"), QStringLiteral("Ocorreu um problema"));
    QVBoxLayout* body = _add_body();
    body->addWidget(new InfoBanner(message, QStringLiteral("error")));
    auto* hint = new BodyLabel(QStringLiteral("Verifique os logs para mais detalhes."));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::TEXT_MUTED));
    body->addWidget(hint);
    // Shown for every error here, unlike in IssuesDialog; it adds nothing when no contact is
    // configured.
    add_support_contact(body);
    _add_footer({ok_button(this, QStringLiteral("OK"))});
}

// The name serves both as part of the window title and as the heading.
AboutDialog::AboutDialog(const QString& name, const QString& version, QWidget* parent)
    : BaseDialog(parent, QStringLiteral("Sobre %1").arg(name)) {
    _add_header(QStringLiteral("📌"), name, QStringLiteral("Quelvane"));
    QVBoxLayout* body = _add_body();
    body->addWidget(new BodyLabel(QStringLiteral("Versão: %1").arg(version)));
    body->addWidget(new BodyLabel(QStringLiteral("Desenvolvido para Ombral")));
    // Every error dialog sends the user to the logs, so say where they are (selectable, so the
    // path can be copied into a help-desk ticket).
    auto* logs = new BodyLabel(
        QStringLiteral("Pasta dos logs: %1").arg(QDir::toNativeSeparators(config::LOGS_DIR())));
    make_copyable(logs);
    body->addWidget(logs);
    _add_footer({ok_button(this, QStringLiteral("Fechar"))});
}

void ResultDialogs::show_success(QWidget* parent) {
    // Lives on the stack although it has a parent: exec() returns only once it is closed, and its
    // widgets go with it. The parent must stay alive until then, since it would delete its
    // children. The three functions below work the same way.
    SuccessDialog dialog(parent);
    dialog.exec();
}

void ResultDialogs::show_issues(QWidget* parent, const QList<CheckResult>& checks,
                                const RepairMap& fixes) {
    IssuesDialog dialog(parent, checks, fixes);
    dialog.exec();
}

void ResultDialogs::show_error(QWidget* parent, const QString& message) {
    ErrorDialog dialog(parent, message);
    dialog.exec();
}

void ResultDialogs::show_info(QWidget* parent, const QString& title, const QString& message,
                              const QString& icon) {
    InfoDialog dialog(parent, title, message, icon);
    dialog.exec();
}
