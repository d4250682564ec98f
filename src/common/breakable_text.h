#pragma once

#include <QString>

// `text` with a zero-width space between the characters of every run of more than 40 without a
// blank, so that a label that wraps its words can break it anywhere. A server text, a file name
// or a path has no blanks to wrap at: on one line it would hold its label wider than the window
// (or the screen) and be cut off.
QString breakable(const QString& text);
