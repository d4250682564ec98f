/*
 * Answers each request with an unsupported result and touches no file; `written` keeps its default
 * of false.
 */
#include "platform/download_mark.h"

namespace platform::download_mark {

Result mark_from_internet(const std::filesystem::path& /*file*/, const std::string& /*host_url*/,
                          const std::string& /*referrer_url*/) {
    Result result;
    result.supported = false;
    result.error = "a marca de arquivo baixado da internet (Zone.Identifier) só existe no Windows";
    return result;
}

}  // namespace platform::download_mark
