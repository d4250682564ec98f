/*
 * Reads and writes string and 32-bit values under HKEY_CURRENT_USER. Opening a key gives an object
 * that holds both the handle and the status of the opening, and later calls return that status
 * when the key is not usable. Text is UTF-8 for callers and is converted to UTF-16 at the edge of
 * each registry call. Reads share one routine that fetches the raw bytes, after which each reader
 * checks the type. A batch is a key opened for writing whose values go to the registry one by one.
 */
#include "platform/registry.h"

#include "platform/common/utf.h"

#include <windows.h>

#include <vector>

namespace platform::registry {

namespace {

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one for one and surrogate pairs
// stay intact.
std::wstring wide(const std::string& text) {
    const std::u16string units = utf::to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
    return utf::to_utf8(std::u16string(text, text + length));
}

Status status_of(LSTATUS code) {
    switch (code) {
        case ERROR_SUCCESS:
            return Status::Ok;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return Status::NotFound;
        case ERROR_ACCESS_DENIED:
            return Status::AccessDenied;
        default:
            return Status::Error;
    }
}

}  // namespace

struct Key::Impl {
    HKEY key = nullptr;

    ~Impl() {
        if (key) {
            RegCloseKey(key);
        }
    }

    // Reads the raw value; `type` and `data` hold what RegQueryValueExW returned.
    Status query(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
        const std::wstring value_name = wide(name);
        DWORD size = 0;
        // The first pass has no buffer and only learns the size. For 8 bytes of data, the buffer
        // becomes 10, the second pass fills it and sets size back to 8, and data is cut to 8.
        // Eight passes bound the loop if the value keeps growing.
        for (int attempt = 0; attempt < 8; ++attempt) {
            LSTATUS code = RegQueryValueExW(key, value_name.c_str(), nullptr, &type,
                                            data.empty() ? nullptr : data.data(), &size);
            if (code == ERROR_MORE_DATA || (code == ERROR_SUCCESS && data.size() < size)) {
                // The value may grow between the two calls; ask again with the new size.
                data.resize(size + sizeof(wchar_t));
                size = static_cast<DWORD>(data.size());
                continue;
            }
            if (code != ERROR_SUCCESS) {
                return status_of(code);
            }
            data.resize(size);
            return Status::Ok;
        }
        return Status::Error;
    }
};

Key::Key(std::unique_ptr<Impl> impl, Status status) : impl_(std::move(impl)), status_(status) {}
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

Key Key::open(const std::string& subkey, Access access) {
    auto impl = std::make_unique<Impl>();
    const std::wstring path = wide(subkey);
    LSTATUS code;
    if (access == Access::Read) {
        code = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &impl->key);
    } else {
        code = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                             &impl->key);
        // Only a missing key is created; a refusal or other failure is passed on as it is.
        // RegCreateKeyExW also creates missing parent keys.
        if (code == ERROR_FILE_NOT_FOUND) {
            code = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                   nullptr, &impl->key, nullptr);
        }
    }
    if (code != ERROR_SUCCESS) {
        // Keeps the destructor from closing a handle that was never opened.
        impl->key = nullptr;
    }
    return Key(std::move(impl), status_of(code));
}

std::optional<std::string> Key::read_string(const std::string& name, Status* status) const {
    Status result = status_;
    std::optional<std::string> text;
    // If the key is not usable, the status kept from opening is reported and nothing is queried.
    if (ok()) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        result = impl_->query(name, type, data);
        if (result == Status::Ok && type != REG_SZ && type != REG_EXPAND_SZ) {
            result = Status::WrongType;
        } else if (result == Status::Ok) {
            // The stored data need not end in a null character, or may hold several.
            const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
            // Counts whole characters, so an odd last byte is ignored: 7 bytes give 3. The scan
            // below stops at the first null or at this length, and an empty value gives an empty
            // string.
            std::size_t length = data.size() / sizeof(wchar_t);
            std::size_t end = 0;
            while (end < length && chars[end] != L'\0') {
                ++end;
            }
            text = narrow(chars, end);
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
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        result = impl_->query(name, type, data);
        if (result == Status::Ok && (type != REG_DWORD || data.size() != sizeof(DWORD))) {
            result = Status::WrongType;
        } else if (result == Status::Ok) {
            // Puts the value together from its little-endian bytes, so 01 02 00 00 gives 513. The
            // size check above guarantees that all four exist.
            number = static_cast<std::uint32_t>(data[0]) |
                     (static_cast<std::uint32_t>(data[1]) << 8) |
                     (static_cast<std::uint32_t>(data[2]) << 16) |
                     (static_cast<std::uint32_t>(data[3]) << 24);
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
    const std::wstring value_name = wide(name);
    const std::wstring data = wide(value);
    // The size is in bytes and includes the terminator, as REG_SZ expects: "abc" takes (3 + 1) * 2
    // = 8.
    const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return status_of(RegSetValueExW(impl_->key, value_name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), size));
}

Status Key::set_dword(const std::string& name, std::uint32_t value) {
    if (!ok()) {
        return status_;
    }
    const std::wstring value_name = wide(name);
    const DWORD data = value;
    return status_of(RegSetValueExW(impl_->key, value_name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&data), sizeof data));
}

struct Batch::Impl {
    Key key;
};

// Creates the key if it is missing. A failure to open is not thrown but kept in the key, where
// set_string and commit return it.
Batch::Batch(const std::string& subkey)
    : impl_(std::make_unique<Impl>(Impl{Key::open(subkey, Access::Write)})) {}

Batch::~Batch() = default;

Status Batch::set_string(const std::string& name, const std::string& value) {
    return impl_->key.set_string(name, value);
}

Status Batch::commit() {
    // The values have already been written by set_string, which returned the result of each write;
    // this is the status from opening the key.
    return impl_->key.status();
}

}  // namespace platform::registry
