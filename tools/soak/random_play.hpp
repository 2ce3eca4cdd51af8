#pragma once
// A seeded player for long unattended runs: it places pieces well enough to clear lines
// and climb levels, fumbles now and then so that games also end, and between pieces
// presses everything else a person might (hold, soft drop, auto-repeat, pauses, the
// music keys, the title menu, focus loss, irregular frame times).
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "rules/active.hpp"
#include "rules/board.hpp"
#include "rules/input.hpp"
#include "shell/app.hpp"
#include "tools/autoplay/keyboard.hpp"
#include "tools/autoplay/placement.hpp"

namespace ntk::soak {

// What the player has done so far, to show that a run covered what it should.
struct PlayTally {
    std::int64_t games = 0;
    std::int64_t pieces = 0;
    std::int64_t pauses = 0;
    std::int64_t settings_keys = 0;
    std::int64_t focus_losses = 0;
    std::int64_t max_level = 0;
    std::int64_t max_lines = 0;
    std::int64_t max_score = 0;
};

class RandomPlayer {
  public:
    explicit RandomPlayer(std::uint64_t seed);

    // This frame's elapsed milliseconds: mostly a 60 Hz frame, sometimes a slow one.
    double next_dt();
    // This frame's events and held keys, chosen from the engine as the last frame left it.
    app::FrameInput next_input(const app::Engine& engine);

    const PlayTally& tally() const { return tally_; }

  private:
    bool chance(double p);
    int between(int lo, int hi);

    void title_keys(const app::Engine& engine, std::vector<SDL_Event>& events);
    void play_keys(const game::Game& game, std::vector<SDL_Event>& events);
    void paused_keys(std::vector<SDL_Event>& events);
    void game_over_keys(std::vector<SDL_Event>& events);
    void steer(const active::ActivePiece& piece, std::vector<SDL_Event>& events);
    void fumble(std::vector<SDL_Event>& events);
    void settings_key(std::vector<SDL_Event>& events);
    void note_game(const game::Game& game);

    void lose_focus();

    std::mt19937_64 random_;
    autoplay::Keyboard keys_;
    std::optional<game::GameState> last_state_;
    // Frames to wait in the current state before acting on it.
    int wait_frames_ = 0;
    // The piece being steered and where it is going.
    std::optional<active::ActivePiece> planned_for_;
    std::optional<autoplay::Placement> target_;
    int frames_on_piece_ = 0;
    // How often this game's placements are chosen at random rather than well.
    double carelessness_ = 0.0;
    std::int64_t pieces_this_game_ = 0;
    PlayTally tally_;
};

}  // namespace ntk::soak
