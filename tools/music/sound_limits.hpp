#pragma once
// What every shipped sound effect must show, and the loudness each is made to: the one
// place the generator that makes the sounds and the checks that judge them read these.
#include "audio/sound_names.hpp"

namespace ntk::sound_limits {

using sound_names::Sound;

// The mixer's own format, so that it takes a sound in without converting it.
inline constexpr int RATE = 44100;
inline constexpr int CHANNELS = 2;

// A sound is shorter than this; the game-over sound, which ends a game, may run longer.
inline constexpr double MAX_SECONDS = 1.0;
inline constexpr double GAME_OVER_MAX_SECONDS = 2.0;

constexpr double max_seconds(Sound sound) {
    return sound == Sound::GAME_OVER ? GAME_OVER_MAX_SECONDS : MAX_SECONDS;
}

// A sound answers its event at once: within ONSET_LIMIT_S it reaches ONSET_BELOW_PEAK_DB
// under its own peak.
inline constexpr double ONSET_LIMIT_S = 0.005;
inline constexpr double ONSET_BELOW_PEAK_DB = 20.0;

// The same ceiling as the music's, so a sound never clips when it plays over a track.
inline constexpr double PEAK_LIMIT_DBFS = -1.0;

// A sound ends without a click: its last END_WINDOW_S stay below END_LIMIT_DBFS, so the
// mixer's stop at the last sample is no step.
inline constexpr double END_WINDOW_S = 0.002;
inline constexpr double END_LIMIT_DBFS = -60.0;

// Loudness is K-weighted over the loudest LOUDNESS_WINDOW_S of a sound: about as long as
// the ear sums a short sound over, so a short tick counts by its energy and a long
// sound by its loudest part (levels::loudest_window_lufs).
inline constexpr double LOUDNESS_WINDOW_S = 0.2;
// Every sound is made to this loudness, less its own offset below: a little under the
// music's own (its loudest 200 ms reach about -11 LUFS, three seconds of it about -13),
// so that a sound is heard clearly through the music without standing on top of it.
inline constexpr double TARGET_LUFS = -14.0;
// How far a shipped sound may lie from its own target; so, once their offsets are taken
// away, no two sounds lie more than twice this apart.
inline constexpr double LOUDNESS_TOLERANCE_DB = 0.5;

// The sounds that sit below the rest on purpose, by how many dB: the ones that come
// many times a second or with every piece, which the player should hear without
// listening for them.
constexpr double level_offset_db(Sound sound) {
    switch (sound) {
        // A held move repeats every few frames.
        case Sound::MOVE: return -12.0;
        // One a row while the key is held: the quietest.
        case Sound::SOFT_DROP: return -15.0;
        case Sound::ROTATE: return -4.0;
        // Every piece ends with one.
        case Sound::LOCK: return -3.0;
        case Sound::MENU_MOVE: return -6.0;
        default: return 0.0;
    }
}

constexpr double target_lufs(Sound sound) { return TARGET_LUFS + level_offset_db(sound); }

}  // namespace ntk::sound_limits
