#pragma once

// The wallpaper feature reports on standard output only. Lines go through C stdio and are flushed
// at once, so they interleave in order with the console log handler's records.

#include <QString>

#include <cstdio>

namespace wallpaper {

inline void print_line(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace wallpaper
