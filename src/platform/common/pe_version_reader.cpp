/*
 * Finds the version resource in a Windows executable and looks up values inside it. The first
 * stage, extract_version_resource, goes from the file headers to the section table, walks the
 * resource tree and copies out the bytes; it needs only a read callback, so the image need not be
 * in memory. The second, query_value, works on those copied bytes, descending through nested
 * blocks by key. Addresses in the headers are relative virtual addresses and must pass through
 * rva_to_offset before a read. A failed step returns nullopt, which the callers pass on.
 */
#include "platform/common/pe_version_reader.h"

#include <algorithm>
#include <cstring>

namespace platform::pe {
namespace {

constexpr std::uint32_t RT_VERSION = 16;
// VS_VERSIONINFO's wLength is 16 bits wide, so a version resource never needs more than this.
constexpr std::size_t MAX_RESOURCE_SIZE = 0xFFFF;
constexpr std::uint16_t MAX_SECTIONS = 96;

// Assembled byte by byte, so neither the host's byte order nor the alignment of `p` matters.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The fields of a section header that are needed to map an address in the loaded image to a place
// in the file.
struct Section {
    std::uint32_t virtual_address;
    std::uint32_t virtual_size;
    std::uint32_t raw_size;
    std::uint32_t raw_offset;
};

// Bounds-checked access to the file. It keeps a reference to the callback, which must therefore
// outlive the Image.
class Image {
public:
    Image(const ReadAt& read, std::uint64_t size) : read_(read), size_(size) {}

    bool read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
        // Written as a subtraction because offset + count could wrap around; the first test
        // guarantees that size_ - offset cannot.
        if (offset > size_ || count > size_ - offset) {
            return false;
        }
        return read_(offset, count, out);
    }

    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        std::uint8_t b[4];
        if (!read(offset, 4, b)) {
            return std::nullopt;
        }
        return le32(b);
    }

    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        std::uint8_t b[2];
        if (!read(offset, 2, b)) {
            return std::nullopt;
        }
        return le16(b);
    }

private:
    const ReadAt& read_;
    std::uint64_t size_;
};

// File offset of `count` bytes at the relative virtual address `rva`, when one section holds
// all of them in its raw data.
std::optional<std::uint64_t> rva_to_offset(const std::vector<Section>& sections, std::uint32_t rva,
                                           std::uint32_t count) {
    for (const Section& s : sections) {
        if (rva < s.virtual_address) {
            continue;
        }
        // With virtual_address 0x2000, raw_size 0x400 and raw_offset 0x600, the address 0x2010 has
        // delta 0x10 and maps to 0x610.
        const std::uint64_t delta = static_cast<std::uint64_t>(rva) - s.virtual_address;
        // The larger size decides whether the address belongs to this section; whether the bytes
        // exist in the file is tested separately below.
        const std::uint64_t extent = std::max(s.virtual_size, s.raw_size);
        if (delta >= extent) {
            continue;
        }
        // The range reaches past the raw data, so part of it has no bytes in the file. The search
        // stops here, as the section owning the address has been found.
        if (delta + count > s.raw_size) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(s.raw_offset) + delta;
    }
    return std::nullopt;
}

// The first entry of a resource directory table whose id matches `wanted` (any entry when
// `wanted` is absent). Returns the entry's OffsetToData field.
std::optional<std::uint32_t> find_entry(const Image& image, std::uint64_t table,
                                        std::optional<std::uint32_t> wanted) {
    // The table header is 16 bytes and ends with two counts: entries with string names, then
    // entries with numeric ids. The 8-byte entries follow directly.
    auto named = image.u16(table + 12);
    auto ids = image.u16(table + 14);
    if (!named || !ids) {
        return std::nullopt;
    }
    // Both counts are 16 bits wide, so the sum fits easily. A count larger than the real table
    // ends at the first entry that cannot be read.
    const std::uint32_t total = static_cast<std::uint32_t>(*named) + *ids;
    for (std::uint32_t i = 0; i < total; ++i) {
        const std::uint64_t entry = table + 16 + static_cast<std::uint64_t>(i) * 8;
        auto name = image.u32(entry);
        auto target = image.u32(entry + 4);
        if (!name || !target) {
            return std::nullopt;
        }
        // A set high bit marks a string name, whose remaining bits are an offset, so it must not
        // be compared with an id.
        if (!wanted || (!(*name & 0x80000000u) && *name == *wanted)) {
            return *target;
        }
    }
    return std::nullopt;
}

// What the COFF header says about the optional header and the section table after it.
struct CoffHeader {
    std::uint16_t section_count;
    std::uint16_t optional_size;
    std::uint64_t optional_header;  // file offset of the optional header
};

// The "MZ" stub, the "PE\0\0" signature it points at and the COFF header after that.
std::optional<CoffHeader> read_coff_header(const Image& image) {
    std::uint8_t mz[2];
    if (!image.read(0, 2, mz) || mz[0] != 'M' || mz[1] != 'Z') {
        return std::nullopt;
    }
    // The stub stores the file offset of the PE signature at this fixed position.
    auto pe_offset = image.u32(0x3C);
    if (!pe_offset) {
        return std::nullopt;
    }
    // Four signature bytes plus the 20-byte COFF header. Positions 6 and 20 in this buffer are
    // therefore fields 2 and 16 of the header itself.
    std::uint8_t coff[24];
    if (!image.read(*pe_offset, sizeof coff, coff) || std::memcmp(coff, "PE\0\0", 4) != 0) {
        return std::nullopt;
    }
    const CoffHeader header{le16(coff + 6), le16(coff + 20),
                            static_cast<std::uint64_t>(*pe_offset) + 24};
    // An image without sections has nothing to map addresses through, and the upper limit bounds
    // the work in read_sections.
    if (header.section_count == 0 || header.section_count > MAX_SECTIONS) {
        return std::nullopt;
    }
    return header;
}

// Offset of the data directories inside the optional header, by the header's magic number
// (PE32 or PE32+).
std::optional<std::uint32_t> data_directories_at(const Image& image, const CoffHeader& header) {
    auto magic = image.u16(header.optional_header);
    if (!magic) {
        return std::nullopt;
    }
    if (*magic == 0x10B) {
        return 96;
    }
    // PE32+ widens five fields by 4 bytes and drops one 4-byte field, which moves the directories
    // 16 bytes on from 96.
    if (*magic == 0x20B) {
        return 112;
    }
    return std::nullopt;
}

// The relative virtual address of the resource tree, when the file has one.
std::optional<std::uint32_t> resource_tree_rva(const Image& image, const CoffHeader& header) {
    auto dirs_at = data_directories_at(image, header);
    if (!dirs_at) {
        return std::nullopt;
    }
    // The number of directories is the 32-bit field just before the first of them.
    auto dir_count = image.u32(header.optional_header + *dirs_at - 4);
    // The resource table is data directory 2; it must lie inside the optional header.
    if (!dir_count || *dir_count < 3 || header.optional_size < *dirs_at + 3 * 8) {
        return std::nullopt;
    }
    // Each directory is an address and a size of 4 bytes each, so number 2 starts 16 bytes in.
    auto resource_rva = image.u32(header.optional_header + *dirs_at + 2 * 8);
    auto resource_size = image.u32(header.optional_header + *dirs_at + 2 * 8 + 4);
    if (!resource_rva || !resource_size || *resource_rva == 0 || *resource_size == 0) {
        return std::nullopt;
    }
    return resource_rva;
}

// One unreadable header fails the whole table, so later lookups never work with a partial list.
std::optional<std::vector<Section>> read_sections(const Image& image, const CoffHeader& header) {
    std::vector<Section> sections;
    // The table starts where the optional header ends according to its declared size, not its
    // usual one.
    const std::uint64_t table = header.optional_header + header.optional_size;
    for (std::uint16_t i = 0; i < header.section_count; ++i) {
        std::uint8_t s[40];
        if (!image.read(table + static_cast<std::uint64_t>(i) * 40, sizeof s, s)) {
            return std::nullopt;
        }
        // The order follows Section, not the file, where the virtual size at 8 comes before the
        // virtual address at 12.
        sections.push_back({le32(s + 12), le32(s + 8), le32(s + 16), le32(s + 20)});
    }
    return sections;
}

// File offset of the IMAGE_RESOURCE_DATA_ENTRY of the first version resource. The resource
// tree: type -> name -> language -> data entry. Offsets inside the tree are relative to its
// start; each level must point one level down, so the walk cannot loop.
std::optional<std::uint64_t> find_version_data_entry(const Image& image,
                                                     const std::vector<Section>& sections,
                                                     std::uint32_t tree_rva) {
    // 16 bytes is the size of a directory table header and also of a data entry, so the same count
    // serves at every level.
    auto table_offset = rva_to_offset(sections, tree_rva, 16);
    std::optional<std::uint32_t> wanted = RT_VERSION;
    // A table that could not be mapped ends the loop as well, and the empty offset is then
    // returned.
    for (int level = 0; table_offset && level < 3; ++level) {
        auto target = find_entry(image, *table_offset, wanted);
        if (!target) {
            return std::nullopt;
        }
        const bool is_directory = (*target & 0x80000000u) != 0;
        const std::uint32_t relative = *target & 0x7FFFFFFFu;
        // Levels 0 and 1 must lead to directories and level 2 to a data entry. The second test
        // keeps tree_rva + relative from wrapping around in 32 bits.
        if (is_directory != (level < 2) || relative > 0xFFFFFFFFu - tree_rva) {
            return std::nullopt;
        }
        table_offset = rva_to_offset(sections, tree_rva + relative, 16);
        // Only the type level asks for a particular id; the first name and the first language are
        // taken as they come.
        wanted = std::nullopt;
    }
    return table_offset;
}

// The bytes an IMAGE_RESOURCE_DATA_ENTRY describes, cut to MAX_RESOURCE_SIZE.
std::optional<std::vector<std::uint8_t>> read_resource_data(const Image& image,
                                                            const std::vector<Section>& sections,
                                                            std::uint64_t data_entry) {
    // Unlike the offsets inside the tree, this address is relative to the image, so tree_rva is
    // not added.
    auto data_rva = image.u32(data_entry);
    auto data_size = image.u32(data_entry + 4);
    if (!data_rva || !data_size || *data_size == 0) {
        return std::nullopt;
    }
    // The cap comes before the allocation, so a huge declared size cannot demand a huge buffer.
    const std::uint32_t size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(*data_size, MAX_RESOURCE_SIZE));
    auto data_offset = rva_to_offset(sections, *data_rva, size);
    if (!data_offset) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> resource(size);
    if (!image.read(*data_offset, size, resource.data())) {
        return std::nullopt;
    }
    return resource;
}

}  // namespace

// The order is fixed by the data: the header locates both the tree address and the section table,
// and the tree can be walked only once the sections are known.
std::optional<std::vector<std::uint8_t>> extract_version_resource(const ReadAt& read,
                                                                  std::uint64_t file_size) {
    const Image image(read, file_size);
    auto header = read_coff_header(image);
    if (!header) {
        return std::nullopt;
    }
    auto tree_rva = resource_tree_rva(image, *header);
    if (!tree_rva) {
        return std::nullopt;
    }
    auto sections = read_sections(image, *header);
    if (!sections) {
        return std::nullopt;
    }
    auto data_entry = find_version_data_entry(image, *sections, *tree_rva);
    if (!data_entry) {
        return std::nullopt;
    }
    return read_resource_data(image, *sections, *data_entry);
}

std::optional<std::vector<std::uint8_t>> extract_version_resource(const std::uint8_t* data,
                                                                  std::size_t size) {
    // The lambda captures just the pointer and size, so `data` has to stay valid until this call
    // returns; the result is a copy.
    ReadAt read = [data, size](std::uint64_t offset, std::size_t count, std::uint8_t* out) {
        if (offset > size || count > size - offset) {
            return false;
        }
        // Skips std::memcpy for an empty range, where the pointers might be null.
        if (count > 0) {
            std::memcpy(out, data + offset, count);
        }
        return true;
    };
    // Passing a ReadAt selects the other overload, so this is not recursion.
    return extract_version_resource(read, size);
}

namespace {

// One node of the version resource: header, key, value, then child blocks. Offsets count from the
// start of the resource, and parse_block keeps value and children within `end`.
struct Block {
    std::size_t begin;     // offset of wLength
    std::size_t end;       // one past the block's last byte
    std::string key;       // ASCII-lowered UTF-8 key
    std::size_t value_at;  // offset of the value
    std::size_t value_size;
    bool is_text;
    std::size_t children_at;
};

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t offset) {
    return (offset + 3) & ~static_cast<std::size_t>(3);
}

// Independent of the locale, and leaves the bytes of multi-byte UTF-8 characters alone.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Parses the block at `begin`, which must end by `limit`.
std::optional<Block> parse_block(const std::vector<std::uint8_t>& data, std::size_t begin,
                                 std::size_t limit) {
    // `begin > limit` comes first because the subtraction is unsigned. Six bytes hold the three
    // 16-bit header fields.
    if (begin > limit || limit - begin < 6 || limit > data.size()) {
        return std::nullopt;
    }
    const std::uint16_t length = le16(&data[begin]);
    const std::uint16_t value_length = le16(&data[begin + 2]);
    const std::uint16_t type = le16(&data[begin + 4]);
    if (length < 6) {
        return std::nullopt;
    }
    Block block;
    block.begin = begin;
    // A block claiming more than its parent has left is cut to fit rather than rejected.
    block.end = begin + std::min<std::size_t>(length, limit - begin);
    std::size_t key_end = begin + 6;
    // Walks in whole 16-bit units, since a single zero byte is normal in UTF-16LE: "A" is 41 00.
    while (key_end + 1 < block.end && (data[key_end] != 0 || data[key_end + 1] != 0)) {
        key_end += 2;
    }
    if (key_end + 1 >= block.end) {
        return std::nullopt;  // key without its terminating NUL
    }
    block.key = ascii_lower(utf16le_to_utf8(&data[begin + 6], key_end - (begin + 6)));
    block.is_text = type == 1;
    // Padding may be absent after the last block, so the aligned position is held at `end`; the
    // value is then empty.
    block.value_at = std::min(align4(key_end + 2), block.end);
    // Text lengths count 16-bit units and binary lengths count bytes. A text value of length 4
    // thus takes 8 bytes.
    const std::size_t wanted = block.is_text ? static_cast<std::size_t>(value_length) * 2
                                             : static_cast<std::size_t>(value_length);
    block.value_size = std::min(wanted, block.end - block.value_at);
    block.children_at = std::min(align4(block.value_at + block.value_size), block.end);
    return block;
}

// Empty parts vanish, so a leading backslash has no effect and "\\" alone gives no parts. Parts
// are lowered to match Block::key.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '\\') {
            if (!current.empty()) {
                parts.push_back(ascii_lower(current));
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        parts.push_back(ascii_lower(current));
    }
    return parts;
}

}  // namespace

// Starts at the root block and descends one level per path part, so an empty path yields the
// root's value. A missing part gives nullopt, whereas a block without a value gives an empty
// Value.
std::optional<Value> query_value(const std::vector<std::uint8_t>& resource,
                                 const std::string& sub_block) {
    auto block = parse_block(resource, 0, resource.size());
    if (!block) {
        return std::nullopt;
    }
    for (const std::string& part : split_path(sub_block)) {
        std::optional<Block> found;
        std::size_t child = block->children_at;
        while (child < block->end) {
            // The parent's end is the limit, so a child cannot reach into its parent's siblings.
            auto candidate = parse_block(resource, child, block->end);
            if (!candidate) {
                // Without a valid length the next sibling cannot be located, so the scan of this
                // level stops.
                break;
            }
            if (candidate->key == part) {
                found = candidate;
                break;
            }
            // Every step moves forward by at least 8 bytes, so the scan ends.
            child = align4(candidate->end);
        }
        if (!found) {
            return std::nullopt;
        }
        block = found;
    }
    Value value;
    value.is_text = block->is_text;
    value.bytes.assign(
        resource.begin() + static_cast<std::ptrdiff_t>(block->value_at),
        resource.begin() + static_cast<std::ptrdiff_t>(block->value_at + block->value_size));
    return value;
}

std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // An odd last byte is ignored.
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = le16(data + 2 * i);
        if (cp == 0) {
            break;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate at the very end gets 0 as its partner, which fails the range test
            // below.
            const std::uint32_t low = i + 1 < units ? le16(data + 2 * (i + 1)) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // The index is not advanced here, so the unit after an unpaired high surrogate is
                // still decoded on its own.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace platform::pe
