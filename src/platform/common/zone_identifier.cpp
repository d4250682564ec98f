/*
 * Builds the text of a download's zone mark, passing both addresses through one filter so that
 * each stays on a single line.
 */
#include "platform/download_mark.h"

#include <algorithm>

namespace platform::download_mark {
namespace {

std::string one_line(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

}  // namespace

std::string zone_identifier(const std::string& host_url, const std::string& referrer_url) {
    std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
    // An empty referrer leaves its line out, while HostUrl is written even when empty.
    if (!referrer_url.empty()) {
        text += "ReferrerUrl=" + one_line(referrer_url) + "\r\n";
    }
    text += "HostUrl=" + one_line(host_url) + "\r\n";
    return text;
}

}  // namespace platform::download_mark
