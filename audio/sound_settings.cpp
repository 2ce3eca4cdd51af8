/*
 * Turns the sound setting into the one gain that the sound player hands to its backend.
 */
#include "audio/sound_settings.hpp"

#include <stdexcept>
#include <string>

namespace ntk::sound_settings {

double effective_gain(const SoundSettings& settings) {
    // Checked before the on/off switch, so a volume out of range throws even while the sounds are
    // off.
    if (settings.volume < music_settings::VOLUME_MIN ||
        settings.volume > music_settings::VOLUME_MAX) {
        throw std::invalid_argument("sound volume must be in " +
                                    std::to_string(music_settings::VOLUME_MIN) + ".." +
                                    std::to_string(music_settings::VOLUME_MAX) + ", got " +
                                    std::to_string(settings.volume));
    }
    return settings.enabled ? music_settings::gain(settings.volume) : 0.0;
}

}  // namespace ntk::sound_settings
