#pragma once
// Brings a finished mix to the shipped loudness and encodes it, checking the decoded
// result: a track's, since Vorbis can push peaks above what went in, and a sound
// effect's, rounded to the 16 bits it ships in.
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

struct SoundMaster {
    std::vector<unsigned char> wav;
    ogg_codec::Pcm pcm;  // what the file holds
    double peak_dbfs = 0.0;
    double loudness_lufs = 0.0;  // levels::loudest_window_lufs over sound_limits::LOUDNESS_WINDOW_S
};

// A one-shot sound: the first `seconds` of `mix`, faded out over its last part so that it
// ends on silence, brought to `target_lufs` and limited under sound_limits::PEAK_LIMIT_DBFS.
// `mix` runs on past `seconds` with the tails that the fade cuts, never wrapping round.
SoundMaster master_sound(const synth::StereoLoop& mix, double seconds, double target_lufs);

}  // namespace ntk::mastering
