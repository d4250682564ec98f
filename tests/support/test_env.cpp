/*
 * Lays out the temporary folder tree that one test process works in, plus small file and PATH
 * helpers. root() makes the folder on its first call, and the other path functions only append
 * names to it without creating anything. Failure to make the root throws.
 */
#include "test_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace test_env {
namespace {

std::filesystem::path make_root() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the string then holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

}  // namespace

const std::filesystem::path& root() {
    static const std::filesystem::path value = make_root();
    return value;
}

std::filesystem::path base_dir() {
    return root() / "base";
}
std::filesystem::path local_app_data() {
    return root() / "local";
}
std::filesystem::path hive_file() {
    return root() / "HKCU.reg";
}
std::filesystem::path work_dir() {
    return root() / "work";
}

std::filesystem::path make_dir(const std::string& name) {
    auto dir = root() / "t" / name;
    // A repeated name starts empty again.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void prepend_path(const std::filesystem::path& folder) {
    const char* old = std::getenv("PATH");
    std::string value = folder.string() + (old ? ":" + std::string(old) : std::string());
    setenv("PATH", value.c_str(), 1);
}

void write_script(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    {
        // The block closes the file first; Linux refuses to execute one still open for writing.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n" << body << "\n";
    }
    chmod(file.c_str(), 0755);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace test_env
