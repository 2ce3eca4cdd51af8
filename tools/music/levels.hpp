#pragma once
// Level, loudness, onset and loop-seam measurements of decoded or rendered samples.
#include "tools/music/ogg_codec.hpp"

namespace ntk::levels {

// Amplitude relative to full scale, in dB; silence is minus infinity.
double to_dbfs(double amplitude);
double from_dbfs(double dbfs);

// The largest absolute sample over every channel.
double peak(const ogg_codec::Pcm& pcm);
// Root mean square over every sample of every channel.
double rms(const ogg_codec::Pcm& pcm);

// How far the loop jumps where it wraps: the largest step from the last frame to the
// first over the channels, relative to the largest step between neighbouring frames
// inside the loop. Below 1 the wrap is no sharper than the music itself.
double seam(const ogg_codec::Pcm& pcm);

// The ITU-R BS.1770 K-weighting at `rate`: a high shelf of about +4 dB above 1.7 kHz
// (the head's effect) after a high-pass at 38 Hz, each a biquad with a0 = 1.
struct Biquad {
    double b0, b1, b2, a1, a2;
};
struct KWeighting {
    Biquad shelf;
    Biquad high_pass;
};
KWeighting k_weighting(int rate);

// The loudness of the loudest `window_s` of the samples, in LUFS: K-weighted, the mean
// squares of the channels summed (BS.1770's weights for left and right), over a window
// that slides one frame at a time. Past the last frame the window holds silence, so a
// sound shorter than the window counts by its energy, as the ear sums a short sound.
// Silence is minus infinity.
double loudest_window_lufs(const ogg_codec::Pcm& pcm, double window_s);

// When the sound begins: the seconds to the first frame in which a channel reaches
// `below_peak_db` under the largest sample. Silence gives 0.
double onset_seconds(const ogg_codec::Pcm& pcm, double below_peak_db);

// The largest absolute sample in the last `seconds` (all of it, if shorter).
double tail_peak(const ogg_codec::Pcm& pcm, double seconds);

}  // namespace ntk::levels
