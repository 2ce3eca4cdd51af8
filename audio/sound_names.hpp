#pragma once
// The sound effects by name: the one table the generator, its checks and the game's own
// code share. Plain data only, so that including it pulls in neither the synthesiser nor
// the mixer.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ntk::sound_names {

enum class Sound {
    MOVE,
    ROTATE,
    HOLD,
    SOFT_DROP,
    HARD_DROP_SHORT,
    HARD_DROP_MEDIUM,
    HARD_DROP_LONG,
    LOCK,
    CLEAR_1,
    CLEAR_2,
    CLEAR_3,
    CLEAR_4,
    LEVEL_UP,
    GAME_OVER,
    PAUSE,
    RESUME,
    MENU_MOVE,
    MENU_CONFIRM,
};

inline constexpr std::size_t SOUND_COUNT = 18;

// The names, in the order of `Sound`. The build reads this list to know the files the
// generator makes, so it stays one quoted name after another.
inline constexpr std::array<std::string_view, SOUND_COUNT> NAMES{
    "MOVE",    "ROTATE",  "HOLD",    "SOFT_DROP", "HARD_DROP_SHORT", "HARD_DROP_MEDIUM",
    "HARD_DROP_LONG", "LOCK", "CLEAR_1", "CLEAR_2", "CLEAR_3", "CLEAR_4",
    "LEVEL_UP", "GAME_OVER", "PAUSE", "RESUME", "MENU_MOVE", "MENU_CONFIRM",
};

constexpr std::string_view name(Sound sound) { return NAMES[static_cast<std::size_t>(sound)]; }

// Every sound, in the order of `Sound`.
constexpr std::array<Sound, SOUND_COUNT> all_sounds() {
    std::array<Sound, SOUND_COUNT> sounds{};
    for (std::size_t i = 0; i < SOUND_COUNT; ++i) {
        sounds[i] = static_cast<Sound>(i);
    }
    return sounds;
}

// The folder, below the assets folder, that holds the sound files.
inline constexpr std::string_view FOLDER = "sounds";

// The sound's file in FOLDER: its name in lower case, as a WAV file ("clear_4.wav").
inline std::string file_name(Sound sound) {
    std::string file(name(sound));
    for (char& c : file) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return file + ".wav";
}

// A hard drop sounds heavier the further the piece fell: below MEDIUM_DROP_ROWS rows it
// is the short knock, from LONG_DROP_ROWS rows on the long one.
inline constexpr int MEDIUM_DROP_ROWS = 6;
inline constexpr int LONG_DROP_ROWS = 14;

constexpr Sound hard_drop_sound(int rows_fallen) {
    if (rows_fallen >= LONG_DROP_ROWS) {
        return Sound::HARD_DROP_LONG;
    }
    return rows_fallen >= MEDIUM_DROP_ROWS ? Sound::HARD_DROP_MEDIUM : Sound::HARD_DROP_SHORT;
}

// CLEAR_1 to CLEAR_4 for one to four rows cleared at once.
constexpr Sound clear_sound(int rows) {
    if (rows < 1 || rows > 4) {
        throw std::invalid_argument("a clear takes 1 to 4 rows, got " + std::to_string(rows));
    }
    return static_cast<Sound>(static_cast<int>(Sound::CLEAR_1) + rows - 1);
}

}  // namespace ntk::sound_names
