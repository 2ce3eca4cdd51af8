#pragma once
// The sound effects as the game plays them: every file loaded once at the start, each
// sound started the moment its frame asks for it, at the volume of the sound setting.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "audio/audio.hpp"
#include "audio/sound_names.hpp"
#include "audio/sound_settings.hpp"

namespace ntk::sound_player {

// The folder beside the program that holds the sound files: "sounds" in the assets
// folder the music's folder sits in.
std::filesystem::path sounds_dir();

class SoundPlayer {
  public:
    // Loads every sound in `folder` (sound_names::file_name) and applies the settings.
    // Without a backend the SDL2_mixer one is used. No audio output: every sound is
    // silent. A sound whose file is missing or cannot be loaded is silent too, with one
    // line on `notes` (standard error when absent) saying which and why; the others play.
    explicit SoundPlayer(std::unique_ptr<audio::SoundBackend> backend = nullptr,
                         const SoundSettings& settings = sound_settings::DEFAULT,
                         const std::filesystem::path& folder = sounds_dir(),
                         std::ostream* notes = nullptr);

    // No audio output could be had, or the backend failed mid-play.
    bool silent() const { return silent_; }
    // Whether the sound's file was loaded (never in silent mode).
    bool loaded(sound_names::Sound sound) const;
    const SoundSettings& settings() const { return settings_; }
    // The unquantised gain last applied to the sounds (0.0 while they are off).
    double output_gain() const { return output_gain_; }

    // Starts each sound at once, all of them together; nothing while the sounds are off.
    void play(std::span<const sound_names::Sound> sounds);
    // Sets every sound's own volume, so turning them off silences one still ringing.
    void apply_settings(const SoundSettings& settings);

  private:
    void load_all(const std::filesystem::path& folder, std::ostream& notes);
    // A backend that raises (its device gone mid-play) leaves the sounds silent and the
    // game playing on.
    template <class Commands>
    void drive_backend(Commands commands);
    void set_all_volumes();

    std::unique_ptr<audio::SoundBackend> backend_;
    // By sound_names::Sound; none for a sound that did not load.
    std::array<std::optional<audio::Sound>, sound_names::SOUND_COUNT> sounds_{};
    SoundSettings settings_;
    double output_gain_ = 0.0;
    bool silent_ = false;
};

}  // namespace ntk::sound_player
