#pragma once

// The keyboard focus mark: a ring in Colors::PRIMARY (the theme's colour of focus borders)
// drawn just outside the widget that has the keyboard focus, shown only while the keyboard is
// in use. A click (which also moves the focus) hides it, so mouse use looks exactly as without
// it; a Tab, an arrow or any other key shows it again on whatever has the focus.
//
// Marked by default: buttons, check boxes, fields, spin and combo boxes, item views. Any other
// focusable widget (a card) opts in with set_focus_ring(widget, radius); a widget that draws its
// own mark opts out with set_focus_ring(widget, -1).

class QWidget;

namespace focus_ring {

// Installs the mark on the running QApplication once; later calls do nothing. The shared
// widgets call it, so every window built from them has it.
void install();

// Corner radius of the widget's own outline; the ring follows it a few pixels outside.
// A negative radius turns the mark off for that widget.
void set_focus_ring(QWidget* widget, int radius);

// The widget the ring currently frames (null when none shows).
QWidget* marked_widget();

}  // namespace focus_ring
