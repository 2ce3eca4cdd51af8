#pragma once
// The player's options beside the music: the handling (how held moves repeat and how fast
// soft drop falls), the keys and pad inputs of each control, whether losing the window's
// focus pauses a game, the sound effects' on/off and volume, and the choices later
// features read (the mode). Each whole-number option has one range, one step on the
// options card and one default, here.
#include <array>
#include <optional>
#include <string_view>

#include "audio/music_settings.hpp"
#include "audio/player_bindings.hpp"
#include "audio/sound_settings.hpp"
#include "rules/gravity.hpp"
#include "rules/input.hpp"
#include "rules/run.hpp"

namespace ntk {
namespace options {

using run::Mode;
using run::mode_named;
using run::name;

// A whole number the player sets, from `min` to `max`; the options card moves it by `step`
// from the nearest value on the step's grid, which holds the default too.
struct Range {
    int min;
    int max;
    int step;
    int fallback;
    constexpr bool contains(int value) const { return value >= min && value <= max; }
};

// Wider than the design's playability bands, so that a player used to a quick shift can
// have it: an auto-shift from 50 ms, and repeats down to 0, which goes to the wall at once.
inline constexpr Range DAS_MS{50, 400, 10, input::DAS_DELAY_MS};
inline constexpr Range ARR_MS{input::INSTANT_AUTO_REPEAT, 200, 10, input::ARR_RATE_MS};
// The sounds' volume takes the music's steps, so the file holds no step the sound player
// would refuse.
inline constexpr Range SOUND_VOLUME{music_settings::VOLUME_MIN, music_settings::VOLUME_MAX, 1,
                                    sound_settings::DEFAULT_VOLUME};
// Soft drop as a whole multiple of gravity, or gravity::INSTANT_SOFT_DROP (0). The card
// steps through these, with "instant" past the fastest.
inline constexpr std::array<int, 9> SOFT_DROP_FACTORS = {2, 5, 10, 15, 20, 30, 40, 60, 80};
inline constexpr Range SOFT_DROP_FACTOR{1, SOFT_DROP_FACTORS.back(), 1,
                                        gravity::SOFT_DROP_MULTIPLIER};
constexpr bool is_soft_drop_factor(int factor) {
    return factor == gravity::INSTANT_SOFT_DROP || SOFT_DROP_FACTOR.contains(factor);
}

inline constexpr bool DEFAULT_PAUSE_ON_FOCUS_LOSS = true;

struct Options {
    input::Handling handling = input::DEFAULT_HANDLING;
    Mode mode = Mode::MARATHON;
    SoundSettings sounds = sound_settings::DEFAULT;
    bool pause_on_focus_loss = DEFAULT_PAUSE_ON_FOCUS_LOSS;
    player_bindings::Choices controls = player_bindings::default_choices();
    friend bool operator==(const Options&, const Options&) = default;
};

// The next value of a range one step up (+1) or down (-1), clamped at its ends: from a
// value off the step's grid (one a player wrote into the file), the nearest grid value
// that way.
int stepped(const Range& range, int value, int direction);
// The mode `steps` places on through run::ALL_MODES, stopping at either end as the menus do.
Mode stepped_mode(Mode mode, int steps);
// The same through SOFT_DROP_FACTORS, with INSTANT_SOFT_DROP past the last.
int stepped_soft_drop(int factor, int direction);

}  // namespace options

using options::Options;

}  // namespace ntk
