#pragma once

// Per-process test sandbox, set up by the shared test main before any test runs.

#include <QString>

#include <filesystem>

namespace test_env {

// Root of this process's temporary folder (removed at exit unless TARVO_KEEP_TEST_DIR is set).
const std::filesystem::path& root();

// Folders and files inside it, also exported through the environment:
//   base/       TARVO_OMBRAL_BASE_DIR (BASE_DIR: assets/, logs/ in a development build)
//   local/      LOCALAPPDATA and USERPROFILE
//   HKCU.reg    TARVO_OMBRAL_HKCU
//   work/       the working folder
std::filesystem::path base_dir();
std::filesystem::path local_app_data();
std::filesystem::path hive_file();
std::filesystem::path work_dir();

// A fresh, empty folder inside root() for one test's own files.
std::filesystem::path make_dir(const std::string& name);

// Puts `folder` first on PATH (for fake ping / netsh programs).
void prepend_path(const std::filesystem::path& folder);

// Writes an executable shell script.
void write_script(const std::filesystem::path& file, const std::string& body);

// Whole content of a file, empty when missing.
std::string read_file(const std::filesystem::path& file);

}  // namespace test_env
