// Play with and without an audio device, through the real mixer backend: without one
// the music goes silent and nothing else changes. And a device lost mid-play (the
// headphones pulled): the music goes silent and the game plays on.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tools/soak/soak.hpp"

namespace ntk::reliability {
namespace {

using ntk::testing::ScopedVariable;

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

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.name;
}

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

// ---- A device lost mid-play ----------------------------------------------------------
//
// With SDL2 a device that goes away stays open: SDL posts SDL_AUDIODEVICEREMOVED, keeps
// calling the mixer and throws its output away, and every mixer call goes on succeeding,
// so over the real mixer the music just goes unheard. A backend that reports the loss
// can only do so by raising from a command; these tests stand for that.

// What the failing backend was asked, kept apart from it: the player owns the backend.
struct FailureRecord {
    std::vector<std::string> before;  // commands carried out before the failure
    std::vector<std::string> after;   // commands asked for once failing (all refused)
    std::optional<std::int64_t> failed_on_frame;
    std::int64_t frame = 0;  // the frame being played, kept up by the soak's event hook
};

// A mixer whose device goes away the first time it is asked for `failing_command` after
// `calls_first` commands: that command and every one after it raise.
class FailingBackend final : public audio::MixerBackend {
  public:
    FailingBackend(std::string failing_command, int calls_first,
                   std::shared_ptr<FailureRecord> record)
        : failing_command_(std::move(failing_command)),
          calls_first_(calls_first),
          record_(std::move(record)) {}

    bool open() override { return true; }
    audio::Sound load(const std::filesystem::path&) override { return audio::Sound{loaded_++}; }
    void play(int, audio::Sound, int, int) override { command("play"); }
    void fadeout(int, int) override { command("fadeout"); }
    void stop(int) override { command("stop"); }
    void pause(int) override { command("pause"); }
    void unpause(int) override { command("unpause"); }
    void set_volume(audio::Sound, double) override { command("set_volume"); }

  private:
    void command(const std::string& name) {
        if (!record_->failed_on_frame && name == failing_command_ &&
            static_cast<int>(record_->before.size()) >= calls_first_) {
            record_->failed_on_frame = record_->frame;
        }
        if (record_->failed_on_frame) {
            record_->after.push_back(name);
            throw std::runtime_error("the audio device is gone");
        }
        record_->before.push_back(name);
    }

    std::string failing_command_;
    int calls_first_;
    std::shared_ptr<FailureRecord> record_;
    std::size_t loaded_ = 0;
};

// After the failure the player makes no more than its two attempts to halt the music
// channels: nothing is played, faded, paused or resumed again.
void expect_only_the_halts_after_the_failure(const FailureRecord& record) {
    ASSERT_LE(record.after.size(), 3u);  // the failing command and two halts
    for (std::size_t i = 1; i < record.after.size(); ++i) {
        EXPECT_EQ(record.after[i], "stop");
    }
}

struct LossCase {
    const char* name;
    const char* failing_command;
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

const auto LOSS_CASES = ::testing::Values(
    LossCase{"while_starting_a_track", "play"}, LossCase{"in_a_fade", "fadeout"},
    LossCase{"while_cutting_a_channel", "stop"}, LossCase{"on_pause", "pause"},
    LossCase{"on_resume", "unpause"}, LossCase{"on_a_volume_change", "set_volume"});

std::string loss_name(const ::testing::TestParamInfo<LossCase>& info) {
    return info.param.name;
}

class DeviceLostMidPlay : public ::testing::TestWithParam<LossCase> {};

// One whole session observed by hand, the device going at the first of the given
// command after the title music has started.
TEST_P(DeviceLostMidPlay, ThePlayerFallsSilentAndStaysSo) {
    using game::GameState;
    auto record = std::make_shared<FailureRecord>();
    audio::MusicPlayer player(
        1, std::make_unique<FailingBackend>(GetParam().failing_command, 11, record),
        std::vector<std::filesystem::path>(10, "unread.ogg"));
    ASSERT_FALSE(player.silent());
    const auto music_key = [&](int volume) { player.apply_settings(MusicSettings{true, volume}); };
    player.observe(GameState::TITLE, 1);
    player.observe(GameState::PLAYING, 1);
    player.observe(GameState::PLAYING, 2);  // crossfade: stop, fadeout, play
    player.observe(GameState::PAUSED, 2);
    music_key(3);
    player.observe(GameState::PLAYING, 2);
    player.observe(GameState::PLAYING, 3);
    player.observe(GameState::GAME_OVER, 3);
    player.observe(GameState::TITLE, 3);  // restart: stop, stop, play
    player.observe(GameState::PAUSED, 1);

    ASSERT_TRUE(record->failed_on_frame.has_value()) << "the device never failed";
    EXPECT_EQ(record->after.front(), GetParam().failing_command);
    expect_only_the_halts_after_the_failure(*record);
    EXPECT_TRUE(player.silent());
    EXPECT_EQ(player.tier(), std::nullopt);
    EXPECT_FALSE(player.paused());
    EXPECT_EQ(player.target_tier(), 1);
    EXPECT_EQ(player.output_gain(), music_settings::effective_gain(MusicSettings{true, 3}));
}

INSTANTIATE_TEST_SUITE_P(Faults, DeviceLostMidPlay, LOSS_CASES, loss_name);

// Random play through the whole application, the device going partway through the first
// game and SDL's device-removed event arriving on the next frame: the games go on, with
// pauses, level-ups, top-outs and restarts, and nothing raises.
TEST(DeviceLostMidPlay, TheGamePlaysOnThroughPausesLevelUpsAndRestarts) {
    for (const char* failing_command : {"fadeout", "pause"}) {
        SCOPED_TRACE(failing_command);
        auto record = std::make_shared<FailureRecord>();
        soak::SoakOptions options;
        options.seed = 31;
        // As many frames under the sanitizers: fewer would not hold three games.
        options.frames = 6'000;
        options.warmup_frames = options.frames;
        options.backend = [&] {
            return std::make_unique<FailingBackend>(failing_command, 20, record);
        };
        bool removal_sent = false;
        options.add_events = [&](std::int64_t frame, std::vector<SDL_Event>& events) {
            record->frame = frame;
            if (record->failed_on_frame && !removal_sent) {
                SDL_Event removed{};
                removed.type = SDL_AUDIODEVICEREMOVED;
                removed.adevice.which = 1;
                events.push_back(removed);
                removal_sent = true;
            }
        };
        const soak::SoakReport report = soak::run_soak(options);

        ASSERT_TRUE(record->failed_on_frame.has_value()) << "the device never failed";
        EXPECT_LT(*record->failed_on_frame, options.frames / 4);
        EXPECT_TRUE(removal_sent);
        expect_only_the_halts_after_the_failure(*record);
        EXPECT_FALSE(report.silent);
        EXPECT_TRUE(report.silent_at_end);
        EXPECT_EQ(report.frames_stepped, options.frames);
        EXPECT_GE(report.tally.games, 3);
        EXPECT_GT(report.tally.pauses, 0);
        EXPECT_GT(report.tally.max_level, 1);
    }
}

}  // namespace
}  // namespace ntk::reliability
