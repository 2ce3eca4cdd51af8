#pragma once
// Level and loop-seam measurements of decoded or rendered samples.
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

}  // namespace ntk::levels
