// libFuzzer target: the PE version reader on arbitrary images and version resources.

#include "platform/common/pe_version_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pe = platform::pe;
    const char* paths[] = {"\\", "\\VarFileInfo\\Translation",
                           "\\StringFileInfo\\040904B0\\ProductName",
                           "\\StringFileInfo\\041604B0\\FileVersion"};
    if (auto resource = pe::extract_version_resource(data, size)) {
        for (const char* path : paths) {
            if (auto value = pe::query_value(*resource, path)) {
                pe::utf16le_to_utf8(value->bytes.data(), value->bytes.size());
            }
        }
    }
    // The same bytes taken as a version resource of their own.
    const std::vector<std::uint8_t> raw(data, data + size);
    for (const char* path : paths) {
        if (auto value = pe::query_value(raw, path)) {
            pe::utf16le_to_utf8(value->bytes.data(), value->bytes.size());
        }
    }
    return 0;
}
