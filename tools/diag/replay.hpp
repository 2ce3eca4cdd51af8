#pragma once
// `ntk-diag replay`: a frame script through one session, one JSON line per frame.
#include <cstdint>
#include <istream>
#include <optional>
#include <memory>
#include <ostream>

#include "shell/app.hpp"

namespace ntk::diag {

struct ReplayOptions {
    std::optional<std::uint64_t> seed;
    std::int64_t start_level = 1;
};

// In memory only, unless NUV_TELRO_KAMDER_SETTINGS_DIR names the folder to use (an empty
// value names none).
settings_store::SettingsStore driver_settings_store();
// The options in that folder's options.json, read and never written; the defaults when the
// variable names no folder.
options_store::OptionsStore driver_options_store();

// The engine a driver steps: the game with its effects, the music controls, and a silent
// music player and sound player (the sounds each frame starts are still worked out). The
// settings live in memory only, unless NUV_TELRO_KAMDER_SETTINGS_DIR names a folder whose
// file is then loaded and saved as in the game.
std::unique_ptr<app::Engine> make_driver_engine(const ReplayOptions& options);

// Steps the session frame by frame as the script's lines are read, printing each frame's
// line at once, and stops after the frame on which the game's quit flag became set. A
// malformed line throws ScriptError after the frames before it; a failed write throws
// OutputError. Returns the number of frames printed.
std::int64_t replay(std::istream& script, std::ostream& out, const ReplayOptions& options);

}  // namespace ntk::diag
