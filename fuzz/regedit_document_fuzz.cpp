// libFuzzer target: the regedit hive reader and writer on arbitrary bytes.
//
// Input: one byte choosing what to change, one byte choosing which value, one byte giving the
// length of the new text, that text, then the hive. Checked after each change:
//   - the rewritten hive parses cleanly, and reads the changed value back exactly;
//   - every value not touched reads as before, and its lines survive byte for byte, in order;
//   - setting a value to what it already holds changes no byte;
//   - writing the rewritten hive again changes nothing.

#include "platform/posix/regedit_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using platform::regedit::Document;
using platform::regedit::Kind;
using platform::regedit::Value;
using EntryType = Document::EntryType;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct Named {
    std::string key;
    std::string name;
    std::size_t entry;
};

// Every value entry with the key of the section it stands in.
std::vector<Named> values_of(const Document& doc) {
    std::vector<Named> values;
    std::string key;
    for (std::size_t i = 0; i < doc.entries().size(); ++i) {
        const auto& entry = doc.entries()[i];
        if (entry.type == EntryType::Section) {
            key = entry.key;
        } else if (entry.type == EntryType::Value) {
            values.push_back({key, entry.name, i});
        }
    }
    return values;
}

bool has_header(const Document& doc) {
    for (const auto& entry : doc.entries()) {
        if (entry.type == EntryType::Header) {
            return true;
        }
    }
    return false;
}

// Setting each value to what it reads is no change at all.
void check_no_op(std::string_view hive) {
    const Document doc = Document::parse(hive);
    if (doc.malformed() || !has_header(doc)) {
        return;
    }
    // A spread of at most 16 values keeps each run short on large hives.
    const std::vector<Named> values = values_of(doc);
    const std::size_t step = values.size() / 16 + 1;
    for (std::size_t i = 0; i < values.size(); i += step) {
        const Named& named = values[i];
        Document copy = doc;
        const Value current = *copy.find(named.key, named.name);
        if (current.kind != Kind::Other && copy.set(named.key, named.name, current)) {
            check(copy.bytes() == hive);
        }
    }
}

void check_change(std::string_view hive, const std::string& key, const std::string& name,
                  const Value& value) {
    const Document before = Document::parse(hive);
    Document doc = before;
    if (!doc.set(key, name, value)) {
        return;
    }
    const std::string written = doc.bytes();
    const Document after = Document::parse(written);
    check(!after.malformed());
    check(after.bytes() == written);
    const Value* read = after.find(key, name);
    check(read && *read == value);

    const std::string touched_key = platform::regedit::fold(key);
    const std::string touched_name = platform::regedit::fold(name);
    std::size_t next = 0;
    for (const Named& named : values_of(before)) {
        if (platform::regedit::fold(named.key) == touched_key &&
            platform::regedit::fold(named.name) == touched_name) {
            continue;
        }
        const Value* old_value = before.find(named.key, named.name);
        const Value* new_value = after.find(named.key, named.name);
        check(old_value && new_value);
        check(old_value->kind == Kind::Other ? new_value->kind == Kind::Other
                                             : *old_value == *new_value);
        // The entry's own bytes, in order. (Lines around it may regroup: a CR line end next to
        // the LF of a blank line reads as one CRLF.)
        const std::string& raw = before.entries()[named.entry].raw;
        const std::size_t found = written.find(raw, next);
        check(found != std::string::npos);
        next = found + raw.size();
    }
    check_no_op(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::uint8_t which = data[1];
    const std::size_t length = std::min<std::size_t>(data[2], size - 3);
    const std::string text(reinterpret_cast<const char*>(data + 3), length);
    const std::string_view hive(reinterpret_cast<const char*>(data + 3 + length),
                                size - 3 - length);

    check(platform::regedit::units_to_text(platform::regedit::text_to_units(text)) == text);
    check_no_op(hive);

    Value value;
    value.kind = (mode & 1) ? Kind::Dword : (mode & 2) ? Kind::ExpandString : Kind::String;
    value.text = text;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
        value.dword = (value.dword << 8) | static_cast<unsigned char>(text[i]);
    }
    if (value.kind == Kind::Dword) {
        value.text.clear();
    }

    const Document doc = Document::parse(hive);
    const std::vector<Named> existing = values_of(doc);
    if ((mode & 4) && !existing.empty()) {
        const Named& target = existing[which % existing.size()];
        check_change(hive, target.key, target.name, value);
    } else {
        const std::string key = (mode & 8) ? "HKEY_CURRENT_USER\\Control Panel\\Desktop"
                                           : "HKEY_CURRENT_USER\\Software\\Fuzz";
        check_change(hive, key, (mode & 16) ? text : std::string("Wallpaper"), value);
    }
    return 0;
}
