#include "audio/audio.hpp"

#include <SDL_mixer.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "audio/track_decoding.hpp"
#include "shell/resources.hpp"

namespace ntk::audio {
namespace fs = std::filesystem;
namespace {

using render::ChunkPtr;
using render::StreamPtr;

struct MixerFormat {
    int frequency = 0;
    std::uint16_t format = 0;
    int channels = 0;
    friend auto operator<=>(const MixerFormat&, const MixerFormat&) = default;
};

inline constexpr MixerFormat REQUIRED_FORMAT{MIXER_FREQUENCY, MIXER_FORMAT, MIXER_CHANNELS};
static_assert(SDL_AUDIO_BITSIZE(MIXER_FORMAT) == -MIXER_SIZE && SDL_AUDIO_ISSIGNED(MIXER_FORMAT));

// The format the mixer is open in, or none while it is closed. Also how many times it
// has been opened, since each open must be matched by a close.
std::pair<std::optional<MixerFormat>, int> _open_format() {
    MixerFormat format;
    const int times_open = Mix_QuerySpec(&format.frequency, &format.format, &format.channels);
    if (times_open == 0) {
        return {std::nullopt, 0};
    }
    return {format, times_open};
}

void _close_mixer(int times_open) {
    for (int i = 0; i < times_open; ++i) {
        Mix_CloseAudio();
    }
}

// A decoded chunk holds samples in the format the mixer had when it was decoded, so the
// format is part of the key. Kept by the open resources owner, which the program holds
// for its run: a track is decoded once per run, and every chunk is freed before the
// mixer stops.
using CacheKey = std::tuple<std::string, MixerFormat>;

struct DecodedTracks {
    std::map<CacheKey, ChunkPtr> by_key;
};

std::map<CacheKey, ChunkPtr>& _decode_cache() {
    return resources::slot<DecodedTracks>().by_key;
}

std::runtime_error _mixer_error(const std::string& what) {
    return std::runtime_error(what + ": " + Mix_GetError());
}

// The fixed part of an Ogg page header: capture pattern, version, header type, granule
// position, serial and sequence numbers, checksum, and then the count of lacing values
// that make up the segment table.
constexpr std::string_view OGG_CAPTURE_PATTERN = "OggS";
constexpr std::size_t OGG_HEADER_TYPE_AT = 5;
constexpr std::size_t OGG_SEGMENT_COUNT_AT = 26;
constexpr std::size_t OGG_FIXED_HEADER_SIZE = 27;
constexpr unsigned OGG_END_OF_STREAM = 0x04;

unsigned _byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The size of the page at the start of `bytes`, header and body, or none when it is not
// a well-formed page or does not fit.
std::optional<std::size_t> _ogg_page_size(std::string_view bytes) {
    if (bytes.size() < OGG_FIXED_HEADER_SIZE || !bytes.starts_with(OGG_CAPTURE_PATTERN)) {
        return std::nullopt;
    }
    const std::size_t header_size = OGG_FIXED_HEADER_SIZE + _byte_at(bytes, OGG_SEGMENT_COUNT_AT);
    if (bytes.size() < header_size) {
        return std::nullopt;
    }
    std::size_t page_size = header_size;
    for (std::size_t at = OGG_FIXED_HEADER_SIZE; at < header_size; ++at) {
        page_size += _byte_at(bytes, at);
    }
    if (bytes.size() < page_size) {
        return std::nullopt;
    }
    return page_size;
}

// What stands where a track should be, as a refusal names it.
std::string _what_it_is(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::character:
            return "a character device";
        case fs::file_type::block:
            return "a block device";
        default:
            return "something";
    }
}

// A regular file (never a pipe, which reading would wait on) holding a whole Ogg stream;
// otherwise raises, saying why, to be the cause of the track's load error.
std::string _whole_track_file(const fs::path& path) {
    std::string bytes = read_track_file(path);
    if (!is_whole_ogg_stream(bytes)) {
        throw std::runtime_error("not a whole Ogg stream (cut short or damaged)");
    }
    return bytes;
}

}  // namespace

std::string read_track_file(const fs::path& path) {
    std::error_code why;
    const fs::file_status status = fs::status(path, why);
    if (why) {
        throw std::system_error(why);
    }
    if (!fs::is_regular_file(status)) {
        throw std::runtime_error(_what_it_is(status.type()) + ", not a regular file");
    }
    const std::uintmax_t size = fs::file_size(path, why);
    if (why) {
        throw std::system_error(why);
    }
    if (size > MAX_TRACK_FILE_BYTES) {
        throw std::runtime_error(std::to_string(size) + " bytes, more than the " +
                                 std::to_string(MAX_TRACK_FILE_BYTES / (1024 * 1024)) +
                                 " MiB a track may be");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
    }
    return bytes;
}

bool is_whole_ogg_stream(std::string_view bytes) {
    bool ended_stream = false;
    while (!bytes.empty()) {
        const std::optional<std::size_t> page_size = _ogg_page_size(bytes);
        if (!page_size) {
            return false;
        }
        ended_stream = (_byte_at(bytes, OGG_HEADER_TYPE_AT) & OGG_END_OF_STREAM) != 0;
        bytes.remove_prefix(*page_size);
    }
    return ended_stream;
}

TrackLoadError::TrackLoadError(int tier, fs::path path)
    : std::runtime_error("music tier " + std::to_string(tier) + ": cannot load " + path.string()),
      tier_(tier),
      path_(std::move(path)) {}

namespace {

// Marks the effect channels, so a sound finds a free one among them and never a music one.
constexpr int EFFECT_GROUP = 1;

// Opens the mixer in the one format the game's sounds are decoded for, unless it already
// is, and lays out its channels: the music's two reserved, the effects' pool after them.
// False when no output in that format can be had.
bool _open_mixer() {
    auto [format, times_open] = _open_format();
    if (format && *format != REQUIRED_FORMAT) {
        _close_mixer(times_open);
        format.reset();
    }
    if (!format) {
        // No format changes allowed: SDL converts to whatever the device really wants,
        // so the mixer itself always runs in the one format the tracks are decoded for.
        if (Mix_OpenAudioDevice(MIXER_FREQUENCY, MIXER_FORMAT, MIXER_CHANNELS, MIXER_BUFFER,
                                nullptr, 0) != 0) {
            return false;
        }
    }
    if (_open_format().first != REQUIRED_FORMAT) {
        return false;
    }
    Mix_AllocateChannels(FIRST_EFFECT_CHANNEL + EFFECT_CHANNEL_COUNT);
    Mix_ReserveChannels(static_cast<int>(MUSIC_CHANNELS.size()));
    Mix_GroupChannels(FIRST_EFFECT_CHANNEL, FIRST_EFFECT_CHANNEL + EFFECT_CHANNEL_COUNT - 1,
                      EFFECT_GROUP);
    return true;
}

// The mixer keeps a sound's volume as an integer out of MIX_MAX_VOLUME; floor, as its own
// scale does.
void _set_chunk_volume(Mix_Chunk& chunk, double volume) {
    Mix_VolumeChunk(&chunk, static_cast<int>(std::floor(volume * MIX_MAX_VOLUME)));
}

}  // namespace

bool SdlMixerBackend::open() {
    if (!_open_mixer()) {
        return false;
    }
    for (const int channel : MUSIC_CHANNELS) {
        Mix_HaltChannel(channel);
    }
    return true;
}

void SdlMixerBackend::close_mixer() {
    _close_mixer(_open_format().second);
    Mix_Quit();
}

namespace {

// One file to decode, as the cache names it, and the tracks that are that file.
struct Decoding {
    CacheKey key;
    std::vector<std::size_t> tracks;
    std::string bytes;                  // the file, read and found whole
    std::optional<DecodedTrack> ready;  // decoded on a worker; none: SDL_mixer decodes it
    std::exception_ptr error;
};

// The decoders read a track through SDL's memory stream, whose size is an int.
static_assert(MAX_TRACK_FILE_BYTES <= static_cast<std::uintmax_t>(INT_MAX));

// SDL_mixer's own decoder, for any track not decoded on a worker and for the sound
// effects. Main thread only.
ChunkPtr decode_with_mixer(const std::string& bytes) {
    const StreamPtr file(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!file) {
        throw _mixer_error("cannot open");
    }
    // The file stays ours to close: the mixer leaks it when it does not know the format.
    ChunkPtr chunk(Mix_LoadWAV_RW(file.get(), 0));
    if (!chunk) {
        throw _mixer_error("cannot decode");
    }
    return chunk;
}

// A chunk that takes the decoded samples over, so that freeing it frees them, as it
// frees the samples of a chunk SDL_mixer decoded. The decoder refuses a track longer
// than a chunk's length can count.
static_assert(MAX_DECODED_BYTES <= std::numeric_limits<Uint32>::max());
ChunkPtr chunk_holding(DecodedTrack track) {
    ChunkPtr chunk(Mix_QuickLoad_RAW(track.samples.get(), static_cast<Uint32>(track.bytes)));
    if (!chunk) {
        throw _mixer_error("cannot decode");
    }
    chunk->allocated = 1;
    static_cast<void>(track.samples.release());
    return chunk;
}

// Reads, checks and (when it is in the mixer's rate and channel count) decodes the file:
// the part of loading that any thread may do.
void prepare(Decoding& job, const MixerFormat& format) {
    try {
        // Read once and checked whole: the decoder would play what is left of a track cut
        // short.
        job.bytes = _whole_track_file(std::get<0>(job.key));
        if (format.format == MIXER_FORMAT) {
            job.ready = decode_in_mixer_format(job.bytes, format.frequency, format.channels);
        }
    } catch (...) {
        job.error = std::current_exception();
    }
}

}  // namespace

std::vector<Loaded> MixerBackend::load_all(const std::vector<fs::path>& paths) {
    std::vector<Loaded> loaded;
    for (const fs::path& path : paths) {
        try {
            loaded.push_back(Loaded{load(path), nullptr});
        } catch (...) {
            loaded.push_back(Loaded{std::nullopt, std::current_exception()});
            break;
        }
    }
    return loaded;
}

Sound SdlMixerBackend::load(const fs::path& path) {
    const Loaded loaded = load_all({path}).front();
    if (loaded.error) {
        std::rethrow_exception(loaded.error);
    }
    return *loaded.sound;
}

std::vector<Loaded> SdlMixerBackend::load_all(const std::vector<fs::path>& paths) {
    const std::optional<MixerFormat> format = _open_format().first;
    auto& cache = _decode_cache();
    // Each track's key, or the error that came before it had one.
    std::vector<std::optional<CacheKey>> keys(paths.size());
    std::vector<std::exception_ptr> errors(paths.size());
    std::vector<Decoding> decodings;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            if (!format) {
                throw std::runtime_error("the audio output is not open");
            }
            // Raises filesystem_error for a missing file.
            keys[i] = CacheKey{fs::canonical(paths[i]).string(), *format};
        } catch (...) {
            errors[i] = std::current_exception();
            continue;
        }
        if (cache.contains(*keys[i])) {
            continue;
        }
        const auto same = std::find_if(decodings.begin(), decodings.end(),
                                       [&](const Decoding& job) { return job.key == *keys[i]; });
        if (same != decodings.end()) {
            same->tracks.push_back(i);
        } else {
            decodings.push_back(Decoding{*keys[i], {i}, {}, std::nullopt, nullptr});
        }
    }
    // Decoding is most of the program's start: every core takes a share.
    for_each_on_every_core(decodings.size(),
                           [&](std::size_t d) { prepare(decodings[d], *format); });
    for (Decoding& job : decodings) {
        try {
            if (job.error) {
                std::rethrow_exception(job.error);
            }
            ChunkPtr chunk =
                job.ready ? chunk_holding(std::move(*job.ready)) : decode_with_mixer(job.bytes);
            cache.emplace(job.key, std::move(chunk));
        } catch (...) {
            for (const std::size_t track : job.tracks) {
                errors[track] = std::current_exception();
            }
        }
    }
    // What loading them in order gives: every sound up to the first track that failed.
    std::vector<Loaded> loaded;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (errors[i]) {
            loaded.push_back(Loaded{std::nullopt, errors[i]});
            break;
        }
        chunks_.push_back(cache.at(*keys[i]).get());
        loaded.push_back(Loaded{Sound{chunks_.size() - 1}, nullptr});
    }
    return loaded;
}

Mix_Chunk& SdlMixerBackend::chunk(Sound sound) const {
    return *chunks_.at(sound.id);
}

void SdlMixerBackend::play(int channel, Sound sound, int loops, int fade_ms) {
    if (fade_ms > 0) {
        Mix_FadeInChannel(channel, &chunk(sound), loops, fade_ms);
    } else {
        Mix_PlayChannel(channel, &chunk(sound), loops);
    }
}

void SdlMixerBackend::fadeout(int channel, int ms) {
    if (Mix_FadeOutChannel(channel, ms) > 0) {
        return;
    }
    // The mixer refuses to fade a channel whose volume is still 0, as it is right after a
    // fade-in starts and before the audio thread has mixed it once. Left alone, such a
    // channel would finish fading in and play on; it is silent, so halting it is the fade.
    if (Mix_Playing(channel) != 0 && Mix_FadingChannel(channel) != MIX_FADING_OUT) {
        Mix_HaltChannel(channel);
    }
}

void SdlMixerBackend::stop(int channel) {
    Mix_HaltChannel(channel);
}

void SdlMixerBackend::pause(int channel) {
    Mix_Pause(channel);
}

void SdlMixerBackend::unpause(int channel) {
    Mix_Resume(channel);
}

void SdlMixerBackend::set_volume(Sound sound, double volume) {
    _set_chunk_volume(chunk(sound), volume);
}

bool SdlSoundBackend::open() {
    return _open_mixer();
}

Sound SdlSoundBackend::load(const fs::path& path) {
    // A sound file is read as a track is (a regular file of bounded size) and decoded
    // into the mixer's format once, here, so starting it later costs nothing.
    chunks_.push_back(decode_with_mixer(read_track_file(path)));
    return Sound{chunks_.size() - 1};
}

Mix_Chunk& SdlSoundBackend::chunk(Sound sound) const {
    return *chunks_.at(sound.id);
}

void SdlSoundBackend::play(Sound sound) {
    int channel = Mix_GroupAvailable(EFFECT_GROUP);
    if (channel == -1) {
        channel = Mix_GroupOldest(EFFECT_GROUP);
    }
    Mix_PlayChannel(channel, &chunk(sound), 0);
}

void SdlSoundBackend::set_volume(Sound sound, double volume) {
    _set_chunk_volume(chunk(sound), volume);
}

MusicPlayer::MusicPlayer(std::int64_t start_level, std::unique_ptr<MixerBackend> backend,
                         std::vector<fs::path> tracks, const MusicSettings& settings)
    : start_tier_(music_tiers::tier_for_level(start_level)) {
    if (tracks.size() != static_cast<std::size_t>(music_tiers::TIER_COUNT)) {
        throw std::invalid_argument("expected " + std::to_string(music_tiers::TIER_COUNT) +
                                    " tracks, got " + std::to_string(tracks.size()));
    }
    backend_ = backend ? std::move(backend) : std::make_unique<SdlMixerBackend>();
    silent_ = !backend_->open();
    if (silent_) {
        check_track_files(tracks);
    } else {
        load_tracks(tracks);
    }
    output_gain_ = music_settings::effective_gain(settings);
    drive_backend([this] { set_all_volumes(); });
}

void MusicPlayer::check_track_files(const std::vector<fs::path>& tracks) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        try {
            _whole_track_file(tracks[i]);
        } catch (const std::exception&) {
            std::throw_with_nested(TrackLoadError(static_cast<int>(i) + 1, tracks[i]));
        }
    }
}

void MusicPlayer::load_tracks(const std::vector<fs::path>& tracks) {
    const std::vector<Loaded> loaded = backend_->load_all(tracks);
    sounds_.reserve(tracks.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (!loaded[i].error) {
            sounds_.push_back(*loaded[i].sound);
            continue;
        }
        try {
            std::rethrow_exception(loaded[i].error);
        } catch (const std::exception&) {
            std::throw_with_nested(TrackLoadError(static_cast<int>(i) + 1, tracks[i]));
        }
    }
    if (sounds_.size() != tracks.size()) {
        throw std::logic_error("the backend loaded " + std::to_string(sounds_.size()) + " of " +
                               std::to_string(tracks.size()) + " tracks and reported no error");
    }
}

Sound MusicPlayer::sound_for(int tier) const {
    return sounds_.at(static_cast<std::size_t>(tier - 1));
}

void MusicPlayer::set_all_volumes() {
    for (const Sound sound : sounds_) {
        backend_->set_volume(sound, output_gain_);
    }
}

void MusicPlayer::apply_settings(const MusicSettings& settings) {
    const double gain = music_settings::effective_gain(settings);
    if (gain == output_gain_) {
        return;
    }
    output_gain_ = gain;
    drive_backend([this] { set_all_volumes(); });
}

void MusicPlayer::observe(game::GameState state, std::int64_t level) {
    std::optional<int> target;
    switch (state) {
        case game::GameState::GAME_OVER:
            break;
        case game::GameState::TITLE:
            target = start_tier_;
            break;
        case game::GameState::PLAYING:
        case game::GameState::PAUSED:
            target = music_tiers::tier_for_level(level);
            break;
    }
    target_tier_ = target;
    if (silent_) {
        return;
    }
    drive_backend([&] {
        if (!target) {
            stop_all();
        } else if (state == game::GameState::PAUSED) {
            pause_all();
        } else {
            play_tier(*target);
        }
    });
}

void MusicPlayer::drive_backend(const std::function<void()>& commands) {
    try {
        commands();
    } catch (const std::exception&) {
        fall_silent();
    }
}

void MusicPlayer::fall_silent() {
    // What still sounds would be out of the player's hands from now on (a pause could
    // no longer hold it), so halt it while the backend still lets us.
    for (const int channel : MUSIC_CHANNELS) {
        try {
            backend_->stop(channel);
        } catch (const std::exception&) {
            // The device is gone with whatever it was playing.
        }
    }
    silent_ = true;
    sounds_.clear();
    tier_.reset();
    paused_ = false;
    fading_out_ = false;
}

void MusicPlayer::stop_all() {
    if (!tier_) {
        return;
    }
    for (const int channel : MUSIC_CHANNELS) {
        if (paused_) {
            backend_->stop(channel);
        } else {
            backend_->fadeout(channel, GAME_OVER_FADE_MS);
        }
    }
    fading_out_ = !paused_;
    tier_.reset();
    paused_ = false;
}

void MusicPlayer::pause_all() {
    if (!tier_ || paused_) {
        return;
    }
    // Both channels, so a track still fading out of a crossfade holds its place too.
    for (const int channel : MUSIC_CHANNELS) {
        backend_->pause(channel);
    }
    paused_ = true;
}

void MusicPlayer::unpause_all() {
    for (const int channel : MUSIC_CHANNELS) {
        backend_->unpause(channel);
    }
    paused_ = false;
}

void MusicPlayer::play_tier(int target) {
    if (paused_) {
        unpause_all();
    }
    if (!tier_) {
        if (fading_out_) {
            // Cuts the tail of a game-over fade so the restart begins cleanly.
            for (const int channel : MUSIC_CHANNELS) {
                backend_->stop(channel);
            }
            fading_out_ = false;
        }
        backend_->play(current_channel(), sound_for(target), LOOP_FOREVER, 0);
        tier_ = target;
    } else if (*tier_ != target) {
        const int old_channel = current_channel();
        const int new_channel = other_channel();
        // Whatever still sounds on the new channel (the tail of an earlier crossfade).
        backend_->stop(new_channel);
        backend_->fadeout(old_channel, CROSSFADE_MS);
        backend_->play(new_channel, sound_for(target), LOOP_FOREVER, CROSSFADE_MS);
        current_ = 1 - current_;
        tier_ = target;
    }
}

}  // namespace ntk::audio
