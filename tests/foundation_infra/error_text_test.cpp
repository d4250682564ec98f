// The usual causes of a failed file operation reach the user in Portuguese, whichever way the
// system's words arrive: as a code, or inside a library's message.

#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Pairs an errno value with the exact Portuguese text expected for it.
struct Cause {
    int code;
    const char* text;
};

// Both tests walk this table, so a cause added here is checked as a bare code and inside a message
// alike.
const Cause kCauses[] = {
    {EROFS, "o disco é somente leitura"},
    {EISDIR, "há uma pasta no lugar do arquivo"},
    {ELOOP, "links simbólicos demais (ou em ciclo) no caminho"},
    {EEXIST, "o arquivo já existe"},
    {ENOSPC, "não há espaço no disco"},
    {EACCES, "acesso negado"},
    {ENOTDIR, "há um arquivo no caminho"},
    {ENOENT, "arquivo não encontrado"},
    {EPIPE, "quem lia a saída a fechou"},
};

TEST(ErrorText, UsualCausesInPortugueseFromACode) {
    for (const Cause& c : kCauses) {
        // Adds the system's wording to a failure, which tells which row of the table broke.
        SCOPED_TRACE(std::strerror(c.code));
        EXPECT_EQ(platform::errno_text(c.code), c.text);
        // The same number must give the same text in either category: generic holds the portable
        // errno values, system those of the operating system, and on POSIX the two agree.
        EXPECT_EQ(platform::error_text(std::error_code(c.code, std::generic_category())), c.text);
        EXPECT_EQ(platform::error_text(std::error_code(c.code, std::system_category())), c.text);
        // The native error number is an errno value here too, hence the plain cast.
        EXPECT_EQ(platform::native_error_text(static_cast<unsigned long>(c.code)), c.text);
    }
    // A rarer cause keeps the system's own words.
    EXPECT_EQ(platform::errno_text(EPROTONOSUPPORT), std::strerror(EPROTONOSUPPORT));
}

TEST(ErrorText, UsualCausesInsideALibrarysMessage) {
    for (const Cause& c : kCauses) {
        SCOPED_TRACE(std::strerror(c.code));
        // Only the cause is replaced: the words and the path before it must come through
        // untouched.
        EXPECT_EQ(platform::localized_error_text(std::string("Erro ao gravar /x/y.png: ") +
                                                 std::strerror(c.code)),
                  std::string("Erro ao gravar /x/y.png: ") + c.text);
    }
    // std::filesystem's own form, with the paths around the cause.
    const fs::filesystem_error error("cannot create directories", fs::path("/só/leitura"),
                                     std::make_error_code(std::errc::read_only_file_system));
    // what() carries the system's words along with the call's description and the path, so the
    // cause has to be found within the text rather than at a fixed place.
    const std::string text = platform::localized_error_text(error.what());
    EXPECT_NE(text.find("o disco é somente leitura"), std::string::npos) << text;
    // Finding the Portuguese text is not enough, as it could have been added beside the English
    // words instead of replacing them.
    EXPECT_EQ(text.find("Read-only"), std::string::npos) << text;
    // Text without a listed cause passes through as it is, including an empty string and an
    // English message that merely resembles a system error.
    for (const char* unchanged : {"Papel de parede precisa ser atualizado", "",
                                  "arquivo grande demais", "Connection refused by the proxy"}) {
        EXPECT_EQ(platform::localized_error_text(unchanged), unchanged);
    }
}

}  // namespace
