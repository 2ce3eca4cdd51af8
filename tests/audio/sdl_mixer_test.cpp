// The real mixer, on SDL's dummy audio driver (CTest sets SDL_AUDIODRIVER=dummy).
#include "audio/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "audio/sound_player.hpp"
#include "audio/track_decoding.hpp"
#include "tests/audio/tiny_ogg.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/wav_codec.hpp"

namespace ntk::audio {
namespace {

using game::GameState;
using ntk::testing::ScopedVariable;

// Closes the mixer as often as it was opened and shuts the audio system down, so the
// next open starts from nothing and reads the audio driver variable again.
void shut_audio_down() {
    SdlMixerBackend::close_mixer();
    // SDL counts the times a subsystem was started and each quit takes off one, so a single call
    // might leave it running.
    while (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// A player over the real mixer whose chunks the test can still read.
struct Mixed {
    // The raw pointer is taken before the backend moves into the player, which owns it from then
    // on. A TrackLoadError from the player passes out of this constructor.
    explicit Mixed(const std::vector<std::filesystem::path>& tracks,
                   const MusicSettings& settings = music_settings::DEFAULT) {
        auto owned = std::make_unique<SdlMixerBackend>();
        backend = owned.get();
        player.emplace(1, std::move(owned), tracks, settings);
    }
    // Tiers count from 1 and the backend's sounds from 0 in the order of the tracks, so tier 1 is
    // Sound{0}.
    int chunk_volume(int tier) const {
        return backend->chunk(Sound{static_cast<std::size_t>(tier - 1)}).volume;
    }
    SdlMixerBackend* backend = nullptr;
    std::optional<MusicPlayer> player;
};

// Every test starts with the audio system down and SDL's silent dummy driver chosen (as
// CTest does anyway), so it runs the same whether the binary is run alone or not.
class SdlMixer : public ::testing::Test {
  protected:
    void SetUp() override { shut_audio_down(); }
    void TearDown() override { shut_audio_down(); }

  private:
    // As a member this is set before SetUp runs and outlives TearDown, so the audio system is shut
    // down while the dummy driver is still chosen.
    ScopedVariable dummy_driver_{"SDL_AUDIODRIVER", "dummy"};
};

// The volume the mixer keeps for each of the ten steps: floor(gain * 128).
constexpr int HELD_BY_STEP[] = {5, 8, 11, 16, 22, 32, 45, 64, 90, 128};

// After a fade-out request a channel is fading out or already halted, never left
// playing on.
bool going_silent(int channel) {
    // The mixer works on a thread of its own, so a short fade may be over by the time it is looked
    // at; both answers are right.
    return Mix_Playing(channel) == 0 || Mix_FadingChannel(channel) == MIX_FADING_OUT;
}

TEST_F(SdlMixer, OpensInTheRequiredFormatAndReservesTheMusicChannels) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path());
    SdlMixerBackend backend;
    ASSERT_TRUE(backend.open()) << Mix_GetError();
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // Mix_QuerySpec gives the number of times the mixer is open, so 1 also rules out a second
    // open.
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, MIXER_FREQUENCY);
    EXPECT_EQ(format, MIXER_FORMAT);
    EXPECT_EQ(channels, MIXER_CHANNELS);
    // A sound played on "any free channel" skips the two music channels.
    EXPECT_EQ(Mix_PlayChannel(-1, &backend.chunk(backend.load(tracks[0])), 0),
              MUSIC_CHANNELS.back() + 1);
}

TEST_F(SdlMixer, ReopensAMixerLeftOpenInAnotherFormat) {
    // Opened twice, so one close would leave it open in the wrong format.
    for (int i = 0; i < 2; ++i) {
        // The second call asks for the same format, so SDL_mixer keeps the device and only raises
        // its open count to 2.
        ASSERT_EQ(Mix_OpenAudioDevice(22050, AUDIO_S16SYS, 2, 512, nullptr, 0), 0)
            << Mix_GetError();
    }
    SdlMixerBackend backend;
    ASSERT_TRUE(backend.open());
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, MIXER_FREQUENCY);
    EXPECT_EQ(format, MIXER_FORMAT);
    EXPECT_EQ(channels, MIXER_CHANNELS);
}

TEST_F(SdlMixer, ClosingTheMixerKeepsDecodedSoundsForTheNextOpen) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path());
    SdlMixerBackend first;
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(first.open()) << "a second open of an open mixer";
    // Only the address is needed later: the same address from another backend means the file was
    // not decoded again.
    Mix_Chunk& decoded = first.chunk(first.load(tracks[0]));
    SdlMixerBackend::close_mixer();
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // One close_mixer undoes both opens: 0 means the mixer is no longer open at all.
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);

    SdlMixerBackend second;
    ASSERT_TRUE(second.open());
    const Sound sound = second.load(tracks[0]);
    EXPECT_EQ(&second.chunk(sound), &decoded);
    // The kept samples must still be playable after the reopening, not just sit at the same
    // address.
    second.play(MUSIC_CHANNELS[0], sound, LOOP_FOREVER, 0);
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[0]), 1);
}

TEST_F(SdlMixer, PlaysPausesAndSetsQuantisedVolumesOnDecodedTracks) {
    const testing::TempFolder folder;
    Mixed music(testing::write_tiny_tracks(folder.path()));
    ASSERT_FALSE(music.player->silent()) << Mix_GetError();

    music.player->observe(GameState::TITLE, 1);
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[0]), 1);
    // Going from 1 to 2 starts the new track on the other music channel, where it fades in; the
    // check comes at once, before the fade can end.
    music.player->observe(GameState::PLAYING, 2);
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[1]), 1);
    EXPECT_EQ(Mix_FadingChannel(MUSIC_CHANNELS[1]), MIX_FADING_IN);
    // The pause has to reach both channels, since the title's track may still be fading out on the
    // first.
    music.player->observe(GameState::PAUSED, 2);
    EXPECT_EQ(Mix_Paused(MUSIC_CHANNELS[0]), 1);
    EXPECT_EQ(Mix_Paused(MUSIC_CHANNELS[1]), 1);
    music.player->observe(GameState::PLAYING, 2);
    EXPECT_EQ(Mix_Paused(MUSIC_CHANNELS[1]), 0);

    for (int step = 1; step <= 10; ++step) {
        music.player->apply_settings(MusicSettings{true, step});
        // The volume sits on the chunk, so all tiers are checked and not just the one that plays:
        // a later change of track must find it set.
        for (int tier = 1; tier <= music_tiers::TIER_COUNT; ++tier) {
            EXPECT_EQ(music.chunk_volume(tier), HELD_BY_STEP[step - 1]) << "step " << step;
        }
    }
    // Off wins over the step: step 10 alone would hold 128.
    music.player->apply_settings(MusicSettings{false, 10});
    EXPECT_EQ(music.chunk_volume(4), 0);
    // Music off leaves the transport running silently.
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[1]), 1);

    music.player->observe(GameState::GAME_OVER, 2);
    for (const int channel : MUSIC_CHANNELS) {
        EXPECT_TRUE(going_silent(channel)) << "channel " << channel;
    }
}

TEST_F(SdlMixer, AFadeOutRightAfterAFadeInStillEndsTheChannel) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path());
    SdlMixerBackend backend;
    ASSERT_TRUE(backend.open());
    const Sound sound = backend.load(tracks[0]);
    // Repeated because the outcome hangs on the mixer's thread. A fade-in starts at volume 0, and
    // SDL_mixer passes over a fade-out request on a channel whose volume is 0, so a request made
    // at once could be lost and the track loop on.
    for (int attempt = 0; attempt < 20; ++attempt) {
        backend.play(MUSIC_CHANNELS[0], sound, LOOP_FOREVER, CROSSFADE_MS);
        backend.fadeout(MUSIC_CHANNELS[0], GAME_OVER_FADE_MS);
        EXPECT_TRUE(going_silent(MUSIC_CHANNELS[0])) << "attempt " << attempt;
        backend.stop(MUSIC_CHANNELS[0]);
    }
}

TEST_F(SdlMixer, EveryPlayerSharesOneDecodedSoundPerFile) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path());
    const std::filesystem::path link = folder.path() / "link.ogg";
    std::filesystem::create_symlink(tracks[0], link);

    SdlMixerBackend first;
    SdlMixerBackend second;
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    Mix_Chunk& original = first.chunk(first.load(tracks[0]));
    EXPECT_EQ(&second.chunk(second.load(tracks[0])), &original);
    EXPECT_EQ(&second.chunk(second.load(link)), &original) << "links are resolved first";
    // Without a different file here, a cache that returned one sound for everything would pass.
    EXPECT_NE(&second.chunk(second.load(tracks[1])), &original);

    // Decoded together, the same file named twice is one sound, shared with the rest.
    SdlMixerBackend third;
    ASSERT_TRUE(third.open());
    // Results stand in the order of the paths: 0 and 2 are one file, 1 is the link to the file the
    // first backend decoded.
    const std::vector<Loaded> loaded = third.load_all({tracks[2], link, tracks[2]});
    ASSERT_EQ(loaded.size(), 3U);
    EXPECT_EQ(&third.chunk(*loaded[1].sound), &original);
    EXPECT_EQ(&third.chunk(*loaded[0].sound), &third.chunk(*loaded[2].sound));
    // A sound decoded in a batch is found by a single load from another backend, so both ways
    // share what they decode.
    EXPECT_EQ(&third.chunk(*loaded[0].sound), &second.chunk(second.load(tracks[2])));
}

// What SDL_mixer's own decoder makes of the file, in the mixer's format.
struct MixerSamples {
    std::vector<Uint8> bytes;
};

// Needs an open mixer, since Mix_LoadWAV converts to the format that is open. A file it cannot
// read records a failure and gives no bytes.
MixerSamples decoded_by_sdl_mixer(const std::filesystem::path& file) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (chunk == nullptr) {
        ADD_FAILURE() << "SDL_mixer could not decode " << file << ": " << Mix_GetError();
        return {};
    }
    // Copied first, because Mix_FreeChunk frees the sample buffer too.
    MixerSamples samples{std::vector<Uint8>(chunk->abuf, chunk->abuf + chunk->alen)};
    Mix_FreeChunk(chunk);
    return samples;
}

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SdlMixer, TracksDecodedOnEveryCoreHoldExactlySdlMixersSamples) {
    const testing::TempFolder folder;
    std::vector<std::filesystem::path> files;
    for (const double seconds : {0.01, 0.25, 1.3}) {
        files.push_back(folder.path() / ("tiny" + std::to_string(files.size()) + ".ogg"));
        // The file is already in the list here, so the tones are 400, 500 and 600 while the names
        // run from tiny0 to tiny2.
        testing::write_tiny_ogg(files.back(), 300.0 + 100.0 * static_cast<double>(files.size()),
                                seconds);
    }
    for (const auto& shipped : music_tiers::track_paths()) {
        // The shipped tracks are generated, so one that isn't built is passed over and the tiny
        // ones still make the test.
        if (std::filesystem::is_regular_file(shipped)) {
            files.push_back(shipped);
        }
    }
    SdlMixerBackend backend;
    ASSERT_TRUE(backend.open());
    for (const auto& file : files) {
        const MixerSamples theirs = decoded_by_sdl_mixer(file);
        const auto mine = decode_in_mixer_format(file_bytes(file), MIXER_FREQUENCY, MIXER_CHANNELS);
        ASSERT_TRUE(mine.has_value()) << file;
        // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
        ASSERT_EQ(mine->bytes, theirs.bytes.size()) << file;
        EXPECT_EQ(std::memcmp(mine->samples.get(), theirs.bytes.data(), mine->bytes), 0) << file;
    }
}

TEST_F(SdlMixer, ATrackInAnotherFormatIsLeftToSdlMixersConversion) {
    const testing::TempFolder folder;
    const struct {
        int rate;
        int channels;
    } formats[] = {{22050, 2}, {44100, 1}};
    SdlMixerBackend backend;
    ASSERT_TRUE(backend.open());
    for (const auto& format : formats) {
        const auto file = folder.path() / ("other" + std::to_string(format.rate) + "_" +
                                           std::to_string(format.channels) + ".ogg");
        testing::write_tiny_ogg(file, 440.0, 0.3, format.rate, format.channels);
        // Our own decoder must turn each of these formats down by giving no value; the backend's
        // load must still succeed and hold the samples that SDL_mixer's conversion makes.
        EXPECT_FALSE(decode_in_mixer_format(file_bytes(file), MIXER_FREQUENCY, MIXER_CHANNELS))
            << file;
        const Mix_Chunk& chunk = backend.chunk(backend.load(file));
        const MixerSamples converted = decoded_by_sdl_mixer(file);
        ASSERT_EQ(chunk.alen, converted.bytes.size()) << file;
        EXPECT_EQ(std::memcmp(chunk.abuf, converted.bytes.data(), chunk.alen), 0) << file;
    }
}

TEST_F(SdlMixer, TheLowestFailingTierIsReportedWhicheverStepItFailsIn) {
    // A missing file fails before any decoding, a file that is not Ogg Vorbis only in
    // SDL_mixer's decoder, a cut one when it is read: the tier reported is the one loading
    // the tracks in order would stop at, with the cause that loading it alone gives.
    enum class Fault { MISSING, NOT_VORBIS, CUT_SHORT };
    struct Case {
        // Tiers count from 1 here, each with what is wrong in it; the tier expected below is the
        // lowest of them.
        std::vector<std::pair<int, Fault>> faults;
        int tier;
    };
    // The first case is the telling one: tier 6 is missing and could be noticed before tier 2 is
    // decoded, yet 2 is the answer. The second has it the other way round.
    const Case cases[] = {
        {{{2, Fault::NOT_VORBIS}, {6, Fault::MISSING}}, 2},
        {{{4, Fault::MISSING}, {8, Fault::NOT_VORBIS}}, 4},
        {{{3, Fault::CUT_SHORT}, {9, Fault::MISSING}}, 3},
        {{{10, Fault::NOT_VORBIS}}, 10},
    };
    for (const Case& c : cases) {
        const testing::TempFolder folder;
        // Missing tiers are handed to the writer, which leaves them out; the other faults need a
        // written file to spoil and are made afterwards.
        std::vector<int> missing;
        for (const auto& [tier, fault] : c.faults) {
            if (fault == Fault::MISSING) {
                missing.push_back(tier);
            }
        }
        const auto tracks = testing::write_tiny_tracks(folder.path(), missing);
        for (const auto& [tier, fault] : c.faults) {
            const auto& file = tracks[static_cast<std::size_t>(tier - 1)];
            if (fault == Fault::NOT_VORBIS) {
                std::ofstream(file) << "not a track";
            } else if (fault == Fault::CUT_SHORT) {
                // Read before the stream below opens, since opening it empties the file.
                const std::string whole = file_bytes(file);
                std::ofstream(file, std::ios::binary) << whole.substr(0, whole.size() / 2);
            }
        }
        const auto& failing = tracks[static_cast<std::size_t>(c.tier - 1)];
        std::string alone;
        {
            SdlMixerBackend backend;
            ASSERT_TRUE(backend.open());
            try {
                // Loading the file alone gives the wording to expect; the failure line is reached
                // only if nothing is thrown.
                backend.load(failing);
                ADD_FAILURE() << failing << " loaded";
            } catch (const std::exception& cause) {
                alone = cause.what();
            }
        }
        try {
            Mixed music(tracks);
            ADD_FAILURE() << "no TrackLoadError, expected tier " << c.tier;
        } catch (const TrackLoadError& error) {
            EXPECT_EQ(error.tier(), c.tier);
            EXPECT_EQ(error.path(), failing);
            try {
                // Throws the attached cause into the catch below; with none attached it returns
                // and the failure is recorded.
                std::rethrow_if_nested(error);
                ADD_FAILURE() << "no cause attached";
            } catch (const std::exception& cause) {
                EXPECT_EQ(std::string(cause.what()), alone) << "tier " << c.tier;
            }
        }
    }
}

TEST_F(SdlMixer, AMissingThirdTrackRaisesForTierThree) {
    const testing::TempFolder folder;
    // Tier 3 is left out of the folder but keeps its place in the list, as tracks[2].
    const auto tracks = testing::write_tiny_tracks(folder.path(), {3});
    try {
        Mixed music(tracks);
        ADD_FAILURE() << "no TrackLoadError";
    } catch (const TrackLoadError& error) {
        EXPECT_EQ(error.tier(), 3);
        EXPECT_EQ(error.path(), tracks[2]);
        EXPECT_EQ(std::string(error.what()), "music tier 3: cannot load " + tracks[2].string());
        EXPECT_THROW(std::rethrow_if_nested(error), std::exception) << "the cause is attached";
    }
}

TEST_F(SdlMixer, AFileThatIsNotOggVorbisRaisesForItsTier) {
    const testing::TempFolder folder;
    // Tier 5 is not written as a track; the line below puts plain text at its path, tracks[4], and
    // its braces close the stream before the player reads the file.
    const auto tracks = testing::write_tiny_tracks(folder.path(), {5});
    { std::ofstream(tracks[4]) << "not a track"; }
    try {
        Mixed music(tracks);
        ADD_FAILURE() << "no TrackLoadError";
    } catch (const TrackLoadError& error) {
        EXPECT_EQ(error.tier(), 5);
    }
}

TEST_F(SdlMixer, DecodesTheShippedTracks) {
    const auto tracks = music_tiers::track_paths();
    for (const auto& track : tracks) {
        // One absent track skips the whole test, because the player would throw for it.
        if (!std::filesystem::is_regular_file(track)) {
            GTEST_SKIP() << "the generated track " << track << " is missing (not built yet)";
        }
    }
    Mixed music(tracks);
    EXPECT_FALSE(music.player->silent());
    for (int tier = 1; tier <= music_tiers::TIER_COUNT; ++tier) {
        const Mix_Chunk& chunk = music.backend->chunk(Sound{static_cast<std::size_t>(tier - 1)});
        EXPECT_GT(chunk.alen, 0U) << "tier " << tier;
        EXPECT_EQ(chunk.volume, 64) << "the default step 8 holds 64/128";
    }
    music.player->observe(GameState::TITLE, 1);
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[0]), 1);
}

TEST_F(SdlMixer, NoAudioOutputMakesThePlayerSilent) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path());
    // SDL reads the driver variable when the audio system starts, so anything still running has to
    // go first.
    shut_audio_down();
    std::optional<MusicPlayer> player;
    {
        // The bad driver is needed only while the player is made. The player stays silent
        // afterwards, though the dummy driver is back in place.
        const ScopedVariable no_driver("SDL_AUDIODRIVER", "no-such-audio-driver");
        player.emplace(5, nullptr, tracks);
    }
    EXPECT_TRUE(player->silent());
    player->observe(GameState::PLAYING, 7);
    // The player goes on following the game: the target is tier 7, but nothing is playing, so
    // tier() is empty.
    EXPECT_EQ(player->target_tier(), 7);
    EXPECT_EQ(player->tier(), std::nullopt);
    player->apply_settings(MusicSettings{true, 3});
    EXPECT_DOUBLE_EQ(player->output_gain(), music_settings::gain(3));
}

TEST_F(SdlMixer, NoAudioOutputStillRefusesAMissingTrack) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path(), {3});
    shut_audio_down();
    // Has to last until the player is made, so it is not in a block of its own. The missing file
    // is refused though no sound could have come of it.
    const ScopedVariable no_driver("SDL_AUDIODRIVER", "no-such-audio-driver");
    try {
        MusicPlayer player(1, nullptr, tracks);
        ADD_FAILURE() << "no TrackLoadError";
    } catch (const TrackLoadError& error) {
        EXPECT_EQ(error.tier(), 3);
    }
}

// ---- The sound effects on the real mixer ------------------------------------------

// A quiet tone of `seconds` as a WAV file in the mixer's own format; by default far
// longer than a test runs, so none ends while the test counts the channels playing.
void write_tone(const std::filesystem::path& file, double seconds = 30.0) {
    ogg_codec::Pcm pcm{MIXER_FREQUENCY, MIXER_CHANNELS, {}};
    // A frame is one sample for each channel, so 0.2 seconds are a fifth of MIXER_FREQUENCY
    // frames, and the insert below repeats the same value for every channel.
    const auto frames = static_cast<std::size_t>(seconds * MIXER_FREQUENCY);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<float>(
            0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) /
                           MIXER_FREQUENCY));
        pcm.samples.insert(pcm.samples.end(), MIXER_CHANNELS, sample);
    }
    ogg_codec::write_file(file, wav_codec::encode(pcm));
}

// Every sound's file in `folder`, as a tone.
void write_every_sound(const std::filesystem::path& folder) {
    for (const sound_names::Sound sound : sound_names::all_sounds()) {
        write_tone(folder / sound_names::file_name(sound), 0.2);
    }
}

int playing_effect_channels() {
    int playing = 0;
    for (int channel = FIRST_EFFECT_CHANNEL;
         channel < FIRST_EFFECT_CHANNEL + EFFECT_CHANNEL_COUNT; ++channel) {
        playing += Mix_Playing(channel);
    }
    return playing;
}

// Sounds never cut the music or wait behind each other: each starts on an effect channel
// of its own, and when all are busy the oldest sound gives way, never the music.
TEST_F(SdlMixer, SoundsStartAtOnceOnChannelsOfTheirOwnBesideTheMusic) {
    const testing::TempFolder folder;
    const auto tracks = testing::write_tiny_tracks(folder.path());
    SdlMixerBackend music;
    ASSERT_TRUE(music.open()) << Mix_GetError();
    const Sound track = music.load(tracks[0]);
    music.play(MUSIC_CHANNELS[0], track, LOOP_FOREVER, 0);
    // Opened while the track plays: both backends share the one mixer, and the second open must
    // not stop the music.
    SdlSoundBackend sounds;
    ASSERT_TRUE(sounds.open());
    write_tone(folder.path() / "tone.wav");
    const Sound tone = sounds.load(folder.path() / "tone.wav");

    // The count rises by one each time, so no sound took the channel of an earlier one.
    for (int started = 1; started <= 3; ++started) {
        sounds.play(tone);
        EXPECT_EQ(playing_effect_channels(), started);
    }
    for (int more = 3; more < EFFECT_CHANNEL_COUNT; ++more) {
        sounds.play(tone);
    }
    EXPECT_EQ(playing_effect_channels(), EFFECT_CHANNEL_COUNT);
    // Every channel busy: the next sound still starts, in place of one already playing.
    // (The same file loaded again is another sound, one that can be told apart.)
    const Sound another = sounds.load(folder.path() / "tone.wav");
    sounds.play(another);
    int playing_another = 0;
    for (int channel = FIRST_EFFECT_CHANNEL;
         channel < FIRST_EFFECT_CHANNEL + EFFECT_CHANNEL_COUNT; ++channel) {
        // Compared by the chunk's address, which the second load made different from the first
        // tone's. The count of 1 below then means one channel was taken over, while the total
        // stays the same.
        playing_another += Mix_GetChunk(channel) == &sounds.chunk(another) ? 1 : 0;
    }
    EXPECT_EQ(playing_another, 1);
    EXPECT_EQ(playing_effect_channels(), EFFECT_CHANNEL_COUNT);
    // The track is still on its channel and the second music channel still idle, so the sound that
    // had to find room took neither.
    EXPECT_EQ(Mix_GetChunk(MUSIC_CHANNELS[0]), &music.chunk(track));
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[0]), 1);
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNELS[1]), 0);
}

TEST_F(SdlMixer, SoundVolumesFollowTheSettingOnTheMusicsSteps) {
    const testing::TempFolder folder;
    write_every_sound(folder.path());
    auto owned = std::make_unique<SdlSoundBackend>();
    // The reference stays good after the move, since only the pointer changes hands and the player
    // keeps the backend alive.
    const SdlSoundBackend& backend = *owned;
    sound_player::SoundPlayer player(std::move(owned), sound_settings::DEFAULT, folder.path());
    ASSERT_FALSE(player.silent()) << Mix_GetError();
    const auto held = [&](sound_names::Sound sound) {
        // Mix_VolumeChunk with -1 only reads the volume. The cast relies on the sounds being
        // loaded in the order of the enum.
        return Mix_VolumeChunk(&backend.chunk(Sound{static_cast<std::size_t>(sound)}), -1);
    };
    for (int step = 1; step <= 10; ++step) {
        player.apply_settings(SoundSettings{true, step});
        for (const sound_names::Sound sound : sound_names::all_sounds()) {
            EXPECT_EQ(held(sound), HELD_BY_STEP[step - 1])
                << sound_names::name(sound) << " at step " << step;
        }
    }
    player.apply_settings(SoundSettings{false, 10});
    EXPECT_EQ(held(sound_names::Sound::GAME_OVER), 0);
}

TEST_F(SdlMixer, ASoundFileMissingOrDamagedIsSilentAndNamed) {
    const testing::TempFolder folder;
    write_every_sound(folder.path());
    std::filesystem::remove(folder.path() / "lock.wav");
    { std::ofstream(folder.path() / "clear_3.wav") << "not a sound"; }
    std::ostringstream notes;
    sound_player::SoundPlayer player(nullptr, sound_settings::DEFAULT, folder.path(), &notes);
    ASSERT_FALSE(player.silent()) << Mix_GetError();
    EXPECT_FALSE(player.loaded(sound_names::Sound::LOCK));
    EXPECT_FALSE(player.loaded(sound_names::Sound::CLEAR_3));
    // The others still load: two bad files cost only their own sounds.
    EXPECT_TRUE(player.loaded(sound_names::Sound::CLEAR_4));
    const std::string said = notes.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find("sound LOCK: cannot load " + (folder.path() / "lock.wav").string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("sound CLEAR_3: cannot load "), std::string::npos) << said;
    const std::vector<sound_names::Sound> frame = {sound_names::Sound::LOCK,
                                                   sound_names::Sound::CLEAR_3};
    player.play(frame);
    // Neither sound was loaded, so playing them starts no channel; the check is made at once, when
    // a 0.2 second tone would still be running.
    EXPECT_EQ(playing_effect_channels(), 0);
}

TEST_F(SdlMixer, NoAudioOutputMakesTheSoundsSilent) {
    const testing::TempFolder folder;
    shut_audio_down();
    const ScopedVariable no_driver("SDL_AUDIODRIVER", "no-such-audio-driver");
    std::ostringstream notes;
    sound_player::SoundPlayer player(nullptr, sound_settings::DEFAULT, folder.path(), &notes);
    EXPECT_TRUE(player.silent());
    EXPECT_EQ(notes.str(), "") << "an empty folder, and no file was looked for";
}

}  // namespace
}  // namespace ntk::audio
