/*
 * Converts interleaved float samples to the bytes of an Ogg Vorbis stream and back in memory, and
 * moves whole files to and from disk. Encoding passes one Encoder through write_headers and then,
 * chunk by chunk, through drain_blocks, both appending finished pages to the same output vector.
 * Decoding lets vorbisfile pull bytes through the memory callbacks, which share the read position
 * in MemoryReader, and interleaves the channels it hands back.
 */
#include "tools/music/ogg_codec.hpp"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace ntk::ogg_codec {

std::int64_t Pcm::frames() const {
    // Counts whole frames only: 5 samples in 2 channels give 2. A default Pcm has zero channels
    // and must not divide.
    return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
}

namespace {

// The libvorbis encoder state, released in reverse order of its setup.
struct Encoder {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};

    Encoder(const Pcm& pcm, const EncodeOptions& options) {
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, pcm.channels, pcm.rate, options.quality) != 0) {
            // A destructor does not run for an object whose constructor throws, so info is cleared
            // by hand here.
            vorbis_info_clear(&info);
            throw std::invalid_argument("vorbis encoder refuses " + std::to_string(pcm.rate) + " Hz, " +
                                        std::to_string(pcm.channels) + " channels");
        }
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, options.serial);
    }
    // dsp points to info and block points to dsp, so a copy would refer to the source's members
    // and free the same buffers twice.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

// The page only points into buffers owned by the ogg stream, which its next call may reuse, so the
// bytes are copied at once.
void append_page(std::vector<unsigned char>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

void write_headers(Encoder& enc, std::vector<unsigned char>& out) {
    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&enc.dsp, &enc.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&enc.stream, &identification);
    ogg_stream_packetin(&enc.stream, &comments);
    ogg_stream_packetin(&enc.stream, &codebooks);
    // The audio starts on a fresh page, as the format asks.
    ogg_page page;
    // Flush hands over a page even when it is far from full, where pageout could hold the headers
    // back to share a page with audio.
    while (ogg_stream_flush(&enc.stream, &page) != 0) {
        append_page(out, page);
    }
}

// Encodes every block the submitted samples complete. Samples short of a block stay in dsp and
// packets short of a page stay in the stream, so both carry over to the next call.
void drain_blocks(Encoder& enc, std::vector<unsigned char>& out) {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&enc.dsp, &enc.block) == 1) {
        // The null packet sends the result through the bitrate layer: the block is added there and
        // its packets are fetched by the loop below.
        vorbis_analysis(&enc.block, nullptr);
        vorbis_bitrate_addblock(&enc.block);
        while (vorbis_bitrate_flushpacket(&enc.dsp, &packet) != 0) {
            ogg_stream_packetin(&enc.stream, &packet);
            while (ogg_stream_pageout(&enc.stream, &page) != 0) {
                append_page(out, page);
            }
        }
    }
}

// vorbisfile reads from memory through these callbacks.
struct MemoryReader {
    std::span<const unsigned char> bytes;
    // Stays within 0..bytes.size(), because memory_read takes no more than is left and memory_seek
    // refuses targets outside; the subtraction in memory_read relies on this.
    std::size_t position = 0;
};

std::size_t memory_read(void* destination, std::size_t size, std::size_t count, void* source) {
    auto& reader = *static_cast<MemoryReader*>(source);
    const std::size_t wanted = size * count;
    const std::size_t available = reader.bytes.size() - reader.position;
    const std::size_t taken = std::min(wanted, available);
    std::memcpy(destination, reader.bytes.data() + reader.position, taken);
    reader.position += taken;
    // Counts whole items, as fread does: with 10 bytes left, a request for 5 items of 4 bytes
    // copies 10 and returns 2.
    return size == 0 ? 0 : taken / size;
}

int memory_seek(void* source, ogg_int64_t offset, int whence) {
    auto& reader = *static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<ogg_int64_t>(reader.position);
    } else if (whence == SEEK_END) {
        base = static_cast<ogg_int64_t>(reader.bytes.size());
    }
    const ogg_int64_t target = base + offset;
    // The end itself is a valid target, since vorbisfile seeks there to learn the length. With
    // 1000 bytes, SEEK_END with -100 leads to 900 and with 1 is refused.
    if (target < 0 || target > static_cast<ogg_int64_t>(reader.bytes.size())) {
        return -1;
    }
    reader.position = static_cast<std::size_t>(target);
    return 0;
}

long memory_tell(void* source) {
    return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}

struct OpenFile {
    OggVorbis_File file{};
    explicit OpenFile(MemoryReader& reader) {
        // There is no close callback, as the bytes belong to the caller. vorbisfile keeps the
        // reader's address, so the reader must outlive this object.
        const ov_callbacks callbacks{memory_read, memory_seek, nullptr, memory_tell};
        if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
            throw DecodeError("not an Ogg Vorbis stream");
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { ov_clear(&file); }
};

}  // namespace

std::vector<unsigned char> encode(const Pcm& pcm, const EncodeOptions& options) {
    Encoder enc(pcm, options);
    std::vector<unsigned char> out;
    write_headers(enc, out);

    constexpr std::int64_t CHUNK_FRAMES = 4096;
    const std::int64_t frames = pcm.frames();
    for (std::int64_t start = 0; start < frames; start += CHUNK_FRAMES) {
        const auto count = static_cast<int>(std::min(CHUNK_FRAMES, frames - start));
        float** buffer = vorbis_analysis_buffer(&enc.dsp, count);
        for (int ch = 0; ch < pcm.channels; ++ch) {
            for (int i = 0; i < count; ++i) {
                buffer[ch][i] = pcm.at(start + i, ch);
            }
        }
        vorbis_analysis_wrote(&enc.dsp, count);
        drain_blocks(enc, out);
    }
    // Zero frames mark the end of the input. Without this call the samples still waiting for a
    // full block would never be encoded.
    vorbis_analysis_wrote(&enc.dsp, 0);
    drain_blocks(enc, out);
    ogg_page page;
    while (ogg_stream_flush(&enc.stream, &page) != 0) {
        append_page(out, page);
    }
    return out;
}

Pcm decode(std::span<const unsigned char> bytes) {
    MemoryReader reader{bytes};
    OpenFile open(reader);
    const vorbis_info* info = ov_info(&open.file, -1);
    if (info == nullptr) {
        throw DecodeError("no stream information");
    }
    Pcm pcm;
    pcm.rate = static_cast<int>(info->rate);
    pcm.channels = info->channels;
    const ogg_int64_t total = ov_pcm_total(&open.file, -1);
    if (total > 0) {
        pcm.samples.reserve(static_cast<std::size_t>(total) * static_cast<std::size_t>(pcm.channels));
    }
    int section = 0;
    for (;;) {
        float** channels = nullptr;
        const long got = ov_read_float(&open.file, &channels, 4096, &section);
        if (got == 0) {
            break;
        }
        // A gap in the data also comes back as a negative value, so a track with a piece missing
        // is refused, not returned shortened.
        if (got < 0) {
            throw DecodeError("damaged audio data");
        }
        // A chained stream that changes its layout cannot be read as one track.
        const vorbis_info* link = ov_info(&open.file, section);
        if (link == nullptr || link->channels != pcm.channels || link->rate != pcm.rate) {
            throw DecodeError("stream changes its format midway");
        }
        for (long i = 0; i < got; ++i) {
            for (int ch = 0; ch < pcm.channels; ++ch) {
                pcm.samples.push_back(channels[ch][i]);
            }
        }
    }
    return pcm;
}

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so the test below covers a failure there as well
    // as in opening and writing.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace ntk::ogg_codec
