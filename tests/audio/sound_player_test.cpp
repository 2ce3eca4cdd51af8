/*
 * Checks that the sound player loads its sounds up front, starts a frame's sounds in order and
 * follows the on/off and volume settings, and that it goes quiet instead of throwing when the
 * output or a sound fails. Each test builds a Recorded, whose player drives a recording backend.
 * That backend writes loads, plays and volumes into a record the test shares with it, and the
 * player's own messages land in a string stream. The record keeps growing through a test, so later
 * checks look at its last entry or its size.
 */
#include "audio/sound_player.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/print_sound.hpp"
#include "tests/support/recording_sounds.hpp"

namespace ntk::sound_player {
namespace {

namespace fs = std::filesystem;
using sound_names::Sound;
using testing::RecordingSounds;
using testing::SoundRecord;

// The messages expected below spell this folder out, so a change here has to be made there too.
const fs::path FOLDER = "/sounds";

fs::path file_of(Sound sound) {
    return FOLDER / sound_names::file_name(sound);
}

// A sound player over a recording backend, with what it wrote on its notes.
struct Recorded {
    // The defaults give a backend that opens, loads every file and plays without failing, so a
    // test names only what should go wrong. Unloadable files are given by bare file name, without
    // the folder.
    explicit Recorded(const SoundSettings& settings = sound_settings::DEFAULT, bool opens = true,
                      std::set<std::string> unloadable = {}, bool fails_on_play = false)
        : player(std::make_unique<RecordingSounds>(record, opens, std::move(unloadable),
                                                   fails_on_play),
                 settings, FOLDER, &notes) {}

    // The record and the notes must stay declared before the player: members are built in this
    // order, and the player's initializer uses both. They also outlive it, as destruction runs in
    // reverse.
    std::shared_ptr<SoundRecord> record = std::make_shared<SoundRecord>();
    std::ostringstream notes;
    SoundPlayer player;
};

TEST(SoundPlayer, LoadsEverySoundOnceAtTheStartAtTheSettingsVolume) {
    Recorded sounds;
    std::vector<fs::path> every_file;
    for (const Sound sound : sound_names::all_sounds()) {
        every_file.push_back(file_of(sound));
        EXPECT_TRUE(sounds.player.loaded(sound)) << sound_names::name(sound);
    }
    // Comparing whole lists checks the order of all_sounds() as well, and that no file is loaded
    // twice.
    EXPECT_EQ(sounds.record->loaded, every_file);
    // The music's curve: step 8 is the music's step 8.
    for (const std::optional<double>& volume : sounds.record->volumes) {
        EXPECT_EQ(volume, music_settings::gain(8));
    }
    EXPECT_EQ(sounds.notes.str(), "");
    EXPECT_FALSE(sounds.player.silent());
}

TEST(SoundPlayer, StartsEverySoundOfAFrameTogether) {
    Recorded sounds;
    const std::vector<Sound> frame = {Sound::LOCK, Sound::CLEAR_4, Sound::LEVEL_UP};
    sounds.player.play(frame);
    EXPECT_EQ(sounds.record->played, (std::vector<fs::path>{file_of(Sound::LOCK),
                                                             file_of(Sound::CLEAR_4),
                                                             file_of(Sound::LEVEL_UP)}));
}

// One sound short is no reason to stop the game: that one is silent, and a line says
// which and why.
TEST(SoundPlayer, ASoundThatCannotLoadIsSilentWithOneLine) {
    Recorded sounds(sound_settings::DEFAULT, true, {"hold.wav", "clear_2.wav"});
    EXPECT_FALSE(sounds.player.loaded(Sound::HOLD));
    EXPECT_FALSE(sounds.player.loaded(Sound::CLEAR_2));
    EXPECT_EQ(sounds.record->loaded.size(), sound_names::SOUND_COUNT - 2);
    // The lines come in load order, HOLD first, although the set of unloadable names sorts
    // clear_2.wav ahead of hold.wav.
    EXPECT_EQ(sounds.notes.str(),
              "sound HOLD: cannot load /sounds/hold.wav: not a sound\n"
              "sound CLEAR_2: cannot load /sounds/clear_2.wav: not a sound\n");

    // The loadable sound sits between the two missing ones, so a player that gave up at the first
    // gap would fail here.
    const std::vector<Sound> frame = {Sound::HOLD, Sound::LOCK, Sound::CLEAR_2};
    sounds.player.play(frame);
    EXPECT_EQ(sounds.record->played, std::vector<fs::path>{file_of(Sound::LOCK)});
}

TEST(SoundPlayer, WithoutAnAudioOutputIsSilentAndSaysNothing) {
    Recorded sounds(sound_settings::DEFAULT, false);
    EXPECT_TRUE(sounds.player.silent());
    EXPECT_TRUE(sounds.record->loaded.empty());
    const std::vector<Sound> frame = {Sound::MOVE};
    sounds.player.play(frame);
    sounds.player.apply_settings(SoundSettings{true, 3});
    EXPECT_TRUE(sounds.record->played.empty());
    EXPECT_EQ(sounds.notes.str(), "");
    // The setting is still kept, for whoever reads it back.
    EXPECT_EQ(sounds.player.settings(), (SoundSettings{true, 3}));
}

TEST(SoundPlayer, ObeysTheSettingOnOffAndVolume) {
    Recorded sounds(SoundSettings{false, 8});
    const std::vector<Sound> frame = {Sound::HARD_DROP_SHORT};
    sounds.player.play(frame);
    EXPECT_TRUE(sounds.record->played.empty()) << "a sound started while the sounds are off";
    // Off counts as gain 0 from the start, even though the volume step is 8.
    EXPECT_EQ(sounds.record->volumes.front(), 0.0);

    sounds.player.apply_settings(SoundSettings{true, 3});
    EXPECT_DOUBLE_EQ(sounds.player.output_gain(), music_settings::gain(3));
    EXPECT_EQ(sounds.record->volumes.back(), music_settings::gain(3));
    sounds.player.play(frame);
    // One play, not two: the sound asked for while off was dropped, not kept for later.
    EXPECT_EQ(sounds.record->played.size(), 1u);

    // Off silences one still ringing, through its volume.
    sounds.player.apply_settings(SoundSettings{false, 3});
    EXPECT_EQ(sounds.record->volumes.back(), 0.0);
    // Steps 11 and 0 are both refused with an exception; silence is asked for by switching off,
    // not by a step of 0.
    EXPECT_THROW(sounds.player.apply_settings(SoundSettings{true, 11}), std::invalid_argument);
    EXPECT_THROW(sounds.player.apply_settings(SoundSettings{true, 0}), std::invalid_argument);
}

TEST(SoundPlayer, ABackendThatFailsMidPlayLeavesTheSoundsSilent) {
    Recorded sounds(sound_settings::DEFAULT, true, {}, true);
    const std::vector<Sound> frame = {Sound::MOVE};
    // The backend's failure must not reach the caller. Afterwards the player counts as silent, and
    // even a sound that had loaded is no longer reported as loaded.
    EXPECT_NO_THROW(sounds.player.play(frame));
    EXPECT_TRUE(sounds.player.silent());
    EXPECT_FALSE(sounds.player.loaded(Sound::MOVE));
}

}  // namespace
}  // namespace ntk::sound_player
