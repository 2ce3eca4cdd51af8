#pragma once
// Decoding the music tracks on every core. SDL_mixer decodes a track under its audio
// lock, so ten tracks decode one after another however many cores there are; the
// tracks are what the program waits for before its window opens. A track already in
// the mixer's rate and channel count is decoded here instead, straight with the same
// Vorbis decoder SDL_mixer uses and into the same samples, and any number of tracks at
// once. Anything else is left to SDL_mixer.
#include <SDL_stdinc.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/render_scale.hpp"

namespace ntk::audio {

// Interleaved signed 16-bit samples in the machine's byte order, in memory from SDL's
// allocator, so that a mixer chunk can take it over and free it.
struct DecodedTrack {
    render::SdlBytesPtr samples;
    std::size_t bytes = 0;
};

// The most bytes of samples a track may decode to: a mixer chunk counts its length in a
// Uint32, which holds a little over six and a half hours of 44100 Hz stereo.
inline constexpr std::size_t MAX_DECODED_BYTES = std::numeric_limits<Uint32>::max();

// A whole Ogg Vorbis track held in memory, decoded: exactly the samples SDL_mixer's
// decoder gives for it when every part of the stream has `rate` and `channels`. None
// when some part does not, or when anything in the stream fails to decode: SDL_mixer's
// own decoder then takes the track, converting it or reporting the error as it always
// has. Raises runtime_error, before any of it is decoded, for a stream whose headers
// state more than `max_bytes` of samples in `rate` and `channels` (whichever decoder
// would take it), and for one that turns out to decode to more. Safe to call from
// several threads at once.
std::optional<DecodedTrack> decode_in_mixer_format(std::string_view ogg_bytes, int rate,
                                                   int channels,
                                                   std::size_t max_bytes = MAX_DECODED_BYTES);

// Calls task(0) .. task(count - 1), each once, on up to as many threads as the machine
// has cores (this one among them), and returns when all are done. A task must not
// throw.
void for_each_on_every_core(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace ntk::audio
