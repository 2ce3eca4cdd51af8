// The programs themselves, run from a folder of our own making: damaged music, no audio
// device, no display, a window of the wrong size, output nobody reads, absurd start
// levels, a save that must survive a power cut, and the tools stopped by a signal. What
// counts is what a player sees: the exit status and the two output streams (and, for the
// save, the order in which it reaches the device).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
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
const fs::path BUILT_DIAG = NTK_DIAG;
const fs::path BUILT_SOAK = NTK_SOAK;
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
        fs::copy_file(BUILT_DIAG, diag());
    }

    fs::path program() const { return folder_.path() / BUILT_PROGRAM.filename(); }
    fs::path diag() const { return folder_.path() / BUILT_DIAG.filename(); }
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
enum class Damage {
    MISSING,
    EMPTY,
    HEADER_ONLY,
    CUT_IN_HALF,
    LAST_PAGE_DROPPED,
    NOT_VORBIS,
    FIFO,
    THREE_GIGABYTES
};

const std::string NO_FILE = "No such file or directory";
const std::string NOT_WHOLE = "not a whole Ogg stream (cut short or damaged)";
const std::string A_FIFO = "a FIFO, not a regular file";
// Refused before a byte of it is read: read whole, it took half a minute and more than
// three gigabytes of memory, and ten times the size ended the program out of memory.
const std::string TOO_LARGE = "3000000000 bytes, more than the 64 MiB a track may be";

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

// Puts the damage in the place of the track `file` holds.
void damage_track(const fs::path& file, Damage damage) {
    const std::string bytes = read_bytes(file);
    switch (damage) {
        case Damage::MISSING:
            fs::remove(file);
            break;
        case Damage::EMPTY:
            write_bytes(file, "");
            break;
        case Damage::HEADER_ONLY:
            write_bytes(file, bytes.substr(0, 4096));
            break;
        case Damage::CUT_IN_HALF:
            write_bytes(file, bytes.substr(0, bytes.size() / 2));
            break;
        case Damage::LAST_PAGE_DROPPED:
            write_bytes(file, bytes.substr(0, bytes.rfind("OggS")));
            break;
        case Damage::NOT_VORBIS:
            write_bytes(file, whole_ogg_stream_of_nothing());
            break;
        case Damage::FIFO:
            fs::remove(file);
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
            break;
        case Damage::THREE_GIGABYTES:
            fs::resize_file(file, 3'000'000'000);  // sparse: nothing is written
            break;
    }
}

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

class DamagedTrack : public ProgramCopy, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(DamagedTrack, EndsTheStartWithTheTierAndPath) {
    const TrackCase& c = GetParam();
    const fs::path damaged = track(c.tier);
    damage_track(damaged, c.damage);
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
        TrackCase{"not_vorbis", 6, Damage::NOT_VORBIS, "dummy", "cannot decode: "},
        TrackCase{"a_fifo", 2, Damage::FIFO, "dummy", A_FIFO},
        TrackCase{"three_gigabytes", 6, Damage::THREE_GIGABYTES, "dummy", TOO_LARGE},
        TrackCase{"three_gigabytes_without_audio_device", 6, Damage::THREE_GIGABYTES,
                  "ntk-no-such-driver", TOO_LARGE}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return info.param.name; });

// The driver names a track it cannot load as the game does, cause and all, and its track
// check says what stands in a track's place rather than calling it missing.
TEST_F(ProgramCopy, TheDriverGivesATracksFaultWithItsCause) {
    const fs::path fifo = track(6);
    damage_track(fifo, Damage::FIFO);
    const fs::path script = settings_folder().parent_path() / "script";
    write_bytes(script, "16\n");
    ProgramOptions options;
    options.args = {"replay"};
    options.input = script;
    const ProgramRun replay = run_program(diag(), options);
    ASSERT_FALSE(replay.timed_out);
    EXPECT_EQ(replay.status, std::optional<int>(1));
    EXPECT_EQ(replay.out, "");
    EXPECT_EQ(replay.err, "ntk-diag: music tier 6: cannot load " + fifo.string() + ": " + A_FIFO +
                              "\n");

    options.args = {"tracks"};
    const ProgramRun tracks = run_program(diag(), options);
    ASSERT_FALSE(tracks.timed_out);
    EXPECT_EQ(tracks.status, std::optional<int>(1));
    EXPECT_EQ(tracks.err, "ntk-diag: " + fifo.string() + ": " + A_FIFO + "\n");
}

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

// ---- Output nobody reads -----------------------------------------------------------

struct OutputCase {
    std::string name;
    Stream out;
    Stream err;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class UnreadOutput : public ProgramCopy, public ::testing::WithParamInterface<OutputCase> {};

// Standard output or error gone (a pipe whose reader quit, a stream closed at the start):
// the game's start line, its offscreen warning and the note of a refused save (the music
// key pressed on the first frame, into a folder that cannot be made) are lost, and the
// game plays on and ends normally. A closed stream is opened on /dev/null, so that no
// file or socket the game opens takes its number and receives the notes.
TEST_P(UnreadOutput, TheNotesAreLostAndTheGamePlaysOn) {
    const OutputCase& c = GetParam();
    ASSERT_TRUE(fs::is_regular_file(SAVE_ORDER_SHIM));
    const bool any_closed = c.out == Stream::CLOSED || c.err == Stream::CLOSED;
    std::map<std::string, std::string> env = preloading(SAVE_ORDER_SHIM);
    env.emplace("SDL_VIDEODRIVER", "dummy");
    env.emplace("SDL_AUDIODRIVER", "dummy");
    // With both streams closed, the save itself tells that the game is playing.
    const fs::path settings =
        any_closed ? settings_folder() : fs::path("/proc/ntk-reliability/settings");
    env.emplace(settings_store::ENV_OVERRIDE, settings.string());
    ProgramOptions options;
    options.env = env;
    options.out = c.out;
    options.err = c.err;
    if (any_closed) {
        options.quit_after_file = settings / settings_store::FILE_NAME;
    } else {
        options.quit_after_output =
            c.out == Stream::CAPTURED ? START_LINE_END : "NO WINDOW WILL APPEAR";
    }
    std::map<int, std::string> streams_at_quit;
    options.before_quit = [&](int pid) {
        for (const int stream : {1, 2}) {
            const fs::path link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(stream);
            std::error_code ignored;
            streams_at_quit[stream] = fs::read_symlink(link, ignored).string();
        }
    };
    const ProgramRun run = run_program(program(), options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, std::nullopt) << "killed by signal " << run.signal.value_or(0);
    EXPECT_EQ(run.status, std::optional<int>(app::EXIT_OK)) << run.out << run.err;
    if (c.out == Stream::CLOSED) {
        EXPECT_EQ(streams_at_quit[1], "/dev/null");
    }
    if (c.err == Stream::CLOSED) {
        EXPECT_EQ(streams_at_quit[2], "/dev/null");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadOutput,
    ::testing::Values(OutputCase{"error_reader_gone", Stream::CAPTURED, Stream::READER_GONE},
                      OutputCase{"output_reader_gone", Stream::READER_GONE, Stream::CAPTURED},
                      OutputCase{"both_closed", Stream::CLOSED, Stream::CLOSED}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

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
    const std::string prefix = safe_file::temporary_prefix(settings_store::FILE_NAME);
    ASSERT_TRUE(suffix.starts_with(prefix)) << temp;
    EXPECT_NE(suffix.substr(prefix.size()), std::to_string(run.pid));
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

// ---- The tools stopped by a signal ------------------------------------------------

struct StopCase {
    std::string name;
    bool snapshot;  // ntk-diag snapshot; otherwise ntk-soak
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StoppedTool : public ::testing::TestWithParam<StopCase> {};

// Ctrl+C or SIGTERM in the middle of a long run, once SDL is up (SDL would have turned
// them into a quit event the run never reads): the tool ends at once, by that signal as
// an interrupted command does, and a snapshot leaves no picture, whole or in part.
TEST_P(StoppedTool, EndsByTheSignalWithoutItsPicture) {
    const StopCase& c = GetParam();
    TempFolder folder;
    const fs::path picture = folder.path() / "frame.png";
    ProgramOptions options;
    options.quit_signal = c.signal;
    options.timeout = std::chrono::seconds(60);
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    fs::path program = BUILT_SOAK;
    if (c.snapshot) {
        // The music key on the first frame saves the settings: the run is under way.
        const fs::path settings = folder.path() / "settings";
        const fs::path script = folder.path() / "script";
        write_bytes(script, "16 +m\n16*100000000\n");
        program = BUILT_DIAG;
        options.args = {"snapshot", "--out", picture.string()};
        options.input = script;
        options.env.emplace(settings_store::ENV_OVERRIDE, settings.string());
        options.quit_after_file = settings / settings_store::FILE_NAME;
    } else {
        options.args = {"--frames", "100000000", "--warmup", "0"};
        options.quit_after_output = "frame 0: ";  // its first sample, taken in the run
    }
    const ProgramRun run = run_program(program, options);
    ASSERT_FALSE(run.timed_out) << "still running a minute after the signal";
    EXPECT_EQ(run.signal, std::optional<int>(c.signal)) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.snapshot ? std::vector<std::string>{"script", "settings"} : std::vector<std::string>{};
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, StoppedTool,
                         ::testing::Values(StopCase{"snapshot_interrupted", true, SIGINT},
                                           StopCase{"snapshot_terminated", true, SIGTERM},
                                           StopCase{"soak_interrupted", false, SIGINT},
                                           StopCase{"soak_terminated", false, SIGTERM}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ntk::reliability
