/*
 * Finds where the music settings are kept, and turns them into JSON text and back. The environment
 * and home folder are gathered first, settings_path derives a path from those arguments alone, and
 * player_store wraps the path in a store or falls back to one in memory. Loading passes the text
 * from safe_file::read through from_text, where anything unusable becomes a default instead of an
 * error. Saving passes to_text's result to safe_file::write. Nothing is cached here, so each load
 * reads the file again.
 */
#include "audio/settings_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "audio/safe_file.hpp"

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace ntk::settings_store {
namespace fs = std::filesystem;
namespace {

// ---- the file's text --------------------------------------------------------------

// Keeps its keys in the order they were written, so the file reads "schema",
// "music_enabled", "music_volume" from top to bottom.
using Mapping = nlohmann::ordered_json;

constexpr const char* SCHEMA_KEY = "schema";
constexpr const char* ENABLED_KEY = "music_enabled";
constexpr const char* VOLUME_KEY = "music_volume";

// An absent schema is the current one, so a file written without it still loads.
// A boolean is never a schema number, even though true == 1 numerically.
bool _schema_is_current(const Mapping& document) {
    const auto found = document.find(SCHEMA_KEY);
    if (found == document.end()) {
        return true;
    }
    // Tested before the signed case because is_number_integer is also true for unsigned values.
    // Read as signed, 18446744073709551615 would turn into -1.
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>() == static_cast<std::uint64_t>(SCHEMA);
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>() == SCHEMA;
    }
    // A schema written with a fraction or exponent counts by its value, which is looser than the
    // rule for the volume.
    if (found->is_number_float()) {
        return found->get<double>() == static_cast<double>(SCHEMA);
    }
    return false;
}

bool _read_enabled(const Mapping& document) {
    const auto found = document.find(ENABLED_KEY);
    // A value of another type, such as 1 or "true", gives the default for this key only; the
    // volume is still read on its own.
    if (found == document.end() || !found->is_boolean()) {
        return music_settings::DEFAULT_ENABLED;
    }
    return found->get<bool>();
}

// Only a whole number written without fraction or exponent is a step; nlohmann
// keeps such numbers as integers (signed or unsigned) and everything else as float.
int _read_volume(const Mapping& document) {
    using music_settings::DEFAULT_VOLUME;
    using music_settings::VOLUME_MAX;
    using music_settings::VOLUME_MIN;
    const auto found = document.find(VOLUME_KEY);
    if (found == document.end()) {
        return DEFAULT_VOLUME;
    }
    if (found->is_number_unsigned()) {
        const auto step = found->get<std::uint64_t>();
        // Compared in 64 bits before the cast to int: narrowed first, 4294967297 would become 1.
        // Casting VOLUME_MIN to unsigned relies on it not being negative. A step out of range
        // gives the default and is not clamped to the nearest end.
        const bool in_range = step >= static_cast<std::uint64_t>(VOLUME_MIN) &&
                              step <= static_cast<std::uint64_t>(VOLUME_MAX);
        return in_range ? static_cast<int>(step) : DEFAULT_VOLUME;
    }
    // Parsed text gets here only with a negative number, since the parser keeps the others as
    // unsigned.
    if (found->is_number_integer()) {
        const auto step = found->get<std::int64_t>();
        const bool in_range = step >= VOLUME_MIN && step <= VOLUME_MAX;
        return in_range ? static_cast<int>(step) : DEFAULT_VOLUME;
    }
    return DEFAULT_VOLUME;
}

// The tolerant reading of a parsed value: other keys are ignored.
MusicSettings _from_mapping(const Mapping& value) {
    // Valid JSON need not be an object: a bare 5 or [1] parses too. A schema that does not match
    // discards the whole document, even where its other keys are well formed.
    if (!value.is_object() || !_schema_is_current(value)) {
        return music_settings::DEFAULT;
    }
    return MusicSettings{_read_enabled(value), _read_volume(value)};
}

// The order of these assignments is the order of keys in the file. The volume is written
// unchecked, so one out of range would come back as the default on the next load.
Mapping _to_mapping(const MusicSettings& settings) {
    Mapping mapping = Mapping::object();
    mapping[SCHEMA_KEY] = SCHEMA;
    mapping[ENABLED_KEY] = settings.enabled;
    mapping[VOLUME_KEY] = settings.volume;
    return mapping;
}

std::optional<std::string> _read_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied at once, because a later change to the environment may invalidate getenv's pointer. A
    // variable set to nothing gives an empty string here, not none.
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
    // The length test guards the three indexes below. "C:\x" passes, while "C:x" does not, being
    // relative to the drive's current folder.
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
    // The platform is an argument and may differ from the system running this, whereas
    // fs::path::is_absolute judges by the running system's rules alone.
    return (!text.empty() && text[0] == '/') || _is_drive_absolute(text) || _is_unc_absolute(text);
}

bool _is_usable_home(const fs::path& home) {
    return _is_absolute_anywhere(home.string());
}

// None when the folder would lie under a home folder there is none of.
std::optional<fs::path> _config_folder(Platform platform, const Environment& environment,
                                       const fs::path& home) {
    const std::optional<fs::path> usable_home =
        _is_usable_home(home) ? std::optional<fs::path>(home) : std::nullopt;
    switch (platform) {
        case Platform::MACOS:
            if (!usable_home) {
                return std::nullopt;
            }
            return *usable_home / "Library" / "Application Support";
        case Platform::WINDOWS:
            // Looked up before the home folder is needed, so APPDATA suffices even without a
            // usable home.
            if (const auto appdata = _non_empty(environment, "APPDATA")) {
                return fs::path(*appdata);
            }
            if (!usable_home) {
                return std::nullopt;
            }
            return *usable_home / "AppData" / "Roaming";
        case Platform::LINUX:
            break;
    }
    const auto xdg = _non_empty(environment, "XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG rules ask, and .config under the home folder is used
    // instead.
    if (xdg && _is_absolute_anywhere(*xdg)) {
        return fs::path(*xdg);
    }
    if (!usable_home) {
        return std::nullopt;
    }
    return *usable_home / ".config";
}

void _report_failed_save(const fs::path& file, const std::error_code& error) {
    std::cerr << "nuv-telro-kamder: could not save music settings to " << file.string() << ": "
              << error.message() << '\n';
}

void _report_refused_load(const fs::path& file, const std::string& reason) {
    std::cerr << "nuv-telro-kamder: ignoring the music settings in " << file.string() << " ("
              << reason << "); the defaults apply" << '\n';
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
    if (auto profile = _read_variable("USERPROFILE"); profile && _is_usable_home(*profile)) {
        return fs::path(*profile);
    }
#else
    if (auto home = _read_variable("HOME"); home && _is_usable_home(*home)) {
        return fs::path(*home);
    }
    // Reached when HOME is unset, empty or relative. The entry is null for a user without one, and
    // it lives in storage a later call may overwrite, so pw_dir is copied into a path straight
    // away.
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && _is_usable_home(entry->pw_dir)) {
        return fs::path(entry->pw_dir);
    }
#endif
    // An empty path fails _is_usable_home, which is how callers learn there is no home.
    return {};
}

std::optional<fs::path> override_folder(const Environment& environment) {
    if (auto folder = _non_empty(environment, ENV_OVERRIDE)) {
        return fs::path(std::move(*folder));
    }
    return std::nullopt;
}

MusicSettings from_text(std::string_view text) {
    // The parser rejects ill-formed UTF-8 as a syntax error, and its explicit stack
    // survives documents nested arbitrarily deep.
    const auto document = Mapping::parse(text, nullptr, false);
    // With exceptions turned off, a syntax error yields a discarded value, so this test has to
    // come before any use of the document.
    if (document.is_discarded()) {
        return music_settings::DEFAULT;
    }
    return _from_mapping(document);
}

std::string to_text(const MusicSettings& settings) {
    return _to_mapping(settings).dump(2) + "\n";
}

std::optional<fs::path> settings_path(Platform platform, const Environment& environment,
                                      const fs::path& home) {
    // The override wins on every platform and holds the file directly, without APP_DIR_NAME.
    // Otherwise a Linux home of /home/me gives /home/me/.config, then APP_DIR_NAME, then
    // FILE_NAME.
    if (const auto folder = override_folder(environment)) {
        return *folder / FILE_NAME;
    }
    const std::optional<fs::path> config = _config_folder(platform, environment, home);
    if (!config) {
        return std::nullopt;
    }
    return *config / APP_DIR_NAME / FILE_NAME;
}

SettingsStore player_store(Platform platform, const Environment& environment, const fs::path& home,
                           std::ostream& err) {
    if (auto path = settings_path(platform, environment, home)) {
        return SettingsStore(std::move(*path));
    }
    err << "nuv-telro-kamder: no home folder to keep the music settings in, so they last only "
           "until the game closes; "
        << ENV_OVERRIDE << " can name a folder for them" << std::endl;
    return SettingsStore::in_memory();
}

MusicSettings SettingsStore::load() const {
    if (is_in_memory()) {
        return music_settings::DEFAULT;
    }
    const safe_file::Reading reading = safe_file::read(path_);
    // Only a refusal, such as a folder in the file's place or more than 65536 bytes, is reported.
    // A missing file and text that does not parse both give the defaults silently.
    if (reading.refusal) {
        _report_refused_load(path_, *reading.refusal);
    }
    if (!reading.text) {
        return music_settings::DEFAULT;
    }
    return from_text(*reading.text);
}

bool SettingsStore::save(const MusicSettings& settings) const {
    // Having nowhere to write counts as success, so the caller sees no failure to handle.
    if (is_in_memory()) {
        return true;
    }
    // An error code is true when it holds an error, so this branch is the failure path. The write
    // replaces the file by a rename, so a failed save leaves the earlier settings in place.
    if (const std::error_code error = safe_file::write(path_, to_text(settings))) {
        _report_failed_save(path_, error);
        return false;
    }
    return true;
}

}  // namespace ntk::settings_store
