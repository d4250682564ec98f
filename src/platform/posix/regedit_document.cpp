/*
 * Reads and edits registry export text while keeping the original bytes of the lines it does not
 * change. Parsing settles the encoding, splits physical lines, joins continued hex data into
 * logical lines and classifies each one into an entry with both its raw bytes and its decoded
 * value. Lookups use two maps from case-folded names to entry positions, so the maps must be
 * rebuilt whenever entries are added or removed. Setting a value first drops malformed entries,
 * then replaces or inserts one entry; writing out joins the raw bytes again.
 */
#include "platform/posix/regedit_document.h"

#include "platform/common/utf.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace platform::regedit {

namespace {

// Compared with the trimmed line exactly, case included; a first content line that differs makes
// the file malformed.
const char HEADER[] = "Windows Registry Editor Version 5.00";

using Encoding = Document::Encoding;
using EntryType = Document::EntryType;

// ---- text and units

// Length of the valid UTF-8 sequence at text[i] (shortest form, no surrogates), 0 when invalid.
std::size_t sequence_length(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    // These bounds apply to the second byte only and keep out overlong forms, surrogates and codes
    // above U+10FFFF: E0 80 80 fails because E0 needs at least A0, and ED A0 80 fails because ED
    // allows at most 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC. After a failure `code` may hold a partial result, so callers must look at the
        // returned length first.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    return length;
}

bool is_valid_utf8(std::string_view text) {
    char32_t code;
    for (std::size_t i = 0; i < text.size();) {
        // ASCII is stepped over here because sequence_length returns 0 for a lead byte below C2.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else if (std::size_t length = sequence_length(text, i, code)) {
            i += length;
        } else {
            return false;
        }
    }
    return true;
}

// ---- lines

std::string trim(std::string_view text) {
    const char* blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

struct Line {
    std::string raw;   // file bytes, line end included
    std::string text;  // without the line end, as UTF-8 (bytes as they are in a UTF-8 file)
    bool terminated = false;
    std::string end;  // the line end: "\r\n", "\n" or "\r"
};

// A UTF-16 file without byte-order mark shows itself by the NULs of its ASCII header line.
bool looks_like_utf16(std::string_view bytes, bool little_endian) {
    // Each unit of the first line, up to 64, must have a zero high byte and a non-zero low byte.
    // 57 00 69 00 passes as little-endian and fails as big-endian. Fewer than two units before the
    // line end prove nothing, so such a body is not taken for UTF-16.
    std::size_t units = 0;
    for (std::size_t i = 0; i + 1 < bytes.size() && units < 64; i += 2, ++units) {
        const unsigned char low = static_cast<unsigned char>(bytes[i + (little_endian ? 0 : 1)]);
        const unsigned char high = static_cast<unsigned char>(bytes[i + (little_endian ? 1 : 0)]);
        if (high == 0 && (low == '\n' || low == '\r')) {
            break;
        }
        if (high != 0 || low == 0) {
            return false;
        }
    }
    return units >= 2;
}

char16_t unit_at(std::string_view bytes, std::size_t i, Encoding encoding) {
    const unsigned char first = static_cast<unsigned char>(bytes[i]);
    if (encoding == Encoding::Utf8) {
        return first;
    }
    // For UTF-16 the caller must make sure that i + 1 is still inside the bytes; split_lines does
    // so by rounding its end down to a whole unit.
    const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(encoding == Encoding::Utf16Le ? first | (second << 8)
                                                               : (first << 8) | second);
}

// A line's text as UTF-8; a UTF-8 file's bytes stay as they are.
std::string decode(std::string_view bytes, Encoding encoding) {
    if (encoding == Encoding::Utf8) {
        return std::string(bytes);
    }
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += unit_at(bytes, i, encoding);
    }
    return units_to_text(units);
}

// Splits at "\r\n", "\n" and "\r". A UTF-16 file's odd last byte is left out.
std::vector<Line> split_lines(std::string_view body, Encoding encoding) {
    const std::size_t unit = encoding == Encoding::Utf8 ? 1 : 2;
    const std::size_t end = body.size() - body.size() % unit;
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; i += unit) {
        const char16_t c = unit_at(body, i, encoding);
        if (c != u'\n' && c != u'\r') {
            continue;
        }
        std::size_t after = i + unit;
        const bool pair = c == u'\r' && after < end && unit_at(body, after, encoding) == u'\n';
        if (pair) {
            after += unit;
        }
        lines.push_back({std::string(body.substr(start, after - start)),
                         decode(body.substr(start, i - start), encoding), true,
                         pair         ? "\r\n"
                         : c == u'\r' ? "\r"
                                      : "\n"});
        start = after;
        // The loop adds one unit itself. In "a\r\nb" as UTF-8 the pair starts at 1, `after` is 3
        // and i becomes 2, so the next round looks at "b" and the "\n" does not produce an extra
        // empty line.
        i = after - unit;
    }
    // A last line without a line end is kept as unterminated, so that it can be written back the
    // same way.
    if (start < end) {
        lines.push_back({std::string(body.substr(start, end - start)),
                         decode(body.substr(start, end - start), encoding), false, ""});
    }
    return lines;
}

// ---- values

bool parse_quoted(const std::string& text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') {
        return false;
    }
    ++pos;
    out.clear();
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            if (pos >= text.size() || (text[pos] != '\\' && text[pos] != '"')) {
                return false;
            }
            c = text[pos++];
        }
        out += c;
    }
    return false;
}

// Escapes just the two characters that parse_quoted unescapes, so one undoes the other: C:\Temp is
// written as "C:\\Temp".
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

bool parse_hex_bytes(const std::string& text, std::vector<unsigned char>& bytes) {
    bytes.clear();
    std::stringstream items(text);
    std::string item;
    // Empty text succeeds with no bytes, and a final comma is accepted because getline gives no
    // item after it. An empty item in the middle, as in "41,,42", or a single digit fails.
    while (std::getline(items, item, ',')) {
        item = trim(item);
        if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
            !std::isxdigit(static_cast<unsigned char>(item[1]))) {
            return false;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoul(item, nullptr, 16)));
    }
    return true;
}

// REG_SZ / REG_EXPAND_SZ data: UTF-16LE with one terminating NUL, which is not part of the text.
std::string string_data(const std::vector<unsigned char>& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    if (!units.empty() && units.back() == u'\0') {
        units.pop_back();
    }
    return units_to_text(units);
}

bool parse_data(const std::string& data, Value& value) {
    // The kind is set before quoted text has been checked, so `value` means something only when
    // this returns true. The front of `data` is not trimmed: a blank right after the "=" makes the
    // line invalid.
    std::size_t pos = 0;
    if (!data.empty() && data[0] == '"') {
        value.kind = Kind::String;
        return parse_quoted(data, pos, value.text) && trim(data.substr(pos)).empty();
    }
    if (data.compare(0, 6, "dword:") == 0) {
        const std::string digits = trim(data.substr(6));
        // Fewer than eight digits are fine, so "dword:1f" is 31. The upper limit keeps the number
        // within 32 bits and stoul from throwing.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        value.kind = Kind::Dword;
        value.dword = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
        return true;
    }
    if (data.compare(0, 3, "hex") != 0) {
        return false;
    }
    const std::size_t colon = data.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string type = data.substr(0, colon);
    std::vector<unsigned char> bytes;
    if (!parse_hex_bytes(data.substr(colon + 1), bytes)) {
        return false;
    }
    if (type == "hex(1)" || type == "hex(2)") {
        value.kind = type == "hex(1)" ? Kind::String : Kind::ExpandString;
        value.text = string_data(bytes);
    } else if (type == "hex(4)" && bytes.size() == 4) {
        value.kind = Kind::Dword;
        // The bytes are little-endian: 2a,00,00,00 is 42. The top byte is widened to unsigned
        // before its shift because 0x80 shifted by 24 does not fit in an int.
        value.dword = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                      (static_cast<std::uint32_t>(bytes[3]) << 24);
    } else if (type == "hex" ||
               (type.size() >= 6 && type.compare(0, 4, "hex(") == 0 && type.back() == ')')) {
        // The decoded bytes are not stored in the value; they survive only in the entry's raw
        // text. A hex(4) that does not have four bytes also ends up here.
        value.kind = Kind::Other;
    } else {
        return false;
    }
    return true;
}

// Hex data the way regedit wraps it: lines of about 80 columns, continued with "\".
std::vector<std::string> hex_lines(const std::string& prefix,
                                   const std::vector<unsigned char>& bytes) {
    std::vector<std::string> lines{prefix};
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        lines.back() += item;
        if (i + 1 < bytes.size()) {
            lines.back() += ',';
            // Breaks come only after a comma, and the last byte has none, so no continuation is
            // left dangling. With the 11-character prefix "a"=hex(1): each byte adds three
            // columns, 22 bytes reach 77, and the backslash makes 78.
            if (lines.back().size() > 76) {
                lines.back() += '\\';
                lines.emplace_back("  ");
            }
        }
    }
    return lines;
}

std::vector<std::string> value_lines(const std::string& name, const Value& value) {
    const std::string prefix = (name.empty() ? "@" : quote(name)) + "=";
    if (value.kind == Kind::Dword) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", value.dword);
        return {prefix + "dword:" + digits};
    }
    // The length 3 is passed because the NUL would otherwise end the set of characters early.
    const bool fits_quotes =
        value.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    // An expandable string takes the byte form even when its text would fit in quotes, since
    // quoted data is read back as a plain string.
    if (value.kind == Kind::String && fits_quotes) {
        return {prefix + quote(value.text)};
    }
    // Line breaks and NULs cannot stand inside a quoted string; regedit writes such data as
    // UTF-16LE bytes, terminating NUL included.
    std::vector<unsigned char> bytes;
    for (char16_t unit : text_to_units(value.text)) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return hex_lines(prefix + (value.kind == Kind::String ? "hex(1):" : "hex(2):"), bytes);
}

// Keys and names have no byte form to fall back on as data does, so one with a line break or NUL
// cannot be written at all.
bool writable_name(const std::string& name) {
    return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Applied both to parsed section lines and to keys given to set(), so set() does not write a
// section that parse() would call malformed. A leading "-" is how regedit files ask for a key's
// deletion, which is not handled as a section here.
bool valid_key(const std::string& key) {
    return !key.empty() && key.front() != '-' && key.find(']') == std::string::npos;
}

// A value line: its name, and the position of the "=" after it; false when it has none.
bool value_name(const std::string& text, std::string& name, std::size_t& equals) {
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '@') {
        name.clear();
        pos = 1;
    } else if (!parse_quoted(text, pos, name)) {
        return false;
    }
    equals = pos;
    // The "=" must follow the name directly. In "a=b"="c" the position is 5, because the "="
    // inside the quotes was consumed as part of the name.
    return pos < text.size() && text[pos] == '=';
}

// ---- the document's lines

using Entry = Document::Entry;

std::string byte_order_mark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return std::string(bytes.substr(0, 3));
    }
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        return std::string(bytes.substr(0, 2));
    }
    return {};
}

// A byte-order mark decides alone; the guess from the content is made only without one.
Encoding detect_encoding(const std::string& bom, std::string_view body) {
    if (bom == "\xFF\xFE" || (bom.empty() && looks_like_utf16(body, true))) {
        return Encoding::Utf16Le;
    }
    if (bom == "\xFE\xFF" || (bom.empty() && looks_like_utf16(body, false))) {
        return Encoding::Utf16Be;
    }
    return Encoding::Utf8;
}

// New lines end like the file's first one.
std::string line_end_of(const std::vector<Line>& lines, Encoding encoding) {
    for (const Line& line : lines) {
        if (line.terminated) {
            return line.end;
        }
    }
    return encoding == Encoding::Utf8 ? "\n" : "\r\n";
}

// One logical line, trimmed, with the value name it starts with when it is a value line.
struct LogicalLine {
    std::string text;
    std::string name;
    std::size_t equals = 0;
    bool is_value = false;
};

// Reads the logical line at lines[i] into `entry`'s bytes; a trailing backslash continues hex
// data on the next line. `i` is left at the last physical line read.
LogicalLine read_logical_line(const std::vector<Line>& lines, std::size_t& i, Entry& entry) {
    entry.raw = lines[i].raw;
    entry.terminated = lines[i].terminated;
    LogicalLine line;
    line.text = trim(lines[i].text);
    line.is_value = value_name(line.text, line.name, line.equals);
    while (line.is_value && line.text.compare(line.equals + 1, 3, "hex") == 0 &&
           line.text.back() == '\\' && i + 1 < lines.size()) {
        line.text.pop_back();
        line.text += trim(lines[++i].text);
        entry.raw += lines[i].raw;
        entry.terminated = lines[i].terminated;
    }
    return line;
}

// Gives each logical line its type, which depends on the lines before it: the first line that
// is neither blank nor a comment must be the header, and values belong to a valid section.
class EntryClassifier {
public:
    void classify(const LogicalLine& line, Entry& entry) {
        const std::string& text = line.text;
        if (text.empty() || text[0] == ';') {
            entry.type = EntryType::Blank;
            commented_ = commented_ || !text.empty();
        } else if (!header_seen_) {
            // Set even when the line is not the header, so only the first content line is tested;
            // a header line further down is classified as bad.
            header_seen_ = true;
            entry.type = text == HEADER ? EntryType::Header : EntryType::Bad;
        } else if (text[0] == '[') {
            const std::string key =
                text.back() == ']' ? text.substr(1, text.size() - 2) : std::string();
            // A bad section line also ends the section before it, so the values below it count as
            // bad instead of being filed under the wrong key.
            in_section_ = valid_key(key);
            entry.type = in_section_ ? EntryType::Section : EntryType::Bad;
            entry.key = key;
        } else if (in_section_ && line.is_value &&
                   parse_data(text.substr(line.equals + 1), entry.value)) {
            entry.type = EntryType::Value;
            entry.name = line.name;
        } else {
            entry.type = EntryType::Bad;
        }
    }

    // True when comments were read but no header: such a file is malformed, an empty one is not.
    bool comments_without_header() const { return !header_seen_ && commented_; }

private:
    bool header_seen_ = false;
    bool commented_ = false;
    bool in_section_ = false;
};

// The odd last byte of a UTF-16 file: half a code unit, a cut-off file.
Entry half_unit_entry(std::string_view body) {
    Entry tail;
    // Being bad, the stray byte is removed by repair_ before anything is added behind it, which
    // would otherwise shift the later code units by one byte.
    tail.type = EntryType::Bad;
    tail.raw = std::string(body.substr(body.size() - 1));
    tail.terminated = false;
    return tail;
}

}  // namespace

bool Value::operator==(const Value& other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
        case Kind::String:
        case Kind::ExpandString:
            return text == other.text;
        case Kind::Dword:
            return dword == other.dword;
        // The data was not stored, so equality cannot be shown; such a value is unequal even to
        // itself.
        case Kind::Other:
            break;
    }
    return false;
}

std::string fold(const std::string& name) {
    std::string folded = name;
    bool ascii = true;
    for (char& c : folded) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Text that is not valid UTF-8 keeps the bytewise result: QString would put replacement
    // characters for the bad bytes, and different names could then fold to the same one.
    if (ascii || !is_valid_utf8(name)) {
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<int>(name.size()))
        .toCaseFolded()
        .toStdString();
}

std::u16string text_to_units(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t code = lead;
        std::size_t length = lead < 0x80 ? 1 : sequence_length(text, i, code);
        if (length == 0) {
            // A byte outside valid UTF-8 becomes a lone low surrogate, FF as DCFF, and
            // units_to_text turns it back into the same byte. Valid UTF-8 cannot yield a lone
            // surrogate, so the two do not get mixed up.
            units += static_cast<char16_t>(0xDC00 + lead);
            ++i;
            continue;
        }
        utf::append_utf16(units, code);
        i += length;
    }
    return units;
}

std::string units_to_text(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // Pairs are tested first, or a low half between DC80 and DCFF would be taken for an
        // escaped byte. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Surrogates that fit
        // neither case become U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            utf::append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            text += static_cast<char>(unit - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            utf::append_utf8(text, 0xFFFD);
        } else {
            utf::append_utf8(text, unit);
        }
    }
    return text;
}

Document::Document() = default;

Document Document::parse(std::string_view bytes) {
    Document doc;
    doc.bom_ = byte_order_mark(bytes);
    const std::string_view body = bytes.substr(doc.bom_.size());
    doc.encoding_ = detect_encoding(doc.bom_, body);
    const std::vector<Line> lines = split_lines(body, doc.encoding_);
    doc.newline_ = line_end_of(lines, doc.encoding_);
    EntryClassifier classifier;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Entry entry;
        // The reader moves i to the last physical line it used, and the loop steps on from there.
        // Lines must be classified in file order because the classifier remembers the header and
        // the section.
        classifier.classify(read_logical_line(lines, i, entry), entry);
        doc.malformed_ = doc.malformed_ || entry.type == EntryType::Bad;
        doc.entries_.push_back(std::move(entry));
    }
    if (doc.encoding_ != Encoding::Utf8 && body.size() % 2 != 0) {
        doc.entries_.push_back(half_unit_entry(body));
        doc.malformed_ = true;
    }
    doc.malformed_ = doc.malformed_ || classifier.comments_without_header();
    doc.reindex_();
    return doc;
}

std::string Document::encode_(std::string_view text) const {
    if (encoding_ == Encoding::Utf8) {
        return std::string(text);
    }
    std::string bytes;
    // Going through text_to_units carries over line ends and text alike: "A" is written as 41 00
    // in little-endian and 00 41 in big-endian.
    for (char16_t unit : text_to_units(text)) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += encoding_ == Encoding::Utf16Le ? low : high;
        bytes += encoding_ == Encoding::Utf16Le ? high : low;
    }
    return bytes;
}

Document::Entry Document::line_entry_(EntryType type, const std::vector<std::string>& lines) const {
    Entry entry;
    entry.type = type;
    // The wrapped lines of one hex value form a single entry, just as read_logical_line joins them
    // when reading.
    for (const std::string& line : lines) {
        entry.raw += encode_(line) + encode_(newline_);
    }
    return entry;
}

void Document::reindex_() {
    values_.clear();
    sections_.clear();
    std::string current;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.type == EntryType::Section) {
            current = fold(entry.key);
            sections_[current] = i;
        } else if (entry.type == EntryType::Value) {
            // When a section or value occurs more than once, the later position overwrites the
            // earlier one, so lookups see the last.
            values_[{current, fold(entry.name)}] = i;
        }
    }
}

// The pointer leads into the entry list, so it must not be kept across a call to set().
const Value* Document::find(const std::string& key, const std::string& name) const {
    auto found = values_.find({fold(key), fold(name)});
    return found == values_.end() ? nullptr : &entries_[found->second].value;
}

bool Document::has_key(const std::string& key) const {
    const std::string folded = fold(key);
    // A key also exists when only a key below it is listed: [A\B] makes "a" present, while [AB]
    // does not, thanks to the added backslash.
    const std::string below = folded + "\\";
    for (const auto& [section, index] : sections_) {
        if (section == folded || section.compare(0, below.size(), below) == 0) {
            return true;
        }
    }
    return false;
}

void Document::repair_() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.type == EntryType::Bad; }),
                   entries_.end());
    // A wrong first line was bad and is gone by now, so the header takes its place at the front.
    // The list is therefore never empty afterwards, which set() relies on when it looks at the
    // last entry.
    if (std::none_of(entries_.begin(), entries_.end(),
                     [](const Entry& e) { return e.type == EntryType::Header; })) {
        entries_.insert(entries_.begin(), line_entry_(EntryType::Header, {HEADER}));
    }
    reindex_();
}

bool Document::set(const std::string& key, const std::string& name, const Value& value) {
    // Checked before repair_, so a refused call leaves the document as it was.
    if (!writable_name(key) || !writable_name(name) || !valid_key(key) ||
        value.kind == Kind::Other) {
        return false;
    }
    repair_();
    if (auto found = values_.find({fold(key), fold(name)}); found != values_.end()) {
        Entry& existing = entries_[found->second];
        // An equal value keeps its raw bytes, and with them its original spelling and wrapping. A
        // changed one is replaced at the same position under the same name, so the maps stay right
        // without a rebuild.
        if (existing.value != value) {
            // Windows keeps the name as first written.
            Entry changed = line_entry_(EntryType::Value, value_lines(existing.name, value));
            changed.name = existing.name;
            changed.value = value;
            existing = std::move(changed);
        }
        return true;
    }
    Entry entry = line_entry_(EntryType::Value, value_lines(name, value));
    entry.name = name;
    entry.value = value;
    std::size_t at = entries_.size();
    if (auto section = sections_.find(fold(key)); section != sections_.end()) {
        at = section->second + 1;
        // Puts the new value after the section's last value, ahead of trailing blank lines and
        // comments. With the section at 3, values at 4 and 5 and a blank at 6, it goes in at 6.
        for (std::size_t i = at; i < entries_.size() && entries_[i].type != EntryType::Section;
             ++i) {
            if (entries_[i].type == EntryType::Value) {
                at = i + 1;
            }
        }
    } else {
        if (entries_.back().type != EntryType::Blank) {
            entries_.push_back(line_entry_(EntryType::Blank, {""}));
        }
        Entry header = line_entry_(EntryType::Section, {"[" + key + "]"});
        header.key = key;
        entries_.push_back(std::move(header));
        at = entries_.size();
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    reindex_();
    return true;
}

std::string Document::bytes() const {
    std::string out = bom_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        out += entries_[i].raw;
        // A file's last line may lack its line end; once another entry follows it, the line end is
        // added here so the two do not run together. The final entry is written as it is.
        if (!entries_[i].terminated && i + 1 < entries_.size()) {
            out += encode_(newline_);
        }
    }
    return out;
}

}  // namespace platform::regedit
