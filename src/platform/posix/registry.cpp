// Stand-in for HKEY_CURRENT_USER: a regedit-format text file, for example
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Control Panel\Desktop]
//   "Wallpaper"="/home/ana/wallpaper.png"
//   "TileWallpaper"=dword:00000000
//
// New files are UTF-8; a file regedit exported (UTF-16) keeps its encoding and line ends, and
// only the lines of changed values are rewritten (regedit_document.h).
//
// Every change is a read-modify-write under an exclusive lock on "<hive>.lock", replaced
// atomically (temporary file in the same folder, fsync, rename), so concurrent writers never
// lose each other's values and readers never see half a file. A file that does not parse reads
// as holding nothing and is copied aside before it is ever replaced. A symbolic link as the
// hive is written through to its target; anything but a regular file is refused.

#include "platform/registry.h"

#include "platform/posix/regedit_document.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace platform::registry {

namespace fs = std::filesystem;

namespace {

const char ROOT[] = "HKEY_CURRENT_USER";

// A hive is a small text file; anything larger is not one and is never read whole.
constexpr off_t MAX_HIVE_BYTES = 16 * 1024 * 1024;

// A temporary file older than this, or whose writer is gone, was left by a killed writer.
constexpr auto STALE_AFTER = std::chrono::minutes(1);

using regedit::Document;
using regedit::Kind;
using regedit::Value;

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

Status errno_status(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? Status::AccessDenied
                                                                 : Status::Error;
}

// Tells once per process and reason why a hive is not used; the status alone says too little.
void refuse(const fs::path& file, const std::string& reason) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(mutex);
    if (told.insert(file.string() + "\n" + reason).second) {
        std::fprintf(stderr, "Registro: %s %s; arquivo recusado\n", file.c_str(), reason.c_str());
    }
}

// Anything but a regular file of sane size is refused: a FIFO or device would block or never
// end, a directory has no text.
Status check_regular(const fs::path& file, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        refuse(file, "não é um arquivo comum");
        return Status::Error;
    }
    if (info.st_size > MAX_HIVE_BYTES) {
        refuse(file, "tem mais de 16 MiB");
        return Status::Error;
    }
    return Status::Ok;
}

// The file a hive path finally names, following symbolic links (relative ones from their own
// folder). A link loop stops after a bound, and opening the result then fails.
fs::path final_target(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)) || ec) {
            return path;
        }
        fs::path next = fs::read_symlink(path, ec);
        if (ec) {
            return path;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

struct Loaded {
    Status status = Status::Ok;  // Ok also when the file does not exist
    bool exists = false;
    mode_t mode = 0600;
    std::string bytes;
    Document document;
};

Loaded load(const fs::path& file) {
    Loaded loaded;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        loaded.status = errno == ENOENT ? Status::Ok : errno_status(errno);
        return loaded;
    }
    if ((loaded.status = check_regular(file, info)) != Status::Ok) {
        return loaded;
    }
    // Non-blocking and without following a link: what was checked above may have been swapped
    // for a FIFO or a link since; fstat below decides on what was opened.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        loaded.status = errno == ENOENT ? Status::Ok : errno_status(errno);
        return loaded;
    }
    if (::fstat(fd, &info) != 0) {
        loaded.status = errno_status(errno);
    } else {
        loaded.status = check_regular(file, info);
    }
    loaded.exists = loaded.status == Status::Ok;
    loaded.mode = info.st_mode & 07777;
    char buffer[65536];
    while (loaded.status == Status::Ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            loaded.status = n < 0 ? Status::AccessDenied : Status::Ok;
            break;
        }
        loaded.bytes.append(buffer, static_cast<std::size_t>(n));
        if (loaded.bytes.size() > static_cast<std::size_t>(MAX_HIVE_BYTES)) {
            refuse(file, "tem mais de 16 MiB");  // it grew after fstat
            loaded.status = Status::Error;
        }
    }
    ::close(fd);
    if (loaded.status == Status::Ok) {
        loaded.document = Document::parse(loaded.bytes);
    }
    return loaded;
}

// Root ignores permission bits, so the owner's write bit is checked on its own: a hive or folder
// the user made read-only stays read-only for every process.
Status writable(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        if (Status status = check_regular(file, info); status != Status::Ok) {
            return status;
        }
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

std::string temporary_prefix(const fs::path& file) {
    return file.filename().string() + ".tmp-";
}

// Temporary files are "<hive>.tmp-<pid>-XXXXXX" (earlier versions: "<hive>.tmp-XXXXXX"). Called
// under the lock, so no writer of this hive is between creating and renaming one.
bool is_stale(const fs::path& entry, const std::string& suffix) {
    std::error_code ec;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(entry, ec);
    const bool old = !ec && age > STALE_AFTER;
    const std::size_t dash = suffix.find('-');
    const std::string pid_text = suffix.substr(0, dash);
    const bool named_by_pid = dash != std::string::npos && dash > 0 && dash < 10 &&
                              suffix.size() - dash - 1 == 6 &&
                              pid_text.find_first_not_of("0123456789") == std::string::npos;
    if (named_by_pid) {
        const pid_t writer = static_cast<pid_t>(std::stol(pid_text));
        return old || (::kill(writer, 0) != 0 && errno == ESRCH);
    }
    return old && suffix.size() == 6;
}

void remove_stale_temporaries(const fs::path& file) {
    const std::string prefix = temporary_prefix(file);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && it->is_regular_file(ec) &&
            is_stale(it->path(), name.substr(prefix.size()))) {
            fs::remove(it->path(), ec);
            ec.clear();
        }
    }
}

Status replace(const fs::path& file, const std::string& content, mode_t mode) {
    std::string pattern =
        (file.parent_path() / (temporary_prefix(file) + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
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
        // A bare name ("bare.reg") has no folder to lock and replace in: it names a file in
        // the working folder.
        std::error_code ec;
        const fs::path absolute = fs::absolute(explicit_path, ec);
        return ec ? fs::path(explicit_path) : absolute;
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

using Values = std::vector<std::pair<std::string, Value>>;

// The read-modify-write of some values of one key, under the hive's lock.
Status set_locked(const fs::path& hive, const std::string& section, const Values& values) {
    Status status = writable(hive);
    if (status != Status::Ok) {
        return status;
    }
    remove_stale_temporaries(hive);
    Loaded loaded = load(hive);
    if (loaded.status != Status::Ok) {
        return loaded.status;
    }
    const bool malformed = loaded.document.malformed();
    for (const auto& [name, value] : values) {
        if (!loaded.document.set(section, name, value)) {
            return Status::Error;
        }
    }
    const std::string content = loaded.document.bytes();
    if (loaded.exists && !malformed && content == loaded.bytes) {
        return Status::Ok;  // already so
    }
    if (content.size() > static_cast<std::size_t>(MAX_HIVE_BYTES)) {
        return Status::Error;  // would not be read again
    }
    if (malformed && !keep_aside(hive, loaded.bytes)) {
        return Status::Error;
    }
    return replace(hive, content, loaded.mode);
}

}  // namespace

struct Key::Impl {
    fs::path hive;  // as configured; may be a symbolic link
    std::string section;
    Access access;

    // Writes go to the link's target, so the link stays a link; the lock and the temporary file
    // sit beside the target, where every path to it meets.
    Status set(const Values& values) const {
        const fs::path target = final_target(hive);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            return errno_status(ec.value());
        }
        if (Status status = writable(target); status != Status::Ok) {
            return status;
        }
        const fs::path lock_path = target.string() + ".lock";
        int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) {
            return errno_status(errno);
        }
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        const Status status = set_locked(target, section, values);
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return status;
    }

    // The value, or the status that explains its absence.
    std::optional<Value> get(const std::string& name, Status& status) const {
        Loaded loaded = load(final_target(hive));
        if (loaded.status != Status::Ok) {
            status = loaded.status;
            return std::nullopt;
        }
        const Value* value =
            loaded.document.malformed() ? nullptr : loaded.document.find(section, name);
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
    const fs::path target = final_target(impl->hive);
    if (access == Access::Write) {
        // Opening for writing creates the key when it is missing, as RegCreateKeyEx does.
        Status status = writable(target);
        return Key(std::move(impl), status);
    }
    Loaded loaded = load(target);
    if (loaded.status != Status::Ok) {
        return Key(std::move(impl), loaded.status);
    }
    const bool exists = !loaded.document.malformed() &&
                        (impl->section == ROOT || loaded.document.has_key(impl->section));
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
    entry.kind = Kind::String;
    entry.text = value;
    return impl_->set({{name, entry}});
}

Status Key::set_dword(const std::string& name, std::uint32_t value) {
    if (!ok()) {
        return status_;
    }
    if (impl_->access != Access::Write) {
        return Status::AccessDenied;
    }
    Value entry;
    entry.kind = Kind::Dword;
    entry.dword = value;
    return impl_->set({{name, entry}});
}

struct Batch::Impl {
    Key key;
    Values values;
};

Batch::Batch(const std::string& subkey)
    : impl_(std::make_unique<Impl>(Impl{Key::open(subkey, Access::Write), {}})) {}

Batch::~Batch() = default;

Status Batch::set_string(const std::string& name, const std::string& value) {
    if (!impl_->key.ok()) {
        return impl_->key.status();
    }
    Value entry;
    entry.kind = Kind::String;
    entry.text = value;
    impl_->values.emplace_back(name, entry);
    return Status::Ok;
}

Status Batch::commit() {
    if (!impl_->key.ok() || impl_->values.empty()) {
        return impl_->key.status();
    }
    Values values;
    values.swap(impl_->values);
    return impl_->key.impl_->set(values);
}

}  // namespace platform::registry
