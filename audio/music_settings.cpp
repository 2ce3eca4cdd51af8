/*
 * Turns a volume step into a linear amplitude and makes changed copies of the settings, leaving
 * the one passed in untouched.
 */
#include "audio/music_settings.hpp"

#include <algorithm>
#include <cmath>

namespace ntk::music_settings {
namespace {

MusicSettings _with_volume(const MusicSettings& settings, int volume) {
    return MusicSettings{settings.enabled, std::clamp(volume, VOLUME_MIN, VOLUME_MAX)};
}

}  // namespace

// Step 10 gives 1.0; step 8 is 6 dB lower, about 0.5; step 1 is 27 dB lower, about 0.045.
double gain(int volume) {
    return std::pow(10.0, -DB_PER_STEP * (VOLUME_MAX - volume) / 20.0);
}

double effective_gain(const MusicSettings& settings) {
    return settings.enabled ? gain(settings.volume) : 0.0;
}

MusicSettings toggled(const MusicSettings& settings) {
    return MusicSettings{!settings.enabled, settings.volume};
}

MusicSettings louder(const MusicSettings& settings) {
    return _with_volume(settings, settings.volume + 1);
}

MusicSettings quieter(const MusicSettings& settings) {
    return _with_volume(settings, settings.volume - 1);
}

}  // namespace ntk::music_settings
