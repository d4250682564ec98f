#pragma once

// Decodes a background picture and deflates it as PNG at the same time: the decoder runs on a
// thread of its own and publishes its rows as they come, the PNG encoder's threads deflate the rows
// that are final meanwhile, and the decoding thread joins them once it is done. The caller may
// hold back a range of rows to draw on them first.

#include "modules/wallpaper/services/picture_reader.h"
#include "modules/wallpaper/services/png_encoder.h"
#include "modules/wallpaper/services/row_gate.h"

#include <QImage>
#include <QString>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace wallpaper {

class PictureToPng {
public:
    // Starts decoding the picture at `path`.
    PictureToPng(const QString& path, const PngOptions& options);
    // When finish() was not reached: stops the threads (the gate fails) and waits for them.
    ~PictureToPng();
    PictureToPng(const PictureToPng&) = delete;
    PictureToPng& operator=(const PictureToPng&) = delete;

    // Waits for the picture's header and gives the picture, in its size and format, its rows
    // still arriving; throws the reader's error. Rows may be changed only while they are held
    // and written: the encoder reads them once they are final.
    QImage& picture();

    // Whether the picture is deflated while it arrives: colour pictures (Format_RGB888 and
    // Format_RGB32). The others are taken whole with whole_picture() and written by the caller.
    bool deflates_while_decoding();

    // The picture's rows: every one is held back until hold() narrows them or finish() comes.
    RowGate& rows() { return gate_; }

    // Deflates strips whose rows are not held back while `go_on` says so (the calling thread's
    // work while it waits for rows to draw on).
    void deflate_meanwhile(const std::function<bool()>& go_on);

    // Waits for the end of the decoding and gives the whole picture; throws the reader's error.
    QImage whole_picture();

    // Releases the rows still held, deflates the strips that are left on the calling thread too,
    // waits for every thread and gives the deflated picture, whose write() throws the encoder's
    // own error (std::bad_alloc). Throws the reader's error.
    const PngDeflation& finish();

private:
    void decode(const QString& path, bool join_encoding);
    void start_helpers();
    void join_threads();

    PngOptions options_;
    int workers_;
    RowGate gate_ = RowGate::holding_every_row();
    std::promise<void> header_;
    std::shared_future<void> header_ready_;
    // Written by the decoding thread before the header is ready, read by the others after it.
    std::unique_ptr<PictureDecoding> decoding_;
    std::unique_ptr<PngDeflation> deflation_;
    std::vector<std::thread> helpers_;
    std::exception_ptr decode_failure_;  // read once the decoding thread has ended
    std::thread decoder_;
    bool joined_ = false;
};

}  // namespace wallpaper
