/*
 * Runs each table row through both conversions, but feeds to_utf8 the row's own UTF-16 text rather
 * than the result of to_utf16, so a fault in one direction cannot hide a fault in the other.
 * Malformed input is expected to come out as U+FFFD.
 */
#include "platform/common/utf.h"

#include <gtest/gtest.h>

using platform::utf::to_utf16;
using platform::utf::to_utf8;

TEST(Utf, ConvertsBothWaysAndReplacesBadSequences) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
        std::string back;  // what the UTF-16 converts back to
    };
    // A bad sequence gives one U+FFFD as a whole, not one per byte: the four bytes F4 90 80 80
    // become a single replacement.
    const Case cases[] = {
        {"", u"", ""},
        {"Configuração ✓", u"Configuração ✓", "Configuração ✓"},
        {"🎉", u"\U0001F389", "🎉"},
        {"a\xff"
         "b",
         u"a\uFFFD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                            // stray byte
        {"\xC3", u"\uFFFD", "\xEF\xBF\xBD"},              // cut short
        {"\xC0\xAF", u"\uFFFD", "\xEF\xBF\xBD"},          // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},      // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD", "\xEF\xBF\xBD"},  // beyond U+10FFFF
        {"x\xE2\x82", u"x\uFFFD", "x\xEF\xBF\xBD"},       // cut at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(to_utf8(c.utf16), c.back) << c.utf8;
    }
    // Unpaired surrogates coming from UTF-16.
    EXPECT_EQ(to_utf8(std::u16string(1, u'\xD800') + u"a"),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(to_utf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}
