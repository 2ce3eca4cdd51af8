/*
 * Converts between float samples and the bytes of a 16-bit PCM WAV file. Encoding writes a fixed
 * header of one format chunk and one data chunk, then the samples. Decoding checks the outer
 * sizes, walks the chunks, keeps the format and data ones, and converts only after both are found.
 * Input that breaks a rule is refused with a FormatError that gives the reason. Both directions
 * use the same scale, so decoded samples encode back to the same 16-bit values.
 */
#include "tools/music/wav_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ntk::wav_codec {

namespace {

constexpr int BITS = 16;
constexpr int BYTES_PER_SAMPLE = BITS / 8;
constexpr double FULL_SCALE = 32768.0;
constexpr std::uint16_t PCM_FORMAT = 1;
constexpr std::size_t FORMAT_CHUNK_SIZE = 16;
constexpr std::size_t CHUNK_HEADER_SIZE = 8;

void put_text(std::vector<unsigned char>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// WAV stores its numbers little-endian.
void put_le(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFFU));
    }
}

// Does no bounds check of its own; each caller has made sure that the bytes are there.
std::uint32_t get_le(std::span<const unsigned char> bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return value;
}

// False when the text would run past the end, so it can be called on input of any length, even
// empty.
bool text_at(std::span<const unsigned char> bytes, std::size_t at, std::string_view text) {
    return at + text.size() <= bytes.size() && std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::int16_t to_sample(float value) {
    const double scaled = std::nearbyint(static_cast<double>(value) * FULL_SCALE);
    // The positive side has one step less than the negative: 1.0 scales to 32768 and is held at
    // 32767, while -1.0 gives -32768 exactly. Without the clamp, louder samples would not fit the
    // type.
    return static_cast<std::int16_t>(std::clamp(scaled, -FULL_SCALE, FULL_SCALE - 1.0));
}

struct Format {
    int channels;
    int rate;
};

Format read_format(std::span<const unsigned char> chunk) {
    // This length covers each fixed offset read below. Longer format chunks are accepted and their
    // extra bytes ignored.
    if (chunk.size() < FORMAT_CHUNK_SIZE) {
        throw FormatError("its format chunk is " + std::to_string(chunk.size()) + " bytes, too short");
    }
    const auto tag = get_le(chunk, 0, 2);
    const auto channels = static_cast<int>(get_le(chunk, 2, 2));
    const auto rate = static_cast<int>(get_le(chunk, 4, 4));
    const auto bits = static_cast<int>(get_le(chunk, 14, 2));
    if (tag != PCM_FORMAT || bits != BITS) {
        throw FormatError("not 16-bit PCM (format " + std::to_string(tag) + ", " + std::to_string(bits) + " bits)");
    }
    // A rate of 2^31 or more turns negative in the cast and is refused here too. Rejecting zero
    // channels also keeps the block size in decode from being a zero divisor.
    if (channels < 1 || rate < 1) {
        throw FormatError("names " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz");
    }
    return {channels, rate};
}

}  // namespace

std::vector<unsigned char> encode(const Pcm& pcm) {
    // The size fields of the format are 32 bits wide, so the samples must fit within them.
    const auto data_bytes = static_cast<std::uint32_t>(pcm.samples.size() * BYTES_PER_SAMPLE);
    const auto block = static_cast<std::uint32_t>(pcm.channels * BYTES_PER_SAMPLE);
    std::vector<unsigned char> out;
    // 44 is the header: 12 bytes of RIFF and WAVE, 8 + 16 for the format chunk and 8 for the data
    // chunk's header.
    out.reserve(44 + data_bytes);
    put_text(out, "RIFF");
    // Counts everything after the first 8 bytes, which is 36 plus the data. 100 stereo frames hold
    // 400 data bytes, so this field is 436 and the file 444 bytes. The data size is always even,
    // so no padding byte is needed.
    put_le(out, static_cast<std::uint32_t>(4 + CHUNK_HEADER_SIZE + FORMAT_CHUNK_SIZE + CHUNK_HEADER_SIZE) + data_bytes, 4);
    put_text(out, "WAVE");
    put_text(out, "fmt ");
    put_le(out, FORMAT_CHUNK_SIZE, 4);
    put_le(out, PCM_FORMAT, 2);
    put_le(out, static_cast<std::uint32_t>(pcm.channels), 2);
    put_le(out, static_cast<std::uint32_t>(pcm.rate), 4);
    // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
    put_le(out, static_cast<std::uint32_t>(pcm.rate) * block, 4);
    put_le(out, block, 2);
    put_le(out, BITS, 2);
    put_text(out, "data");
    put_le(out, data_bytes, 4);
    for (const float value : pcm.samples) {
        put_le(out, static_cast<std::uint16_t>(to_sample(value)), 2);
    }
    return out;
}

Pcm decode(std::span<const unsigned char> bytes) {
    if (!text_at(bytes, 0, "RIFF") || !text_at(bytes, 8, "WAVE")) {
        throw FormatError("not a RIFF WAVE file");
    }
    // Finding WAVE at offset 8 has proved that at least 12 bytes exist, so this read is in range.
    // The exact match refuses both cut files and files with bytes added at the end.
    if (get_le(bytes, 4, 4) + CHUNK_HEADER_SIZE != bytes.size()) {
        throw FormatError("its RIFF size does not match the file's " + std::to_string(bytes.size()) + " bytes");
    }
    // Left empty until the chunk is seen, so the two may come in either order. Other chunks are
    // skipped, and a repeated one replaces the earlier.
    std::optional<Format> format;
    std::optional<std::span<const unsigned char>> data;
    // The chunks follow one another, each padded to an even size.
    for (std::size_t at = 12; at < bytes.size();) {
        if (at + CHUNK_HEADER_SIZE > bytes.size()) {
            throw FormatError("cut short inside a chunk header");
        }
        const std::uint32_t size = get_le(bytes, at + 4, 4);
        // Compares with the bytes left instead of adding to the offset, so a huge size cannot
        // overflow. The header test above keeps the subtraction from going below zero.
        if (size > bytes.size() - at - CHUNK_HEADER_SIZE) {
            throw FormatError("a chunk runs past the end of the file");
        }
        const auto body = bytes.subspan(at + CHUNK_HEADER_SIZE, size);
        if (text_at(bytes, at, "fmt ")) {
            format = read_format(body);
        } else if (text_at(bytes, at, "data")) {
            data = body;
        }
        // An odd size is followed by one padding byte that it does not count: a 5-byte chunk
        // advances by 8 + 5 + 1 = 14.
        at += CHUNK_HEADER_SIZE + size + (size % 2);
    }
    if (!format || !data) {
        throw FormatError(format ? "no data chunk" : "no format chunk");
    }
    const auto block = static_cast<std::size_t>(format->channels * BYTES_PER_SAMPLE);
    // Also ensures that the loop below finds two bytes for every sample, since a block is a
    // multiple of two. Empty data passes and gives no samples.
    if (data->size() % block != 0) {
        throw FormatError("its data is not a whole number of frames");
    }
    Pcm pcm;
    pcm.rate = format->rate;
    pcm.channels = format->channels;
    pcm.samples.reserve(data->size() / BYTES_PER_SAMPLE);
    for (std::size_t at = 0; at < data->size(); at += BYTES_PER_SAMPLE) {
        const auto raw = static_cast<std::int16_t>(get_le(*data, at, 2));
        // Dividing by 2^15 is exact in a float, and the result lies from -1 to just under 1.
        pcm.samples.push_back(static_cast<float>(raw / FULL_SCALE));
    }
    return pcm;
}

}  // namespace ntk::wav_codec
