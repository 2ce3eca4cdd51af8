// Play with and without an audio device, through the real mixer backend: without one
// the music goes silent and nothing else changes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "audio/audio.hpp"
#include "tools/soak/soak.hpp"

namespace ntk::reliability {
namespace {

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The audio output closed and its subsystem stopped, so the next open asks the driver.
void close_audio() {
    audio::SdlMixerBackend::close_mixer();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

struct DeviceCase {
    const char* name;
    const char* driver;
    bool silent;
};

class AudioDevice : public ::testing::TestWithParam<DeviceCase> {
  protected:
    void SetUp() override { close_audio(); }
    void TearDown() override { close_audio(); }
};

// A few thousand frames of random play with the player over the real mixer: games are
// played, paused, lost and restarted, the level rises, the music keys are pressed.
TEST_P(AudioDevice, TheGamePlaysOnWithTheMusicSilentOnlyWhenThereIsNoDevice) {
    const ScopedVariable driver("SDL_AUDIODRIVER", GetParam().driver);
    soak::SoakOptions options;
    options.seed = 77;
    options.frames = soak::UNDER_ADDRESS_SANITIZER ? 1'500 : 6'000;
    options.warmup_frames = options.frames;
    options.real_audio = true;
    const soak::SoakReport report = soak::run_soak(options);
    EXPECT_EQ(report.silent, GetParam().silent);
    EXPECT_EQ(report.frames_stepped, options.frames);
    EXPECT_GE(report.tally.games, 1);
    EXPECT_GT(report.tally.pieces, 10);
    EXPECT_GT(report.frames_by_state.count("PLAYING"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, AudioDevice,
                         ::testing::Values(DeviceCase{"dummy_device", "dummy", false},
                                           DeviceCase{"no_device", "ntk-no-such-driver", true}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ntk::reliability
