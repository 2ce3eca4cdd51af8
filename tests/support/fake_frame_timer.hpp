#pragma once
// A time source for the default frame clock that moves only when the clock waits or the
// test moves it. A wait may come back late, by a fixed amount and by a random one up to a
// bound, as a real sleep on a busy machine does.
#include <cstdint>
#include <random>
#include <vector>

#include "shell/frame_loop.hpp"

namespace ntk::testing {

struct FakeFrameTimer {
    std::int64_t now_us = 1'000'000;
    std::int64_t late_us = 0;
    std::int64_t max_random_late_us = 0;
    std::mt19937 random{7};
    std::vector<std::int64_t> waits_us;

    // The timer holds this object: it must outlive every clock made with it.
    render::FrameTimer timer() {
        return {[this] { return now_us; },
                [this](std::int64_t us) {
                    waits_us.push_back(us);
                    now_us += us + late_us + random_late();
                }};
    }

    std::int64_t random_late() {
        return max_random_late_us > 0
                   ? std::uniform_int_distribution<std::int64_t>(0, max_random_late_us)(random)
                   : 0;
    }
};

}  // namespace ntk::testing
