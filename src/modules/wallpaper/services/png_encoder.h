#pragma once

// A PNG writer tuned for wallpapers: the rows are filtered and deflated in parallel strips that
// join into one ordinary zlib stream, so any PNG reader opens the result.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>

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

class RowGate;

// The encoder's threads: PngOptions::threads, or one per processor this process may use.
int png_threads(const PngOptions& options);

// The pixels of one PNG file, deflated in strips of rows that any number of threads take in turn,
// each strip reading its rows (and the rows above it that prime its dictionary) only once `gate`
// says they are final, so that a picture can be deflated while it is still being decoded or
// drawn on. The strips join into one zlib stream.
class PngDeflation {
public:
    // `image` is Format_Grayscale8, Format_RGB888, Format_RGB32 or Format_RGBA8888, and not
    // empty. Its rows are read in place: it must outlive this object, and nothing may detach or
    // reallocate it.
    PngDeflation(const QImage& image, RowGate& gate, const PngOptions& options);
    ~PngDeflation();
    PngDeflation(const PngDeflation&) = delete;
    PngDeflation& operator=(const PngDeflation&) = delete;

    int strips() const;

    // Deflates strips until none is left, the gate fails or a strip meets an error; any number
    // of threads may run it at once.
    void deflate_strips() noexcept;

    // The same for the strips whose rows are not held back, one after the other while `go_on`
    // says so: work for a thread that must come back to the held rows itself.
    void deflate_unheld_strips_while(const std::function<bool()>& go_on) noexcept;

    // Once every thread has left deflate_strips(): writes the PNG file, with `text` as tEXt
    // chunks before the pixels. False when a strip is missing (the gate failed) or `out` takes
    // less than it is given; the first exception a strip met (std::bad_alloc) is thrown here.
    bool write(QIODevice& out, const QList<QPair<QByteArray, QByteArray>>& text) const;

    struct State;  // in the encoder's own file

private:
    void deflate(bool unheld_only, const std::function<bool()>& go_on) noexcept;

    std::unique_ptr<State> state_;
};

// Writes the image to `out` as a PNG file: grey for Format_Grayscale8, RGBA for pictures with an
// alpha channel, RGB otherwise. False for a null image or when `out` takes less than it is given.
// Running out of memory throws std::bad_alloc on the calling thread, never on one of the
// encoder's own threads.
bool write_png(const QImage& image, QIODevice& out, const PngOptions& options = {});

// The same PNG file in memory; empty for a null image.
QByteArray encode_png(const QImage& image, const PngOptions& options = {});

}  // namespace wallpaper
