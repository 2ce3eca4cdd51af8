#pragma once
// Whole-file Ogg Vorbis encoding and decoding of interleaved float samples.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace ntk::ogg_codec {

// Interleaved samples in -1..1, `channels` per frame.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::int64_t frames() const;
    float at(std::int64_t frame, int channel) const {
        return samples[static_cast<std::size_t>(frame * channels + channel)];
    }
};

// The bytes are not a decodable Ogg Vorbis stream.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EncodeOptions {
    float quality = 0.5F;  // Vorbis VBR quality, -0.1..1
    // A fixed stream serial number keeps the output byte-identical from run to run.
    int serial = 0x4e544b31;
};

std::vector<unsigned char> encode(const Pcm& pcm, const EncodeOptions& options = {});

Pcm decode(std::span<const unsigned char> bytes);

// Reads the whole file; a file that cannot be read raises std::runtime_error.
std::vector<unsigned char> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes);

}  // namespace ntk::ogg_codec
