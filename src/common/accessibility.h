#pragma once

// What screen readers are told (through Qt's bridges: UI Automation on Windows, AT-SPI on
// Linux): texts without the symbols and emoji that only decorate them, and no word at all for
// a purely decorative label.

#include <QString>

class QLabel;
class QWidget;

namespace accessibility {

// `shown` as a screen reader should say it: without the symbols, emoji and arrows that open
// or close it ("✓  Concluído", "Próximo →"), nor the spaces beside them. Inner text stays.
QString spoken_text(const QString& shown);

// Names a label or button after the text it shows now (its spoken form); call again whenever
// the text changes. A text with nothing to strip leaves the widget's own name (its text).
void name_after_text(QWidget* widget, const QString& shown);
// Shows `text` on the label and names the label after it.
void show_text(QLabel* label, const QString& text);

// A label that only decorates (an emoji, an icon, a dot whose meaning the text beside it
// says): it keeps its place in the tree but has no name, so it is not read.
void mark_decorative(QWidget* widget);
bool is_decorative(const QWidget* widget);

// A widget that paints itself as one choice of a group (a card of a picker, of which one is
// selected): read as a radio button, checked and selected while it is the chosen one. Call
// again whenever the choice changes.
void set_choice_state(QWidget* widget, bool selected);

}  // namespace accessibility
