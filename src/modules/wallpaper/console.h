#pragma once

// The wallpaper feature reports on standard output only. Each line is one unbuffered write, like
// the console log handler's records, so the two interleave in order.

#include "platform/log_file.h"

#include <QString>

namespace wallpaper {

inline void print_line(const QString& text) {
    platform::write_stdout((text + QLatin1Char('\n')).toStdString());
}

}  // namespace wallpaper
