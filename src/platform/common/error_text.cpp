/*
 * Turns error codes into short Portuguese causes for messages to the user. error_text searches the
 * table of usual causes first, then tries a native system code again through its portable
 * equivalent, and falls back to the system's own wording. errno_text and native_error_text wrap a
 * bare number in the matching category and pass it on. localized_error_text works the other way
 * round, on finished text: it finds the system's wordings in it and puts the table's texts in
 * their place.
 */
#include "platform/error_text.h"

#include "platform/common/native_errors.h"

#include <array>
#include <optional>
#include <utility>

namespace platform {
namespace {

struct Cause {
    std::errc condition;
    const char* text;
};

// The count is part of the type and must equal the number of rows. With a larger count the spare
// entries would have a null text and a condition of zero, which stands for success.
const std::array<Cause, 18> CAUSES = {{
    {std::errc::no_such_file_or_directory, "arquivo não encontrado"},
    {std::errc::not_a_directory, "há um arquivo no caminho"},
    {std::errc::file_exists, "o arquivo já existe"},
    {std::errc::is_a_directory, "há uma pasta no lugar do arquivo"},
    {std::errc::permission_denied, "acesso negado"},
    {std::errc::operation_not_permitted, "acesso negado"},
    {std::errc::read_only_file_system, "o disco é somente leitura"},
    {std::errc::no_space_on_device, "não há espaço no disco"},
    {std::errc::too_many_symbolic_link_levels, "links simbólicos demais (ou em ciclo) no caminho"},
    {std::errc::filename_too_long, "nome de arquivo longo demais"},
    {std::errc::directory_not_empty, "a pasta não está vazia"},
    {std::errc::device_or_resource_busy, "arquivo em uso por outro programa"},
    {std::errc::text_file_busy, "arquivo em uso por outro programa"},
    {std::errc::too_many_files_open, "arquivos abertos demais"},
    {std::errc::file_too_large, "arquivo grande demais"},
    {std::errc::io_error, "erro de leitura ou gravação no disco"},
    {std::errc::cross_device_link, "origem e destino ficam em discos diferentes"},
    {std::errc::broken_pipe, "quem lia a saída a fechou"},
}};

std::optional<std::string> usual_cause(const std::error_code& ec) {
    for (const Cause& cause : CAUSES) {
        // Compares a code with a portable condition, so the code's category decides on the match.
        // A system code can therefore match here too, where the standard library maps it.
        if (ec == cause.condition) {
            return std::string(cause.text);
        }
    }
    return std::nullopt;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern is found at every position, so with a non-empty replacement the loop below
    // would keep growing the text without end.
    if (from.empty()) {
        return;
    }
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aba" into "aabaa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string error_text(const std::error_code& ec) {
    if (std::optional<std::string> cause = usual_cause(ec)) {
        return *cause;
    }
    // Second attempt for native codes that the standard library does not map to one of the table's
    // conditions. A code without a usual cause keeps the system's text.
    if (ec.category() == std::system_category()) {
        if (const std::optional<std::errc> condition = native_errors::condition(ec.value())) {
            if (std::optional<std::string> cause = usual_cause(std::make_error_code(*condition))) {
                return *cause;
            }
        }
        return native_errors::system_text(ec.value());
    }
    return ec.message();
}

std::string errno_text(int code) {
    return error_text(std::error_code(code, std::generic_category()));
}

std::string native_error_text(unsigned long code) {
    return error_text(std::error_code(static_cast<int>(code), std::system_category()));
}

// Meant for messages that already have a system wording embedded: "x.png: No such file or
// directory" becomes "x.png: arquivo não encontrado". For each cause the generic message is
// replaced first, then the native wordings; text that matches none of them stays unchanged.
std::string localized_error_text(const std::string& text) {
    std::string result = text;
    for (const Cause& cause : CAUSES) {
        const std::error_code ec = std::make_error_code(cause.condition);
        replace_all(result, ec.message(), cause.text);
        for (const std::string& native : native_errors::texts(cause.condition)) {
            replace_all(result, native, cause.text);
        }
    }
    return result;
}

}  // namespace platform
