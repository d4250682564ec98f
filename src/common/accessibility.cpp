#include "common/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QVector>
#include <QWidget>

namespace accessibility {
namespace {

constexpr char DECORATIVE_PROPERTY[] = "accessibleDecorative";
constexpr char CHOICE_PROPERTY[] = "accessibleChoiceSelected";

// Symbols (emoji, dingbats, arrows), the marks that join or vary them (variation selectors,
// skin tones) and white space: what may surround a text without being part of it.
bool is_decoration(uint code_point) {
    if (code_point == 0x2022) {  // the bullet that opens a list item
        return true;
    }
    switch (QChar::category(code_point)) {
        case QChar::Symbol_Other:
        case QChar::Symbol_Math:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Separator_Space:
        case QChar::Other_Format:  // the zero-width joiner of combined emoji
            return true;
        default:
            return QChar::isSpace(code_point) || QChar::isHighSurrogate(code_point) ||
                   QChar::isLowSurrogate(code_point);
    }
}

// A decorative label: kept in the tree as a picture, with no name or description.
class Decoration : public QAccessibleWidget {
public:
    explicit Decoration(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QString text(QAccessible::Text) const override { return QString(); }
};

// One choice of a group, with the state that its widget paints.
class Choice : public QAccessibleWidget {
public:
    explicit Choice(QWidget* widget) : QAccessibleWidget(widget, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool selected = widget()->property(CHOICE_PROPERTY).toBool();
        state.checkable = true;
        state.checked = selected;
        state.selectable = true;
        state.selected = selected;
        return state;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    if (is_decorative(widget)) {
        return new Decoration(widget);
    }
    if (widget->property(CHOICE_PROPERTY).isValid()) {
        return new Choice(widget);
    }
    return nullptr;
}

// Qt asks the factories installed last first, so ours comes before its own widget interfaces
// (which the application object installs when it is created).
void install_factory() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
}

// Qt keeps the interface it made for a widget, often already when the widget got its text or
// name; one made before the widget was marked is dropped, so that ours is made at the next ask.
template <class Interface>
void use_our_interface(QWidget* widget) {
    install_factory();
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    if (current && !dynamic_cast<Interface*>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

}  // namespace

QString spoken_text(const QString& shown) {
    const QVector<uint> code_points = shown.toUcs4();
    int first = 0;
    int end = code_points.size();
    while (first < end && is_decoration(code_points[first])) {
        ++first;
    }
    while (end > first && is_decoration(code_points[end - 1])) {
        --end;
    }
    return QString::fromUcs4(code_points.constData() + first, end - first);
}

void name_after_text(QWidget* widget, const QString& shown) {
    const QString spoken = spoken_text(shown);
    widget->setAccessibleName(spoken == shown ? QString() : spoken);
}

void show_text(QLabel* label, const QString& text) {
    label->setText(text);
    name_after_text(label, text);
}

void mark_decorative(QWidget* widget) {
    widget->setProperty(DECORATIVE_PROPERTY, true);
    use_our_interface<Decoration>(widget);
}

bool is_decorative(const QWidget* widget) {
    return widget->property(DECORATIVE_PROPERTY).toBool();
}

void set_choice_state(QWidget* widget, bool selected) {
    const QVariant before = widget->property(CHOICE_PROPERTY);
    widget->setProperty(CHOICE_PROPERTY, selected);
    if (!before.isValid()) {
        use_our_interface<Choice>(widget);
    } else if (before.toBool() != selected) {
        QAccessible::State changed;
        changed.checked = true;
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace accessibility
