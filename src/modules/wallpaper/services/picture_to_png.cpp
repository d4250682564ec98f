/*
 * Decodes a picture on one thread while others deflate its rows to PNG as the gate lets them
 * through. decode() sets up the decoder and, for colour pictures, the deflation, then fulfils the
 * header promise that picture() and the later calls wait on. An error before that travels through
 * the promise, a later one through decode_failure_, read after the threads are joined.
 */
#include "modules/wallpaper/services/picture_to_png.h"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace wallpaper {

PictureToPng::PictureToPng(const QString& path, const PngOptions& options)
    : options_(options), workers_(png_threads(options)), header_ready_(header_.get_future()) {
    try {
        decoder_ = std::thread([this, path] { decode(path, workers_ >= 2); });
    } catch (const std::system_error&) {
        // No thread to spare: the picture is decoded here, and deflated afterwards.
        decode(path, false);
    }
}

PictureToPng::~PictureToPng() {
    if (!joined_) {
        // Helpers may be waiting for rows still held; unless the gate fails, joining them would
        // never end.
        gate_.fail();
        join_threads();
    }
}

void PictureToPng::decode(const QString& path, bool join_encoding) {
    try {
        decoding_ = std::make_unique<PictureDecoding>(path);
        const QImage& image = decoding_->image();
        if (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_RGB32) {
            deflation_ = std::make_unique<PngDeflation>(image, gate_, options_);
            start_helpers();
        }
    } catch (...) {
        gate_.fail();
        header_.set_exception(std::current_exception());
        return;
    }
    header_.set_value();
    try {
        decoding_->decode(gate_);
    } catch (...) {
        decode_failure_ = std::current_exception();
        gate_.fail();
        return;
    }
    // Not in the constructor's fallback: its caller could not yet release the held rows this would
    // wait for.
    if (join_encoding && deflation_) {
        deflation_->deflate_strips();
    }
}

// The encoder's threads besides the calling one and the decoding one, started while the picture
// is still decoding.
void PictureToPng::start_helpers() {
    // 8 workers and 5 strips give 3 helpers; 1 worker gives -1, and the loop starts none.
    const int count = std::min(workers_, deflation_->strips()) - 2;
    try {
        for (int i = 0; i < count; ++i) {
            helpers_.emplace_back([this] { deflation_->deflate_strips(); });
        }
    } catch (const std::system_error&) {
        // Fewer helpers: the others take their strips.
    }
}

void PictureToPng::join_threads() {
    // The decoder comes first because it fills helpers_, which is complete only once that thread
    // has ended.
    if (decoder_.joinable()) {
        decoder_.join();
    }
    for (std::thread& helper : helpers_) {
        helper.join();
    }
    joined_ = true;
}

QImage& PictureToPng::picture() {
    header_ready_.get();
    return decoding_->image();
}

bool PictureToPng::deflates_while_decoding() {
    header_ready_.get();
    return deflation_ != nullptr;
}

void PictureToPng::deflate_meanwhile(const std::function<bool()>& go_on) {
    header_ready_.get();
    if (deflation_) {
        deflation_->deflate_unheld_strips_while(go_on);
    }
}

QImage PictureToPng::whole_picture() {
    header_ready_.get();
    if (deflation_) {
        throw std::logic_error("this picture is deflated while it decodes");
    }
    join_threads();
    if (decode_failure_) {
        std::rethrow_exception(decode_failure_);
    }
    // Moved out, so the picture can be taken only once; after the join nothing writes to it.
    return std::move(decoding_->image());
}

const PngDeflation& PictureToPng::finish() {
    header_ready_.get();
    if (!deflation_) {
        throw std::logic_error("this picture is not deflated while it decodes");
    }
    // Must come before deflating, or this thread would wait for rows it has yet to release itself.
    gate_.release();
    deflation_->deflate_strips();
    join_threads();
    if (decode_failure_) {
        std::rethrow_exception(decode_failure_);
    }
    return *deflation_;
}

}  // namespace wallpaper
