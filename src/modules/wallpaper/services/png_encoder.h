#pragma once

// A PNG writer tuned for wallpapers: the rows are filtered and deflated in parallel strips that
// join into one ordinary zlib stream, so any PNG reader opens the result.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QPair>

namespace wallpaper {

enum class PngFilter { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4, Adaptive = 5 };

struct PngOptions {
    int level = 1;  // zlib compression level, 0..9
    PngFilter filter = PngFilter::Up;
    int threads = 0;  // 0: one per processor this process may use
    // zlib's run-length strategy: matches only repeat the byte before. After the row filter a
    // photograph leaves few longer matches and a smooth picture mostly runs of zeros, so this is
    // as small as the full search or smaller, and about three times as fast.
    bool runs_only = true;
    // tEXt chunks (Latin-1 keyword and text), written before the pixels.
    QList<QPair<QByteArray, QByteArray>> text;
};

// Writes the image to `out` as a PNG file: grey for Format_Grayscale8, RGBA for pictures with an
// alpha channel, RGB otherwise. False for a null image or when `out` takes less than it is given.
// Running out of memory throws std::bad_alloc on the calling thread, never on one of the
// encoder's own threads.
bool write_png(const QImage& image, QIODevice& out, const PngOptions& options = {});

// The same PNG file in memory; empty for a null image.
QByteArray encode_png(const QImage& image, const PngOptions& options = {});

}  // namespace wallpaper
