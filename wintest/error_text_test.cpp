// The system's own words for the usual file-system causes, in whatever language Windows speaks,
// reach the user in Portuguese: from a GetLastError() code, or inside a library's message.

#include "platform/error_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace {

struct Cause {
    DWORD code;
    const char* text;
};

// Different codes may share one text, as the two "already exists" codes do.
const Cause kCauses[] = {
    {ERROR_WRITE_PROTECT, "o disco é somente leitura"},
    {ERROR_ACCESS_DENIED, "acesso negado"},
    {ERROR_DISK_FULL, "não há espaço no disco"},
    {ERROR_FILE_EXISTS, "o arquivo já existe"},
    {ERROR_ALREADY_EXISTS, "o arquivo já existe"},
    {ERROR_PATH_NOT_FOUND, "arquivo não encontrado"},
    {ERROR_SHARING_VIOLATION, "arquivo em uso por outro programa"},
};

// Language 0 leaves the choice of language to Windows. No arguments are passed, so inserts such as
// %1 must be ignored. If the lookup fails, length is 0 and the result is empty.
std::string system_words(DWORD code) {
    char buffer[512] = {0};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // System messages end in a line break, which would not occur in the middle of a library's
    // message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

TEST(ErrorText, WindowsCodesAndTheirTextsInPortuguese) {
    for (const Cause& c : kCauses) {
        SCOPED_TRACE(system_words(c.code));
        EXPECT_EQ(platform::native_error_text(c.code), c.text);
        EXPECT_EQ(
            platform::error_text(std::error_code(static_cast<int>(c.code), std::system_category())),
            c.text);
        // Without this check an empty system text would leave only the prefix in the message
        // below, with nothing to translate.
        ASSERT_FALSE(system_words(c.code).empty());
        const std::string message = "Erro ao gravar C:\\x.png: " + system_words(c.code);
        const std::string localized = platform::localized_error_text(message);
        // The match is anchored at position 0: the prefix with its path must survive and the
        // Portuguese text must follow directly. Anything after that, such as a full stop, is not
        // compared.
        EXPECT_EQ(localized.rfind(std::string("Erro ao gravar C:\\x.png: ") + c.text, 0), 0u)
            << localized;
    }
    // The C library's errno values too.
    EXPECT_EQ(platform::errno_text(EROFS), "o disco é somente leitura");
    EXPECT_EQ(platform::errno_text(EEXIST), "o arquivo já existe");
}

}  // namespace
