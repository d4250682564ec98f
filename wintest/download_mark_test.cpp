// Wine keeps NTFS streams of its own, so the stream can be read back here; whether SmartScreen
// then looks at the file can only be seen on Windows.

#include "platform/download_mark.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(DownloadMark, TheFileCarriesItsZoneIdentifierStream) {
    const auto dir = wintest::temp_dir("zone");
    const auto file = dir / "Setup.exe";
    std::ofstream(file, std::ios::binary) << "MZ";
    const auto result = platform::download_mark::mark_from_internet(
        file, "https://assets.example/Setup.exe", "https://assets.example/catalog.csv");
    ASSERT_TRUE(result.written) << result.error;
    EXPECT_EQ(wintest::read_file(file.wstring() + L":Zone.Identifier"),
              "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://assets.example/catalog.csv\r\n"
              "HostUrl=https://assets.example/Setup.exe\r\n");
    // The file's own content is untouched.
    EXPECT_EQ(wintest::read_file(file), "MZ");
}

TEST(DownloadMark, AMissingFileIsReported) {
    const auto dir = wintest::temp_dir("zone-missing");
    const auto result = platform::download_mark::mark_from_internet(dir / "nada" / "Setup.exe",
                                                                    "https://a.example/x", "");
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.error.empty());
}
