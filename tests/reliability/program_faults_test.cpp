// The game program itself, run from a folder of our own making: damaged music, no audio
// device, a window of the wrong size and absurd start levels. What counts is what a
// player sees: the exit status and the two output streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/music_tiers.hpp"
#include "shell/app.hpp"
#include "tests/reliability/child_process.hpp"

namespace ntk::reliability {
namespace {

namespace fs = std::filesystem;

const fs::path BUILT_PROGRAM = NTK_PROGRAM;
const fs::path SHORT_WINDOW_SHIM = NTK_SHORT_WINDOW_SHIM;
const std::string START_LINE_END = "Close the window to quit.";
const std::string DUMMY_WARNING =
    "warning: SDL_VIDEODRIVER='dummy' is in force, so this process renders offscreen and NO "
    "WINDOW WILL APPEAR. Unset it to play.\n";

// A copy of the program with its own assets folder, which a test may damage; the
// program finds its assets beside itself.
class ProgramCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path built_assets = BUILT_PROGRAM.parent_path() / "assets";
        ASSERT_TRUE(fs::is_directory(built_assets / "music")) << "build the music tracks first";
        fs::copy(built_assets, folder_.path() / "assets", fs::copy_options::recursive);
        fs::copy_file(BUILT_PROGRAM, program());
    }

    fs::path program() const { return folder_.path() / BUILT_PROGRAM.filename(); }
    fs::path track(int tier) const {
        return folder_.path() / music_tiers::MUSIC_DIR_NAME /
               music_tiers::track_path(tier, fs::path()).filename();
    }
    fs::path settings_folder() const { return folder_.path() / "settings"; }

    ProgramRun run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                   bool quit_when_started = false) const {
        env.emplace("SDL_VIDEODRIVER", "dummy");
        env.emplace("SDL_AUDIODRIVER", "dummy");
        env.emplace(settings_store::ENV_OVERRIDE, settings_folder().string());
        ProgramOptions options;
        options.args = std::move(args);
        options.env = std::move(env);
        if (quit_when_started) {
            options.quit_after_output = START_LINE_END;
        }
        return run_program(program(), options);
    }

    static void expect_ended_before_the_window(const ProgramRun& run, const std::string& err) {
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, std::optional<int>(app::EXIT_ERROR));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, err);
    }

    // Started, asked to quit as a closed window would, and ended normally.
    static void expect_played_and_quit(const ProgramRun& run, std::int64_t start_level) {
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, std::optional<int>(app::EXIT_OK)) << run.err;
        EXPECT_NE(
            run.out.find("NUV TELRO KAMDER - 1280x800, SDL video driver 'dummy', start level " +
                         std::to_string(start_level) + ". " + START_LINE_END + "\n"),
            std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("s of play; final state TITLE, score 0.\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, DUMMY_WARNING);
    }

  private:
    TempFolder folder_;
};

// ---- Damaged music -----------------------------------------------------------------

// A cut track keeps whatever of it still decodes, so the cuts would otherwise play.
enum class Damage { MISSING, EMPTY, HEADER_ONLY, CUT_IN_HALF, LAST_PAGE_DROPPED };

struct TrackCase {
    std::string name;
    int tier;
    Damage damage;
    std::string audio_driver;
};

class DamagedTrack : public ProgramCopy, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(DamagedTrack, EndsTheStartWithTheTierAndPath) {
    const TrackCase& c = GetParam();
    const fs::path damaged = track(c.tier);
    const std::string bytes = read_bytes(damaged);
    switch (c.damage) {
        case Damage::MISSING:
            fs::remove(damaged);
            break;
        case Damage::EMPTY:
            write_bytes(damaged, "");
            break;
        case Damage::HEADER_ONLY:
            write_bytes(damaged, bytes.substr(0, 4096));
            break;
        case Damage::CUT_IN_HALF:
            write_bytes(damaged, bytes.substr(0, bytes.size() / 2));
            break;
        case Damage::LAST_PAGE_DROPPED:
            write_bytes(damaged, bytes.substr(0, bytes.rfind("OggS")));
            break;
    }
    const ProgramRun run = this->run({}, {{"SDL_AUDIODRIVER", c.audio_driver}});
    expect_ended_before_the_window(
        run, "music tier " + std::to_string(c.tier) + ": cannot load " + damaged.string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedTrack,
    ::testing::Values(
        TrackCase{"missing_first", 1, Damage::MISSING, "dummy"},
        TrackCase{"missing_third", 3, Damage::MISSING, "dummy"},
        TrackCase{"missing_without_audio_device", 3, Damage::MISSING, "ntk-no-such-driver"},
        TrackCase{"empty", 5, Damage::EMPTY, "dummy"},
        TrackCase{"cut_inside_the_headers", 7, Damage::HEADER_ONLY, "dummy"},
        TrackCase{"cut_in_half", 4, Damage::CUT_IN_HALF, "dummy"},
        TrackCase{"cut_in_half_without_audio_device", 4, Damage::CUT_IN_HALF, "ntk-no-such-driver"},
        TrackCase{"cut_before_its_last_page", 10, Damage::LAST_PAGE_DROPPED, "dummy"}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return info.param.name; });

// ---- No audio device ---------------------------------------------------------------

TEST_F(ProgramCopy, WithoutAnAudioDeviceTheGameStartsSilentAndQuitsNormally) {
    expect_played_and_quit(run({}, {{"SDL_AUDIODRIVER", "ntk-no-such-driver"}}, true), 1);
}

// ---- A window of the wrong size ----------------------------------------------------

TEST_F(ProgramCopy, AWindowSurfaceOfAnotherSizeShowsTheFrameScaledAndPlays) {
    ASSERT_TRUE(fs::is_regular_file(SHORT_WINDOW_SHIM));
    // The sanitizer runtime wants to be loaded first; the shim is loaded ahead of it.
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    const std::string asan_options =
        std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0";
    // The frame is still composited at 1280x800 and scaled into the short window.
    const ProgramRun run = this->run(
        {}, {{"LD_PRELOAD", SHORT_WINDOW_SHIM.string()}, {"ASAN_OPTIONS", asan_options}}, true);
    expect_played_and_quit(run, 1);
}

// ---- Absurd start levels -----------------------------------------------------------

struct StartLevelCase {
    std::string name;
    std::string value;
    // Refused with this message, or (absent) the game starts at the level.
    std::optional<std::string> refusal;
};

class AbsurdStartLevel : public ProgramCopy,
                         public ::testing::WithParamInterface<StartLevelCase> {};

TEST_P(AbsurdStartLevel, PlaysOrIsRefusedAtTheCommandLine) {
    const StartLevelCase& c = GetParam();
    const ProgramRun run = this->run({"--start-level", c.value}, {}, true);
    if (!c.refusal) {
        expect_played_and_quit(run, std::stoll(c.value));
        return;
    }
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, std::optional<int>(app::EXIT_USAGE));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "usage: nuv-telro-kamder [-h] [--start-level N]\n"
              "nuv-telro-kamder: error: argument --start-level: " +
                  *c.refusal + "\n");
}

std::string at_most(const std::string& value) {
    return "start level must be at most " + std::to_string(app::MAX_START_LEVEL) + "; got " + value;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AbsurdStartLevel,
    ::testing::Values(
        StartLevelCase{"the_highest_accepted", std::to_string(app::MAX_START_LEVEL), std::nullopt},
        StartLevelCase{"one_past_the_highest", std::to_string(app::MAX_START_LEVEL + 1),
                       at_most(std::to_string(app::MAX_START_LEVEL + 1))},
        StartLevelCase{"a_million", "1000000", at_most("1000000")},
        // Implies a billion lines: ten digits, one more than the LINES readout holds.
        StartLevelCase{"lines_past_the_readout", "100000001", at_most("100000001")},
        StartLevelCase{"past_64_bits", "99999999999999999999", at_most("99999999999999999999")},
        StartLevelCase{"far_past_64_bits", "+123456789012345678901234567890",
                       at_most("+123456789012345678901234567890")},
        StartLevelCase{"negative_past_64_bits", "-99999999999999999999",
                       "start level must be at least 1; got -99999999999999999999"}),
    [](const ::testing::TestParamInfo<StartLevelCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ntk::reliability
