#pragma once
// A run's frames written as lines of the frame script that ntk-diag replays ("17 +Left",
// "16.5 -Left ~Down"), so that a run played by hand plays again exactly from its seed, its
// start level and the options in force.
#include <SDL.h>

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "rules/input.hpp"

namespace ntk::frame_lines {

// The keycode for a script key name (underscores for spaces, any case), or SDLK_UNKNOWN.
SDL_Keycode key_from_script_name(const std::string& name);
// The name a script gives the key: SDL's, with underscores for spaces. None for a key no
// script line can name so that it reads back as that key (a name that is a comment sign,
// or one SDL does not read back).
std::optional<std::string> script_name_of(SDL_Keycode key);
// A frame's milliseconds as a script writes them: the shortest plain decimal that reads
// back as the very same number, so the replay's clock runs exactly as the game's did.
std::string duration_text(double dt_ms);

// The frames of the run in play, as the engine was handed them: each frame's
// milliseconds, its events in order and, where the frame's pressed-key snapshot has a key
// up that the script would still hold down, that key released unseen (`~KEY`).
class RunRecorder {
  public:
    // Past this many frames a recording keeps none (its run keeps its numbers alone): at
    // some 10 bytes a frame in the records file, more than the file may hold, about nine
    // hours at 60 frames a second. A game left paused for days would otherwise fill the
    // memory with frames that could never be saved.
    static constexpr std::size_t DEFAULT_MAX_FRAMES = 2'000'000;
    explicit RunRecorder(std::size_t max_frames = DEFAULT_MAX_FRAMES) : max_frames_(max_frames) {}

    // A new recording, begun with the frame that began the run. Whatever began it (Enter
    // on the title or on a card, the restart key in play or in a pause), it is written as
    // Enter on the title with the milliseconds the new run played in that frame, so the
    // recording replays from a fresh start. Everything else of that frame went before the
    // run began and was forgotten with the old one.
    void begin(double played_ms, const input::PressedKeys* pressed);
    // The next frame of the run. A key no script can name is left out.
    void add(double dt_ms, std::span<const SDL_Event> events, const input::PressedKeys* pressed);
    bool recording() const { return frames_.has_value(); }
    // The recording's lines (none for one that outgrew its limit); nothing is recorded
    // until the next begin.
    std::vector<std::string> finish();
    // Drops the recording (a run given up, or the program leaving).
    void drop() { frames_.reset(); }

  private:
    void push(std::string line, const input::PressedKeys* pressed);

    std::size_t max_frames_;
    bool outgrown_ = false;
    std::optional<std::vector<std::string>> frames_;
    // The keys down as the script reads them, which its replay's snapshot reports.
    std::set<SDL_Keycode> down_;
};

}  // namespace ntk::frame_lines
