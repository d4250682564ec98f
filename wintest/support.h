#pragma once

// Helpers of the Wine test suite.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace wintest {

// A file the build made, as Windows sees it: Wine maps the host's root to drive Z:.
inline std::filesystem::path fixture(const std::string& name) {
    std::filesystem::path path = std::string("Z:") + FIXTURE_DIR + "/" + name;
    return path.make_preferred();
}

// A fresh, empty folder under %TEMP% for one test.
inline std::filesystem::path temp_dir(const std::string& name) {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH, buffer);
    std::filesystem::path dir = std::filesystem::path(std::wstring(buffer, length)) /
                                ("tarvo-" + name + "-" + std::to_string(GetCurrentProcessId()));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls `done` for up to `limit`; true once it holds.
template <typename Predicate>
bool wait_for(Predicate done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace wintest
