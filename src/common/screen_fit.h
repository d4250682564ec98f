#pragma once

// How the windowed programs meet the display: Qt's high-DPI scaling, and every window kept
// inside the available area of its screen.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

// Turns on Qt's high-DPI scaling with high-DPI pixmaps. Lengths in pixels then scale with the
// fonts: 125 % and 150 % scale by exactly 1.25 and 1.5 (the factor is not rounded), and the
// logical DPI stays 96. Must run before the application object exists.
void enable_high_dpi_scaling();

// Where a window whose client area would be `wanted` goes on a screen whose free area is
// `available`, both in the screen's coordinates; `frame` is what the window manager adds around
// the client area. The window keeps its size and place where they fit; otherwise it is shrunk,
// not below `minimum`, and moved inside the area (its top-left corner first).
QRect fit_into_area(const QRect& wanted, const QSize& minimum, const QMargins& frame,
                    const QRect& available);

// Fits a top-level widget into the available area of its screen, as above. Where the area is
// smaller than the widget's minimum size, that minimum is lowered to the area.
void fit_to_screen(QWidget* window);

// Fits every top-level window of the application as it is shown (pop-up menus and tool tips,
// which Qt places itself, excepted).
class WindowFit : public QObject {
public:
    explicit WindowFit(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs a WindowFit on the application.
void keep_windows_on_screen(QApplication& app);
