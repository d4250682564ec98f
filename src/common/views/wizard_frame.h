#pragma once

// Building blocks shared by the step-by-step wizards: the dark header with the step counter and
// the step row, the footer with Back / Cancel / Next, the scrolling body of a step page, and the
// cancel question.

#include <QString>

class QLabel;
class QStackedWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct WizardHeader {
    QWidget* widget;
    QLabel* step_label;  // "Etapa {n} de {total}", set by the wizard
};

// Title at the left, step counter at the right, `step_row` below them.
WizardHeader make_wizard_header(const QString& title, QWidget* step_row, QWidget* parent);

struct WizardFooter {
    QWidget* widget;
    QPushButton* back;
    QPushButton* cancel;
    QPushButton* next;  // the default button: Enter moves the wizard on from any page
};

WizardFooter make_wizard_footer(QWidget* parent);

// Gives `page` a scrolling body on the page background and returns the layout to fill. The
// scroll area itself takes no focus: it shows nothing that a key could act on.
QVBoxLayout* make_step_page_body(QWidget* page);

// Gives the keyboard focus to the first control of `page` that Tab reaches, or to `fallback`
// when the page has none (a page of texts only), and scrolls it into view.
void focus_first_control(QWidget* page, QWidget* fallback);

// Scrolls the step page that holds `widget` until all of it shows: an action's outcome, below
// its button, would otherwise stay under the fold of a page taller than its window (a large
// display scale on a small screen).
void show_in_page(QWidget* widget);

// After a page's action: gives the focus to `button` (the step that follows), described by the
// outcome the page now shows in its "resultLabel" and "detailLabel". A screen reader then reads
// the outcome with the button; Qt tells it nothing of a label's new text.
void focus_after_outcome(QPushButton* button, QWidget* page);

// Page Up and Page Down, wherever the focus is in `wizard`, scroll the page that `pages`
// shows: a page longer than the window can be read to its end without the mouse.
void scroll_pages_with_keys(QWidget* wizard, QStackedWidget* pages);

// A page's title: heading 14 pt, word-wrapped.
QLabel* make_step_title(const QString& text, QWidget* parent);

// The standard Yes / No question (No by default); true when the user answers Yes.
bool confirm_wizard_cancel(QWidget* parent, const QString& question);
