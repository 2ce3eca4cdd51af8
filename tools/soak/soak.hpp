#pragma once
// Long unattended play through the whole application, offscreen at 1280x800, with the
// process's memory sampled as it goes: once the caches have filled, it must stay flat.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.hpp"

#include "tools/soak/random_play.hpp"

namespace ntk::soak {

#if defined(__SANITIZE_ADDRESS__)
#define NTK_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NTK_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NTK_UNDER_ADDRESS_SANITIZER
#define NTK_UNDER_ADDRESS_SANITIZER 0
#endif
inline constexpr bool UNDER_ADDRESS_SANITIZER = NTK_UNDER_ADDRESS_SANITIZER != 0;

// The process's resident set, and the bytes its allocator has handed out and not yet
// had back (under AddressSanitizer, its own count, which its quarantine does not blur).
struct MemorySample {
    std::int64_t rss_bytes = 0;
    std::int64_t heap_bytes = 0;
};
MemorySample sample_memory();

struct SoakOptions {
    std::uint64_t seed = 1;
    std::int64_t frames = 1'000'000;
    // Frames played before the baseline is taken: long enough for every cache of faces,
    // runs and textures to have filled (and the bounded ones to have started over).
    std::int64_t warmup_frames = 60'000;
    std::int64_t start_level = app::DEFAULT_START_LEVEL;
    // The real mixer over the shipped tracks (needs them beside the program); otherwise
    // a player with no output.
    bool real_audio = false;
    // A mixer of the caller's for the player (one that fails partway, say); when given,
    // `real_audio` is not looked at.
    std::function<std::unique_ptr<audio::MixerBackend>()> backend;
    // Adds to a frame's events before the application sees them (a device removed, say).
    std::function<void(std::int64_t frame, std::vector<SDL_Event>& events)> add_events;
    std::int64_t sample_every = 500;
    // Called after every sample with the frames stepped so far.
    std::function<void(std::int64_t frames, const MemorySample&)> on_sample;
};

struct SoakReport {
    std::int64_t frames_stepped = 0;
    std::int64_t frames_composited = 0;
    std::map<std::string, std::int64_t> frames_by_state;
    double simulated_seconds = 0.0;
    double wall_seconds = 0.0;
    // Whether the player was silent when the run began, and when it ended.
    bool silent = true;
    bool silent_at_end = true;
    // At the end of the warm-up, and the highest seen up to then.
    MemorySample warm;
    MemorySample warm_peak;
    // At the end, and the highest seen after the warm-up.
    MemorySample end;
    MemorySample after_peak;
    PlayTally tally;

    // How far the measured stretch rose above what the warm-up had already reached.
    std::int64_t heap_growth() const { return after_peak.heap_bytes - warm_peak.heap_bytes; }
    std::int64_t rss_growth() const { return end.rss_bytes - warm.rss_bytes; }
};

// Plays `frames` frames of seeded random play through an Application over an offscreen
// 1280x800 target with an incremental stack, a clock that never sleeps, an in-memory
// preference store, and the player the options ask for.
SoakReport run_soak(const SoakOptions& options);

// The report as a few readable lines.
std::string describe(const SoakReport& report);

}  // namespace ntk::soak
