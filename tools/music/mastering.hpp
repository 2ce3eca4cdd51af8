#pragma once
// Brings a finished mix to the shipped loudness and encodes it, checking the decoded
// result, since Vorbis can push peaks above what went in.
#include "tools/music/ogg_codec.hpp"
#include "tools/music/synth.hpp"

#include <vector>

namespace ntk::mastering {

inline constexpr double TARGET_RMS_DBFS = -16.0;
inline constexpr double PEAK_LIMIT_DBFS = -1.0;
// The limiter's first ceiling leaves room for the encoder's overshoot.
inline constexpr double FIRST_CEILING_DBFS = -1.8;

struct Master {
    std::vector<unsigned char> ogg;
    double peak_dbfs = 0.0;  // of the decoded file
    double rms_dbfs = 0.0;   // of the decoded file
};

// Normalises to TARGET_RMS_DBFS, limits peaks softly (treating the mix as a loop) and
// encodes, lowering the ceiling until the decoded peak is at most PEAK_LIMIT_DBFS.
Master master(const synth::StereoLoop& mix);

// The mix minus its mean, so it carries no DC offset.
void remove_dc(synth::StereoLoop& mix);

// Looks ahead and turns the gain down smoothly before any peak above `ceiling`; the
// gain recovers slowly afterwards. The loop's end and start are treated as neighbours.
synth::StereoLoop limit(const synth::StereoLoop& mix, double ceiling);

ogg_codec::Pcm to_pcm(const synth::StereoLoop& mix);

}  // namespace ntk::mastering
