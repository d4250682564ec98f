// libFuzzer target: the catalogue's CSV reader on arbitrary bytes.

#include "modules/app_installer/services/csv_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    app_installer::CsvReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> fields;
    std::size_t total = 0;
    std::size_t records = 0;
    while (reader.next(fields)) {
        for (const std::string& field : fields) {
            total += field.size();
        }
        // Every record consumes input, so there can never be more records than bytes.
        if (++records > size) {
            __builtin_trap();
        }
    }
    if (total > size) {
        __builtin_trap();  // fields only ever hold bytes of the input
    }
    return 0;
}
