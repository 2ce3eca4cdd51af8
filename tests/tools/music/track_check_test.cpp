/*
 * Runs the track checker on small Ogg files made on the spot, and its formatting and seam measure
 * on values held in memory. A generated sine is encoded into a folder of the test's own, then
 * passed to check_track, whose verdict, message and measurements are compared with what the sine's
 * rate, length and amplitude predict. Broken inputs are made beside it by cutting, emptying or
 * resizing files. The last two tests touch no files.
 */
#include "audio/audio.hpp"
#include "tools/music/levels.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/track_check.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace ntk::track_check {
namespace {

namespace fs = std::filesystem;

// A quiet sine of whole cycles: loops without a seam.
ogg_codec::Pcm sine(int rate, int channels, double seconds, double amplitude) {
    ogg_codec::Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    const auto frames = static_cast<int>(seconds * rate);
    // Rounds to whole cycles so the wave ends where it began. At 44100 Hz, 0.123 seconds gives
    // 5424 frames and 54.12 cycles, which becomes 54.
    const double cycles = std::round(440.0 * frames / rate);
    for (int i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * cycles * i / frames);
        // Samples are interleaved: each frame holds the same value once for every channel.
        for (int ch = 0; ch < channels; ++ch) {
            pcm.samples.push_back(static_cast<float>(value));
        }
    }
    return pcm;
}

class TrackCheckFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so the tests of this fixture do not share a folder.
        // Clearing it first removes what an interrupted run left behind.
        dir_ = fs::temp_directory_path() /
               ("ntk_track_check_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path encoded(const std::string& name, const ogg_codec::Pcm& pcm) const {
        const fs::path path = dir_ / name;
        ogg_codec::write_file(path, ogg_codec::encode(pcm));
        return path;
    }

    fs::path dir_;
};

TEST_F(TrackCheckFiles, AQuietStereoLoopPassesWithItsMeasurements) {
    const fs::path path = encoded("good.ogg", sine(44100, 2, 1.0, 0.5));
    const TrackReport report = check_track(path);
    EXPECT_TRUE(report.ok()) << report.message;
    EXPECT_EQ(report.message, "");
    EXPECT_EQ(report.frames, 44100);
    EXPECT_DOUBLE_EQ(report.seconds, 1.0);
    EXPECT_EQ(report.rate, 44100);
    EXPECT_EQ(report.channels, 2);
    // An amplitude of 0.5 is 20 log10(0.5) = -6.02 dBFS, and a sine's RMS lies 3.01 dB lower, at
    // -9.03. Vorbis is lossy, hence the 0.3 dB of room.
    EXPECT_NEAR(report.peak_dbfs, -6.02, 0.3);
    EXPECT_NEAR(report.rms_dbfs, -9.03, 0.3);
    EXPECT_LT(report.seam, 1.2);
}

TEST_F(TrackCheckFiles, EachFaultHasItsVerdictAndAMessageNamingTheFile) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // check reads it.
    std::ofstream(dir_ / "text.ogg") << "this is not an audio file\n";
    std::ofstream(dir_ / "empty.ogg");
    // Long enough to span many pages, then cut in the middle: the front half still decodes.
    const fs::path cut = encoded("cut.ogg", sine(44100, 2, 4.0, 0.5));
    fs::resize_file(cut, fs::file_size(cut) / 2);
    // Opening a FIFO to read blocks until a writer comes, so the checker has to refuse it by its
    // type or this test would hang.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ogg").c_str(), 0644), 0);
    // Sparse: refused by its size before a byte of it is read.
    std::ofstream(dir_ / "huge.ogg");
    // One byte over the limit: 64 MiB is 67108864 bytes, and the message below must give 67108865.
    fs::resize_file(dir_ / "huge.ogg", audio::MAX_TRACK_FILE_BYTES + 1);
    // Each case pairs a path with its verdict and a piece of the message. The loud sine's
    // amplitude of 1.4 goes beyond full scale, which is 1.0.
    const struct {
        fs::path path;
        Verdict verdict;
        std::string says;
    } cases[] = {
        {dir_ / "absent.ogg", Verdict::MISSING, "missing"},
        {dir_, Verdict::UNREADABLE, "a folder, not a regular file"},
        {dir_ / "fifo.ogg", Verdict::UNREADABLE, "a FIFO, not a regular file"},
        {dir_ / "huge.ogg", Verdict::UNREADABLE, "67108865 bytes, more than the 64 MiB"},
        {dir_ / "text.ogg", Verdict::UNDECODABLE, "cannot be decoded as Ogg Vorbis"},
        {dir_ / "empty.ogg", Verdict::UNDECODABLE, "cannot be decoded as Ogg Vorbis"},
        {cut, Verdict::UNDECODABLE, "is cut short"},
        {encoded("mono.ogg", sine(44100, 1, 0.5, 0.5)), Verdict::WRONG_FORMAT,
         "44100 Hz with 1 channels, expected 44100 Hz stereo"},
        {encoded("slow.ogg", sine(22050, 2, 0.5, 0.5)), Verdict::WRONG_FORMAT,
         "22050 Hz with 2 channels, expected 44100 Hz stereo"},
        {encoded("loud.ogg", sine(44100, 2, 0.5, 1.4)), Verdict::CLIPPING, "clips (peak"},
    };
    for (const auto& c : cases) {
        const TrackReport report = check_track(c.path);
        EXPECT_EQ(name(report.verdict), name(c.verdict)) << c.path;
        EXPECT_FALSE(report.ok()) << c.path;
        // rfind with position 0 matches only at the start, so the message must open with the path.
        EXPECT_EQ(report.message.rfind(c.path.string() + ": ", 0), 0U) << report.message;
        EXPECT_NE(report.message.find(c.says), std::string::npos) << report.message;
    }
}

TEST(TrackCheckLine, ShowsEveryMeasurementWithFixedDecimals) {
    TrackReport report;
    report.path = "assets/music/anthem_tier03.ogg";
    report.frames = 1491534;
    report.seconds = 33.8216;
    report.rate = 44100;
    report.channels = 2;
    report.peak_dbfs = -2.3849;
    report.rms_dbfs = -15.9712;
    report.seam = 0.04567;
    // Seconds and levels get two decimals and the seam three: 33.8216 becomes 33.82, and 0.04567
    // becomes 0.046. Rate and channels do not appear.
    EXPECT_EQ(format_line(3, report),
              "tier 3 assets/music/anthem_tier03.ogg 1491534 samples 33.82 s peak -2.38 rms -15.97 dBFS seam 0.046");
}

TEST(Seam, ASmoothWrapStaysWithinTheLoopsOwnStepsAndAJumpStandsOut) {
    EXPECT_LE(levels::seam(sine(44100, 2, 0.25, 0.5)), 1.0 + 1e-6);

    // The left channel stays at zero while the right climbs 0.0005 a frame to 0.4995. Wrapping
    // back to zero is then a jump of 999 ordinary steps.
    ogg_codec::Pcm ramp;
    ramp.rate = 44100;
    ramp.channels = 2;
    for (int i = 0; i < 1000; ++i) {
        ramp.samples.push_back(0.0F);
        ramp.samples.push_back(static_cast<float>(0.5 * i / 1000.0));
    }
    EXPECT_NEAR(levels::seam(ramp), 999.0, 1.0);

    ogg_codec::Pcm silence = ramp;
    std::fill(silence.samples.begin(), silence.samples.end(), 0.0F);
    // Silence has no steps to measure the wrap against, so the seam must come out as 0 and not as
    // a division of zero by zero.
    EXPECT_EQ(levels::seam(silence), 0.0);
    EXPECT_EQ(levels::to_dbfs(levels::peak(silence)), -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace ntk::track_check
