#pragma once

// A scroll area for the content of a window that is sized by its content: it asks for the
// room its content asks for (including the height of wrapped texts at a given width), so the
// window looks as it would without it, and scrolls only where the screen leaves the window
// less than that. No frame; the scroll bars show only when needed.

#include <QScrollArea>

class QScrollBar;

class ContentScrollArea : public QScrollArea {
    Q_OBJECT

public:
    // Takes `content` as its widget.
    explicit ContentScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Keys go on to the window (a picker's arrows move its selection); the keyboard reaches
    // what lies out of view by moving the focus, which the area follows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether the content, at the area's whole width, fits without a vertical bar.
    bool content_fits() const;
    void update_vertical_bar();
};

// Shows `bar`, a horizontal scroll bar, like the application's vertical ones (the application's
// style sheet hides horizontal bars).
void show_horizontal_bar(QScrollBar* bar);

// Scrolls every scroll area that holds `widget` (nested ones too) until it shows, with `margin`
// pixels of room around it where the area has them.
void scroll_into_view(QWidget* widget, int margin);
