/*
 * Loads each sound through the backend once, then starts the loaded handles by enum index. The
 * constructor opens the backend, loads, and only then sets volumes, since an empty slot has no
 * volume to set. Volume and play commands go through drive_backend, where one exception turns
 * silent_ on for good; play and apply_settings test that flag before they reach the backend.
 */
#include "audio/sound_player.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "audio/music_tiers.hpp"
#include "rules/errors.hpp"

namespace ntk::sound_player {

namespace fs = std::filesystem;
using sound_names::Sound;

namespace {

std::size_t index_of(Sound sound) {
    return static_cast<std::size_t>(sound);
}

}  // namespace

fs::path sounds_dir() {
    return music_tiers::music_dir().parent_path() / sound_names::FOLDER;
}

SoundPlayer::SoundPlayer(std::unique_ptr<audio::SoundBackend> backend,
                         const SoundSettings& settings, const fs::path& folder,
                         std::ostream* notes)
    : backend_(backend ? std::move(backend) : std::make_unique<audio::SdlSoundBackend>()),
      settings_(settings),
      output_gain_(sound_settings::effective_gain(settings)) {
    silent_ = !backend_->open();
    if (!silent_) {
        load_all(folder, notes ? *notes : std::cerr);
        drive_backend([this] { set_all_volumes(); });
    }
}

void SoundPlayer::load_all(const fs::path& folder, std::ostream& notes) {
    for (const Sound sound : sound_names::all_sounds()) {
        const fs::path path = folder / sound_names::file_name(sound);
        try {
            // A load that throws leaves this slot empty, and play and set_all_volumes skip empty
            // slots.
            sounds_[index_of(sound)] = backend_->load(path);
        } catch (const std::exception& error) {
            // One sound short is no reason to stop a game: it stays silent, and says so.
            notes << "sound " << sound_names::name(sound) << ": cannot load " << path.string()
                  << ": " << ntk::message_with_causes(error) << '\n';
        }
    }
}

bool SoundPlayer::loaded(Sound sound) const {
    return sounds_[index_of(sound)].has_value();
}

template <class Commands>
void SoundPlayer::drive_backend(Commands commands) {
    try {
        commands();
    } catch (const std::exception&) {
        silent_ = true;
        // Emptying the slots makes loaded() answer false from here on, matching silent_.
        sounds_.fill(std::nullopt);
    }
}

void SoundPlayer::set_all_volumes() {
    for (const std::optional<audio::Sound>& sound : sounds_) {
        if (sound) {
            backend_->set_volume(*sound, output_gain_);
        }
    }
}

void SoundPlayer::play(std::span<const Sound> sounds) {
    if (silent_ || output_gain_ == 0.0) {
        return;
    }
    drive_backend([&] {
        for (const Sound sound : sounds) {
            if (const std::optional<audio::Sound>& loaded = sounds_[index_of(sound)]) {
                backend_->play(*loaded);
            }
        }
    });
}

void SoundPlayer::apply_settings(const SoundSettings& settings) {
    // Computed before anything is stored: a volume out of range throws here and leaves the old
    // settings and gain in place.
    const double gain = sound_settings::effective_gain(settings);
    settings_ = settings;
    // A volume step while the sounds are off gives 0.0 both times, so the settings are kept
    // without a backend call.
    if (gain == output_gain_) {
        return;
    }
    output_gain_ = gain;
    if (!silent_) {
        drive_backend([this] { set_all_volumes(); });
    }
}

}  // namespace ntk::sound_player
