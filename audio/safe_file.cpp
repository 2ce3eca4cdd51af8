#include "audio/safe_file.hpp"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ntk::safe_file {
namespace fs = std::filesystem;
namespace {

std::error_code _last_error() {
    return {errno, std::generic_category()};
}

struct FileFacts {
    bool regular = false;
    std::uint64_t size = 0;
    // False once the file has been unlinked while open.
    bool linked = true;
};

// The few system calls the store needs that the standard library does not offer: files
// created only if new, writes and folders that reach the storage device, and locks that
// tell a temporary file still being written from one whose save died.
#if defined(_WIN32)
int _create_new(const fs::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int _open_for_reading(const fs::path& file) {
    return ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY);
}
std::optional<FileFacts> _facts(int fd) {
    struct _stat64 status {};
    if (::_fstat64(fd, &status) != 0) {
        return std::nullopt;
    }
    return FileFacts{(status.st_mode & _S_IFMT) == _S_IFREG,
                     static_cast<std::uint64_t>(status.st_size), status.st_nlink > 0};
}
long _read_some(int fd, char* into, std::size_t size) {
    return ::_read(fd, into, static_cast<unsigned>(size));
}
long _write_some(int fd, std::string_view bytes) {
    return ::_write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
}
int _sync(int fd) { return ::_commit(fd); }
int _close(int fd) { return ::_close(fd); }
// A save's open file cannot be deleted on Windows, which is all the protection a
// temporary file being written needs there.
void _lock(int) {}
void _remove_if_abandoned(const fs::path& file) {
    ::_wunlink(file.c_str());
}
void _keep_mode(int, std::optional<fs::perms>) {}
int _make_private_folder(const fs::path& folder) {
    return ::_wmkdir(folder.c_str());
}
// NTFS journals its folders; there is no handle to flush.
std::error_code _sync_folder(const fs::path&) {
    return {};
}
std::error_code _rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}
void _unlink(const fs::path& file) {
    ::_wunlink(file.c_str());
}
#else
int _create_new(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
// Never waits: a pipe in the file's place opens at once and is then refused.
int _open_for_reading(const fs::path& file) {
    return ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
std::optional<FileFacts> _facts(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return FileFacts{S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_size),
                     status.st_nlink > 0};
}
long _read_some(int fd, char* into, std::size_t size) {
    return static_cast<long>(::read(fd, into, size));
}
long _write_some(int fd, std::string_view bytes) {
    return static_cast<long>(::write(fd, bytes.data(), bytes.size()));
}
int _sync(int fd) { return ::fsync(fd); }
int _close(int fd) { return ::close(fd); }
// Held by a save on its temporary file from creation until after the rename. The lock
// goes with the process, so a temporary file nobody holds is one whose save died. On a
// file system without locks the save goes on unlocked: no clean-up can take a lock there
// either, so none removes anything.
void _lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}
// Removed while the lock is held, so its save cannot be part way through.
void _remove_if_abandoned(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(file.c_str());
    }
    ::close(fd);
}
// Created with 0666 less the umask; a file the player made private stays private.
void _keep_mode(int fd, std::optional<fs::perms> mode) {
    if (mode) {
        ::fchmod(fd, static_cast<mode_t>(*mode));
    }
}
int _make_private_folder(const fs::path& folder) {
    return ::mkdir(folder.c_str(), 0700);
}
// A rename or a new folder is an entry in its folder: until the folder itself reaches the
// device, a power cut can undo it even though the file's own bytes are safe.
std::error_code _sync_folder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return _last_error();
    }
    std::error_code error;
    // EINVAL: a file system that cannot sync a folder, where nothing more can be done.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = _last_error();
    }
    ::close(fd);
    return error;
}
std::error_code _rename(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : _last_error();
}
// Removes a file only: a folder that happens to carry the name stays.
void _unlink(const fs::path& file) {
    ::unlink(file.c_str());
}
#endif

constexpr std::string_view SUFFIX_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 62^12 names: two copies of the game that cannot see each other's process ids (separate
// containers sharing the folder) do not meet on one.
constexpr std::size_t SUFFIX_LENGTH = 12;
constexpr int CREATE_ATTEMPTS = 16;
// As the system's own resolution gives up on a loop of links.
constexpr int MAX_LINK_HOPS = 40;

std::string _random_suffix(std::random_device& entropy) {
    std::uniform_int_distribution<std::size_t> pick(0, SUFFIX_ALPHABET.size() - 1);
    std::string suffix(SUFFIX_LENGTH, ' ');
    for (char& c : suffix) {
        c = SUFFIX_ALPHABET[pick(entropy)];
    }
    return suffix;
}

// Ours: the prefix and a suffix of letters and digits (earlier saves used the process id).
bool _is_temporary_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) {
        return false;
    }
    return name.substr(prefix.size()).find_first_not_of(SUFFIX_ALPHABET) == std::string_view::npos;
}

// The file a save replaces: the path itself, or where its chain of links ends, so that a
// preference file kept as a link elsewhere is updated there and the link stays a link.
fs::path _link_target(const fs::path& file, std::error_code& error) {
    fs::path at = file;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        const fs::file_status status = fs::symlink_status(at, error);
        if (status.type() == fs::file_type::not_found) {
            error.clear();  // a first save: the file is made where the path (or link) says
            return at;
        }
        if (error || !fs::is_symlink(status)) {
            return at;
        }
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            return at;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return at;
}

// The store's own refusal: what a save would replace is a device, a pipe or a socket. A
// rename would put the file in its place, and through a link that place can be anywhere
// on the system (a link to /dev/zero would take /dev/zero).
class StoreErrors final : public std::error_category {
  public:
    const char* name() const noexcept override { return "settings store"; }
    std::string message(int) const override { return "not a regular file"; }
};

std::error_code _not_a_regular_file() {
    static const StoreErrors category;
    return {1, category};
}

// None when the save may put its file at `file`: nothing is there yet, a regular file, or
// a folder (which the rename itself refuses, saying so).
std::error_code _replaceable(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    if (error) {
        return error;
    }
    if (fs::is_regular_file(status) || fs::is_directory(status)) {
        return {};
    }
    return _not_a_regular_file();
}

// The permission bits of the file being replaced, so the new one keeps them.
std::optional<fs::perms> _mode_of(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error || !fs::is_regular_file(status)) {
        return std::nullopt;
    }
    return status.permissions() & fs::perms::all;
}

// Creates the missing folders of `folder`, outermost first, private to the user (as the
// configuration folders of the XDG rules are), each one's entry forced to the device.
std::error_code _create_private_folders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(at, error)) {
            break;
        }
        if (error) {
            return error;
        }
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (_make_private_folder(*at) != 0) {
            if (errno == EEXIST) {
                continue;  // made meanwhile by another copy of the game
            }
            return _last_error();
        }
        // Only for a power cut: a folder that was made stands whether or not its parent
        // lets itself be opened to be forced to the device.
        static_cast<void>(_sync_folder(at->parent_path()));
    }
    return {};
}

// Temporary files of ours that no save holds: what saves that died before their rename
// left behind. One still being written is locked by its save and stays.
void _remove_abandoned_temporaries(const fs::path& folder, std::string_view prefix) {
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path candidate = entries->path();
        std::error_code ignored;
        if (!_is_temporary_name(candidate.filename().string(), prefix) ||
            !fs::is_regular_file(entries->symlink_status(ignored))) {
            continue;
        }
        _remove_if_abandoned(candidate);
    }
}

// A new temporary file of ours in `folder`, open for writing and locked.
struct Temporary {
    fs::path path;
    int fd = -1;
};

std::error_code _create_temporary(const fs::path& folder, const std::string& prefix,
                                  Temporary& made) {
    std::random_device entropy;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const fs::path candidate = folder / (prefix + _random_suffix(entropy));
        const int fd = _create_new(candidate);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return _last_error();
        }
        _lock(fd);
        // Another copy's clean-up may have taken the file in the moment between its
        // creation and the lock; it is then gone from the folder, and another is made.
        const std::optional<FileFacts> facts = _facts(fd);
        if (facts && facts->linked) {
            made = {candidate, fd};
            return {};
        }
        _close(fd);
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code _write_synced(int fd, std::string_view bytes, std::optional<fs::perms> mode) {
    _keep_mode(fd, mode);
    while (!bytes.empty()) {
        const long written = _write_some(fd, bytes);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return _last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (_sync(fd) != 0) {
        return _last_error();
    }
    return {};
}

std::string too_large(std::size_t max_bytes) {
    return "larger than " + std::to_string(max_bytes) + " bytes";
}
const std::string NOT_A_FILE = "not a regular file";

Reading _read_limited(int fd, std::size_t max_bytes) {
    const std::optional<FileFacts> facts = _facts(fd);
    if (!facts) {
        return {};
    }
    if (!facts->regular) {
        return {std::nullopt, NOT_A_FILE};
    }
    if (facts->size > max_bytes) {
        return {std::nullopt, too_large(max_bytes)};
    }
    // One byte past the limit tells a file that grew since it was measured.
    std::string text(max_bytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const long read = _read_some(fd, text.data() + got, text.size() - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return {};
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    if (got > max_bytes) {
        return {std::nullopt, too_large(max_bytes)};
    }
    text.resize(got);
    return {std::move(text), std::nullopt};
}

}  // namespace

Reading read(const fs::path& file, std::size_t max_bytes) {
    // Looked at before it is opened: opening some devices already does something.
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) {
        return {};
    }
    if (!fs::is_regular_file(status)) {
        return {std::nullopt, NOT_A_FILE};
    }
    const int fd = _open_for_reading(file);
    if (fd < 0) {
        return {};
    }
    Reading reading = _read_limited(fd, max_bytes);
    _close(fd);
    return reading;
}


std::string temporary_prefix(const fs::path& file) {
    return file.filename().string() + ".tmp-";
}

std::error_code write(const fs::path& path, std::string_view text) {
    std::error_code error;
    const fs::path file = _link_target(path, error);
    const fs::path folder = file.parent_path();
    // Named after the path the caller keeps, not the file a link leads to: a clean-up
    // finds what a save of the same path left.
    const std::string prefix = temporary_prefix(path);
    if (!error) {
        error = _replaceable(file);
    }
    if (!error) {
        error = _create_private_folders(folder);
    }
    Temporary temp;
    if (!error) {
        _remove_abandoned_temporaries(folder, prefix);
        error = _create_temporary(folder, prefix, temp);
    }
    if (!error) {
        error = _write_synced(temp.fd, text, _mode_of(file));
    }
    bool renamed = false;
    if (!error) {
        error = _rename(temp.path, file);
        renamed = !error;
    }
    if (temp.fd >= 0) {
        // Held open, and so locked, until the rename: no clean-up can take it before.
        if (!renamed) {
            _unlink(temp.path);
        }
        _close(temp.fd);
    }
    if (renamed) {
        // Once the rename is done the new text is what the next start reads: a folder
        // that cannot be opened to force the rename to the device (one the player may
        // write but not read) costs only the guarantee against a power cut, never the
        // save, so it is not reported as a failed one.
        static_cast<void>(_sync_folder(folder));
    }
    return error;
}

}  // namespace ntk::safe_file
