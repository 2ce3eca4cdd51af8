// ntk-music-gen OUT_DIR [TIER ...]: composes the music loops anthem_tier01.ogg to
// anthem_tier10.ogg (or only the given tiers) into OUT_DIR. The output depends on
// nothing but this program, so every build ships the same bytes.
#include "tools/music/anthem.hpp"
#include "tools/music/mastering.hpp"
#include "tools/music/ogg_codec.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Pads to two digits, so tier 1 becomes anthem_tier01.ogg and the names sort in tier order. The
// buffer has room for any int.
std::string track_name(int tier) {
    char name[32];
    std::snprintf(name, sizeof name, "anthem_tier%02d.ogg", tier);
    return name;
}

// Tiers start at the third argument, after the program name and directory. std::stoi throws on
// text that is not a number, which main reports. A tier given twice is made twice.
std::vector<int> tiers_from(int argc, char** argv) {
    std::vector<int> tiers;
    for (int i = 2; i < argc; ++i) {
        tiers.push_back(std::stoi(argv[i]));
    }
    if (tiers.empty()) {
        for (int tier = 1; tier <= ntk::anthem::TIER_COUNT; ++tier) {
            tiers.push_back(tier);
        }
    }
    return tiers;
}

}  // namespace

// Returns 2 for missing arguments, 1 for a failure while working and 0 on success.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ntk-music-gen OUT_DIR [TIER ...]\n");
        return 2;
    }
    try {
        const std::filesystem::path out_dir = argv[1];
        std::filesystem::create_directories(out_dir);
        // The whole list is parsed before the first track is made, so a malformed number stops the
        // run before any rendering.
        for (const int tier : tiers_from(argc, argv)) {
            const auto started = std::chrono::steady_clock::now();
            const ntk::anthem::TierPlan plan = ntk::anthem::plan_for(tier);
            // Mastering throws if no ceiling it tries keeps the decoded peak in bounds, so writing
            // comes after it; tracks already written stay in place.
            const ntk::mastering::Master track = ntk::mastering::master(ntk::anthem::render(plan));
            ntk::ogg_codec::write_file(out_dir / track_name(tier), track.ogg);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            std::printf("%s: %.1f BPM, %.2f s, peak %.2f dBFS, rms %.2f dBFS (%.1f s to make)\n",
                        track_name(tier).c_str(), plan.bpm,
                        static_cast<double>(ntk::anthem::loop_frames(plan)) / ntk::synth::SAMPLE_RATE,
                        track.peak_dbfs, track.rms_dbfs, took.count());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ntk-music-gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
