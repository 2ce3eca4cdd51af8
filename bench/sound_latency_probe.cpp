// How soon a sound the game starts reaches the audio output, and whether it comes out at
// the volume the sound setting asks for. Run by bench/sound_latency, which gives it a
// window on a private X display, SDL's disk audio driver, real key presses and the
// player's options.json (where the sounds are set, on the file or on the options card);
// run alone it is the game with a stopwatch.
//
// The game runs as it always does; the probe only watches. It notes the time each frame
// begins and which sounds the frame started (read off the engine), the time the game
// asked the mixer for each sound, and the start and end of every buffer the mixer mixed.
// After the window closes, the disk driver's file holds every buffer the mixer handed to
// the output, in order: for each hard drop the probe finds the buffer that carries the
// sound's first sample and checks, sample for sample, that the sound is there at the
// volume the setting gives (SDL_mixer scales a sample s by the volume v as s * v / 128),
// or, with the sounds off, that the output stayed silent. The setting it expects is given
// on its command line, apart from the file the game reads it from, so a game that did
// not obey its options fails.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "audio/music_settings.hpp"
#include "audio/settings_store.hpp"
#include "audio/sound_names.hpp"
#include "audio/sound_player.hpp"
#include "screens/effects.hpp"
#include "shell/app.hpp"
#include "shell/program.hpp"

namespace {

using namespace ntk;
namespace fs = std::filesystem;
using sound_names::Sound;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point origin, Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at - origin).count();
}

// ---- What the mixer's own thread notes ----------------------------------------------

struct MixedBuffer {
    Clock::time_point start;
    Clock::time_point end;
    int bytes = 0;
};

// Written by the audio thread only, read once the mixer is closed. Room for far more
// buffers than a run mixes; any past it are not noted.
constexpr std::size_t MAX_BUFFERS = 1 << 17;
std::vector<MixedBuffer> g_buffers(MAX_BUFFERS);
std::atomic<std::size_t> g_buffer_count{0};

// The music hook runs first in every mix, on the silenced buffer (the game plays no
// Mix_Music, so nothing is lost); the post-mix runs last, on the finished one.
void on_mix_start(void*, Uint8*, int) {
    const std::size_t at = g_buffer_count.load(std::memory_order_relaxed);
    if (at < MAX_BUFFERS) {
        g_buffers[at].start = Clock::now();
    }
}

void on_mix_end(void*, Uint8*, int bytes) {
    const std::size_t at = g_buffer_count.load(std::memory_order_relaxed);
    if (at < MAX_BUFFERS) {
        g_buffers[at].end = Clock::now();
        g_buffers[at].bytes = bytes;
        g_buffer_count.store(at + 1, std::memory_order_release);
    }
}

// ---- The sounds as the game asks for them --------------------------------------------

struct Request {
    Clock::time_point at;
    std::size_t id = 0;
};

// The real sound backend, with the time of every request written down.
class TimedSounds final : public audio::SoundBackend {
  public:
    bool open() override {
        const bool opened = real_.open();
        if (opened) {
            Mix_HookMusic(on_mix_start, nullptr);
            Mix_SetPostMix(on_mix_end, nullptr);
        }
        return opened;
    }
    audio::Sound load(const fs::path& path) override {
        const audio::Sound sound = real_.load(path);
        names_.resize(std::max(names_.size(), sound.id + 1));
        names_[sound.id] = path.stem().string();
        return sound;
    }
    void play(audio::Sound sound) override {
        requests_.push_back({Clock::now(), sound.id});
        real_.play(sound);
    }
    void set_volume(audio::Sound sound, double volume) override {
        real_.set_volume(sound, volume);
    }

    const std::vector<Request>& requests() const { return requests_; }
    const Mix_Chunk& chunk(std::size_t id) const { return real_.chunk(audio::Sound{id}); }
    std::size_t id_of(Sound sound) const {
        std::string stem = sound_names::file_name(sound);
        stem.resize(stem.size() - std::string(".wav").size());
        const auto found = std::find(names_.begin(), names_.end(), stem);
        if (found == names_.end()) {
            throw std::runtime_error("the sound " + std::string(sound_names::name(sound)) +
                                     " was not loaded");
        }
        return static_cast<std::size_t>(found - names_.begin());
    }

  private:
    audio::SdlSoundBackend real_;
    std::vector<std::string> names_;
    std::vector<Request> requests_;
};

// ---- Options -------------------------------------------------------------------------

struct Options {
    double seconds = 12.0;
    // The setting the game should end up obeying, from its options.json or its card.
    SoundSettings sounds = sound_settings::DEFAULT;
    bool music = false;
    fs::path settings_dir;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--seconds") {
            options.seconds = std::stod(value());
        } else if (arg == "--expect-sounds") {
            const std::string expected = value();
            if (expected == "off") {
                options.sounds.enabled = false;
            } else {
                options.sounds.volume = std::stoi(expected);
            }
        } else if (arg == "--music-on") {
            options.music = true;
        } else if (arg == "--settings-dir") {
            options.settings_dir = value();
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    if (options.settings_dir.empty()) {
        throw std::invalid_argument("--settings-dir is needed (the music setting goes there)");
    }
    return options;
}

// ---- What the run gave ---------------------------------------------------------------

struct FrameNote {
    Clock::time_point start;
    std::vector<Sound> sounds;  // started by this frame
    int hard_drops = 0;         // landed in this frame, heard or not
};

bool is_hard_drop(Sound sound) {
    return sound == Sound::HARD_DROP_SHORT || sound == Sound::HARD_DROP_MEDIUM ||
           sound == Sound::HARD_DROP_LONG;
}

// A sound's own samples and the volume the mixer held for it.
struct SoundSamples {
    std::vector<Sint16> samples;
    int volume = 0;
};

struct Run {
    Clock::time_point origin;
    std::vector<FrameNote> frames;
    std::vector<Request> requests;
    std::vector<SoundSamples> sounds;  // by backend id
    std::vector<std::size_t> ids;      // by sound_names::Sound
};

std::vector<Sint16> read_output(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the disk audio file " + file.string());
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Sint16> samples(bytes.size() / sizeof(Sint16));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sint16));
    return samples;
}

// Quieter than this (about -54 dBFS) is taken for silence when looking for a sound's start.
constexpr int AUDIBLE = 64;

// The first sample from `from` on whose level (as `level` gives it) is audible.
template <class Level>
std::optional<std::size_t> first_audible(const std::vector<Sint16>& samples, std::size_t from,
                                         Level level) {
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (std::abs(level(samples[i])) >= AUDIBLE) {
            return i;
        }
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Checks the output against the run; prints one line per hard drop and a summary.
// Returns whether every check held.
bool report(const Run& run, const Options& options, const std::vector<Sint16>& output) {
    const std::size_t buffers = g_buffer_count.load(std::memory_order_acquire);
    const int channels = audio::MIXER_CHANNELS;
    // The driver wrote silence of its own before the mixer's first buffer (while the
    // device was still paused), and the mixer may have mixed one or two before the hooks
    // were in place; every buffer after those was noted, so they are the file's last.
    std::size_t mixed_samples = 0;
    for (std::size_t b = 0; b < buffers; ++b) {
        mixed_samples += static_cast<std::size_t>(g_buffers[b].bytes) / sizeof(Sint16);
    }
    if (mixed_samples > output.size()) {
        std::cout << "FAIL: the file holds " << output.size() << " samples, fewer than the "
                  << mixed_samples << " mixed\n";
        return false;
    }
    const std::size_t lead = output.size() - mixed_samples;
    std::vector<std::size_t> first_sample(buffers);
    for (std::size_t b = 0, at = lead; b < buffers; ++b) {
        first_sample[b] = at;
        at += static_cast<std::size_t>(g_buffers[b].bytes) / sizeof(Sint16);
    }
    const double buffer_ms = 1000.0 * audio::MIXER_BUFFER / audio::MIXER_FREQUENCY;

    bool ok = true;
    std::vector<double> from_frame;
    std::vector<double> from_request;
    int drops = 0;
    int heard = 0;
    // What the mixer should hold for every sound: the step's gain on its integer scale.
    const int expected_volume =
        static_cast<int>(std::floor(music_settings::gain(options.sounds.volume) * MIX_MAX_VOLUME));
    std::size_t next_request = 0;
    for (std::size_t f = 0; f < run.frames.size(); ++f) {
        drops += run.frames[f].hard_drops;
        for (const Sound sound : run.frames[f].sounds) {
            if (!is_hard_drop(sound)) {
                continue;
            }
            ++heard;
            const std::size_t id = run.ids[static_cast<std::size_t>(sound)];
            while (next_request < run.requests.size() && run.requests[next_request].id != id) {
                ++next_request;
            }
            if (next_request == run.requests.size()) {
                std::cout << "FAIL: frame " << f << " started " << sound_names::name(sound)
                          << " but the mixer was never asked for it\n";
                ok = false;
                continue;
            }
            const Request& request = run.requests[next_request++];
            // The first buffer mixed after the request: the mixer starts a sound at the
            // head of the next buffer it mixes.
            std::size_t b = 0;
            while (b < buffers && g_buffers[b].start < request.at) {
                ++b;
            }
            if (b == buffers) {
                std::cout << "FAIL: no buffer was mixed after " << sound_names::name(sound)
                          << " was asked for\n";
                ok = false;
                continue;
            }
            const SoundSamples& own = run.sounds[id];
            // Where the sound began in the file and the buffer that carried it. Under the
            // music nothing is silent, so the sound is taken to begin where the passes
            // without music find it: at the head of the first buffer mixed after it was
            // asked for.
            std::size_t began = first_sample[b];
            std::size_t carried = b;
            if (!options.music) {
                // Its first audible sample, looked for from the buffer before the one
                // expected (it cannot be heard earlier).
                const std::optional<std::size_t> heard = first_audible(
                    output, first_sample[b > 0 ? b - 1 : 0], [](int s) { return s; });
                if (!heard) {
                    std::cout << "FAIL: " << sound_names::name(sound) << " in frame " << f
                              << " is not in the output\n";
                    ok = false;
                    continue;
                }
                began = *heard - *first_audible(own.samples, 0, [&](int s) {
                    return s * own.volume / MIX_MAX_VOLUME;
                });
                carried = static_cast<std::size_t>(std::upper_bound(first_sample.begin(),
                                                                    first_sample.end(), *heard) -
                                                   first_sample.begin()) -
                          1;
            }
            std::size_t mismatches = 0;
            int peak = 0;
            // Under the music the output is the sum of both: only its timing is read.
            const std::size_t compared = options.music ? 0 : own.samples.size();
            for (std::size_t i = 0; i < compared && began + i < output.size(); ++i) {
                const int expected = own.samples[i] * own.volume / MIX_MAX_VOLUME;
                const int got = output[began + i];
                mismatches += expected != got ? 1 : 0;
                peak = std::max(peak, std::abs(got));
            }
            const double delay = ms_since(request.at, g_buffers[carried].end);
            const double frame_delay = ms_since(run.frames[f].start, g_buffers[carried].end);
            if (began != first_sample[b] || carried != b) {
                std::cout << "FAIL: " << sound_names::name(sound) << " in frame " << f
                          << " began " << static_cast<long long>(began) -
                                              static_cast<long long>(first_sample[b])
                          << " samples from the head of the first buffer mixed after it was "
                             "asked for\n";
                ok = false;
            }
            from_request.push_back(delay);
            from_frame.push_back(frame_delay);
            if (own.volume != expected_volume) {
                std::cout << "FAIL: " << sound_names::name(sound) << " stood at volume "
                          << own.volume << "/128, not step " << options.sounds.volume << "'s "
                          << expected_volume << "/128\n";
                ok = false;
            }
            std::cout << std::fixed << std::setprecision(1) << "hard drop " << heard << ": "
                      << sound_names::name(sound) << " in frame " << f << " at "
                      << ms_since(run.origin, run.frames[f].start) / 1000.0 << " s; out "
                      << frame_delay << " ms after the frame began (" << delay
                      << " ms after the game asked for it), in mixed buffer " << carried
                      << "; " << own.samples.size() / channels << " frames at volume "
                      << own.volume << "/128";
            if (compared > 0) {
                std::cout << ", peak " << peak << ", "
                          << (mismatches == 0 ? "every sample as expected"
                                              : std::to_string(mismatches) + " samples differ");
            }
            std::cout << "\n";
            if (mismatches != 0) {
                ok = false;
            }
        }
    }
    double mix_us_max = 0.0;
    double interval_ms_max = 0.0;
    for (std::size_t b = 0; b < buffers; ++b) {
        mix_us_max = std::max(mix_us_max, 1000.0 * ms_since(g_buffers[b].start, g_buffers[b].end));
        if (b > 0) {
            interval_ms_max = std::max(interval_ms_max, ms_since(g_buffers[b - 1].end, g_buffers[b].end));
        }
    }
    std::cout << std::fixed << std::setprecision(1) << "buffer " << audio::MIXER_BUFFER
              << " frames (" << buffer_ms << " ms), " << buffers << " mixed, longest mix "
              << mix_us_max << " us, longest gap between buffers " << interval_ms_max
              << " ms; sounds " << (options.sounds.enabled ? "on" : "off") << " at step "
              << options.sounds.volume << ", music " << (options.music ? "on" : "off") << "\n";
    if (drops == 0) {
        std::cout << "FAIL: no hard drop reached the game (were the keys pressed?)\n";
        return false;
    }
    if (!options.sounds.enabled) {
        const bool requested = !run.requests.empty();
        int loudest = 0;
        for (const Sint16 sample : output) {
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
        std::cout << "sounds off: " << drops << " hard drops, " << run.requests.size()
                  << " sounds asked of the mixer, loudest output sample " << loudest << "\n";
        return ok && !requested && (options.music || loudest == 0);
    }
    if (heard == 0) {
        std::cout << "FAIL: " << drops << " hard drops and not one sound of them\n";
        return false;
    }
    std::cout << std::fixed << std::setprecision(1) << "summary: " << heard << " of " << drops
              << " hard drops heard, out after the frame began: median " << median(from_frame)
              << " ms, max " << *std::max_element(from_frame.begin(), from_frame.end())
              << " ms (after the request: median " << median(from_request) << " ms, max "
              << *std::max_element(from_request.begin(), from_request.end()) << " ms)\n";
    return ok;
}

int probe(const Options& options) {
    // The music setting goes through the game's own preference file.
    settings_store::SettingsStore store(options.settings_dir / settings_store::FILE_NAME);
    if (!store.save(MusicSettings{options.music, music_settings::DEFAULT_VOLUME})) {
        throw std::runtime_error("cannot write the music setting");
    }
    Run run;
    {
        const app::SdlRun sdl_run;
        auto owned = std::make_unique<TimedSounds>();
        TimedSounds& sounds = *owned;
        app::ApplicationOptions application_options;
        application_options.store = store;
        // The sounds' setting comes from options.json beside the music's file, as the
        // player left it.
        application_options.sounds = std::make_unique<sound_player::SoundPlayer>(std::move(owned));
        const app::Engine* engine = nullptr;
        const auto note_last_frame = [&] {
            FrameNote& last = run.frames.back();
            last.sounds = engine->last_sounds();
            for (const effects::Effect& effect :
                 engine->session().effects().timeline().active()) {
                // An effect is at its first frame in the frame that started it.
                last.hard_drops += effect.kind() == effects::EffectKind::HARD_DROP &&
                                   effect.frame() == 1;
            }
        };
        application_options.input_source = [&](std::int64_t) {
            if (!run.frames.empty()) {
                note_last_frame();
            }
            run.frames.push_back({Clock::now(), {}, 0});
            return app::FrameInput{};
        };
        app::Application application(std::move(application_options));
        engine = &application.engine();
        if (application.engine().sounds().silent()) {
            throw std::runtime_error("no audio output: is SDL_AUDIODRIVER=disk set?");
        }
        std::cout << "probe: window up; " << options.seconds << " s" << std::endl;
        run.origin = Clock::now();
        application.run(static_cast<std::int64_t>(options.seconds * 60.0));
        note_last_frame();
        const SoundSettings obeyed = engine->options().sounds;
        std::cout << "the game's options at the end: sounds "
                  << (obeyed.enabled ? "on" : "off") << " at step " << obeyed.volume << "\n";
        run.requests = sounds.requests();
        for (const Sound sound : sound_names::all_sounds()) {
            run.ids.push_back(sounds.id_of(sound));
        }
        for (std::size_t id = 0; id < sound_names::SOUND_COUNT; ++id) {
            const Mix_Chunk& chunk = sounds.chunk(id);
            const auto* samples = reinterpret_cast<const Sint16*>(chunk.abuf);
            run.sounds.push_back(
                {std::vector<Sint16>(samples, samples + chunk.alen / sizeof(Sint16)), chunk.volume});
        }
        // The hooks stay until the mixer closes: every buffer in the file is noted.
    }
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    const std::vector<Sint16> output = read_output(file ? file : "sdlaudio.raw");
    return report(run, options, output) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return probe(parse(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "sound_latency_probe: " << error.what() << '\n';
        return 2;
    }
}
