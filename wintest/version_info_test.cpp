// The Win32 version API and our own PE reader must agree on every file.

#include "platform/version_info.h"
#include "platform/common/pe_version_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Fixed answers for one fixture, so the two readers are held to known values and not just to each
// other.
struct Expected {
    const char* file;
    const char* block;  // translation, as "040904B0"
    const char* product;
    const char* company;
    const char* file_version_word;
};

// Without a space, find returns npos and substr keeps the whole text, so "10.0.3" comes back
// unchanged.
std::string first_word(const std::string& text) {
    return text.substr(0, text.find(' '));
}

std::string block_of(const platform::version_info::Translation& t) {
    char block[16];
    // Zero padding keeps each half four digits wide: 0x0409 and 0x04B0 give "040904B0", the form
    // used as a block name in query paths.
    std::snprintf(block, sizeof block, "%04X%04X", t.language, t.code_page);
    return block;
}

// What the PE reader gives for `name` under the first translation it lists.
std::optional<std::string> pe_string(const std::vector<std::uint8_t>& resource,
                                     const std::string& name) {
    // One translation entry takes four bytes, so a shorter value is rejected before b[0] to b[3]
    // are read.
    auto translation = platform::pe::query_value(resource, "\\VarFileInfo\\Translation");
    if (!translation || translation->bytes.size() < 4) {
        return std::nullopt;
    }
    const auto& b = translation->bytes;
    // Both words are little-endian: bytes 09 04 B0 04 become 0x0409 and 0x04B0. The shifts yield
    // int, and brace initialization refuses that narrowing without the casts.
    platform::version_info::Translation t{static_cast<std::uint16_t>(b[0] | (b[1] << 8)),
                                          static_cast<std::uint16_t>(b[2] | (b[3] << 8))};
    auto value =
        platform::pe::query_value(resource, "\\StringFileInfo\\" + block_of(t) + "\\" + name);
    // An absent value and a non-text one both become nullopt, which lets the caller compare the
    // result directly with what query_string returns.
    if (!value || !value->is_text) {
        return std::nullopt;
    }
    return platform::pe::utf16le_to_utf8(value->bytes.data(), value->bytes.size());
}

}  // namespace

TEST(VersionInfo, Win32AndThePortableReaderAgree) {
    // The two cases differ in language and code page, so a block name fixed to one translation
    // would fail on the other.
    const Expected cases[] = {
        {"versioned_en.exe", "040904B0", "Leitor Exemplo", "Organização Exemplo Ltda.", "2.5.1.77"},
        {"versioned_pt.exe", "041604E4", "Cliente de Correio Corporativo",
         "Secretaria de Informática", "10.0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = wintest::fixture(c.file);
        // The size comes first because read fills a buffer the caller has already allocated.
        const std::size_t size = platform::version_info::size(file);
        ASSERT_GT(size, 0u);
        std::vector<std::uint8_t> buffer(size);
        ASSERT_TRUE(platform::version_info::read(file, buffer));
        const auto translations = platform::version_info::translations(buffer);
        // This must stop the test on a mismatch, since translations[0] is used next.
        ASSERT_EQ(translations.size(), 1u);
        EXPECT_EQ(block_of(translations[0]), c.block);
        const std::string prefix = std::string("\\StringFileInfo\\") + c.block + "\\";
        const auto product = platform::version_info::query_string(buffer, prefix + "ProductName");
        const auto company = platform::version_info::query_string(buffer, prefix + "CompanyName");
        const auto version = platform::version_info::query_string(buffer, prefix + "FileVersion");
        EXPECT_EQ(product, c.product);
        EXPECT_EQ(company, c.company);
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(first_word(*version), c.file_version_word);
        EXPECT_EQ(platform::version_info::query_string(buffer, prefix + "NaoExiste"), std::nullopt);

        // The PE reader starts from the raw bytes of the whole file and locates the resource
        // itself, sharing nothing with the Win32 buffer.
        const std::string bytes = wintest::read_file(file);
        const auto resource = platform::pe::extract_version_resource(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ASSERT_TRUE(resource.has_value());
        // These compare against the Win32 results, not the table, so FileVersion must match in
        // full, including anything after its first word.
        EXPECT_EQ(pe_string(*resource, "ProductName"), product);
        EXPECT_EQ(pe_string(*resource, "CompanyName"), company);
        EXPECT_EQ(pe_string(*resource, "FileVersion"), version);
        EXPECT_EQ(pe_string(*resource, "NaoExiste"), std::nullopt);
    }
}

TEST(VersionInfo, FileWithoutAResourceHasNone) {
    const auto file = wintest::fixture("no_version.exe");
    // Existence is checked first because a missing file also reports size 0, as the last check
    // shows; otherwise a lost fixture would pass unnoticed.
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(platform::version_info::size(file), 0u);
    std::vector<std::uint8_t> empty;
    EXPECT_FALSE(platform::version_info::read(file, empty));
    EXPECT_TRUE(platform::version_info::translations(empty).empty());
    const std::string bytes = wintest::read_file(file);
    EXPECT_FALSE(platform::pe::extract_version_resource(
                     reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())
                     .has_value());
    EXPECT_EQ(platform::version_info::size(wintest::fixture("nao-existe.exe")), 0u);
}
