#pragma once
// Judges one music track file: decodes it whole and measures what a seamless,
// unclipped 44100 Hz stereo loop must show.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ntk::track_check {

inline constexpr int EXPECTED_RATE = 44100;
inline constexpr int EXPECTED_CHANNELS = 2;

// MISSING: nothing at the path; UNREADABLE: something that is not a track file to read
// (a folder, a FIFO, one too large) or that the system would not read.
enum class Verdict { OK, MISSING, UNREADABLE, UNDECODABLE, WRONG_FORMAT, CLIPPING };
std::string_view name(Verdict verdict);

struct TrackReport {
    std::filesystem::path path;
    Verdict verdict = Verdict::OK;
    // Why the track fails, naming the file; empty when it passes.
    std::string message;
    // The measurements; zero (peak and RMS minus infinity) when the file could not be decoded.
    std::int64_t frames = 0;
    double seconds = 0.0;
    int rate = 0;
    int channels = 0;
    double peak_dbfs = 0.0;
    double rms_dbfs = 0.0;
    double seam = 0.0;

    bool ok() const { return verdict == Verdict::OK; }
};

// Never throws for a bad file: the verdict and message say what is wrong with it.
TrackReport check_track(const std::filesystem::path& path);

// "tier N path SAMPLES samples SECONDS s peak P rms R dBFS seam S"
std::string format_line(int tier, const TrackReport& report);

}  // namespace ntk::track_check
