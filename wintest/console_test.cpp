/*
 * Starts console_probe.exe with non-ASCII arguments and its output streams on two files, waits for
 * it to end and compares the files byte for byte. The file handles reach the probe by inheritance,
 * which takes three things together: handles created inheritable, STARTF_USESTDHANDLES in the
 * startup data, and TRUE for handle inheritance in CreateProcessW.
 */
#include "platform/console.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

HANDLE inheritable_file(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The probe runs with its standard output and error on two files.
TEST(ConsoleStreams, ReservedOutputGetsOnlyItsWriterAndArgumentsArriveInUtf8) {
    const auto dir = wintest::temp_dir("console");
    HANDLE out = inheritable_file(dir / "out.txt");
    HANDLE err = inheritable_file(dir / "err.txt");
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // CreateProcessW may write into the command line, so it gets a mutable string. The quotes keep
    // "dois nomes" one argument, hence one output line.
    std::wstring command = L"\"" + wintest::fixture("console_probe.exe").wstring() +
                           L"\" a\u00e7\u00e3o \"dois nomes\" \u6771\u4eac";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process));
    // The probe has its own inherited copies, so the test's can go at once.
    CloseHandle(out);
    CloseHandle(err);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // Starts at a value other than 0, so a failed query cannot pass for success.
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    EXPECT_EQ(code, 0u);
    EXPECT_EQ(wintest::read_file(dir / "out.txt"),
              "a\xc3\xa7\xc3\xa3o\ndois nomes\n\xe6\x9d\xb1\xe4\xba\xac\n");
    // The other writes went to the null device: standard error stays empty.
    EXPECT_EQ(wintest::read_file(dir / "err.txt"), "");
}

}  // namespace
