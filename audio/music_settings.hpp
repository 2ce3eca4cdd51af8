#pragma once
// The music preference: whether music plays and at which of ten volume steps, and the
// gain curve behind the steps. The preference file (settings_store) reads and writes it.
namespace ntk {
namespace music_settings {

// There is no step 0: silencing is the on/off switch's job alone.
inline constexpr int VOLUME_MIN = 1;
inline constexpr int VOLUME_MAX = 10;
inline constexpr bool DEFAULT_ENABLED = true;
inline constexpr int DEFAULT_VOLUME = 8;
inline constexpr double DB_PER_STEP = 3.0;

struct MusicSettings {
    bool enabled = DEFAULT_ENABLED;
    int volume = DEFAULT_VOLUME;  // always within VOLUME_MIN..VOLUME_MAX
    friend bool operator==(const MusicSettings&, const MusicSettings&) = default;
};

inline constexpr MusicSettings DEFAULT{DEFAULT_ENABLED, DEFAULT_VOLUME};

// Linear amplitude of a step: every step is the same number of decibels apart.
double gain(int volume);
// 0.0 while music is off, else the gain of the step.
double effective_gain(const MusicSettings& settings);

MusicSettings toggled(const MusicSettings& settings);
// Raising the volume never turns music on; both clamp at the ends of the scale.
MusicSettings louder(const MusicSettings& settings);
MusicSettings quieter(const MusicSettings& settings);

}  // namespace music_settings

using music_settings::MusicSettings;

}  // namespace ntk
