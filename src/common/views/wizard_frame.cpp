/*
 * Builds the shared parts of a wizard window and steers keyboard focus and scrolling on its step
 * pages. The header and footer builders return pointers to the widgets that a wizard changes
 * later, while Qt's parent ownership keeps and frees them. A page body made by make_step_page_body
 * puts its scroll area directly under the page, and the focus and key-scrolling helpers rely on
 * this to find it again. After an action, show_in_page and focus_after_outcome work on outcome
 * labels already filled in, so the texts must be set before either is called.
 */
#include "common/views/wizard_frame.h"

#include "common/accessibility.h"
#include "common/content_scroll_area.h"
#include "common/theme.h"
#include "common/widgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

namespace {

QString text_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent;").arg(color);
}

// Looks among direct children only, so a scroll area nested in the page's content is never
// mistaken for the page's own. Returns null for a null page, which an empty stack reports as its
// current widget, and for a page without a scroll area.
QScrollArea* page_scroll_area(QWidget* page) {
    return page ? page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Takes the Page Up and Page Down that no control of the wizard used.
class PageScroller : public QObject {
public:
    // The wizard is the parent as well as the watched object: it owns the filter, and eventFilter
    // recognises it through parent().
    PageScroller(QWidget* wizard, QStackedWidget* pages) : QObject(wizard), pages_(pages) {
        wizard->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt offers a key press to the focused control first and then to each parent in turn while
        // it stays ignored. Accepting only events addressed to the wizard itself therefore leaves
        // Page Up and Page Down to a list or text field that uses them.
        if (event->type() != QEvent::KeyPress || watched != parent()) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = key->key() == Qt::Key_PageDown;
        QScrollArea* scroll = page_scroll_area(pages_->currentWidget());
        // The keypad modifier is masked out, so Page Down on the numeric keypad scrolls too, while
        // Ctrl+Page Down keeps its Control bit and is passed on.
        if (!scroll || (!down && key->key() != Qt::Key_PageUp) ||
            (key->modifiers() & ~Qt::KeypadModifier)) {
            return false;
        }
        scroll->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderPageStepAdd
                                                        : QAbstractSlider::SliderPageStepSub);
        // The key counts as used even when the page is already at its end and the bar cannot move.
        return true;
    }

private:
    QStackedWidget* pages_;
};

}  // namespace

WizardHeader make_wizard_header(const QString& title, QWidget* step_row, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("wizardHeader"));
    // Has Qt paint the background and border given in the style sheet. The sheet's object-name
    // selector keeps both off the child widgets.
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("QWidget#wizardHeader { background-color: %1; "
                                         "border-bottom: 1px solid %2; }")
                              .arg(Colors::HEADER_BG, Colors::HEADER_SURFACE));
    auto* layout = new QVBoxLayout(header);
    // One pixel at the bottom for the border: the step indicator paints a background of its
    // own, and at the header's edge it would cover the line everywhere but in the side margins.
    layout->setContentsMargins(32, 16, 32, 1);
    layout->setSpacing(6);

    auto* title_row = new QHBoxLayout();
    auto* title_label = new QLabel(title, header);
    title_label->setObjectName(QStringLiteral("wizardTitle"));
    title_label->setFont(Fonts::heading(14));
    title_label->setStyleSheet(text_style(Colors::HEADER_TEXT));
    title_row->addWidget(title_label);
    title_row->addStretch(1);
    auto* step_label = new QLabel(header);
    step_label->setObjectName(QStringLiteral("stepCounter"));
    step_label->setFont(Fonts::caption(9));
    step_label->setStyleSheet(text_style(Colors::TEXT_MUTED));
    title_row->addWidget(step_label);
    layout->addLayout(title_row);

    // The header becomes the owner of the step row passed in, so the row is destroyed with it.
    step_row->setParent(header);
    layout->addWidget(step_row);
    return {header, step_label};
}

WizardFooter make_wizard_footer(QWidget* parent) {
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("wizardFooter"));
    footer->setAttribute(Qt::WA_StyledBackground, true);
    // The layout margins take 14 + 14 = 28 of these 68 pixels and leave 40 for the buttons, whose
    // minimum height is 38.
    footer->setFixedHeight(68);
    footer->setStyleSheet(QStringLiteral("QWidget#wizardFooter { background-color: %1; "
                                         "border-top: 1px solid %2; }")
                              .arg(Colors::SURFACE, Colors::BORDER));
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(24, 14, 24, 14);
    layout->setSpacing(10);

    auto* back = new SecondaryButton(QStringLiteral("← Voltar"), footer);
    back->setObjectName(QStringLiteral("backButton"));
    back->setMinimumWidth(110);
    layout->addWidget(back);
    layout->addStretch(1);

    // The constructor already styles this button, but setStyleSheet replaces a sheet as a whole,
    // so the one set below repeats the base rules before adding those for the disabled state.
    auto* cancel = new GhostDangerButton(QStringLiteral("Cancelar"), footer);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The wizards disable it while an action runs; it must then look like it takes no click.
    cancel->setStyleSheet(Styles::btn_ghost_danger() + Styles::btn_ghost_danger_disabled());
    cancel->setMinimumWidth(110);
    layout->addWidget(cancel);

    auto* next = new PrimaryButton(QStringLiteral("Próximo →"), footer);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setMinimumWidth(130);
    next->setDefault(true);
    layout->addWidget(next);
    return {footer, back, cancel, next};
}

// Call it once for a page that has no layout yet: a widget holds one layout, and Qt refuses a
// second.
QVBoxLayout* make_step_page_body(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(page);
    // The content follows the width of the viewport, so wrapped texts break to fit. With the
    // horizontal bar switched off, anything that cannot shrink that far is cut off at the right.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    outer->addWidget(scroll);

    auto* content = new QWidget();
    content->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);
    // The scroll area takes ownership of the content, which was created without a parent. The
    // content has its layout by now, as QScrollArea expects.
    scroll->setWidget(content);
    return layout;
}

// The focus chain is a ring through the whole window, so the walk skips widgets outside the page
// and ends when it comes back to the page itself.
void focus_first_control(QWidget* page, QWidget* fallback) {
    for (QWidget* widget = page->nextInFocusChain(); widget != page;
         widget = widget->nextInFocusChain()) {
        // StrongFocus includes the TabFocus bit and passes, ClickFocus does not. isVisibleTo(page)
        // ignores whether the page itself is on screen yet, so this also works just before the
        // page is shown.
        if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isEnabled() && widget->isVisibleTo(page)) {
            // The Tab reason makes a control react as if the user had tabbed to it; a line edit,
            // for one, selects its text.
            widget->setFocus(Qt::TabFocusReason);
            if (QScrollArea* scroll = page_scroll_area(page)) {
                scroll->ensureWidgetVisible(widget);
            }
            return;
        }
    }
    if (fallback) {
        fallback->setFocus(Qt::TabFocusReason);
    }
}

void show_in_page(QWidget* widget) {
    // A new text has only asked for a new layout; the outcome's size must be known first. The
    // request climbs one level per pass (the page's content, then its scroll area, which sizes
    // the content): Qt leaves a request posted during a pass to the next pass.
    for (QWidget* level = widget; level; level = level->parentWidget()) {
        // The null receiver delivers the waiting layout requests of every widget; `level` merely
        // counts the passes. A label directly in the page's content gets at least five: label,
        // content, viewport, scroll area and page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    scroll_into_view(widget, 12);
}

void focus_after_outcome(QPushButton* button, QWidget* page) {
    QStringList outcome;
    for (const char* name : {"resultLabel", "detailLabel"}) {
        // The search goes down through all levels of the page. A label that is missing or empty
        // adds nothing to the outcome.
        const auto* label = page->findChild<QLabel*>(QLatin1String(name));
        if (label && !label->text().isEmpty()) {
            // A label's own accessible name is what it says, where that differs from its text.
            QString spoken = label->accessibleName();
            if (spoken.isEmpty()) {
                spoken = accessibility::spoken_text(label->text());
            }
            outcome << spoken.replace(QLatin1Char('\n'), ' ');
        }
    }
    // Set before the focus moves, because a screen reader reads the description as the button
    // gains focus. It is replaced on each call, so no earlier outcome lingers. Accessible names
    // "Pronto" and "Linha 1\nLinha 2" give "Pronto Linha 1 Linha 2".
    button->setAccessibleDescription(outcome.join(QLatin1Char(' ')));
    button->setFocus();
}

void scroll_pages_with_keys(QWidget* wizard, QStackedWidget* pages) {
    // Not a leak: the wizard owns the filter. The current page is looked up at each key press, so
    // changing pages needs no further call.
    new PageScroller(wizard, pages);
}

QLabel* make_step_title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("stepTitle"));
    label->setFont(Fonts::heading(14));
    label->setStyleSheet(text_style(Colors::TEXT_PRIMARY));
    label->setWordWrap(true);
    return label;
}

// Blocks in a nested event loop until the user answers, so timers and signals go on running
// meanwhile. Escape or closing the box counts as No.
bool confirm_wizard_cancel(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QStringLiteral("Cancelar Wizard"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
