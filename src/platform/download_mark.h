#pragma once

// The mark a browser leaves on a file it downloaded (Mark-of-the-Web), so that SmartScreen and
// the Attachment Manager look at the file before it runs.

#include <filesystem>
#include <string>

namespace platform::download_mark {

struct Result {
    bool written = false;
    bool supported = true;  // false: the system has no such mark, and nothing was tried
    std::string error;      // why it was not written (Portuguese, for the log)
};

// Windows: writes the file's Zone.Identifier stream (zone_identifier below). Elsewhere nothing
// is written and the result says that the mark is not supported.
Result mark_from_internet(const std::filesystem::path& file, const std::string& host_url,
                          const std::string& referrer_url);

// The stream's text: the Internet zone (ZoneId=3), the page that linked the file and the file's
// own address, one "key=value" per line with CR LF line ends. Line breaks inside an address are
// dropped, so that an address cannot add lines of its own.
std::string zone_identifier(const std::string& host_url, const std::string& referrer_url);

}  // namespace platform::download_mark
