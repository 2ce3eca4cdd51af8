#pragma once
// The options file, options.json, beside the music's settings.json in the same folder:
// its text, a load that falls back to the defaults as a whole when anything in it is
// wrong, and a save through the one safe writer that keeps the keys it does not know.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "audio/options.hpp"
#include "audio/settings_store.hpp"

namespace ntk {
namespace options_store {

inline constexpr const char* FILE_NAME = "options.json";
// The layout of the file's text, written as its "schema" key.
inline constexpr int SCHEMA = 1;

// What a file's text gives: the options, or why the text is not an options file of this
// version (not JSON, not an object, another schema, a value of the wrong type or out of
// its range, an unknown key or button name, two controls on one input). A missing key
// takes its default.
struct Parsed {
    std::optional<Options> options;
    std::string problem;
};
Parsed from_text(std::string_view text);

// The file's text: "schema", "das_ms", "arr_ms", "soft_drop_factor", "mode",
// "sounds_enabled", "sound_volume", "pause_on_focus_loss", then "controls" (each control's
// "keys" and "pad" by name), indented by two spaces with a closing newline. The keys of
// `kept` (the text of a file this version read) that it does not know follow, so a newer
// version's choices survive an older one's save; so do its unknown controls.
std::string to_text(const Options& options, std::string_view kept = {});

class OptionsStore {
  public:
    // The file at `path`, read and written.
    explicit OptionsStore(std::filesystem::path path) : path_(std::move(path)) {}
    // No file: the defaults, and saves kept in memory only.
    static OptionsStore in_memory() { return OptionsStore({}, false); }
    // The file at `path`, read but never written (for drivers replaying a player's game).
    static OptionsStore read_only(std::filesystem::path path) {
        return OptionsStore(std::move(path), false);
    }
    // Beside the music's file, or in memory when the music's settings are.
    static OptionsStore beside(const SettingsStore& settings);

    const std::filesystem::path& path() const { return path_; }

    // The saved options, or the defaults for a missing file. A file that is damaged or
    // not ours (see from_text and safe_file::read) is left as it is, the defaults apply,
    // and one line on standard error says why. Remembers the text for the next save.
    Options load();

    // Written whole or not at all through safe_file::write, keeping the unknown keys of
    // the text the last load read. A failed save prints one line on standard error and
    // returns false; the caller keeps the options in memory. Without a file to write,
    // does nothing and returns true.
    bool save(const Options& options);

  private:
    OptionsStore(std::filesystem::path path, bool writable)
        : path_(std::move(path)), writable_(writable) {}

    std::filesystem::path path_;
    bool writable_ = true;
    // The text of the file as the last load found it, when it was an options file.
    std::string loaded_text_;
};

}  // namespace options_store

using options_store::OptionsStore;

}  // namespace ntk
