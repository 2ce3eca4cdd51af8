/*
 * Checks the task runner that spreads work over threads, and the decoder that turns a track's
 * bytes into samples in the mixer's format. The decoder has two ways to decline: an empty result
 * for bytes it does not recognise, and an exception for a track that is too long.
 */
#include "audio/track_decoding.hpp"

#include "audio/audio.hpp"
#include "tests/audio/tiny_ogg.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ntk::audio {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(EveryCore, RunsEachTaskExactlyOnceAndReturnsWhenAllAreDone) {
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{17}}) {
        // The counters are atomic because tasks may run on several threads at once; they start at
        // zero.
        std::vector<std::atomic<int>> runs(count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        for_each_on_every_core(count, [&](std::size_t i) {
            ++runs[i];
            // The set of thread ids is not atomic, so each insert needs the lock.
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
        }
        // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
        EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::thread::hardware_concurrency()));
    }
}

TEST(TrackDecoding, WhatIsNotOggVorbisIsLeftToSdlMixer) {
    // The last case gives its length because a plain C string would end at the first zero byte.
    for (const std::string_view bytes :
         {std::string_view{}, std::string_view{"not a track"}, std::string_view{"OggS\0\0\0", 7}}) {
        EXPECT_FALSE(decode_in_mixer_format(bytes, 44100, 2).has_value());
    }
}

// A track whose samples would not fit a mixer chunk is refused by either decoder, before
// any of it is decoded; `max_bytes` stands in for the chunk's limit of 4 GiB.
TEST(TrackDecoding, ATrackLongerThanAChunkHoldsIsRefused) {
    TempFolder folder;
    for (const int rate : {44100, 22050}) {
        const fs::path file = folder.path() / ("track-" + std::to_string(rate) + ".ogg");
        testing::write_tiny_ogg(file, 440.0, 0.5, rate);
        const std::string bytes = read_track_file(file);
        // Half a second, once in the mixer's rate and channels.
        const std::size_t track_bytes = 44100 / 2 * 2 * sizeof(Sint16);
        // The limit is inclusive: 88200 bytes fit exactly, and one byte less is refused below. The
        // 22050 Hz file has half the frames but needs the same limit, since the size counts after
        // conversion.
        EXPECT_NO_THROW(decode_in_mixer_format(bytes, 44100, 2, track_bytes)) << rate;
        try {
            decode_in_mixer_format(bytes, 44100, 2, track_bytes - 1);
            ADD_FAILURE() << "a track of " << rate << " Hz longer than the limit was decoded";
        } catch (const std::runtime_error& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      "too long to play: its samples take more than " +
                          std::to_string(track_bytes - 1) + " bytes, the most a mixer chunk holds");
        }
    }
}

}  // namespace
}  // namespace ntk::audio
