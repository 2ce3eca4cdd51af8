/*
 * Checks the player's options at three levels: the steps that move a value along its range, the
 * JSON text that to_text writes and from_text reads, and the store that loads and saves that text
 * as a file. from_text gives either complete options or a problem in words, and a load that meets
 * a problem prints one line and returns the defaults. A save has to carry over keys of the file
 * that the options have no place for, so those tests load and save through the same store.
 */
#include "audio/options_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace ntk::options_store {
namespace {

namespace fs = std::filesystem;
using options::Mode;

// Reads in binary so that line ends are compared exactly as they are on disk. A file that cannot
// be opened reads as an empty string.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a store opens it. An existing file is replaced, not appended to.
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(OptionsSteps, MoveAlongTheGridAndStopAtTheEnds) {
    struct Case {
        // Held by reference, so a case must name a range that outlives the table, as the constants
        // in options do.
        const options::Range& range;
        int value;
        int direction;
        int expected;
    };
    // The grid is in tens here: 170 goes to 180 or 160, and 33 goes down to 30, not to 23. At an
    // end the value stays as it is, so 400 stepped up is still 400.
    const std::vector<Case> cases = {
        {options::DAS_MS, 170, +1, 180},  {options::DAS_MS, 170, -1, 160},
        {options::DAS_MS, 50, -1, 50},    {options::DAS_MS, 400, +1, 400},
        // A value a player wrote between two steps goes to the nearest one that way.
        {options::DAS_MS, 173, +1, 180},  {options::DAS_MS, 173, -1, 170},
        {options::ARR_MS, 0, -1, 0},      {options::ARR_MS, 0, +1, 10},
        {options::ARR_MS, 33, -1, 30},    {options::SOUND_VOLUME, 10, +1, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(options::stepped(c.range, c.value, c.direction), c.expected)
            << c.value << " by " << c.direction;
    }
    const int instant = gravity::INSTANT_SOFT_DROP;
    // The soft drop steps are uneven: 20 has 15 below it and 30 above. Instant counts as the step
    // after 80, whichever number stands for it. A factor of 1 lies below the lowest step, 2, so
    // stepping down leaves it at 1 instead of raising it.
    const std::vector<std::vector<int>> soft_drop = {
        // factor, direction, expected
        {20, +1, 30}, {20, -1, 15}, {80, +1, instant}, {instant, +1, instant},
        {instant, -1, 80}, {2, -1, 2}, {1, -1, 1}, {1, +1, 2}, {7, +1, 10}, {7, -1, 5},
    };
    for (const std::vector<int>& c : soft_drop) {
        EXPECT_EQ(options::stepped_soft_drop(c[0], c[1]), c[2]) << c[0] << " by " << c[1];
    }
    struct ModeCase {
        Mode from;
        int steps;
        Mode expected;
    };
    // A count larger than the modes left stops at the last one, so five steps from MARATHON give
    // ULTRA, and zero steps give the same mode back.
    const ModeCase modes[] = {
        {Mode::MARATHON, +1, Mode::SPRINT}, {Mode::SPRINT, +1, Mode::ULTRA},
        {Mode::ULTRA, +1, Mode::ULTRA},     {Mode::MARATHON, -1, Mode::MARATHON},
        {Mode::ULTRA, -1, Mode::SPRINT},    {Mode::MARATHON, +5, Mode::ULTRA},
        {Mode::ULTRA, -2, Mode::MARATHON},  {Mode::SPRINT, 0, Mode::SPRINT},
    };
    for (const ModeCase& c : modes) {
        EXPECT_EQ(options::stepped_mode(c.from, c.steps), c.expected)
            << options::name(c.from) << " by " << c.steps;
    }
}

// A volume the file takes is one the sound player obeys, and the player refuses the
// ones the file refuses: a file it accepted never stops the game at its start.
TEST(OptionsSteps, TheSoundVolumesTheFileTakesAreThoseTheSoundPlayerObeys) {
    const options::Range& range = options::SOUND_VOLUME;
    // Runs from one below the range to one above it, so both ends are checked from either side.
    for (int volume = range.min - 1; volume <= range.max + 1; ++volume) {
        const std::string text = R"({"sound_volume":)" + std::to_string(volume) + "}";
        // The text holds nothing but the volume, and missing keys take their defaults, so a
        // refusal can only come from the volume.
        const bool taken = from_text(text).options.has_value();
        bool obeyed = true;
        try {
            // The sounds are passed as switched on. A refusal is expected as
            // std::invalid_argument; another type of exception would escape the loop and fail the
            // test.
            static_cast<void>(sound_settings::effective_gain({true, volume}));
        } catch (const std::invalid_argument&) {
            obeyed = false;
        }
        EXPECT_EQ(taken, obeyed) << volume;
        EXPECT_EQ(taken, range.contains(volume)) << volume;
    }
}

TEST(OptionsText, WritesTheFixedKeysFirstAndReadsBackWhatItWrote) {
    Options chosen;
    chosen.handling = {60, 0, gravity::INSTANT_SOFT_DROP};
    chosen.mode = Mode::ULTRA;
    chosen.sounds = {false, 3};
    chosen.pause_on_focus_loss = false;
    chosen.controls[player_bindings::index_of(Control::HOLD)] = {
        {SDLK_v, SDLK_KP_0}, {bindings::PadButton{SDL_CONTROLLER_BUTTON_Y}}};
    // The second set differs from the defaults in each group of options, so a value that was
    // written but not read back cannot hide behind its default.
    for (const Options& options : {Options{}, chosen}) {
        const std::string text = to_text(options);
        EXPECT_EQ(from_text(text).options, options) << text;
    }
    const std::string text = to_text(Options{});
    // Compares the raw text, since the round trip above would pass with the keys in another order
    // or with another indent.
    EXPECT_TRUE(text.starts_with("{\n  \"schema\": 1,\n  \"das_ms\": 170,\n  \"arr_ms\": 50,\n"
                                 "  \"soft_drop_factor\": 20,\n  \"mode\": \"MARATHON\",\n"
                                 "  \"sounds_enabled\": true,\n  \"sound_volume\": 8,\n"
                                 "  \"pause_on_focus_loss\": true,\n  \"controls\": {\n"))
        << text;
    EXPECT_NE(text.find("\"HOLD\": {\n      \"keys\": [\n        \"C\",\n        \"Left Shift\""),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("}\n"));
}

TEST(OptionsText, AMissingKeyTakesItsDefault) {
    Options expected;
    expected.mode = Mode::SPRINT;
    EXPECT_EQ(from_text(R"({"schema":1,"mode":"SPRINT"})").options, expected);
    EXPECT_EQ(from_text("{}").options, Options{});
    // A control given only its keys keeps its pad inputs, and the other way round.
    const Parsed parsed = from_text(R"({"controls":{"HOLD":{"keys":["V"]},"MUSIC":{"pad":[]}}})");
    // The options are read through the optional below, so the test must stop here if the text was
    // refused.
    ASSERT_TRUE(parsed.options) << parsed.problem;
    const auto& controls = parsed.options->controls;
    const auto& defaults = player_bindings::default_choices();
    // A list that is given replaces the default list and is not merged with it: HOLD has V alone,
    // without C and the two Shift keys.
    EXPECT_EQ(controls[player_bindings::index_of(Control::HOLD)],
              (player_bindings::Inputs{{SDLK_v},
                                       defaults[player_bindings::index_of(Control::HOLD)].pad}));
    // An empty pad list is a choice of its own and takes the default button away. An empty key
    // list, by contrast, is refused, as the damaged cases show.
    EXPECT_EQ(controls[player_bindings::index_of(Control::MUSIC)],
              (player_bindings::Inputs{{SDLK_m}, {}}));
}

TEST(OptionsText, AnythingWrongMakesTheWholeFileDamaged) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // Each problem is a part of the expected message. 18446744073709551615 is the largest unsigned
    // 64-bit number, so it must be refused before being narrowed to an int. "C" and "c" count as
    // the same key, so the second is a repeat. X for HOLD fails because the controls left out keep
    // their defaults, and ROTATE_CW has X by default.
    const std::vector<Case> cases = {
        {"{\"das_ms\": 170", "not JSON"},
        {"[170, 50]", "not a JSON object"},
        {R"({"schema":2})", "schema 2 is not 1"},
        {R"({"schema":"1"})", "schema \"1\" is not 1"},
        {R"({"das_ms":40})", "das_ms must be a whole number from 50 to 400"},
        {R"({"das_ms":"170"})", "das_ms must be a whole number from 50 to 400"},
        {R"({"das_ms":170.5})", "das_ms must be a whole number from 50 to 400"},
        {R"({"das_ms":18446744073709551615})", "das_ms must be a whole number"},
        {R"({"arr_ms":-1})", "arr_ms must be a whole number from 0 to 200"},
        {R"({"soft_drop_factor":81})", "soft_drop_factor must be 0 (instant) or a whole number from 1 to 80"},
        {R"({"soft_drop_factor":true})", "soft_drop_factor must be 0 (instant)"},
        {R"({"mode":"ZEN"})", "mode must be MARATHON, SPRINT or ULTRA"},
        {R"({"sounds_enabled":1})", "sounds_enabled must be true or false"},
        {R"({"sounds_enabled":null})", "sounds_enabled must be true or false"},
        {R"({"sounds_enabled":"false"})", "sounds_enabled must be true or false"},
        {R"({"sound_volume":0})", "sound_volume must be a whole number from 1 to 10"},
        {R"({"sound_volume":11})", "sound_volume must be a whole number from 1 to 10"},
        {R"({"sound_volume":"8"})", "sound_volume must be a whole number from 1 to 10"},
        {R"({"sound_volume":7.5})", "sound_volume must be a whole number from 1 to 10"},
        {R"({"sound_volume":false})", "sound_volume must be a whole number from 1 to 10"},
        {R"({"pause_on_focus_loss":"yes"})", "pause_on_focus_loss must be true or false"},
        {R"({"controls":[]})", "controls must be an object"},
        {R"({"controls":{"HOLD":"C"}})", "controls.HOLD must be an object"},
        {R"({"controls":{"HOLD":{"keys":"C"}}})", "controls.HOLD.keys must be a list of names"},
        {R"({"controls":{"HOLD":{"keys":["Nonsense"]}}})", "controls.HOLD.keys holds \"Nonsense\", which names no input"},
        {R"({"controls":{"HOLD":{"pad":["dpad"]}}})", "controls.HOLD.pad holds \"dpad\""},
        {R"({"controls":{"HOLD":{"keys":["C","c"]}}})", "controls.HOLD.keys names \"c\" twice"},
        {R"({"controls":{"HOLD":{"keys":[]}}})", "'HOLD' has no key"},
        {R"({"controls":{"HOLD":{"keys":["X"]}}})", "key 'X' gives ROTATE_CW, and key 'X' gives HOLD"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = from_text(c.text);
        // One bad value leaves no options at all, not even the values that were right.
        EXPECT_FALSE(parsed.options) << c.text;
        EXPECT_NE(parsed.problem.find(c.problem), std::string::npos)
            << c.text << " gave: " << parsed.problem;
    }
}

// Gives a test the path of an options file in a temporary folder. The file does not exist until
// the test writes it, so a test that loads at once sees the missing file.
class OptionsFile : public ::testing::Test {
  protected:
    fs::path file() const { return folder_.path() / FILE_NAME; }

    // Loads and returns what the load printed on standard error.
    std::string load_capturing_errors(OptionsStore& store, Options& loaded) {
        ::testing::internal::CaptureStderr();
        // The load has to run between the two capture calls, and its result goes out through the
        // parameter because the return value is the printed text.
        loaded = store.load();
        return ::testing::internal::GetCapturedStderr();
    }

  private:
    testing::TempFolder folder_;
};

TEST_F(OptionsFile, AMissingFileGivesTheDefaultsSilentlyAndASaveWritesIt) {
    OptionsStore store(file());
    Options loaded;
    // A missing file is the normal first start, so unlike a damaged one it prints nothing.
    EXPECT_EQ(load_capturing_errors(store, loaded), "");
    EXPECT_EQ(loaded, Options{});
    Options chosen;
    chosen.handling.das_ms = 100;
    ASSERT_TRUE(store.save(chosen));
    EXPECT_EQ(read_bytes(file()), to_text(chosen));
    // A second store on the same path proves that the options came from the disk and not from the
    // first store's memory.
    EXPECT_EQ(OptionsStore(file()).load(), chosen);
}

TEST_F(OptionsFile, ADamagedFileGivesTheDefaultsAndIsLeftAsItIsWithOneLine) {
    const std::string damaged = R"({"schema":1,"das_ms":170,"arr_ms":"fast"})";
    write_bytes(file(), damaged);
    OptionsStore store(file());
    Options loaded;
    // The whole output is compared, so a second line or a different reason would fail.
    EXPECT_EQ(load_capturing_errors(store, loaded),
              "nuv-telro-kamder: ignoring the options in " + file().string() +
                  " (arr_ms must be a whole number from 0 to 200); the defaults apply\n");
    EXPECT_EQ(loaded, Options{});
    // Loading must not write the defaults over a file it could not use; the player's text stays
    // byte for byte.
    EXPECT_EQ(read_bytes(file()), damaged);
}

TEST_F(OptionsFile, SomethingElseInItsPlaceGivesTheDefaultsWithOneLine) {
    // A folder with the file's name exists at the path but cannot be read as a file, which must be
    // reported rather than taken for a missing file.
    fs::create_directory(file());
    OptionsStore store(file());
    Options loaded;
    EXPECT_EQ(load_capturing_errors(store, loaded),
              "nuv-telro-kamder: ignoring the options in " + file().string() +
                  " (not a regular file); the defaults apply\n");
    EXPECT_EQ(loaded, Options{});
}

TEST_F(OptionsFile, KeysItDoesNotKnowAreKeptOnSave) {
    // Three things here are unknown to the options: the top-level keys "records" and "theme", and
    // a control called ROTATE_180 inside "controls".
    write_bytes(file(), R"({"schema":1,"das_ms":100,"records":{"best":12},)"
                        R"("controls":{"ROTATE_180":{"keys":["Q"]},"HOLD":{"keys":["V"]}},)"
                        R"("theme":"night"})");
    OptionsStore store(file());
    Options options = store.load();
    EXPECT_EQ(options.handling.das_ms, 100);
    options.handling.arr_ms = 20;
    ASSERT_TRUE(store.save(options));

    const std::string text = read_bytes(file());
    // The kept keys do not disturb the reading, and the changed repeat time is there beside them.
    EXPECT_EQ(from_text(text).options, options);
    // Unknown top-level keys come after the known ones, in the order the file had them. The
    // closing brace in the pattern shows that nothing follows.
    EXPECT_NE(text.find("\"records\": {\n    \"best\": 12\n  },\n  \"theme\": \"night\"\n}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"ROTATE_180\": {\n      \"keys\": [\n        \"Q\""), std::string::npos)
        << text;
    // Kept through a second save too.
    ASSERT_TRUE(store.save(options));
    // The same bytes again: a repeated save neither drops the kept keys nor writes them twice.
    EXPECT_EQ(read_bytes(file()), text);
}

TEST_F(OptionsFile, AFailedSaveSaysSoOnceAndTheCallerKeepsItsOptions) {
    // A plain file stands where the options file would need a folder, so the save cannot succeed.
    const fs::path blocker = file().parent_path() / "blocked";
    write_bytes(blocker, "not a folder");
    OptionsStore store(blocker / FILE_NAME);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.save(Options{}));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Only the start is compared, because the reason after the colon is left open here.
    EXPECT_TRUE(errors.starts_with("nuv-telro-kamder: could not save the options to " +
                                   (blocker / FILE_NAME).string() + ": "))
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    EXPECT_EQ(read_bytes(blocker), "not a folder");
}

TEST_F(OptionsFile, AReadOnlyStoreReadsTheFileAndNeverWritesIt) {
    const std::string text = R"({"das_ms":90})";
    write_bytes(file(), text);
    OptionsStore store = OptionsStore::read_only(file());
    Options options = store.load();
    EXPECT_EQ(options.handling.das_ms, 90);
    options.handling.das_ms = 300;
    // A read-only store reports success although it writes nothing, so a caller does not treat the
    // skipped save as a failure.
    EXPECT_TRUE(store.save(options));
    EXPECT_EQ(read_bytes(file()), text);
}

TEST(OptionsStoreBeside, TheMusicFileLivesBesideItOrInMemoryWithIt) {
    // The options file takes the folder of the settings file and a name of its own.
    EXPECT_EQ(OptionsStore::beside(SettingsStore(fs::path("/cfg/NuvTelroKamder/settings.json")))
                  .path(),
              fs::path("/cfg/NuvTelroKamder/options.json"));
    OptionsStore in_memory = OptionsStore::beside(SettingsStore::in_memory());
    // An empty path marks a store without a file. Its load gives the defaults and its save
    // succeeds.
    EXPECT_TRUE(in_memory.path().empty());
    EXPECT_EQ(in_memory.load(), Options{});
    EXPECT_TRUE(in_memory.save(Options{}));
}

}  // namespace
}  // namespace ntk::options_store
