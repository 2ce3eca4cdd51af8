#pragma once
// The preference file: where it lives on each platform, a read that never fails and
// never writes, and an atomic save that never leaves half a file behind.
#include "audio/music_settings.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ntk {
namespace settings_store {

// When set and not empty, names the folder that holds the file, on every platform.
inline constexpr const char* ENV_OVERRIDE = "NUV_TELRO_KAMDER_SETTINGS_DIR";
inline constexpr const char* APP_DIR_NAME = "NuvTelroKamder";
inline constexpr const char* FILE_NAME = "settings.json";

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
// The user's home folder; empty when the system names none.
std::filesystem::path home_folder();

// The folder ENV_OVERRIDE names; none when it is unset or empty, so that an empty value
// never stands for a folder (nor lets a caller fall back to the player's own file while
// believing a folder was given).
std::optional<std::filesystem::path> override_folder(
    const Environment& environment = process_environment());

// Every input is an argument, so the rule of any platform can be evaluated anywhere.
std::filesystem::path settings_path(Platform platform = current_platform(),
                                    const Environment& environment = process_environment(),
                                    const std::filesystem::path& home = home_folder());

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path path) : path_(std::move(path)) {}
    // A store with no file: loads the defaults and keeps every save in memory only
    // (for drivers that must never touch the player's own preferences).
    static SettingsStore in_memory() { return SettingsStore(); }
    bool is_in_memory() const { return path_.empty(); }

    const std::filesystem::path& path() const { return path_; }

    // The saved preference, or DEFAULT for a missing or damaged file. Reports nothing
    // and leaves the file as it is.
    MusicSettings load() const;

    // Writes a temporary file beside the preference file, forces it to the device and
    // renames it over the old one. On failure prints one line on standard error and
    // returns false; the caller keeps the setting in memory.
    bool save(const MusicSettings& settings) const;

private:
    SettingsStore() = default;

    std::filesystem::path path_;
};

}  // namespace settings_store

using settings_store::SettingsStore;

}  // namespace ntk
