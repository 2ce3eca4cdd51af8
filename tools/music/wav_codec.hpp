#pragma once
// Whole-file WAV encoding and decoding: 16-bit PCM, the mixer's own sample format, so
// that the mixer takes a sound file in as it stands, with nothing to decode or convert.
#include "tools/music/ogg_codec.hpp"

#include <span>
#include <stdexcept>
#include <vector>

namespace ntk::wav_codec {

// The same interleaved samples in -1..1 the Ogg codec reads and writes.
using Pcm = ogg_codec::Pcm;

// The bytes are not a whole 16-bit PCM WAV file.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each sample becomes the nearest 16-bit value, full scale being 32768; what lies
// beyond -1..1 is held at the ends of the range.
std::vector<unsigned char> encode(const Pcm& pcm);

Pcm decode(std::span<const unsigned char> bytes);

}  // namespace ntk::wav_codec
