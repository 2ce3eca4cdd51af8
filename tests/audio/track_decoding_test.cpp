#include "audio/track_decoding.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ntk::audio {
namespace {

TEST(EveryCore, RunsEachTaskExactlyOnceAndReturnsWhenAllAreDone) {
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{17}}) {
        std::vector<std::atomic<int>> runs(count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        for_each_on_every_core(count, [&](std::size_t i) {
            ++runs[i];
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
        }
        EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::thread::hardware_concurrency()));
    }
}

TEST(TrackDecoding, WhatIsNotOggVorbisIsLeftToSdlMixer) {
    for (const std::string_view bytes :
         {std::string_view{}, std::string_view{"not a track"}, std::string_view{"OggS\0\0\0", 7}}) {
        EXPECT_FALSE(decode_in_mixer_format(bytes, 44100, 2).has_value());
    }
}

}  // namespace
}  // namespace ntk::audio
