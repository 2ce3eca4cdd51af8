#include "audio/track_decoding.hpp"

#include <SDL_endian.h>
#include <SDL_rwops.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ntk::audio {

namespace {

// The decoder reads the track through SDL's memory stream, as SDL_mixer's does.
std::size_t read_stream(void* into, std::size_t size, std::size_t count, void* stream) {
    return SDL_RWread(static_cast<SDL_RWops*>(stream), into, size, count);
}

int seek_stream(void* stream, ogg_int64_t offset, int whence) {
    const int from = whence == SEEK_SET   ? RW_SEEK_SET
                     : whence == SEEK_CUR ? RW_SEEK_CUR
                                          : RW_SEEK_END;
    return SDL_RWseek(static_cast<SDL_RWops*>(stream), offset, from) < 0 ? -1 : 0;
}

long tell_stream(void* stream) {
    return static_cast<long>(SDL_RWtell(static_cast<SDL_RWops*>(stream)));
}

// An open Vorbis stream, cleared when it goes.
class VorbisStream {
  public:
    explicit VorbisStream(SDL_RWops& stream) {
        const ov_callbacks callbacks{read_stream, seek_stream, nullptr, tell_stream};
        open_ = ov_open_callbacks(&stream, &file_, nullptr, 0, callbacks) == 0;
    }
    ~VorbisStream() {
        if (open_) {
            ov_clear(&file_);
        }
    }
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    bool open() const { return open_; }
    OggVorbis_File& file() { return file_; }

  private:
    OggVorbis_File file_{};
    bool open_ = false;
};

bool every_link_is(OggVorbis_File& file, int rate, int channels) {
    for (long link = 0; link < ov_streams(&file); ++link) {
        const vorbis_info* info = ov_info(&file, static_cast<int>(link));
        if (info == nullptr || info->rate != rate || info->channels != channels) {
            return false;
        }
    }
    return true;
}

// The bytes of samples the stream's headers state for all its parts, once converted to
// `rate` and `channels`; the headers of a hostile file can state anything, so the sum is
// kept where it cannot wrap.
long double stated_bytes(OggVorbis_File& file, int rate, int channels) {
    long double bytes = 0;
    for (long link = 0; link < ov_streams(&file); ++link) {
        const vorbis_info* info = ov_info(&file, static_cast<int>(link));
        const ogg_int64_t frames = ov_pcm_total(&file, static_cast<int>(link));
        if (info == nullptr || info->rate <= 0 || frames <= 0) {
            continue;
        }
        bytes += static_cast<long double>(frames) * rate / info->rate * channels *
                 static_cast<long double>(sizeof(Sint16));
    }
    return bytes;
}

std::runtime_error too_long(std::size_t max_bytes) {
    return std::runtime_error("too long to play: its samples take more than " +
                              std::to_string(max_bytes) + " bytes, the most a mixer chunk holds");
}

// Grows the samples to hold at least `wanted` bytes; false when memory runs out.
bool make_room(DecodedTrack& track, std::size_t& capacity, std::size_t wanted) {
    if (wanted <= capacity) {
        return true;
    }
    const std::size_t grown = std::max(wanted, capacity + capacity / 2);
    auto* moved = static_cast<Uint8*>(SDL_realloc(track.samples.get(), grown));
    if (moved == nullptr) {
        return false;
    }
    static_cast<void>(track.samples.release());
    track.samples.reset(moved);
    capacity = grown;
    return true;
}

// The samples' memory cut to what they hold: a chunk keeps it for the whole run.
DecodedTrack fitted(DecodedTrack track) {
    if (auto* cut = static_cast<Uint8*>(SDL_realloc(track.samples.get(), track.bytes))) {
        static_cast<void>(track.samples.release());
        track.samples.reset(cut);
    }
    return track;
}

// The most bytes one read asks for: a few Vorbis packets' worth.
constexpr int READ_BYTES = 1 << 15;

}  // namespace

std::optional<DecodedTrack> decode_in_mixer_format(std::string_view ogg_bytes, int rate,
                                                   int channels, std::size_t max_bytes) {
    const render::StreamPtr stream(
        SDL_RWFromConstMem(ogg_bytes.data(), static_cast<int>(ogg_bytes.size())));
    if (!stream) {
        return std::nullopt;
    }
    VorbisStream vorbis(*stream);
    if (!vorbis.open()) {
        return std::nullopt;
    }
    // Refused here for either decoder: SDL_mixer's would cut the length to fit a chunk.
    const long double stated = stated_bytes(vorbis.file(), rate, channels);
    if (stated > static_cast<long double>(max_bytes)) {
        throw too_long(max_bytes);
    }
    if (!every_link_is(vorbis.file(), rate, channels)) {
        return std::nullopt;
    }
    DecodedTrack track;
    std::size_t capacity = 0;
    // Room for the whole track as its header states it, and one read past that to learn
    // it has ended; more only if the header said less than the stream holds.
    if (!make_room(track, capacity, static_cast<std::size_t>(stated) + READ_BYTES)) {
        return std::nullopt;
    }
    const int big_endian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
    for (;;) {
        if (!make_room(track, capacity, track.bytes + READ_BYTES)) {
            return std::nullopt;
        }
        int section = 0;
        const long got =
            ov_read(&vorbis.file(), reinterpret_cast<char*>(track.samples.get() + track.bytes),
                    READ_BYTES, big_endian, static_cast<int>(sizeof(Sint16)), 1, &section);
        if (got < 0) {
            return std::nullopt;  // SDL_mixer decides what a damaged stream gives
        }
        if (got == 0) {
            // An empty track is SDL_mixer's to refuse.
            return track.bytes == 0 ? std::nullopt : std::optional(fitted(std::move(track)));
        }
        track.bytes += static_cast<std::size_t>(got);
        // A header that stated less than the stream holds is found out here.
        if (track.bytes > max_bytes) {
            throw too_long(max_bytes);
        }
    }
}

void for_each_on_every_core(std::size_t count, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            task(i);
        }
    };
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    try {
        for (std::size_t helper = 1; helper < std::min(cores, count); ++helper) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: this one and those already started do the rest.
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace ntk::audio
