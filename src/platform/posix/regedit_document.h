#pragma once

// The text of a regedit export ("Windows Registry Editor Version 5.00"), held so that it can be
// changed one value at a time: every entry that is not changed is written back as it was, byte
// for byte, in the file's own encoding (UTF-8, or UTF-16 with or without a byte-order mark, as
// regedit itself writes) and with the file's own line ends.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::regedit {

enum class Kind { String, ExpandString, Dword, Other };

struct Value {
    Kind kind = Kind::String;
    std::string text;  // String, ExpandString: the bytes as given (UTF-8 in practice)
    std::uint32_t dword = 0;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
};

class Document {
public:
    enum class EntryType { Blank, Header, Section, Value, Bad };  // Blank: also comments

    // One logical line (a hex value continued with "\" spans several physical lines).
    struct Entry {
        EntryType type = EntryType::Blank;
        std::string raw;         // the bytes in the file, line ends included
        bool terminated = true;  // false only for a last line without a line end
        std::string key;         // Section: the key's full name
        std::string name;        // Value: its name, empty for the default value "@"
        regedit::Value value;    // Value
    };

    // An empty hive.
    Document();
    // Never fails: lines that make no sense are noted in malformed() and dropped by the next set().
    static Document parse(std::string_view bytes);

    // True when a line could not be understood or the header is missing.
    bool malformed() const { return malformed_; }

    // Key and value names ignore case, as on Windows. The last of duplicate entries counts.
    const Value* find(const std::string& key, const std::string& name) const;
    // True when the key, or a key below it, has a section.
    bool has_key(const std::string& key) const;

    // Sets a value, adding its section at the end when missing. Drops the lines that make no
    // sense and adds a missing header. False, and nothing set, when the key or name cannot be
    // written as a regedit line (a line break or NUL; a key with "]" or a leading "-"), or for
    // Kind::Other.
    bool set(const std::string& key, const std::string& name, const Value& value);

    // The file's bytes.
    std::string bytes() const;

    const std::vector<Entry>& entries() const { return entries_; }

    enum class Encoding { Utf8, Utf16Le, Utf16Be };
    Encoding encoding() const { return encoding_; }

private:
    std::string encode_(std::string_view text) const;
    Entry line_entry_(EntryType type, const std::vector<std::string>& lines) const;
    void repair_();
    void reindex_();

    Encoding encoding_ = Encoding::Utf8;
    std::string bom_;
    std::string newline_ = "\n";
    bool malformed_ = false;
    std::vector<Entry> entries_;
    std::map<std::pair<std::string, std::string>, std::size_t> values_;  // folded names -> entry
    std::map<std::string, std::size_t> sections_;  // folded key -> its last section entry
};

// Case folding of key and value names. Invalid UTF-8 folds only its ASCII letters, so two names
// that differ in an invalid byte stay different.
std::string fold(const std::string& name);

// UTF-8 to UTF-16 and back without loss: a byte that is not part of a valid UTF-8 sequence
// travels as the lone surrogate U+DC00 + byte. Other lone surrogates read as U+FFFD.
std::u16string text_to_units(std::string_view text);
std::string units_to_text(std::u16string_view units);

}  // namespace platform::regedit
