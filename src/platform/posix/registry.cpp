// Stand-in for HKEY_CURRENT_USER: a regedit-format text file (UTF-8), for example
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Control Panel\Desktop]
//   "Wallpaper"="/home/ana/wallpaper.png"
//   "TileWallpaper"=dword:00000000
//
// Every change is a read-modify-write under an exclusive lock on "<hive>.lock", replaced
// atomically (temporary file in the same folder, fsync, rename), so concurrent writers never
// lose each other's values and readers never see half a file. A file that does not parse reads
// as holding nothing and is copied aside before it is ever replaced.

#include "platform/registry.h"

#include "platform/common/utf.h"

#include <QString>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace platform::registry {

namespace fs = std::filesystem;

namespace {

const char HEADER[] = "Windows Registry Editor Version 5.00";
const char ROOT[] = "HKEY_CURRENT_USER";

enum class Kind { String, ExpandString, Dword, Raw };

struct Value {
    std::string name;
    Kind kind = Kind::String;
    std::string text;  // String, ExpandString: the value
    std::string raw;   // ExpandString, Raw: everything after '=' (written back as it was)
    std::uint32_t dword = 0;
};

struct Section {
    std::string name;  // full path, root included
    std::vector<Value> values;
    std::unordered_map<std::string, std::size_t> index;  // folded value name -> position
};

struct Hive {
    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> index;  // folded key name -> position
};

struct Parsed {
    bool exists = false;
    bool readable = true;  // false: the file exists but cannot be read
    bool malformed = false;
    Hive hive;  // what could be understood, also when malformed
    std::string bytes;
};

// Windows compares key and value names without regard to case.
std::string fold(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return QString::fromUtf8(name.data(), static_cast<int>(name.size()))
                .toCaseFolded()
                .toStdString();
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

bool same_name(const std::string& a, const std::string& b) {
    return fold(a) == fold(b);
}

std::string trim(const std::string& text) {
    const char* blanks = " \t\r";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string normalize_subkey(const std::string& subkey) {
    std::string result = subkey;
    while (!result.empty() && result.front() == '\\') {
        result.erase(result.begin());
    }
    while (!result.empty() && result.back() == '\\') {
        result.pop_back();
    }
    return result.empty() ? std::string(ROOT) : std::string(ROOT) + "\\" + result;
}

// Parses a quoted regedit string starting at text[pos] == '"'; pos ends after the closing quote.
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
    while (std::getline(items, item, ',')) {
        item = trim(item);
        if (item.empty() && items.eof() && !bytes.empty()) {
            break;
        }
        if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
            !std::isxdigit(static_cast<unsigned char>(item[1]))) {
            return false;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoul(item, nullptr, 16)));
    }
    return true;
}

// Value data after '='. Raw forms are kept as they are, so a rewrite loses nothing.
bool parse_data(const std::string& data, Value& value) {
    std::size_t pos = 0;
    if (!data.empty() && data[0] == '"') {
        if (!parse_quoted(data, pos, value.text) || !trim(data.substr(pos)).empty()) {
            return false;
        }
        value.kind = Kind::String;
        return true;
    }
    if (data.compare(0, 6, "dword:") == 0) {
        std::string digits = trim(data.substr(6));
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        value.kind = Kind::Dword;
        value.dword = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
        return true;
    }
    if (data.compare(0, 3, "hex") == 0) {
        std::size_t colon = data.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        const std::string type = data.substr(0, colon);
        std::vector<unsigned char> bytes;
        if (!parse_hex_bytes(data.substr(colon + 1), bytes)) {
            return false;
        }
        if (type == "hex(1)" || type == "hex(2)") {
            std::u16string units;
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
            }
            while (!units.empty() && units.back() == u'\0') {
                units.pop_back();
            }
            value.kind = type == "hex(1)" ? Kind::String : Kind::ExpandString;
            value.text = utf::to_utf8(units);
            value.raw = value.kind == Kind::ExpandString ? data : std::string();
            return true;
        } else if (type == "hex(4)" && bytes.size() == 4) {
            value.kind = Kind::Dword;
            value.dword = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                          (static_cast<std::uint32_t>(bytes[3]) << 24);
            return true;
        } else if (type != "hex" &&
                   (type.size() < 6 || type.compare(0, 4, "hex(") != 0 || type.back() != ')')) {
            return false;
        }
        value.kind = Kind::Raw;
        value.raw = data;
        return true;
    }
    return false;
}

Section* find_section(Hive& hive, const std::string& name) {
    auto found = hive.index.find(fold(name));
    return found == hive.index.end() ? nullptr : &hive.sections[found->second];
}

Value* find_value(Section& section, const std::string& name) {
    auto found = section.index.find(fold(name));
    return found == section.index.end() ? nullptr : &section.values[found->second];
}

void put_value(Section& section, Value value) {
    if (Value* existing = find_value(section, value.name)) {
        value.name = existing->name;  // Windows keeps the name as first written
        *existing = std::move(value);
    } else {
        section.index.emplace(fold(value.name), section.values.size());
        section.values.push_back(std::move(value));
    }
}

Section& put_section(Hive& hive, const std::string& name) {
    if (Section* existing = find_section(hive, name)) {
        return *existing;
    }
    hive.index.emplace(fold(name), hive.sections.size());
    hive.sections.push_back({name, {}, {}});
    return hive.sections.back();
}

// Lenient parse: the hive gets every line that makes sense; `malformed` tells whether any did not.
void parse(const std::string& bytes, Parsed& parsed) {
    std::string text = bytes;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    std::vector<std::string> lines;
    {
        std::stringstream stream(text);
        std::string line;
        std::string continued;
        while (std::getline(stream, line)) {
            line = trim(line);
            // A trailing backslash continues hex data on the next line.
            while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
                   std::getline(stream, continued)) {
                line.pop_back();
                line += trim(continued);
            }
            lines.push_back(line);
        }
    }
    bool header_seen = false;
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::size_t current = NONE;  // index: the section vector grows while parsing
    for (const auto& line : lines) {
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (!header_seen) {
            header_seen = true;
            if (line != HEADER) {
                parsed.malformed = true;
            }
            continue;
        }
        if (line.front() == '[') {
            const std::string name = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
            if (name.empty() || name.front() == '-' || name.find(']') != std::string::npos) {
                parsed.malformed = true;
                current = NONE;
                continue;
            }
            put_section(parsed.hive, name);
            current = parsed.hive.index.at(fold(name));
            continue;
        }
        Value value;
        std::size_t pos = 0;
        bool ok = current != NONE;
        if (ok && line[0] == '@') {
            pos = 1;
        } else if (ok) {
            ok = parse_quoted(line, pos, value.name);
        }
        ok = ok && pos < line.size() && line[pos] == '=' && parse_data(line.substr(pos + 1), value);
        if (!ok) {
            parsed.malformed = true;
            continue;
        }
        put_value(parsed.hive.sections[current], std::move(value));
    }
    if (!header_seen && !trim(text).empty()) {
        parsed.malformed = true;
    }
}

std::string hex_line(const std::string& prefix, const std::vector<unsigned char>& bytes) {
    std::string out = prefix;
    std::size_t column = out.size();
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        out += item;
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

std::string serialize(const Hive& hive) {
    std::string out = std::string(HEADER) + "\n";
    for (const auto& section : hive.sections) {
        out += "\n[" + section.name + "]\n";
        for (const auto& value : section.values) {
            const std::string name = value.name.empty() ? "@" : quote(value.name);
            switch (value.kind) {
                case Kind::String: {
                    bool plain = true;
                    for (unsigned char c : value.text) {
                        plain = plain && c >= 0x20 && c != 0x7F;
                    }
                    if (plain) {
                        out += name + "=" + quote(value.text) + "\n";
                    } else {
                        // Line breaks cannot appear inside a quoted regedit string; regedit
                        // writes such REG_SZ data as UTF-16LE bytes.
                        std::vector<unsigned char> bytes;
                        for (char16_t unit : utf::to_utf16(value.text)) {
                            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
                            bytes.push_back(static_cast<unsigned char>(unit >> 8));
                        }
                        bytes.push_back(0);
                        bytes.push_back(0);
                        out += hex_line(name + "=hex(1):", bytes) + "\n";
                    }
                    break;
                }
                case Kind::Dword: {
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "%08x", value.dword);
                    out += name + "=dword:" + digits + "\n";
                    break;
                }
                case Kind::ExpandString:
                case Kind::Raw:
                    out += name + "=" + value.raw + "\n";
                    break;
            }
        }
    }
    return out;
}

Status errno_status(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? Status::AccessDenied
                                                                 : Status::Error;
}

Parsed load(const fs::path& file) {
    Parsed parsed;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        parsed.readable = errno == ENOENT;
        return parsed;
    }
    parsed.exists = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            parsed.readable = false;
            break;
        }
        if (n == 0) {
            break;
        }
        parsed.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (parsed.readable) {
        parse(parsed.bytes, parsed);
    }
    return parsed;
}

// Root ignores permission bits, so the owner's write bit is checked on its own: a hive or folder
// the user made read-only stays read-only for every process.
Status writable(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        if (!(info.st_mode & S_IWUSR) || ::access(file.c_str(), W_OK) != 0) {
            return Status::AccessDenied;
        }
        return Status::Ok;
    }
    fs::path folder = file.parent_path();
    while (!folder.empty() && ::stat(folder.c_str(), &info) != 0) {
        if (folder == folder.parent_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    if (!folder.empty() && ::stat(folder.c_str(), &info) == 0 &&
        (!(info.st_mode & S_IWUSR) || ::access(folder.c_str(), W_OK) != 0)) {
        return Status::AccessDenied;
    }
    return Status::Ok;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies an unparsable hive next to itself before it is replaced.
bool keep_aside(const fs::path& file, const std::string& bytes) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path aside = file.string() + ".corrupt-" + stamp;
    for (int n = 1; fs::exists(aside) && n < 1000; ++n) {
        aside = file.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        std::fprintf(stderr,
                     "Registro: %s não pôde ser lido; cópia guardada em %s antes de "
                     "regravá-lo\n",
                     file.c_str(), aside.c_str());
    }
    return ok;
}

Status replace(const fs::path& file, const std::string& content, mode_t mode) {
    std::string pattern =
        (file.parent_path() / (file.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return errno_status(errno);
    }
    bool ok = write_all(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(name.data(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(name.data());
        return errno_status(error);
    }
    int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return Status::Ok;
}

fs::path hive_path() {
    if (const char* explicit_path = std::getenv("TARVO_OMBRAL_HKCU");
        explicit_path && *explicit_path) {
        return explicit_path;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return fs::path(xdg) / "tarvo-ombral" / "HKCU.reg";
    }
    const char* home = std::getenv("HOME");
    std::string home_dir = home && *home ? home : "";
    if (home_dir.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid())) {
            home_dir = entry->pw_dir;
        }
    }
    return fs::path(home_dir) / ".config" / "tarvo-ombral" / "HKCU.reg";
}

}  // namespace

struct Key::Impl {
    fs::path hive;
    std::string section;
    Access access;

    Status set(Value value) const {
        std::error_code ec;
        fs::create_directories(hive.parent_path(), ec);
        if (ec) {
            return errno_status(ec.value());
        }
        if (Status status = writable(hive); status != Status::Ok) {
            return status;
        }
        const fs::path lock_path = hive.string() + ".lock";
        int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0) {
            return errno_status(errno);
        }
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        Status status = writable(hive);
        if (status == Status::Ok) {
            Parsed parsed = load(hive);
            mode_t mode = 0600;
            struct stat info {};
            if (parsed.exists && ::stat(hive.c_str(), &info) == 0) {
                mode = info.st_mode & 07777;
            }
            if (!parsed.readable) {
                status = Status::AccessDenied;
            } else if (parsed.malformed && !keep_aside(hive, parsed.bytes)) {
                status = Status::Error;
            } else {
                put_value(put_section(parsed.hive, section), std::move(value));
                status = replace(hive, serialize(parsed.hive), mode);
            }
        }
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return status;
    }

    // The value, or the status that explains its absence.
    std::optional<Value> get(const std::string& name, Status& status) const {
        Parsed parsed = load(hive);
        if (!parsed.readable) {
            status = Status::AccessDenied;
            return std::nullopt;
        }
        Section* found = parsed.malformed ? nullptr : find_section(parsed.hive, section);
        Value* value = found ? find_value(*found, name) : nullptr;
        if (!value) {
            status = Status::NotFound;
            return std::nullopt;
        }
        status = Status::Ok;
        return *value;
    }
};

Key::Key(std::unique_ptr<Impl> impl, Status status) : impl_(std::move(impl)), status_(status) {}
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

Key Key::open(const std::string& subkey, Access access) {
    auto impl = std::make_unique<Impl>();
    impl->hive = hive_path();
    impl->section = normalize_subkey(subkey);
    impl->access = access;
    if (access == Access::Write) {
        // Opening for writing creates the key when it is missing, as RegCreateKeyEx does.
        Status status = writable(impl->hive);
        return Key(std::move(impl), status);
    }
    Parsed parsed = load(impl->hive);
    if (!parsed.readable) {
        return Key(std::move(impl), Status::AccessDenied);
    }
    bool exists = false;
    if (!parsed.malformed) {
        const std::string below = impl->section + "\\";
        for (const auto& section : parsed.hive.sections) {
            exists = exists || same_name(section.name, impl->section) ||
                     (section.name.size() > below.size() &&
                      same_name(section.name.substr(0, below.size()), below));
        }
        exists = exists || impl->section == ROOT;
    }
    return Key(std::move(impl), exists ? Status::Ok : Status::NotFound);
}

std::optional<std::string> Key::read_string(const std::string& name, Status* status) const {
    Status result = status_;
    std::optional<std::string> text;
    if (ok()) {
        if (auto value = impl_->get(name, result)) {
            if (value->kind == Kind::String || value->kind == Kind::ExpandString) {
                text = value->text;
            } else {
                result = Status::WrongType;
            }
        }
    }
    if (status) {
        *status = result;
    }
    return text;
}

std::optional<std::uint32_t> Key::read_dword(const std::string& name, Status* status) const {
    Status result = status_;
    std::optional<std::uint32_t> number;
    if (ok()) {
        if (auto value = impl_->get(name, result)) {
            if (value->kind == Kind::Dword) {
                number = value->dword;
            } else {
                result = Status::WrongType;
            }
        }
    }
    if (status) {
        *status = result;
    }
    return number;
}

Status Key::set_string(const std::string& name, const std::string& value) {
    if (!ok()) {
        return status_;
    }
    if (impl_->access != Access::Write) {
        return Status::AccessDenied;
    }
    Value entry;
    entry.name = name;
    entry.kind = Kind::String;
    entry.text = value;
    return impl_->set(std::move(entry));
}

Status Key::set_dword(const std::string& name, std::uint32_t value) {
    if (!ok()) {
        return status_;
    }
    if (impl_->access != Access::Write) {
        return Status::AccessDenied;
    }
    Value entry;
    entry.name = name;
    entry.kind = Kind::Dword;
    entry.dword = value;
    return impl_->set(std::move(entry));
}

}  // namespace platform::registry
