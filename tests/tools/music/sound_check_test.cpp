// The sound checker against sounds made to break one limit each, the loudness measure
// against the standard's own figures, and the WAV codec against damaged files.
#include "tests/support/temp_folder.hpp"
#include "tools/music/levels.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/sound_check.hpp"
#include "tools/music/sound_limits.hpp"
#include "tools/music/wav_codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace ntk::sound_check {
namespace {

namespace fs = std::filesystem;
using wav_codec::Pcm;

// A tone of `seconds` at `amplitude` in every channel, rising from zero over 1 ms and
// fading to zero on a raised-cosine curve over its last 60 ms.
Pcm tone(double seconds, double amplitude, int rate = sound_limits::RATE, int channels = sound_limits::CHANNELS) {
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    // Rounded rather than truncated, so 0.3 s at 44100 Hz is 13230 frames even if the product
    // falls just below it.
    const auto frames = static_cast<int>(std::lround(seconds * rate));
    const double rise = rate / 1000.0;
    const double fall = 0.06 * rate;
    for (int i = 0; i < frames; ++i) {
        // Reaches exactly zero on the last frame and stays at 1 until `fall` frames before it:
        // 2646 frames at 44100 Hz. Squaring the sine below gives the raised cosine. A tone shorter
        // than 60 ms would never reach full amplitude.
        const double fade = std::sin(0.5 * std::numbers::pi * std::min(1.0, (frames - 1 - i) / fall));
        const double envelope = std::min(1.0, i / rise) * fade * fade;
        const double value = amplitude * envelope * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
        // Samples are interleaved by frame, the same value for each channel.
        for (int ch = 0; ch < channels; ++ch) {
            pcm.samples.push_back(static_cast<float>(value));
        }
    }
    return pcm;
}

// `gain` is a linear factor, so callers with decibels convert them by `from_dbfs` first. The
// argument is a copy, which leaves the caller's tone as it was, and nothing is clamped here.
Pcm scaled(Pcm pcm, double gain) {
    for (float& sample : pcm.samples) {
        sample = static_cast<float>(sample * gain);
    }
    return pcm;
}

// The tone at the loudness CLEAR_1 is made to.
Pcm passing_tone() {
    // The starting amplitude of 0.1 hardly matters: the tone is measured, then scaled by the
    // difference from the target. One that measured 6 dB under it would be multiplied by about 2.
    const Pcm pcm = tone(0.3, 0.1);
    const double loudness = levels::loudest_window_lufs(pcm, sound_limits::LOUDNESS_WINDOW_S);
    return scaled(pcm, levels::from_dbfs(sound_limits::target_lufs(Sound::CLEAR_1) - loudness));
}

// gtest builds a new fixture for each test, so every test has its own folder, and files of one
// cannot turn up in another.
class SoundCheckFiles : public ::testing::Test {
protected:
    // Returns the path so that a table row can write its file and name it in one expression. A
    // second call with the same name replaces the file, which the set test relies on.
    fs::path written(const std::string& name, const Pcm& pcm) const {
        const fs::path path = folder_.path() / name;
        ogg_codec::write_file(path, wav_codec::encode(pcm));
        return path;
    }
    // Bypasses the codec, for contents that `encode` would not produce.
    fs::path raw(const std::string& name, const std::string& bytes) const {
        const fs::path path = folder_.path() / name;
        // The unnamed stream is closed at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const fs::path& folder() const { return folder_.path(); }

private:
    testing::TempFolder folder_;
};

TEST_F(SoundCheckFiles, ASoundWithinEveryLimitPassesWithItsMeasurements) {
    const SoundReport report = check_sound(Sound::CLEAR_1, written("good.wav", passing_tone()));
    EXPECT_TRUE(report.ok()) << report.message;
    EXPECT_EQ(report.message, "");
    // 0.3 s times 44100 frames a second; frames are counted, not samples, of which there are twice
    // as many.
    EXPECT_EQ(report.frames, 13230);
    EXPECT_NEAR(report.seconds, 0.3, 1e-9);
    EXPECT_LT(report.onset_ms, 1.0);
    EXPECT_LT(report.end_dbfs, -60.0);
    // The small tolerance leaves room for the rounding to 16 bits on the way through the file.
    EXPECT_NEAR(report.loudness_lufs, sound_limits::target_lufs(Sound::CLEAR_1), 0.01);
}

TEST_F(SoundCheckFiles, EachBrokenLimitHasItsVerdictAndAMessageNamingTheFile) {
    const Pcm good = passing_tone();
    Pcm late = good;
    // 882 samples are 441 stereo frames, 10 ms at 44100 Hz. The number must be even, or left and
    // right would change places in the rest of the tone.
    late.samples.insert(late.samples.begin(), 2 * 441, 0.0F);  // 10 ms of silence first
    Pcm cut_off = good;
    // Half of 26460 samples is 6615 whole frames. The fade would not begin until about frame
    // 10583, so none of it is left.
    cut_off.samples.resize(good.samples.size() / 2);  // stops in the middle of the tone
    // Exactly one second, which shows that the limit itself is already too long.
    Pcm long_tone = tone(1.0, 0.1);
    // All files are written while this table is built, before the loop runs, so each row needs a
    // file name of its own. Some sounds break more than one limit, and the row fixes which verdict
    // is reported: the silent file also misses its loudness but must come out as SILENT. For the
    // peak row, 0.95 of full scale is about -0.45 dBFS, and the quiet row's 0.7 is about 3.1 dB
    // too low, well past the 0.5 dB allowed.
    const struct {
        Sound sound;
        fs::path path;
        Verdict verdict;
        std::string says;
    } cases[] = {
        {Sound::CLEAR_1, folder() / "absent.wav", Verdict::MISSING, "missing"},
        {Sound::CLEAR_1, raw("text.wav", "this is not a sound file"), Verdict::UNREADABLE, "not a RIFF WAVE file"},
        {Sound::CLEAR_1, written("mono.wav", tone(0.3, 0.1, 44100, 1)), Verdict::WRONG_FORMAT,
         "44100 Hz with 1 channels, expected 44100 Hz stereo"},
        {Sound::CLEAR_1, written("slow.wav", tone(0.3, 0.1, 22050)), Verdict::WRONG_FORMAT,
         "22050 Hz with 2 channels"},
        {Sound::CLEAR_1, written("silent.wav", scaled(good, 0.0)), Verdict::SILENT, "holds no sound"},
        {Sound::CLEAR_1, written("long.wav", long_tone), Verdict::TOO_LONG, "1.000 s, not under 1.0 s"},
        // The game-over sound alone may run past a second, but not past its own limit.
        {Sound::GAME_OVER, written("very_long.wav", tone(2.1, 0.1)), Verdict::TOO_LONG, "2.100 s, not under 2.0 s"},
        {Sound::CLEAR_1, written("late.wav", late), Verdict::LATE_ONSET, "begins after 10."},
        // Judged against its own peak, a quiet sound is as late as a loud one.
        {Sound::MOVE, written("late_move.wav", scaled(late, levels::from_dbfs(sound_limits::level_offset_db(Sound::MOVE)))),
         Verdict::LATE_ONSET, "begins after 10."},
        {Sound::CLEAR_1, written("loud.wav", scaled(tone(0.3, 1.0), 0.95)), Verdict::OVER_PEAK, "peaks at -0.4"},
        {Sound::CLEAR_1, written("cut.wav", cut_off), Verdict::CLICKS_AT_END, "ends at"},
        {Sound::CLEAR_1, written("quiet.wav", scaled(good, 0.7)), Verdict::OFF_LOUDNESS, "not within 0.5 dB of"},
        // Right for a move, which sits 12 dB under the rest, but far too quiet for a clear.
        {Sound::CLEAR_1, written("move_level.wav", scaled(good, levels::from_dbfs(sound_limits::level_offset_db(Sound::MOVE)))),
         Verdict::OFF_LOUDNESS,
         "not within 0.5 dB of"},
    };
    for (const auto& c : cases) {
        const SoundReport report = check_sound(c.sound, c.path);
        // Names are compared instead of enum values so that a failure prints readable verdicts.
        EXPECT_EQ(name(report.verdict), name(c.verdict)) << c.path;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(report.message.rfind(c.path.string() + ": ", 0), 0U) << report.message;
        EXPECT_NE(report.message.find(c.says), std::string::npos) << report.message;
    }
    // The counterpart of the move_level.wav row: the level refused for a clear is accepted for a
    // move.
    const Pcm at_move_level = scaled(good, levels::from_dbfs(sound_limits::level_offset_db(Sound::MOVE)));
    EXPECT_TRUE(check_sound(Sound::MOVE, written("move.wav", at_move_level)).ok());
}

TEST_F(SoundCheckFiles, TheSetListsEveryFailingSoundAndMeasuresTheSpreadOfTheRest) {
    // Every sound at its own target, one of them 0.4 dB loud: all pass, 0.4 dB apart.
    for (const Sound sound : sound_names::all_sounds()) {
        // The extra 0.4 dB stays inside the 0.5 dB tolerance, so LOCK still passes. The expected
        // spread of 0.4 dB, although MOVE sits 12 dB lower, means that each sound is compared with
        // its own target.
        const double offset = sound_limits::level_offset_db(sound) + (sound == Sound::LOCK ? 0.4 : 0.0);
        written(sound_names::file_name(sound), scaled(passing_tone(), levels::from_dbfs(offset)));
    }
    SetReport set = check_set(folder());
    EXPECT_TRUE(set.ok()) << set.message;
    EXPECT_NEAR(set.spread_db, 0.4, 0.02);
    ASSERT_EQ(set.sounds.size(), sound_names::SOUND_COUNT);

    fs::remove(folder() / sound_names::file_name(Sound::HOLD));
    // Overwrites the passing file. Doubling the amplitude adds 20·log10(2) = 6.02 dB, which fails
    // the loudness limit but can still be measured. LOCK at 0.4 dB lies between this and the rest,
    // so it does not widen the spread; the removed HOLD has no loudness to count.
    written(sound_names::file_name(Sound::PAUSE), scaled(passing_tone(), 2.0));
    set = check_set(folder());
    EXPECT_FALSE(set.ok());
    // Both failures must be in the one message, so the check may not stop at the first bad sound.
    EXPECT_NE(set.message.find("hold.wav: missing"), std::string::npos) << set.message;
    EXPECT_NE(set.message.find("pause.wav: loudness"), std::string::npos) << set.message;
    EXPECT_NEAR(set.spread_db, 6.02, 0.05) << "the spread counts every sound that could be measured";
}

// The figures of ITU-R BS.1770 itself.
TEST(Loudness, KWeightingAt48KHzIsTheStandardsOwnFilter) {
    // The standard tabulates its coefficients for 48 kHz, which makes this the rate at which a
    // computed filter can be compared with published numbers.
    const levels::KWeighting k = levels::k_weighting(48000);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-9);
    EXPECT_NEAR(k.high_pass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR(k.high_pass.a2, 0.99007225036621, 1e-9);
}

TEST(Loudness, CountsAShortSoundByItsEnergyAndALongOneByItsLoudestPart) {
    // A full-scale 997 Hz sine in one channel reads -3.01 LUFS by the standard.
    const auto sine = [](double seconds, double amplitude, bool both_channels) {
        Pcm pcm;
        pcm.rate = 48000;
        pcm.channels = 2;
        for (int i = 0; i < static_cast<int>(seconds * pcm.rate); ++i) {
            const auto value = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 997.0 * i / pcm.rate));
            pcm.samples.push_back(value);
            // The second channel is always pushed, as silence if need be, to keep the frames
            // stereo.
            pcm.samples.push_back(both_channels ? value : 0.0F);
        }
        return pcm;
    };
    // The expected figures follow from power. Two channels double it, adding 3.01 dB to -3.01;
    // half the amplitude quarters it, taking off 6.02 dB. The 0.05 s sine fills a quarter of the
    // 0.2 s window and also loses 6.02 dB, where averaging over its own length would still give
    // -3.01.
    const struct {
        const char* what;
        Pcm pcm;
        double lufs;
    } cases[] = {
        {"a second of it in one channel", sine(1.0, 1.0, false), -3.01},
        {"in both channels, twice the power", sine(1.0, 1.0, true), 0.0},
        {"at half the amplitude", sine(1.0, 0.5, false), -9.03},
        // A quarter of the window holds sound, so a quarter of the power counts.
        {"for a quarter of the window", sine(0.05, 1.0, false), -9.03},
        {"longer than the window: its loudest part", sine(3.0, 1.0, false), -3.01},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(levels::loudest_window_lufs(c.pcm, 0.2), c.lufs, 0.05) << c.what;
    }
    Pcm silence = sine(0.1, 0.0, true);
    // No power at all has a logarithm of minus infinity, so callers must expect a loudness that is
    // not finite.
    EXPECT_EQ(levels::loudest_window_lufs(silence, 0.2), -std::numeric_limits<double>::infinity());
}

TEST(WavCodec, KeepsEverySixteenBitValueAndHoldsWhatLiesBeyondFullScale) {
    Pcm pcm;
    pcm.rate = 44100;
    pcm.channels = 2;
    // Apart from the two values beyond full scale, each is a whole multiple of 1/32768 and
    // survives 16 bits exactly, which is why the vectors can be compared without a tolerance. The
    // scale is lopsided: -1.5 is held at -1, but 1.5 at 32767/32768.
    pcm.samples = {0.0F, -1.0F, 32767.0F / 32768.0F, 1.0F / 32768.0F, 1.5F, -1.5F, 0.25F, -0.25F};
    const Pcm decoded = wav_codec::decode(wav_codec::encode(pcm));
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    const std::vector<float> expected{0.0F, -1.0F, 32767.0F / 32768.0F, 1.0F / 32768.0F,
                                      32767.0F / 32768.0F, -1.0F, 0.25F, -0.25F};
    EXPECT_EQ(decoded.samples, expected);
}

// The header `encode` writes, with its fields at their offsets, to be damaged field by field.
std::string header_of(const Pcm& pcm) {
    // Returns the whole file, samples included, as a string so that the tests can cut and splice
    // it.
    const std::vector<unsigned char> bytes = wav_codec::encode(pcm);
    return {bytes.begin(), bytes.end()};
}

std::string with_bytes(std::string bytes, std::size_t at, const std::string& replacement) {
    // Overwrites as many bytes as it puts in, so the length and all later offsets stay put. The
    // replacement must fit before the end, or the string would grow.
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

TEST(WavCodec, RefusesWhatIsNotAWhole16BitPcmFile) {
    Pcm pcm;
    pcm.rate = 44100;
    pcm.channels = 2;
    pcm.samples = {0.1F, 0.2F, 0.3F, 0.4F};
    // 52 bytes: a 44-byte header, then four samples of two bytes each.
    const std::string whole = header_of(pcm);
    // Least significant byte first, as RIFF stores its sizes: 42 becomes the bytes 42, 0, 0, 0.
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    // A chunk of odd size is padded to an even one; one the reader does not know is skipped.
    const std::string extra = "LIST" + le32(3) + "abc" + '\0';
    // The 12 extra bytes go in at offset 36, between the format and data chunks. The RIFF size at
    // offset 4 must grow with them, to 52 + 12 - 8 = 56, or the file would be refused for its size
    // before the skipping was tried.
    const std::string with_extra =
        with_bytes(whole.substr(0, 36) + extra + whole.substr(36), 4, le32(static_cast<std::uint32_t>(whole.size() + extra.size() - 8)));
    EXPECT_EQ(wav_codec::decode(std::span(reinterpret_cast<const unsigned char*>(with_extra.data()), with_extra.size())).samples,
              wav_codec::decode(std::span(reinterpret_cast<const unsigned char*>(whole.data()), whole.size())).samples);

    // Each row must leave the other fields consistent, or another check could answer first. Half a
    // frame therefore needs three changes: the file cut to 50 bytes, a data size of 6, and a RIFF
    // size of 42; 6 bytes are then one and a half frames of 4. The braces in `std::string{8, 0}`
    // make the two bytes of a little-endian field; parentheses would make eight NULs.
    const struct {
        const char* what;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"empty", "", "not a RIFF WAVE file"},
        {"another RIFF form", with_bytes(whole, 8, "AVI "), "not a RIFF WAVE file"},
        {"cut short", whole.substr(0, whole.size() - 2), "RIFF size does not match"},
        {"bytes after the end", whole + "xx", "RIFF size does not match"},
        {"8-bit samples", with_bytes(whole, 34, std::string{8, 0}), "not 16-bit PCM"},
        {"compressed samples", with_bytes(whole, 20, std::string{3, 0}), "not 16-bit PCM"},
        {"no channels", with_bytes(whole, 22, std::string{0, 0}), "0 channels"},
        {"a data chunk longer than the file", with_bytes(whole, 40, le32(100)), "runs past the end"},
        {"half a frame of data", with_bytes(with_bytes(whole.substr(0, 50), 40, le32(6)), 4, le32(42)),
         "not a whole number of frames"},
        {"no data chunk", with_bytes(whole, 36, "junk"), "no data chunk"},
        {"no format chunk", with_bytes(whole, 12, "junk"), "no format chunk"},
    };
    for (const auto& c : cases) {
        try {
            wav_codec::decode(std::span(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()));
            // Reached only if `decode` did not throw. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const wav_codec::FormatError& error) {
            // Checking the text as well as the type shows that the file was refused for the damage
            // done to it and not for something else.
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace ntk::sound_check
