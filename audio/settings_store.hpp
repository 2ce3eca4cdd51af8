#pragma once
// The preference file: where it lives on each platform, its text, a read that never
// fails and never writes, and an atomic save that never leaves half a file behind.
#include "audio/music_settings.hpp"
#include "audio/safe_file.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace ntk {
namespace settings_store {

// When set and not empty, names the folder that holds the file, on every platform.
inline constexpr const char* ENV_OVERRIDE = "NUV_TELRO_KAMDER_SETTINGS_DIR";
inline constexpr const char* APP_DIR_NAME = "NuvTelroKamder";
inline constexpr const char* FILE_NAME = "settings.json";
// At most this much of a file is read; see safe_file.
inline constexpr std::size_t MAX_FILE_BYTES = safe_file::MAX_FILE_BYTES;
// The layout of the file's text, written as its "schema" key.
inline constexpr int SCHEMA = 1;

// The settings a file's text holds. Never fails: text that is not JSON, a value that is
// not an object and an unknown schema give DEFAULT, and each other bad field falls back
// to its own default.
MusicSettings from_text(std::string_view text);
// The file's text: "schema", "music_enabled", "music_volume" in that order, indented by
// two spaces, with a closing newline.
std::string to_text(const MusicSettings& settings);

// LINUX stands for every system that is neither macOS nor Windows: they all keep
// their configuration where the XDG rule says.
enum class Platform { MACOS, WINDOWS, LINUX };

constexpr Platform current_platform() {
#if defined(__APPLE__)
    return Platform::MACOS;
#elif defined(_WIN32)
    return Platform::WINDOWS;
#else
    return Platform::LINUX;
#endif
}

using Environment = std::map<std::string, std::string, std::less<>>;

// The variables the path rule reads, as the process sees them (absent ones left out).
Environment process_environment();
// The user's home folder: HOME (USERPROFILE on Windows) when it names an absolute path,
// else the user's entry in the password database; empty when neither gives one.
std::filesystem::path home_folder();

// The folder ENV_OVERRIDE names; none when it is unset or empty, so that an empty value
// never stands for a folder (nor lets a caller fall back to the player's own file while
// believing a folder was given).
std::optional<std::filesystem::path> override_folder(
    const Environment& environment = process_environment());

// Every input is an argument, so the rule of any platform can be evaluated anywhere.
// None when the rule needs the home folder and `home` is empty or relative: a relative
// path would put the file wherever the program happened to be started.
std::optional<std::filesystem::path> settings_path(
    Platform platform = current_platform(), const Environment& environment = process_environment(),
    const std::filesystem::path& home = home_folder());

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path path) : path_(std::move(path)) {}
    // A store with no file: loads the defaults and keeps every save in memory only
    // (for drivers that must never touch the player's own preferences).
    static SettingsStore in_memory() { return SettingsStore(); }
    bool is_in_memory() const { return path_.empty(); }

    const std::filesystem::path& path() const { return path_; }

    // The saved preference, or DEFAULT for a missing or damaged file. Leaves the file as
    // it is. Only a regular file of at most MAX_FILE_BYTES is read (a pipe would hold up
    // the start for ever, a device or a huge file fill the memory); anything else in its
    // place gets one line on standard error saying why the defaults apply.
    MusicSettings load() const;

    // Written whole or not at all, through safe_file::write. On failure prints one line
    // on standard error and returns false; the caller keeps the setting in memory.
    bool save(const MusicSettings& settings) const;

private:
    SettingsStore() = default;

    std::filesystem::path path_;
};

// The player's own store: the file at settings_path(), or, when there is no home folder
// to keep it in, settings kept in memory for this run, which is said once on `err`.
SettingsStore player_store(Platform platform = current_platform(),
                           const Environment& environment = process_environment(),
                           const std::filesystem::path& home = home_folder(),
                           std::ostream& err = std::cerr);

}  // namespace settings_store

using settings_store::SettingsStore;

}  // namespace ntk
