/*
 * Checks reading with a size limit and syncing to disk, on ordinary files and on things that must
 * be refused: a folder, a missing file and a named pipe. Refusals come back as an empty result
 * with the reason in the error string.
 */
#include "platform/regular_file.h"
#include "support.h"

#include <gtest/gtest.h>

using platform::regular_file::Larger;

TEST(RegularFile, ReadsAFileWithinItsLimitAndRefusesTheRest) {
    const auto dir = wintest::temp_dir("arquivo");
    const auto file = dir / "imagem ção.jpeg";
    std::ofstream(file, std::ios::binary) << "conteúdo";
    std::string error;
    EXPECT_EQ(platform::regular_file::read(file, 100, Larger::Refuse, &error), "conteúdo");
    // The limit counts bytes. The text has 9 in UTF-8, as "ú" takes two, so Cut keeps the first
    // four while Refuse rejects the whole file.
    EXPECT_EQ(platform::regular_file::read(file, 4, Larger::Cut, &error), "cont");
    EXPECT_FALSE(platform::regular_file::read(file, 4, Larger::Refuse, &error));
    EXPECT_EQ(error, "arquivo grande demais");
    EXPECT_FALSE(platform::regular_file::read(dir, 100, Larger::Refuse, &error));
    EXPECT_FALSE(platform::regular_file::read(dir / "nada.jpeg", 100, Larger::Refuse, &error));
}

TEST(RegularFile, ANamedPipeIsRefusedWithoutWaiting) {
    const wchar_t* name = L"\\\\.\\pipe\\tarvo-imagem";
    // A blocking pipe to which nothing is written: a read on it would wait, so it has to be
    // refused by its type first.
    HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string error;
    EXPECT_FALSE(platform::regular_file::read(name, 100, Larger::Refuse, &error));
    EXPECT_EQ(error, "não é um arquivo comum");
    CloseHandle(pipe);
}

TEST(RegularFile, SyncsAFileToDiskAndSaysWhyNot) {
    const auto dir = wintest::temp_dir("sync");
    const auto file = dir / "catálogo.csv";
    std::ofstream(file, std::ios::binary) << "id,installer_filename\n";
    std::string error;
    EXPECT_TRUE(platform::regular_file::sync_to_disk(file, &error)) << error;
    EXPECT_FALSE(platform::regular_file::sync_to_disk(dir / "falta.csv", &error));
    EXPECT_FALSE(error.empty());
}
