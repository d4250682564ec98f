/*
 * Shows the available solutions as cards and keeps the id of the chosen one for the caller to read
 * after exec(). A mouse press reaches the dialog through the card's selected signal, and a key
 * through _handle_selection_key and _move_selection; both paths end in _on_card_selected, which
 * stores the id and redraws the cards. selected_id_ and the one highlighted card must agree, so
 * changes go through that method once the dialog is built. The first solution starts out selected,
 * so accepting at once runs that one.
 */
#include "common/views/solutions_dialog.h"

#include "common/accessibility.h"
#include "common/content_scroll_area.h"
#include "common/focus_ring.h"
#include "common/theme.h"
#include "common/widgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString transparent_label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent;").arg(color);
}

}  // namespace

SolutionCard::SolutionCard(const SolutionEntry& solution, QWidget* parent)
    : QFrame(parent), solution_id_(solution.id) {
    setObjectName(QStringLiteral("solutionCard"));
    setCursor(Qt::PointingHandCursor);
    focus_ring::set_focus_ring(this, 8);
    setAccessibleName(solution.name);
    setAccessibleDescription(solution.description);
    // Gives the new card its unselected look, focus policy and accessible state; _build_cards then
    // selects the first card.
    set_selected(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);

    // The icon is optional, and an entry without one gets the wrench.
    auto* icon = new QLabel(solution.icon.value_or(QStringLiteral("🔧")), this);
    icon->setFont(QFont(Fonts::FAMILY, 18));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedWidth(40);
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    accessibility::mark_decorative(icon);
    layout->addWidget(icon);

    auto* text = new QVBoxLayout();
    text->setSpacing(3);

    auto* name = new QLabel(solution.name, this);
    // QLabel otherwise guesses whether text is rich, so a name holding something like <b> would be
    // formatted and not shown as written. The description is handled the same way.
    name->setTextFormat(Qt::PlainText);
    name->setFont(Fonts::heading(11));
    name->setStyleSheet(transparent_label_style(Colors::TEXT_PRIMARY));
    text->addWidget(name);

    auto* description = new QLabel(solution.description, this);
    description->setTextFormat(Qt::PlainText);
    description->setFont(Fonts::body(9));
    description->setWordWrap(true);
    description->setStyleSheet(transparent_label_style(Colors::TEXT_SECONDARY));
    text->addWidget(description);

    layout->addLayout(text, 1);
}

// Emits no signal, so _on_card_selected can call it on each card without being called back.
void SolutionCard::set_selected(bool selected) {
    selected_ = selected;
    // The cards work as one group in the Tab order: only the selected one takes the focus, and
    // the arrow keys move the selection (and the focus with it) within the group.
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    accessibility::set_choice_state(this, selected);
    // A QLabel is itself a QFrame, so it is the id in the selector that keeps the border off the
    // labels inside the card. Only the unselected style reacts to hovering, so the chosen card
    // keeps its look under the pointer.
    if (selected) {
        setStyleSheet(QStringLiteral("QFrame#solutionCard { background-color: %1; border: 2px "
                                     "solid %2; border-radius: 8px; }")
                          .arg(Colors::PRIMARY_SURFACE, Colors::PRIMARY));
    } else {
        setStyleSheet(
            QStringLiteral("QFrame#solutionCard { background-color: %1; border: 1.5px "
                           "solid %2; border-radius: 8px; }"
                           "QFrame#solutionCard:hover { border-color: %3; "
                           "background-color: %4; }")
                .arg(Colors::SURFACE, Colors::BORDER, Colors::PRIMARY, Colors::BACKGROUND));
    }
}

// The card is selected on the press, not on the release, and with whichever mouse button was used.
void SolutionCard::mousePressEvent(QMouseEvent* event) {
    emit selected(solution_id_);
    QFrame::mousePressEvent(event);
}

void SolutionCard::mouseDoubleClickEvent(QMouseEvent* event) {
    // Emitted before the dialog is accepted, so that the id the caller reads is the one of this
    // card.
    emit selected(solution_id_);
    // The dialog is not the direct parent, as the cards sit in a content widget inside a scroll
    // area, so the search climbs until it meets one. A card used outside such a dialog is only
    // selected.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* dialog = qobject_cast<SolutionsDialog*>(ancestor)) {
            dialog->accept();
            break;
        }
    }
    // The base handler is not called, because QWidget's version calls mousePressEvent, which would
    // emit the signal a second time.
    event->accept();
}

SolutionsDialog::SolutionsDialog(const QList<SolutionEntry>& solutions, QWidget* parent)
    : QDialog(parent), solutions_(solutions) {
    // Matches the card that _build_cards highlights. An empty list leaves the id as it was
    // initialised and no card selected.
    if (!solutions_.isEmpty()) {
        selected_id_ = solutions_.first().id;
    }
    _build_ui();
}

void SolutionsDialog::_build_ui() {
    setWindowTitle(QStringLiteral("Executar Solução"));
    setMinimumSize(520, 380);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(Colors::SURFACE));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_build_header());
    // Only this part stretches and scrolls, so the header and the buttons stay in view however
    // many solutions there are.
    root->addWidget(new ContentScrollArea(_build_cards(), this), 1);
    root->addWidget(_build_footer());
}

QWidget* SolutionsDialog::_build_header() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("solutionsHeader"));
    header->setStyleSheet(QStringLiteral("QWidget#solutionsHeader { background-color: %1; "
                                         "border-bottom: 1px solid %2; }")
                              .arg(Colors::BACKGROUND, Colors::BORDER));
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(28, 22, 28, 22);
    header_layout->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Executar Solução"), header);
    title->setFont(Fonts::heading(14));
    title->setStyleSheet(transparent_label_style(Colors::TEXT_PRIMARY));
    header_layout->addWidget(title);
    auto* subtitle = new BodyLabel(
        QStringLiteral("Selecione um wizard de diagnóstico guiado para iniciar."), header);
    subtitle->setStyleSheet(transparent_label_style(Colors::TEXT_SECONDARY));
    header_layout->addWidget(subtitle);
    return header;
}

QWidget* SolutionsDialog::_build_cards() {
    auto* card_area = new QWidget(this);
    card_area->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::SURFACE));
    auto* cards_layout = new QVBoxLayout(card_area);
    cards_layout->setContentsMargins(24, 20, 24, 20);
    cards_layout->setSpacing(10);
    // cards_ follows the order on screen, which _move_selection needs for its index steps. It only
    // points to the cards; card_area owns them.
    for (const SolutionEntry& solution : solutions_) {
        auto* card = new SolutionCard(solution, card_area);
        connect(card, &SolutionCard::selected, this, &SolutionsDialog::_on_card_selected);
        cards_layout->addWidget(card);
        cards_.append(card);
    }
    cards_layout->addStretch();
    // Set directly and not through _on_card_selected, as the constructor has already stored the
    // matching id.
    if (!cards_.isEmpty()) {
        cards_.first()->set_selected(true);
    }
    return card_area;
}

QWidget* SolutionsDialog::_build_footer() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("solutionsFooter"));
    footer->setStyleSheet(QStringLiteral("QWidget#solutionsFooter { background-color: %1; "
                                         "border-top: 1px solid %2; }")
                              .arg(Colors::BACKGROUND, Colors::BORDER));
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(24, 14, 24, 14);
    footer_layout->setSpacing(10);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancelar"), footer);
    cancel->setMinimumWidth(110);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer_layout->addWidget(cancel);
    footer_layout->addStretch();
    auto* run = new PrimaryButton(QStringLiteral("Executar Solução"), footer);
    run->setMinimumWidth(150);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    footer_layout->addWidget(run);

    // Enter runs the selected solution; the arrow keys move the selection wherever the focus is
    // (the buttons would otherwise take them for focus moves).
    cancel->installEventFilter(this);
    run->installEventFilter(this);
    run->setDefault(true);
    run->setFocus();
    return footer;
}

// The one place where a press and a key meet. Cards are matched by id, so ids must be unique: two
// equal ones would both be highlighted.
void SolutionsDialog::_on_card_selected(const QString& solution_id) {
    selected_id_ = solution_id;
    // Read before the loop, which may move the focus. When the focus is on a button it stays
    // there, and only the highlight changes.
    const bool focus_in_group = qobject_cast<SolutionCard*>(focusWidget()) != nullptr;
    for (SolutionCard* card : cards_) {
        card->set_selected(card->solution_id() == solution_id);
        if (focus_in_group && card->is_selected()) {
            card->setFocus(Qt::OtherFocusReason);
        }
    }
}

void SolutionsDialog::_move_selection(int step) {
    if (cards_.isEmpty()) {
        return;
    }
    // Stays 0 if no card carries the stored id, so the step then counts from the first card.
    int current = 0;
    for (int i = 0; i < cards_.size(); ++i) {
        if (cards_[i]->solution_id() == selected_id_) {
            current = i;
            break;
        }
    }
    // Clamped, so the selection stops at the ends and does not wrap. With 5 cards and index 3,
    // Down gives 4 and a second Down stays at 4; Home gives 3 - 5 = -2, raised to 0, and End gives
    // 3 + 5 = 8, lowered to 4.
    const int next = qBound(0, current + step, static_cast<int>(cards_.size()) - 1);
    _on_card_selected(cards_[next]->solution_id());
    // Where the cards scroll, the one a key selects comes into view, also while the focus stays
    // on the buttons: the user sees what "Executar Solução" will run. (A pressed card does not
    // move: the second press of a double click must find it where the first one did.)
    scroll_into_view(cards_[next], 10);
}

// Returns true when the key is used up, even if the selection was already at the end and did not
// move.
bool SolutionsDialog::_handle_selection_key(const QKeyEvent* event) {
    // Arrow keys on the numeric keypad carry KeypadModifier, so that one is ignored. Combinations
    // with Shift, Ctrl or Alt are left to Qt.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    const int all = static_cast<int>(cards_.size());
    switch (event->key()) {
        case Qt::Key_Up:
            _move_selection(-1);
            return true;
        case Qt::Key_Down:
            _move_selection(1);
            return true;
        case Qt::Key_Home:
            _move_selection(-all);
            return true;
        case Qt::Key_End:
            _move_selection(all);
            return true;
        default:
            return false;
    }
}

// Receives keys that the focused widget did not take. What is not a selection key goes on to
// QDialog, which handles Enter and Escape.
void SolutionsDialog::keyPressEvent(QKeyEvent* event) {
    if (!_handle_selection_key(event)) {
        QDialog::keyPressEvent(event);
    }
}

bool SolutionsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, because the cast is valid only for key events. Returning true
    // keeps the key from the button, so it is not handled a second time as a focus move.
    if (event->type() == QEvent::KeyPress &&
        _handle_selection_key(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
