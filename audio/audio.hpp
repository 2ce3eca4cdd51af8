#pragma once
// The level-tiered music player and the mixer it drives. All ten tracks are decoded
// when the player is made; afterwards it only plays, fades, stops, pauses, resumes and
// sets volumes, so no frame ever waits for a decode.
#include <SDL_audio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/music_settings.hpp"
#include "audio/music_tiers.hpp"
#include "rules/game.hpp"
#include "shell/render_scale.hpp"

namespace ntk {
namespace audio {

inline constexpr int MIXER_FREQUENCY = 44100;
// Signed 16-bit samples in the machine's own byte order.
inline constexpr int MIXER_SIZE = -16;
inline constexpr std::uint16_t MIXER_FORMAT = AUDIO_S16SYS;
inline constexpr int MIXER_CHANNELS = 2;
// Sample frames per mixed buffer: 11.6 ms. A sound started in a frame is mixed into the
// next buffer, so it reaches the output within one buffer of its frame (and a device that
// queues one more buffer adds one more); at 1024 frames that was up to 23 ms and more on
// a busy machine, over the 25 ms by which a sound still seems to come with its event.
inline constexpr int MIXER_BUFFER = 512;
inline constexpr int CROSSFADE_MS = 1500;
inline constexpr int GAME_OVER_FADE_MS = 1500;
// The two mixer channels reserved for music; a crossfade needs both at once.
inline constexpr std::array<int, 2> MUSIC_CHANNELS = {0, 1};
// The channels after the music's, where the sound effects play: each sound starts at
// once on one of its own, so none cuts the music or waits behind another. More than the
// busiest play needs (a held move repeats twenty times a second under a clear, a level-up
// and a game over that ring for up to two seconds); when every one is busy, the sound
// that has played longest gives way.
inline constexpr int EFFECT_CHANNEL_COUNT = 16;
inline constexpr int FIRST_EFFECT_CHANNEL = static_cast<int>(MUSIC_CHANNELS.size());
inline constexpr int LOOP_FOREVER = -1;

// A track that is missing or cannot be decoded. When a lower-level error caused it,
// that error is attached as a nested exception (std::rethrow_if_nested).
class TrackLoadError : public std::runtime_error {
  public:
    TrackLoadError(int tier, std::filesystem::path path);

    int tier() const { return tier_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    int tier_;
    std::filesystem::path path_;
};

// The largest track file read: the shipped tracks are well under a megabyte each, and
// a file this size already holds over an hour of music. A bigger one is refused before
// any of it is read, where reading it whole would hold up the start for as long as the
// disk takes and could take every byte of memory.
inline constexpr std::uintmax_t MAX_TRACK_FILE_BYTES = 64 * 1024 * 1024;

// The bytes of a track file. Looked at before anything is allocated: anything but a
// regular file of at most MAX_TRACK_FILE_BYTES is refused by raising, saying what it is
// ("a FIFO, not a regular file", "3000000000 bytes, more than the 64 MiB a track may
// be"), a missing or unreadable file with the system's error.
std::string read_track_file(const std::filesystem::path& path);

// Whether `bytes` hold a whole Ogg stream: well-formed pages (each starting "OggS", its
// segment table and body inside the bytes) that end exactly at the last byte, on a page
// marked end-of-stream. A track cut short fails this even when what is left of it still
// decodes, as a shorter loop.
bool is_whole_ogg_stream(std::string_view bytes);

// A decoded track as a backend hands it out; meaningful only to that backend.
struct Sound {
    std::size_t id = 0;
    friend bool operator==(const Sound&, const Sound&) = default;
};

// What decoding one track gave: its sound, or the error that stopped it.
struct Loaded {
    std::optional<Sound> sound;
    std::exception_ptr error;  // set exactly when there is no sound
};

// The few mixer operations the player needs, so that any backend with them (one that
// records the calls, for instance) can stand in for the real mixer. A command that
// raises (the device failed) turns the player silent; the game plays on.
class MixerBackend {
  public:
    virtual ~MixerBackend() = default;

    // Opens the audio output in the required format; false when it cannot be had.
    virtual bool open() = 0;
    // Decodes a whole track; raises on a file or mixer error.
    virtual Sound load(const std::filesystem::path& path) = 0;
    // Decodes every track: one result per track in order up to and including the first
    // that fails (the tracks after it are not needed), or one for each when none fails.
    // This one loads them one after another; a backend that can decode several at once
    // does so, and reports exactly what loading them in order would.
    virtual std::vector<Loaded> load_all(const std::vector<std::filesystem::path>& paths);
    // `loops` more repetitions (LOOP_FOREVER: endless); fade_ms 0 starts at full volume.
    virtual void play(int channel, Sound sound, int loops, int fade_ms) = 0;
    // Fades the channel to silence over `ms`, then halts it.
    virtual void fadeout(int channel, int ms) = 0;
    virtual void stop(int channel) = 0;
    virtual void pause(int channel) = 0;
    virtual void unpause(int channel) = 0;
    // The sound's own volume, 0.0..1.0. Channel fades never overwrite it.
    virtual void set_volume(Sound sound, double volume) = 0;
};

// The mixer of SDL2_mixer; with SdlSoundBackend, which plays the sound effects on it, the
// only code that touches that library. Decoded sounds are
// kept by the open resources owner and shared (see the cache in the source), so every
// backend gets the same chunk for the same file and format, and they share their volume.
// A backend's sounds are valid while that owner stays open.
// A backend with no audio output: its open() fails, so a player over it is silent and
// never calls it again. For drivers that replay games without sound.
class SilentBackend final : public MixerBackend {
  public:
    bool open() override { return false; }
    Sound load(const std::filesystem::path&) override { return Sound{0}; }
    void play(int, Sound, int, int) override {}
    void fadeout(int, int) override {}
    void stop(int) override {}
    void pause(int) override {}
    void unpause(int) override {}
    void set_volume(Sound, double) override {}
};

// The few mixer operations the sound effects need, so that a backend that records the
// calls can stand in for the real mixer.
class SoundBackend {
  public:
    virtual ~SoundBackend() = default;

    // Opens the audio output in the required format; false when it cannot be had.
    virtual bool open() = 0;
    // Loads a whole sound file; raises, saying why, on a file or mixer error.
    virtual Sound load(const std::filesystem::path& path) = 0;
    // Starts the sound once, at once, on an effect channel of its own.
    virtual void play(Sound sound) = 0;
    // The sound's own volume, 0.0..1.0.
    virtual void set_volume(Sound sound, double volume) = 0;
};

// No audio output: its open() fails, so the sounds over it are silent.
class SilentSoundBackend final : public SoundBackend {
  public:
    bool open() override { return false; }
    Sound load(const std::filesystem::path&) override { return Sound{0}; }
    void play(Sound) override {}
    void set_volume(Sound, double) override {}
};

class SdlMixerBackend final : public MixerBackend {
  public:
    bool open() override;
    Sound load(const std::filesystem::path& path) override;
    // Decodes the tracks not yet in the shared cache on every core at once.
    std::vector<Loaded> load_all(const std::vector<std::filesystem::path>& paths) override;
    void play(int channel, Sound sound, int loops, int fade_ms) override;
    void fadeout(int channel, int ms) override;
    void stop(int channel) override;
    void pause(int channel) override;
    void unpause(int channel) override;
    void set_volume(Sound sound, double volume) override;

    // The chunk behind a sound this backend loaded.
    Mix_Chunk& chunk(Sound sound) const;

    // For the program's shutdown: closes the audio output however often it was opened
    // and unloads the decoders. Decoded sounds stay valid for a later open in the same
    // format.
    static void close_mixer();

  private:
    std::vector<Mix_Chunk*> chunks_;  // owned by the resources owner's decode cache
};

// The sound effects on SDL2_mixer. The chunks are this backend's own and freed with it,
// which the program does before the mixer stops.
class SdlSoundBackend final : public SoundBackend {
  public:
    bool open() override;
    Sound load(const std::filesystem::path& path) override;
    void play(Sound sound) override;
    void set_volume(Sound sound, double volume) override;

    // The chunk behind a sound this backend loaded.
    Mix_Chunk& chunk(Sound sound) const;

  private:
    std::vector<render::ChunkPtr> chunks_;
};

class MusicPlayer {
  public:
    // Decodes every track (in tier order) and applies the settings. Without a backend
    // the SDL2_mixer one is used. When the audio output cannot be opened the player is
    // silent: it still checks that every track file is there and whole, but decodes
    // nothing and never calls the backend again. A backend that fails later (on any
    // command) makes the player silent in the same way. Raises invalid_argument for a
    // level below 1 or a track list that is not TIER_COUNT long, and TrackLoadError for
    // the first track that is missing, cut short or cannot be decoded.
    explicit MusicPlayer(std::int64_t start_level, std::unique_ptr<MixerBackend> backend = nullptr,
                         std::vector<std::filesystem::path> tracks = music_tiers::track_paths(),
                         const MusicSettings& settings = music_settings::DEFAULT);

    int start_tier() const { return start_tier_; }
    // The tier on the current channel; none while stopped.
    std::optional<int> tier() const { return tier_; }
    // The tier the last observation asked for; none in GAME_OVER.
    std::optional<int> target_tier() const { return target_tier_; }
    bool paused() const { return paused_; }
    // No audio output could be had, or the backend failed mid-play (the device gone).
    bool silent() const { return silent_; }
    // The unquantised gain last applied to the sounds (0.0 while music is off).
    double output_gain() const { return output_gain_; }

    // The one operation that changes what plays; acts only on a difference from what
    // the player is already doing.
    void observe(game::GameState state, std::int64_t level);
    // Sets every sound's own volume; never starts, stops, fades, pauses or resumes.
    void apply_settings(const MusicSettings& settings);

  private:
    void load_tracks(const std::vector<std::filesystem::path>& tracks);
    static void check_track_files(const std::vector<std::filesystem::path>& tracks);
    // Runs one change's backend commands. A backend that fails partway (its device gone
    // mid-play) leaves the music silent and the game playing on.
    void drive_backend(const std::function<void()>& commands);
    void fall_silent();
    void set_all_volumes();
    void stop_all();
    void pause_all();
    void unpause_all();
    void play_tier(int target);
    int current_channel() const { return MUSIC_CHANNELS[current_]; }
    int other_channel() const { return MUSIC_CHANNELS[1 - current_]; }
    Sound sound_for(int tier) const;

    int start_tier_;
    std::unique_ptr<MixerBackend> backend_;
    std::vector<Sound> sounds_;  // tier order; empty when silent
    std::optional<int> tier_;
    std::optional<int> target_tier_;
    bool paused_ = false;
    std::size_t current_ = 0;  // index into MUSIC_CHANNELS
    bool fading_out_ = false;  // a game-over fade may still be sounding
    double output_gain_ = 0.0;
    bool silent_ = false;
};

}  // namespace audio

using audio::MusicPlayer;

}  // namespace ntk
