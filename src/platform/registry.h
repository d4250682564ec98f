#pragma once

// The current user's registry hive (HKEY_CURRENT_USER). On Windows this is the real registry;
// elsewhere it is a regedit-format text file (see posix/registry.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::registry {

enum class Access { Read, Write };

enum class Status {
    Ok,
    NotFound,      // key or value missing
    AccessDenied,  // the hive or key refuses the operation
    WrongType,     // the value exists with another type
    Error,         // anything else (I/O failure, malformed hive on write, ...)
};

// Text for a status, for log lines ("acesso negado", ...).
std::string describe(Status status);

// An open key below HKEY_CURRENT_USER; closed when destroyed. Sub-key paths use backslashes,
// for example "Control Panel\\Desktop". Names and values are UTF-8.
class Key {
public:
    // Opens the key. Check ok() / status() before use; a failed key answers every call with its
    // opening status.
    static Key open(const std::string& subkey, Access access);

    Key(Key&&) noexcept;
    Key& operator=(Key&&) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();

    bool ok() const { return status_ == Status::Ok; }
    Status status() const { return status_; }

    // REG_SZ (also REG_EXPAND_SZ, unexpanded) value; nullopt when missing or of another type.
    std::optional<std::string> read_string(const std::string& name, Status* status = nullptr) const;
    // REG_DWORD value; nullopt when missing or of another type.
    std::optional<std::uint32_t> read_dword(const std::string& name,
                                            Status* status = nullptr) const;

    // Needs a key opened with Access::Write.
    Status set_string(const std::string& name, const std::string& value);
    Status set_dword(const std::string& name, std::uint32_t value);

    struct Impl;

private:
    friend class Batch;
    Key(std::unique_ptr<Impl> impl, Status status);
    std::unique_ptr<Impl> impl_;
    Status status_;
};

// REG_SZ values of one key set together. The Windows registry takes each at once and makes it
// durable itself; the stand-in hive keeps them until commit() and then writes them all with one
// locked read-modify-write and one durable replace of the file. Values not committed are dropped
// by the stand-in.
class Batch {
public:
    explicit Batch(const std::string& subkey);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();

    Status set_string(const std::string& name, const std::string& value);
    // Ok when every value set is now in the hive.
    Status commit();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::registry
