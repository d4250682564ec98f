#include "modules/app_installer/views/app_grid.h"

#include "common/content_scroll_area.h"
#include "common/theme.h"
#include "modules/app_installer/views/app_card.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace app_installer {
namespace {

constexpr int kCardWidth = AppCard::WIDTH;
constexpr int kCardHeight = AppCard::HEIGHT;
constexpr int kMarginX = 28;
constexpr int kMarginY = 24;
constexpr int kSpacing = 16;
constexpr int kRowPitch = kCardHeight + kSpacing;
constexpr int kScrollStep = 20;

}  // namespace

AppGrid::AppGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The four columns keep their width: a viewport narrower than them (a large display scale
    // on a small screen) scrolls sideways rather than cutting the last column off.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    show_horizontal_bar(horizontalScrollBar());
    horizontalScrollBar()->setSingleStep(kScrollStep);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A stop of the Tab chain that hands the focus on to the first (or, backwards, the last)
    // card; the cards' buttons themselves are reached through focusNextPrevChild().
    setFocusPolicy(Qt::TabFocus);
    verticalScrollBar()->setSingleStep(kScrollStep);

    empty_ = new QLabel(QStringLiteral("Nenhum aplicativo encontrado."), viewport());
    empty_->setObjectName(QStringLiteral("appsEmpty"));
    empty_->setFont(Fonts::body(11));
    empty_->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                              .arg(Colors::TEXT_MUTED));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->hide();
}

void AppGrid::set_catalogue(const QList<AppEntry>* apps) {
    apps_ = apps;
    shown_.clear();
    for (Slot& slot : slots_) {
        slot.entry = -1;
    }
}

void AppGrid::show_entries(const QVector<int>& indices) {
    shown_ = indices;
    _update_scroll_range();
    _layout(true);
}

AppCard* AppGrid::card_at(int row, int column) const {
    const int position = row * COLUMNS + column;
    if (column < 0 || column >= COLUMNS || position < 0 || position >= count()) {
        return nullptr;
    }
    for (const Slot& slot : slots_) {
        if (slot.position == position) {
            return slot.card;
        }
    }
    return nullptr;
}

QRect AppGrid::cell_rect(int row, int column) const {
    return QRect(_column_x(column) - horizontalScrollBar()->value(),
                 _row_y(row) - verticalScrollBar()->value(), kCardWidth, kCardHeight);
}

int AppGrid::columns_width() {
    return 2 * kMarginX + COLUMNS * kCardWidth + (COLUMNS - 1) * kSpacing;
}

// The columns sit where a grid layout puts four fixed-width cards: margins and gaps share what
// the viewport has beyond them, one fifth each. A column keeps its place however many cards
// a search leaves.
int AppGrid::_column_x(int column) const {
    const int share = std::max(0, viewport()->width() - columns_width()) / (COLUMNS + 1);
    return kMarginX + share + column * (kCardWidth + kSpacing + share);
}

int AppGrid::_row_y(int row) const {
    return kMarginY + row * kRowPitch;
}

void AppGrid::_update_scroll_range() {
    const int rows = (count() + COLUMNS - 1) / COLUMNS;
    const int height = rows > 0 ? 2 * kMarginY + rows * kRowPitch - kSpacing : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, height - viewport()->height()));
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(viewport()->width());
    across->setRange(0, std::max(0, columns_width() - viewport()->width()));
}

void AppGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _update_scroll_range();
    _layout(false);
}

void AppGrid::scrollContentsBy(int, int) {
    _layout(false);
}

int AppGrid::_focused_slot() const {
    const QWidget* focused = QApplication::focusWidget();
    if (!focused) {
        return -1;
    }
    for (int i = 0; i < slots_.size(); ++i) {
        if (slots_[i].position >= 0 && slots_[i].card->isAncestorOf(focused)) {
            return i;
        }
    }
    return -1;
}

int AppGrid::_take_free_slot(const QVector<bool>& keep, int entry) {
    for (int i = 0; i < slots_.size(); ++i) {
        if (!keep[i] && slots_[i].position < 0) {
            return i;
        }
    }
    Slot slot;
    slot.card = new AppCard(apps_->at(entry), viewport());
    slot.card->install_button()->installEventFilter(this);
    connect(slot.card, &AppCard::install_requested, this, &AppGrid::install_requested);
    slot.entry = entry;
    slots_.append(slot);
    return slots_.size() - 1;
}

// Binds a card to every place in view (and keeps the card that has the focus wherever it is),
// then moves each to its place. `refresh` also asks the cards that stay in view whether their
// installer is present now.
void AppGrid::_layout(bool refresh) {
    if (shown_.isEmpty() || !apps_) {
        for (Slot& slot : slots_) {
            slot.position = -1;
            slot.card->hide();
        }
        _place_empty_label();
        return;
    }
    empty_->hide();
    const auto [first, end] = _positions_in_view();
    _place_cards(_bind_slots(first, end), refresh);
    _follow_pointer();
}

std::pair<int, int> AppGrid::_positions_in_view() const {
    const int top = verticalScrollBar()->value();
    const int rows = (count() + COLUMNS - 1) / COLUMNS;
    const int first_row =
        top <= kMarginY + kCardHeight ? 0 : (top - kMarginY - kCardHeight) / kRowPitch + 1;
    const int last_row =
        std::min(rows - 1, std::max(0, top + viewport()->height() - 1 - kMarginY) / kRowPitch);
    return {first_row * COLUMNS, std::min(count(), (last_row + 1) * COLUMNS)};
}

QVector<bool> AppGrid::_bind_slots(int first, int end) {
    const int focused = _focused_slot();
    QVector<bool> keep(slots_.size(), false);
    QVector<int> slot_at(std::max(0, end - first), -1);
    for (int i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        const bool in_view = slot.position >= first && slot.position < end;
        keep[i] = in_view || (i == focused && slot.position < count());
        if (in_view) {
            slot_at[slot.position - first] = i;
        } else if (!keep[i]) {
            slot.position = -1;
        }
    }
    // Cards that come into view ask once; a card made for its entry has just asked.
    const int existing = slots_.size();
    QVector<bool> arriving(existing, false);
    for (int position = first; position < end; ++position) {
        if (slot_at[position - first] < 0) {
            const int index = _take_free_slot(keep, shown_[position]);
            slots_[index].position = position;
            keep.resize(slots_.size());
            keep[index] = true;
            if (index < existing) {
                arriving[index] = true;
            }
            slot_at[position - first] = index;
        }
    }
    return arriving;
}

void AppGrid::_place_cards(const QVector<bool>& arriving, bool refresh) {
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    for (int i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.position < 0) {
            slot.card->hide();
            continue;
        }
        const int entry = shown_[slot.position];
        if (slot.entry != entry) {
            slot.card->set_app(apps_->at(entry));
            slot.entry = entry;
        } else if (i < arriving.size() && (refresh || arriving[i])) {
            slot.card->refresh_availability();
        }
        const int row = slot.position / COLUMNS;
        slot.card->move(_column_x(slot.position % COLUMNS) - left, _row_y(row) - top);
        slot.card->show();
    }
}

// Cards move and change entries under a pointer that stays put (a wheel turn, a keystroke):
// the card under it looks hovered, the others do not.
void AppGrid::_follow_pointer() {
    const bool inside = viewport()->underMouse();
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    for (const Slot& slot : slots_) {
        if (slot.position >= 0) {
            slot.card->set_hovered(inside && slot.card->geometry().contains(pointer));
        }
    }
}

void AppGrid::_place_empty_label() {
    const QRect area(kMarginX, kMarginY, viewport()->width() - 2 * kMarginX,
                     viewport()->height() - 2 * kMarginY);
    empty_->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, empty_->sizeHint(), area));
    empty_->show();
}

void AppGrid::focus_entry(int position, Qt::FocusReason reason) {
    if (position < 0 || position >= count()) {
        return;
    }
    const int top = _row_y(position / COLUMNS);
    QScrollBar* bar = verticalScrollBar();
    if (top - kMarginY < bar->value()) {
        bar->setValue(top - kMarginY);
    } else if (top + kCardHeight + kMarginY > bar->value() + viewport()->height()) {
        bar->setValue(top + kCardHeight + kMarginY - viewport()->height());
    }
    // Sideways too, where the columns are wider than the view: the card with its margins.
    const int left = _column_x(position % COLUMNS) - kMarginX;
    QScrollBar* across = horizontalScrollBar();
    if (left < across->value()) {
        across->setValue(left);
    } else if (left + kCardWidth + 2 * kMarginX > across->value() + viewport()->width()) {
        across->setValue(left + kCardWidth + 2 * kMarginX - viewport()->width());
    }
    _layout(false);
    for (const Slot& slot : slots_) {
        if (slot.position == position) {
            slot.card->install_button()->setFocus(reason);
            return;
        }
    }
}

// The place that an arrow key (or Home, End) leads to from `position`: Up and Down keep the
// column, Left and Right go on in reading order across the rows. Down from the row above a
// shorter last row lands on the last entry. -1 for any other key.
int AppGrid::_arrow_target(int position, const QKeyEvent& key) const {
    if (key.modifiers() & ~Qt::KeypadModifier) {
        return -1;
    }
    const int last = count() - 1;
    switch (key.key()) {
        case Qt::Key_Left:
            return std::max(0, position - 1);
        case Qt::Key_Right:
            return std::min(last, position + 1);
        case Qt::Key_Up:
            return position >= COLUMNS ? position - COLUMNS : position;
        case Qt::Key_Down:
            return position / COLUMNS < last / COLUMNS ? std::min(last, position + COLUMNS)
                                                       : position;
        case Qt::Key_Home:
            return 0;
        case Qt::Key_End:
            return last;
        default:
            return -1;
    }
}

bool AppGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int focused = _focused_slot();
        if (focused >= 0 && slots_[focused].card->install_button() == watched) {
            const int position = slots_[focused].position;
            const int target = _arrow_target(position, *static_cast<QKeyEvent*>(event));
            if (target >= 0) {
                if (target != position) {
                    focus_entry(target, Qt::OtherFocusReason);
                }
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool AppGrid::focusNextPrevChild(bool next) {
    const int focused = _focused_slot();
    if (focused < 0) {
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    const int target = slots_[focused].position + (next ? 1 : -1);
    if (target >= 0 && target < count()) {
        focus_entry(target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    } else {
        _focus_outside(next);
    }
    return true;
}

void AppGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    const bool backwards = event->reason() == Qt::BacktabFocusReason;
    if (event->reason() != Qt::TabFocusReason && !backwards) {
        return;
    }
    if (count() > 0) {
        focus_entry(backwards ? count() - 1 : 0, event->reason());
    } else {
        _focus_outside(!backwards);
    }
}

// Gives the focus to the next (or previous) widget of the window's Tab chain outside the grid.
void AppGrid::_focus_outside(bool next) {
    QWidget* widget = this;
    do {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    } while (widget != this && (isAncestorOf(widget) || !(widget->focusPolicy() & Qt::TabFocus) ||
                                !widget->isEnabled() || !widget->isVisibleTo(window())));
    if (widget != this) {
        widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

}  // namespace app_installer
