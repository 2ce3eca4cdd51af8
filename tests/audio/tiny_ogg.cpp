/*
 * Builds a sine in memory as one Pcm, encodes it and writes it to disk, so tests can run a real
 * decoder on tiny input. write_tiny_tracks repeats this for the path of each tier that is not left
 * out.
 */
#include "tests/audio/tiny_ogg.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "audio/music_tiers.hpp"
#include "tools/music/ogg_codec.hpp"

namespace ntk::audio::testing {

void write_tiny_ogg(const std::filesystem::path& file, double pitch_hz, double seconds, int rate,
                    int channels) {
    ogg_codec::Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    const auto frames = static_cast<std::size_t>(std::lround(seconds * pcm.rate));
    pcm.samples.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / pcm.rate;
        const auto sample =
            static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * pitch_hz * t));
        // Samples are interleaved: each frame repeats the same value once per channel.
        pcm.samples.insert(pcm.samples.end(), static_cast<std::size_t>(channels), sample);
    }
    ogg_codec::write_file(file, ogg_codec::encode(pcm, {.quality = 0.1F}));
}

std::vector<std::filesystem::path> write_tiny_tracks(const std::filesystem::path& folder,
                                                     const std::vector<int>& left_out) {
    const std::vector<std::filesystem::path> paths = music_tiers::track_paths(folder);
    for (int tier = 1; tier <= music_tiers::TIER_COUNT; ++tier) {
        if (std::find(left_out.begin(), left_out.end(), tier) == left_out.end()) {
            // Tiers count from 1 and paths from 0; tier 1 sounds at 240 Hz, tier 2 at 260 Hz.
            write_tiny_ogg(paths[static_cast<std::size_t>(tier - 1)], 220.0 + 20.0 * tier);
        }
    }
    // Paths of left-out tiers are returned too, though nothing is written there.
    return paths;
}

}  // namespace ntk::audio::testing
