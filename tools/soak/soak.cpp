/*
 * Runs the whole application offscreen with a seeded random player at the keys, and measures the
 * process's memory as it goes. The player supplies both the frame times, through a clock that does
 * not wait, and the input, through a callback that also takes the memory samples. Samples up to
 * the end of the warm-up set the baseline and later ones the peak to hold against it. One last
 * reading is taken after the run while the application still stands, and the report is then filled
 * in and can be put into words.
 */
#include "tools/soak/soak.hpp"

#include <SDL.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "audio/audio.hpp"
#include "shell/frame_loop.hpp"
#include "shell/layers.hpp"
#include "shell/render_scale.hpp"

#if NTK_UNDER_ADDRESS_SANITIZER
// The runtime's own tally of live allocations; the header that declares it is not
// shipped with every compiler.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ntk::soak {

namespace {

// Reads the first two fields of the kernel's statm line, total and resident size, both counted in
// pages: 5000 resident pages of 4096 bytes give 20480000. Returns 0 when the file cannot be read.
std::int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size_pages = 0;
    std::int64_t resident_pages = 0;
    if (!(statm >> size_pages >> resident_pages)) {
        return 0;
    }
    return resident_pages * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

// Counts bytes in live allocations, not what the allocator has taken from the system, so freed
// memory it keeps for reuse does not look like growth.
std::int64_t heap_bytes() {
#if NTK_UNDER_ADDRESS_SANITIZER
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    // mallinfo2 reports in size_t, where the older mallinfo uses int and wraps on large heaps.
    const struct mallinfo2 info = ::mallinfo2();
    // Small chunks from the arenas plus the large ones mapped on their own.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// Each field is compared on its own, so a peak may join two moments: resident 10 and heap 5 with
// resident 8 and heap 7 give 10 and 7.
MemorySample higher(const MemorySample& a, const MemorySample& b) {
    return {std::max(a.rss_bytes, b.rss_bytes), std::max(a.heap_bytes, b.heap_bytes)};
}

// Hands the loop the player's frame times without waiting for them.
class PlayerClock final : public render::FrameClock {
  public:
    // The player is shared with the input callback, and both draw from its one random sequence.
    // The order in which the loop asks for time and for input is therefore part of what makes a
    // seed repeat the same play.
    explicit PlayerClock(std::shared_ptr<RandomPlayer> player) : player_(std::move(player)) {}
    // The argument is ignored and the call returns at once, so simulated time runs as fast as the
    // machine can step frames.
    double tick(int) override { return player_->next_dt(); }

  private:
    std::shared_ptr<RandomPlayer> player_;
};

// A backend given in the options wins over real_audio. The null return is an answer, not a
// failure: it leaves the making of the player to the application.
std::unique_ptr<audio::MusicPlayer> player_for(const SoakOptions& options) {
    if (options.backend) {
        return std::make_unique<audio::MusicPlayer>(options.start_level, options.backend());
    }
    if (options.real_audio) {
        return nullptr;  // the application makes one over the real mixer
    }
    return std::make_unique<audio::MusicPlayer>(options.start_level,
                                                std::make_unique<audio::SilentBackend>());
}

// Real sounds exactly when the music is on the real mixer.
std::unique_ptr<sound_player::SoundPlayer> sounds_for(const SoakOptions& options) {
    // Follows the order of choice in player_for: with both a backend and real_audio set, the music
    // goes to that backend and the sounds stay silent.
    if (options.real_audio && !options.backend) {
        return nullptr;  // the application makes one over the real mixer
    }
    return std::make_unique<sound_player::SoundPlayer>(
        std::make_unique<audio::SilentSoundBackend>());
}

// Shows two decimals, so 1572864 bytes read "1.50 MiB"; a negative growth keeps its sign.
std::string mebibytes(std::int64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << static_cast<double>(bytes) / (1024.0 * 1024.0)
         << " MiB";
    return text.str();
}

}  // namespace

MemorySample sample_memory() {
    return {resident_bytes(), heap_bytes()};
}

SoakReport run_soak(const SoakOptions& options) {
    if (options.frames < options.warmup_frames || options.warmup_frames < 0 ||
        options.sample_every <= 0) {
        throw std::invalid_argument("a soak needs 0 <= warm-up <= frames and a positive "
                                    "sampling interval");
    }
    // A surface in plain memory, so no window is needed. The application gets only the raw
    // pointer; declared before it, the surface is destroyed after it.
    render::SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(
        0, render::WINDOW_WIDTH, render::WINDOW_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!target) {
        throw std::runtime_error(std::string("cannot make the offscreen target: ") + SDL_GetError());
    }
    auto player = std::make_shared<RandomPlayer>(options.seed);
    SoakReport report;
    // Null until the application has been built, yet the input callback dereferences it. That
    // callback must not run before the assignment further down.
    const app::Engine* engine = nullptr;

    // Sampled from the input source, which runs once per stepped frame, so one run of
    // the application covers the whole soak without restarting its loop.
    const auto sample = [&](std::int64_t frame) {
        // The warm-up frame is sampled even when it is off the interval, because the baseline is
        // read there: with a warm-up of 250 and an interval of 100, the samples fall on 200, 250
        // and 300.
        if (frame % options.sample_every != 0 && frame != options.warmup_frames) {
            return;
        }
        const MemorySample now = sample_memory();
        // The warm-up frame itself belongs to the warm-up peak, so the later peak holds only what
        // came after the baseline.
        if (frame <= options.warmup_frames) {
            report.warm_peak = higher(report.warm_peak, now);
            if (frame == options.warmup_frames) {
                report.warm = now;
            }
        } else {
            report.after_peak = higher(report.after_peak, now);
        }
        if (options.on_sample) {
            options.on_sample(frame, now);
        }
    };

    app::ApplicationOptions application_options;
    application_options.seed = options.seed;
    application_options.start_level = options.start_level;
    application_options.target = target.get();
    application_options.clock = std::make_shared<PlayerClock>(player);
    application_options.input_source = [&](std::int64_t frame) {
        // Sampled before the player chooses its keys, so the reading shows memory as the previous
        // frame left it.
        sample(frame);
        app::FrameInput input = player->next_input(*engine);
        if (options.add_events && input.events) {
            // Called after the player has chosen, so the caller sees the player's events and can
            // add its own to them.
            options.add_events(frame, *input.events);
        }
        return input;
    };
    application_options.store = settings_store::SettingsStore::in_memory();
    application_options.player = player_for(options);
    application_options.sounds = sounds_for(options);
    app::Application application(std::move(application_options));
    engine = &application.engine();
    // Read before and after the run, so the report can tell music that was silent from the start
    // from music that fell silent on the way.
    report.silent = application.player().silent();

    const auto started = std::chrono::steady_clock::now();
    const app::RunStats stats = application.run(options.frames);
    report.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    report.silent_at_end = application.player().silent();
    // Taken while the application is still alive, as the warm-up sample was, so both readings
    // include what it holds.
    report.end = sample_memory();
    // Counting the end here gives the later peak a value even when no sampled frame fell after the
    // warm-up.
    report.after_peak = higher(report.after_peak, report.end);
    // When the whole run is warm-up, the end reading serves as the baseline too, so warm and end
    // are the same sample.
    if (options.warmup_frames == options.frames) {
        report.warm = report.end;
        report.warm_peak = higher(report.warm_peak, report.end);
    }
    report.frames_stepped = stats.advanced;
    report.frames_composited = stats.frames;
    report.frames_by_state = stats.frames_by_state;
    report.simulated_seconds = stats.simulated_ms / 1000.0;
    report.tally = player->tally();
    return report;
}

// The single decimal set here applies to the seconds; mebibytes formats in a stream of its own, so
// its two decimals do not carry over.
std::string describe(const SoakReport& report) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    text << "frames stepped " << report.frames_stepped << ", composited "
         << report.frames_composited << " (";
    bool first = true;
    for (const auto& [state, frames] : report.frames_by_state) {
        text << (first ? "" : ", ") << state << " " << frames;
        first = false;
    }
    // The music reads "silent", "on the mixer", or "on the mixer until it fell silent" when only
    // the second reading was silent.
    text << "), " << report.simulated_seconds << " s of play in " << report.wall_seconds
         << " s wall clock, music " << (report.silent ? "silent" : "on the mixer")
         << (report.silent_at_end && !report.silent ? " until it fell silent" : "") << "\n";
    const PlayTally& tally = report.tally;
    text << "games " << tally.games << ", pieces " << tally.pieces << ", highest level "
         << tally.max_level << ", most lines " << tally.max_lines << ", best score "
         << tally.max_score << ", pauses " << tally.pauses << ", settings keys "
         << tally.settings_keys << ", focus losses " << tally.focus_losses << "\n";
    text << "heap: warm-up " << mebibytes(report.warm.heap_bytes) << " (peak "
         << mebibytes(report.warm_peak.heap_bytes) << "), end " << mebibytes(report.end.heap_bytes)
         << " (peak after warm-up " << mebibytes(report.after_peak.heap_bytes) << "), growth "
         << mebibytes(report.heap_growth()) << "\n";
    text << "resident: warm-up " << mebibytes(report.warm.rss_bytes) << ", end "
         << mebibytes(report.end.rss_bytes) << ", growth " << mebibytes(report.rss_growth())
         << "\n";
    return text.str();
}

}  // namespace ntk::soak
