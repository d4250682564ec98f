// libFuzzer target: the background picture's reader on arbitrary bytes (a JPEG through libjpeg,
// anything else through the image library), from a file as the wallpaper reads it.
//
// Checked: a picture either decodes to an image of the size its header gives, within the bounds
// of the reader, or is refused with a reason; nothing else escapes.

#include "modules/wallpaper/services/picture_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

const std::string& scratch_file() {
    static const std::string path = [] {
        char name[] = "/tmp/tarvo-picture-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        check(fd >= 0);
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratch_file();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
    try {
        const QImage image = wallpaper::read_picture(QString::fromStdString(path));
        check(!image.isNull());
        check(image.width() <= wallpaper::MAX_PICTURE_SIDE &&
              image.height() <= wallpaper::MAX_PICTURE_SIDE);
        check(static_cast<long long>(image.width()) * image.height() <=
              wallpaper::MAX_PICTURE_PIXELS);
    } catch (const std::runtime_error& refused) {
        check(refused.what()[0] != '\0');
    }
    return 0;
}
