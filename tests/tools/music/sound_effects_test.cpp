// The sound effects the build made: each within its limits, the set loudness-matched,
// the same bytes from every run, and taken in by the mixer as they stand.
#include "audio/audio.hpp"
#include "audio/sound_names.hpp"
#include "tests/support/print_sound.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/sound_check.hpp"
#include "tools/music/sound_limits.hpp"
#include "tools/music/wav_codec.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace ntk::sound_check {
namespace {

namespace fs = std::filesystem;
using sound_names::Sound;

// The folder comes in as a compile-time macro, so the tests read the sounds the build wrote there
// and make none themselves.
fs::path built_sound(Sound sound) { return fs::path(NTK_TEST_SOUNDS_DIR) / sound_names::file_name(sound); }

// Copies the whole range of names into a vector, which serves both as the parameter list of
// BuiltSound and as the loop range of the other tests.
std::vector<Sound> every_sound() {
    const auto all = sound_names::all_sounds();
    return {all.begin(), all.end()};
}

class BuiltSound : public ::testing::TestWithParam<Sound> {};

// The expectation does not stop the test, so the measurements are printed even for a sound that is
// out of its limits.
TEST_P(BuiltSound, StartsAtOnceEndsSilentlyAndKeepsToItsLoudness) {
    const SoundReport report = check_sound(GetParam(), built_sound(GetParam()));
    EXPECT_TRUE(report.ok()) << report.message;
    std::cout << format_line(report) << "\n";
}

// Each case is labelled with the sound's name instead of an index. Googletest takes only letters,
// digits and underscores in such a label and needs each one to be unique.
INSTANTIATE_TEST_SUITE_P(EverySound, BuiltSound, ::testing::ValuesIn(every_sound()),
                         [](const auto& info) { return std::string(sound_names::name(info.param)); });

TEST(BuiltSounds, AreLoudnessMatchedOnceTheirOffsetsAreTakenAway) {
    const SetReport set = check_set(NTK_TEST_SOUNDS_DIR);
    EXPECT_TRUE(set.ok()) << set.message;
    // Two sounds at opposite ends of the tolerance, one at +T and one at -T, are 2T apart, so the
    // spread may reach twice the tolerance.
    EXPECT_LE(set.spread_db, 2.0 * sound_limits::LOUDNESS_TOLERANCE_DB);
    std::cout << "loudness spread " << set.spread_db << " dB\n";
}

TEST(BuiltSounds, TheFolderHoldsOneFileForEveryNameAndNothingElse) {
    std::set<std::string> expected;
    for (const Sound sound : every_sound()) {
        expected.insert(sound_names::file_name(sound));
    }
    // A set drops duplicates, so two sounds with one file name would leave it short. Without this
    // check the folder comparison below could still pass with a file too few.
    EXPECT_EQ(expected.size(), sound_names::SOUND_COUNT) << "two sounds share a file";
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(NTK_TEST_SOUNDS_DIR)) {
        found.insert(entry.path().filename().string());
    }
    // Equality works both ways: a missing file and a stray one each fail.
    EXPECT_EQ(found, expected);
}

// A score mapped to the wrong sound would ship one cue twice under two names.
TEST(BuiltSounds, AreAllDifferent) {
    std::vector<std::vector<unsigned char>> seen;
    for (const Sound sound : every_sound()) {
        const std::vector<unsigned char> bytes = ogg_codec::read_file(built_sound(sound));
        // Each file is compared with those read before it, so every pair is compared once and the
        // first meets an empty list.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), bytes), 0) << sound_names::name(sound);
        seen.push_back(bytes);
    }
}

TEST(SoundGenerator, WritesTheSameBytesEveryTime) {
    // A folder of its own: two runs of the suite at once must not share one.
    const testing::TempFolder folder;
    // The quotes keep a path with spaces as one argument. Only standard output is dropped, so the
    // generator's errors still show.
    const std::string command =
        std::string("\"") + NTK_TEST_SOUND_GEN + "\" \"" + folder.path().string() + "\" > /dev/null";
    // Fatal, because the comparisons below need the files this run writes.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const Sound sound : every_sound()) {
        // Comparing inside EXPECT_TRUE makes a failure print the sound's name and not the contents
        // of two files.
        EXPECT_TRUE(ogg_codec::read_file(folder.path() / sound_names::file_name(sound)) ==
                    ogg_codec::read_file(built_sound(sound)))
            << sound_names::name(sound) << " came out different";
    }
}

TEST(SoundGenerator, MakesOnlyTheNamedSoundsAndRefusesAnUnknownName) {
    const testing::TempFolder folder;
    // Ends in a space so that the names of the wanted sounds can be appended as further arguments.
    const std::string program = std::string("\"") + NTK_TEST_SOUND_GEN + "\" \"" + folder.path().string() + "\" ";
    ASSERT_EQ(std::system((program + "LOCK CLEAR_4 > /dev/null").c_str()), 0);
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        made.insert(entry.path().filename().string());
    }
    EXPECT_EQ(made, (std::set<std::string>{"lock.wav", "clear_4.wav"}));
    // Clears go from 1 to 4, so CLEAR_5 names no sound and the exit status must not be zero. The
    // error text is expected here and dropped as well.
    EXPECT_NE(std::system((program + "CLEAR_5 > /dev/null 2>&1").c_str()), 0);
}

// The game's mixer runs at the format the sounds are written in, so it takes each file
// in as it stands: the chunk holds the file's own samples, nothing resampled.
TEST(BuiltSounds, TheMixerTakesEachInWithoutConvertingIt) {
    // SDL reads this variable when the audio subsystem starts, so it has to be set first. The
    // dummy driver lets the test run on a machine with no sound card.
    const testing::ScopedVariable silent_output("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // The final 0 allows no change of format: the device must open with just these values.
    // Mix_LoadWAV converts to the open format, so this has to come before loading.
    ASSERT_EQ(Mix_OpenAudioDevice(audio::MIXER_FREQUENCY, audio::MIXER_FORMAT, audio::MIXER_CHANNELS,
                                  audio::MIXER_BUFFER, nullptr, 0),
              0)
        << Mix_GetError();
    for (const Sound sound : every_sound()) {
        const fs::path path = built_sound(sound);
        Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str());
        ASSERT_NE(chunk, nullptr) << path << ": " << Mix_GetError();
        const wav_codec::Pcm pcm = wav_codec::decode(ogg_codec::read_file(path));
        const auto* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
        // alen counts bytes, two for each sample. The check is fatal because the loop below would
        // otherwise read past the end of a shorter chunk.
        ASSERT_EQ(chunk->alen, pcm.samples.size() * sizeof(Sint16)) << path;
        for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
            // Scaling by 32768 undoes the decoder's step to floats, so 0.5 is compared as 16384
            // and -1.0 as -32768. A power of two adds no rounding.
            if (samples[i] != static_cast<Sint16>(pcm.samples[i] * 32768.0F)) {
                ADD_FAILURE() << path << " differs at sample " << i;
                break;
            }
        }
        Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(SoundNames, AHardDropSoundsHeavierTheFurtherThePieceFell) {
    // The rows stand on both sides of each threshold: the last distance below it and the first one
    // that reaches it.
    const struct {
        int rows;
        Sound sound;
    } cases[] = {
        {0, Sound::HARD_DROP_SHORT},
        {sound_names::MEDIUM_DROP_ROWS - 1, Sound::HARD_DROP_SHORT},
        {sound_names::MEDIUM_DROP_ROWS, Sound::HARD_DROP_MEDIUM},
        {sound_names::LONG_DROP_ROWS - 1, Sound::HARD_DROP_MEDIUM},
        {sound_names::LONG_DROP_ROWS, Sound::HARD_DROP_LONG},
        {24, Sound::HARD_DROP_LONG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sound_names::name(sound_names::hard_drop_sound(c.rows)), sound_names::name(c.sound)) << c.rows;
    }
}

// Tries both ends of the range 1 to 4 and the first value outside each end, which must throw.
TEST(SoundNames, EachClearSizeHasItsOwnSound) {
    EXPECT_EQ(sound_names::name(sound_names::clear_sound(1)), "CLEAR_1");
    EXPECT_EQ(sound_names::name(sound_names::clear_sound(4)), "CLEAR_4");
    EXPECT_EQ(sound_names::file_name(sound_names::clear_sound(4)), "clear_4.wav");
    EXPECT_THROW(sound_names::clear_sound(0), std::invalid_argument);
    EXPECT_THROW(sound_names::clear_sound(5), std::invalid_argument);
}

}  // namespace
}  // namespace ntk::sound_check
