#include "audio/settings_store.hpp"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace ntk::settings_store {
namespace fs = std::filesystem;
namespace {

// The few system calls the save needs that the standard library does not offer:
// a write that reaches the storage device before the rename makes it visible.
#if defined(_WIN32)
int _open_for_writing(const fs::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
}
long _write_some(int fd, std::string_view bytes) {
    return ::_write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
}
int _sync(int fd) { return ::_commit(fd); }
int _close(int fd) { return ::_close(fd); }
// Removes a file only: a folder that happens to carry the name stays.
void _unlink(const fs::path& file) { ::_wunlink(file.c_str()); }
long _process_id() { return ::_getpid(); }
#else
int _open_for_writing(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long _write_some(int fd, std::string_view bytes) {
    return static_cast<long>(::write(fd, bytes.data(), bytes.size()));
}
int _sync(int fd) { return ::fsync(fd); }
int _close(int fd) { return ::close(fd); }
// Removes a file only: a folder that happens to carry the name stays.
void _unlink(const fs::path& file) { ::unlink(file.c_str()); }
long _process_id() { return static_cast<long>(::getpid()); }
#endif

std::error_code _last_error() { return {errno, std::generic_category()}; }

std::error_code _write_synced(const fs::path& file, std::string_view bytes) {
    const int fd = _open_for_writing(file);
    if (fd < 0) {
        return _last_error();
    }
    std::error_code error;
    while (!bytes.empty()) {
        const long written = _write_some(fd, bytes);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = _last_error();
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (!error && _sync(fd) != 0) {
        error = _last_error();
    }
    if (_close(fd) != 0 && !error) {
        error = _last_error();
    }
    return error;
}

std::string _payload(const MusicSettings& settings) {
    return music_settings::to_mapping(settings).dump(2) + "\n";
}

std::optional<std::string> _read_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The value of a variable that is set and not empty.
std::optional<std::string> _non_empty(const Environment& environment, std::string_view name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

bool _is_separator(char c) { return c == '/' || c == '\\'; }

bool _is_drive_absolute(std::string_view text) {
    const bool drive_letter = text.size() >= 3 &&
                              ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return drive_letter && text[1] == ':' && _is_separator(text[2]);
}

// \\server\share: two separators, a server name, a separator and a share name.
bool _is_unc_absolute(std::string_view text) {
    if (text.size() < 2 || !_is_separator(text[0]) || !_is_separator(text[1])) {
        return false;
    }
    const std::string_view rest = text.substr(2);
    const auto split = rest.find_first_of("/\\");
    return split != std::string_view::npos && split > 0 && split + 1 < rest.size() &&
           !_is_separator(rest[split + 1]);
}

// Absolute in POSIX form or in Windows form, whichever system reads the variable.
bool _is_absolute_anywhere(std::string_view text) {
    return (!text.empty() && text[0] == '/') || _is_drive_absolute(text) || _is_unc_absolute(text);
}

fs::path _config_folder(Platform platform, const Environment& environment, const fs::path& home) {
    switch (platform) {
        case Platform::MACOS:
            return home / "Library" / "Application Support";
        case Platform::WINDOWS:
            if (const auto appdata = _non_empty(environment, "APPDATA")) {
                return fs::path(*appdata);
            }
            return home / "AppData" / "Roaming";
        case Platform::LINUX:
            break;
    }
    const auto xdg = _non_empty(environment, "XDG_CONFIG_HOME");
    if (xdg && _is_absolute_anywhere(*xdg)) {
        return fs::path(*xdg);
    }
    return home / ".config";
}

// None for any failure to read: a missing file or folder, no permission, a folder in
// the file's place (the stream library throws on reading one).
std::optional<std::string> _read_whole_file(const fs::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) {
            return std::nullopt;
        }
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void _report_failed_save(const fs::path& file, const std::error_code& error) {
    std::cerr << "nuv-telro-kamder: could not save music settings to " << file.string() << ": "
              << error.message() << '\n';
}

}  // namespace

Environment process_environment() {
    Environment environment;
    for (const char* name : {ENV_OVERRIDE, "APPDATA", "XDG_CONFIG_HOME"}) {
        if (auto value = _read_variable(name)) {
            environment.emplace(name, std::move(*value));
        }
    }
    return environment;
}

fs::path home_folder() {
#if defined(_WIN32)
    if (auto profile = _read_variable("USERPROFILE"); profile && !profile->empty()) {
        return fs::path(*profile);
    }
#else
    if (auto home = _read_variable("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
#endif
    return {};
}

std::optional<fs::path> override_folder(const Environment& environment) {
    if (auto folder = _non_empty(environment, ENV_OVERRIDE)) {
        return fs::path(std::move(*folder));
    }
    return std::nullopt;
}

fs::path settings_path(Platform platform, const Environment& environment, const fs::path& home) {
    if (const auto folder = override_folder(environment)) {
        return *folder / FILE_NAME;
    }
    return _config_folder(platform, environment, home) / APP_DIR_NAME / FILE_NAME;
}

MusicSettings SettingsStore::load() const {
    if (is_in_memory()) {
        return music_settings::DEFAULT;
    }
    const auto text = _read_whole_file(path_);
    if (!text) {
        return music_settings::DEFAULT;
    }
    // The parser rejects ill-formed UTF-8 as a syntax error, and its explicit stack
    // survives documents nested arbitrarily deep.
    const auto document = music_settings::Mapping::parse(*text, nullptr, false);
    if (document.is_discarded()) {
        return music_settings::DEFAULT;
    }
    return music_settings::from_mapping(document);
}

bool SettingsStore::save(const MusicSettings& settings) const {
    if (is_in_memory()) {
        return true;
    }
    const fs::path folder = path_.parent_path();
    const fs::path temp = folder / (std::string(FILE_NAME) + ".tmp-" + std::to_string(_process_id()));
    std::error_code error;
    if (!folder.empty()) {
        fs::create_directories(folder, error);
    }
    if (!error) {
        error = _write_synced(temp, _payload(settings));
    }
    if (!error) {
        fs::rename(temp, path_, error);
    }
    if (error) {
        _unlink(temp);
        _report_failed_save(path_, error);
        return false;
    }
    return true;
}

}  // namespace ntk::settings_store
