#pragma once
// The sound effects' own setting, apart from the music's: on or off, and a volume on the
// music's ten steps and gain curve.
#include "audio/music_settings.hpp"

namespace ntk {
namespace sound_settings {

inline constexpr bool DEFAULT_ENABLED = true;
inline constexpr int DEFAULT_VOLUME = music_settings::DEFAULT_VOLUME;

struct SoundSettings {
    bool enabled = DEFAULT_ENABLED;
    int volume = DEFAULT_VOLUME;  // music_settings::VOLUME_MIN..VOLUME_MAX
    friend bool operator==(const SoundSettings&, const SoundSettings&) = default;
};

inline constexpr SoundSettings DEFAULT{DEFAULT_ENABLED, DEFAULT_VOLUME};

// 0.0 while the sounds are off, else the music's gain for the step. A volume outside the
// steps raises invalid_argument.
double effective_gain(const SoundSettings& settings);

}  // namespace sound_settings

using sound_settings::SoundSettings;

}  // namespace ntk
