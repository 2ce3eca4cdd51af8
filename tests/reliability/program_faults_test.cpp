// The game program itself, run from a folder of our own making: damaged music, no audio
// device, no display, a window of the wrong size, absurd start levels and a save that
// must survive a power cut. What counts is what a player sees: the exit status and the
// two output streams (and, for the save, the order in which it reaches the device).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/music_tiers.hpp"
#include "audio/settings_store.hpp"
#include "shell/command_line.hpp"
#include "tests/reliability/child_process.hpp"

namespace ntk::reliability {
namespace {

namespace fs = std::filesystem;

const fs::path BUILT_PROGRAM = NTK_PROGRAM;
const fs::path SHORT_WINDOW_SHIM = NTK_SHORT_WINDOW_SHIM;
const fs::path SAVE_ORDER_SHIM = NTK_SAVE_ORDER_SHIM;
const std::string START_LINE_END = "Close the window to quit.";

std::string offscreen_warning(const std::string& driver) {
    return "warning: SDL_VIDEODRIVER='" + driver +
           "' is in force, so this process renders offscreen and NO WINDOW WILL APPEAR. Unset it "
           "to play.\n";
}

// The environment that loads a shim into the program ahead of everything else.
std::map<std::string, std::string> preloading(const fs::path& shim) {
    // The sanitizer runtime wants to be loaded first; the shim is loaded ahead of it.
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", shim.string()},
            {"ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") +
                                 ":verify_asan_link_order=0"}};
}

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
    static void expect_played_and_quit(const ProgramRun& run, std::int64_t start_level,
                                       const std::string& driver = "dummy") {
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, std::optional<int>(app::EXIT_OK)) << run.err;
        EXPECT_NE(run.out.find("NUV TELRO KAMDER - 1280x800, SDL video driver '" + driver +
                               "', start level " + std::to_string(start_level) + ". " +
                               START_LINE_END + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("s of play; final state TITLE, score 0.\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, offscreen_warning(driver));
    }

  private:
    TempFolder folder_;
};

// ---- Damaged music -----------------------------------------------------------------

// A cut track keeps whatever of it still decodes, so the cuts would otherwise play.
enum class Damage { MISSING, EMPTY, HEADER_ONLY, CUT_IN_HALF, LAST_PAGE_DROPPED, NOT_VORBIS };

const std::string NO_FILE = "No such file or directory";
const std::string NOT_WHOLE = "not a whole Ogg stream (cut short or damaged)";

struct TrackCase {
    std::string name;
    int tier;
    Damage damage;
    std::string audio_driver;
    // What the line says after the path: the cause, so a missing track can be told from
    // a damaged one. The decoder's own words follow a cause that ends in ": ".
    std::string cause;
};

void PrintTo(const TrackCase& c, std::ostream* out) {
    *out << c.name;
}

// One Ogg page, begun and ended in itself, whose packet is no Vorbis header: a whole
// stream as far as its framing goes, which only the decoder can refuse.
std::string whole_ogg_stream_of_nothing() {
    std::string page = "OggS";
    page += '\0';                   // version
    page += '\x06';                 // first and last page of the stream
    page += std::string(20, '\0');  // granule position, serial, sequence, checksum
    page += '\x01';                 // one lacing value
    page += '\x05';
    return page + "hello";
}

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
        case Damage::NOT_VORBIS:
            write_bytes(damaged, whole_ogg_stream_of_nothing());
            break;
    }
    const ProgramRun run = this->run({}, {{"SDL_AUDIODRIVER", c.audio_driver}});
    const std::string line = "music tier " + std::to_string(c.tier) + ": cannot load " +
                             damaged.string() + ": " + c.cause;
    if (!c.cause.ends_with(": ")) {
        expect_ended_before_the_window(run, line + "\n");
        return;
    }
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, std::optional<int>(app::EXIT_ERROR));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_GT(run.err.size(), line.size() + 1) << "the decoder's words are missing";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedTrack,
    ::testing::Values(
        TrackCase{"missing_first", 1, Damage::MISSING, "dummy", NO_FILE},
        TrackCase{"missing_third", 3, Damage::MISSING, "dummy", NO_FILE},
        TrackCase{"missing_without_audio_device", 3, Damage::MISSING, "ntk-no-such-driver",
                  NO_FILE},
        TrackCase{"empty", 5, Damage::EMPTY, "dummy", NOT_WHOLE},
        TrackCase{"cut_inside_the_headers", 7, Damage::HEADER_ONLY, "dummy", NOT_WHOLE},
        TrackCase{"cut_in_half", 4, Damage::CUT_IN_HALF, "dummy", NOT_WHOLE},
        TrackCase{"cut_in_half_without_audio_device", 4, Damage::CUT_IN_HALF, "ntk-no-such-driver",
                  NOT_WHOLE},
        TrackCase{"cut_before_its_last_page", 10, Damage::LAST_PAGE_DROPPED, "dummy", NOT_WHOLE},
        TrackCase{"not_vorbis", 6, Damage::NOT_VORBIS, "dummy", "cannot decode: "}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return info.param.name; });

// ---- No audio device ---------------------------------------------------------------

TEST_F(ProgramCopy, WithoutAnAudioDeviceTheGameStartsSilentAndQuitsNormally) {
    expect_played_and_quit(run({}, {{"SDL_AUDIODRIVER", "ntk-no-such-driver"}}, true), 1);
}

// ---- No display -------------------------------------------------------------------

struct DisplayCase {
    std::string name;
    std::string video_driver;  // SDL_VIDEODRIVER; empty leaves it unset
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class NoDisplay : public ProgramCopy, public ::testing::WithParamInterface<DisplayCase> {};

// With no display SDL falls back to drawing offscreen, and the game would run unseen (and
// play music) until killed: it refuses to start unless the player asked for that driver.
TEST_P(NoDisplay, StartsOnlyWhenTheOffscreenDriverWasAskedFor) {
    const DisplayCase& c = GetParam();
    // A valid runtime folder, so the display libraries probe quietly.
    std::map<std::string, std::string> env{
        {"SDL_VIDEODRIVER", c.video_driver},
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
        {"XDG_RUNTIME_DIR", settings_folder().parent_path().string()}};
    if (c.video_driver == "offscreen") {
        // SDL's offscreen driver loads a graphics library and unloads it again at the end;
        // what that library kept for the process's life is then reported by a sanitized
        // build's leak checker with no module name to suppress it by. Not ours to free.
        env.emplace("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:halt_on_error=1");
    }
    const ProgramRun run = this->run({}, env, true);
    if (!c.video_driver.empty()) {
        expect_played_and_quit(run, 1, c.video_driver);
        return;
    }
    expect_ended_before_the_window(
        run,
        "nuv-telro-kamder: no display to open the game window on (SDL found none and fell "
        "back to its 'offscreen' video driver, which shows nothing). Start the game in a "
        "desktop session (with DISPLAY or WAYLAND_DISPLAY set), or set "
        "SDL_VIDEODRIVER=offscreen to run it without a window.\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, NoDisplay,
                         ::testing::Values(DisplayCase{"nothing_asked", ""},
                                           DisplayCase{"offscreen_asked", "offscreen"},
                                           DisplayCase{"dummy_asked", "dummy"}),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) {
                             return info.param.name;
                         });

// ---- A window of the wrong size ----------------------------------------------------

TEST_F(ProgramCopy, AWindowSurfaceOfAnotherSizeShowsTheFrameScaledAndPlays) {
    ASSERT_TRUE(fs::is_regular_file(SHORT_WINDOW_SHIM));
    // The frame is still composited at 1280x800 and scaled into the short window.
    const ProgramRun run = this->run({}, preloading(SHORT_WINDOW_SHIM), true);
    expect_played_and_quit(run, 1);
}

// ---- A save that survives a power cut ----------------------------------------------

// What the shim wrote down about the settings folder and its parent, in order, with the
// paths given relative to the parent.
std::vector<std::string> save_steps(const fs::path& log, const fs::path& parent) {
    std::vector<std::string> steps;
    std::istringstream lines(read_bytes(log));
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = parent.string();
        std::string step;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (!step.empty() && !word.starts_with(prefix)) {
                step.clear();  // a path outside: not the save's
                break;
            }
            step += step.empty() ? word : " " + fs::path(word).lexically_relative(parent).string();
        }
        if (step.find(' ') != std::string::npos) {
            steps.push_back(step);
        }
    }
    return steps;
}

// The first press of the music key saves into a settings folder that does not exist yet.
// A power cut loses nothing the player saw take effect only if the folder's entry, the
// new file's bytes, the rename and the folder after it reach the device in this order.
TEST_F(ProgramCopy, TheSaveReachesTheDeviceBeforeAndAfterItsRename) {
    ASSERT_TRUE(fs::is_regular_file(SAVE_ORDER_SHIM));
    const fs::path log = settings_folder().parent_path() / "save-order.log";
    std::map<std::string, std::string> env = preloading(SAVE_ORDER_SHIM);
    env.emplace("NTK_SAVE_ORDER_LOG", log.string());
    const ProgramRun run = this->run({}, env, true);
    expect_played_and_quit(run, 1);

    const std::vector<std::string> steps = save_steps(log, settings_folder().parent_path());
    ASSERT_EQ(steps.size(), 5u) << ::testing::PrintToString(steps);
    const std::string temp = steps[2].substr(std::string("fsync ").size());
    const std::string folder = settings_folder().filename().string();
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "mkdir " + folder, "fsync .", "fsync " + temp,
                         "rename " + temp + " " + folder + "/" + settings_store::FILE_NAME,
                         "fsync " + folder}));
    // The temporary name cannot be guessed from the process id, as another copy of the
    // game in a separate container could.
    const std::string suffix = fs::path(temp).filename().string();
    ASSERT_TRUE(suffix.starts_with(settings_store::TEMP_PREFIX)) << temp;
    EXPECT_NE(suffix.substr(std::string(settings_store::TEMP_PREFIX).size()),
              std::to_string(run.pid));
    EXPECT_EQ(SettingsStore(settings_folder() / settings_store::FILE_NAME).load(),
              (music_settings::MusicSettings{false, music_settings::DEFAULT.volume}));
}

// ---- Absurd start levels -----------------------------------------------------------

struct StartLevelCase {
    std::string name;
    std::string value;
    // Refused with this message, or (absent) the game starts at the level.
    std::optional<std::string> refusal;
};

void PrintTo(const StartLevelCase& c, std::ostream* out) {
    *out << c.name;
}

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
