#pragma once
// A frame clock on which every frame takes the same time, so that a run driven through
// it is the same on any machine, however loaded.
#include "shell/frame_loop.hpp"

namespace ntk::testing {

class FixedClock final : public render::FrameClock {
  public:
    explicit FixedClock(double frame_ms) : frame_ms_(frame_ms) {}
    double tick(int) override { return frame_ms_; }

  private:
    double frame_ms_;
};

}  // namespace ntk::testing
