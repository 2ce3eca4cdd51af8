/*
 * Runs one track file through a fixed series of checks and returns a report with the first failure
 * found. The file is read, decoded, tested for a complete stream and measured, and only then
 * judged on length, format and peak. Failures from the measuring step onwards therefore still
 * carry their figures, while earlier ones keep the defaults. The seam is measured and printed but
 * does not affect the verdict.
 */
#include "tools/music/track_check.hpp"

#include "audio/audio.hpp"
#include "rules/errors.hpp"
#include "tools/music/levels.hpp"
#include "tools/music/ogg_codec.hpp"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <limits>
#include <system_error>

namespace ntk::track_check {

std::string_view name(Verdict verdict) {
    switch (verdict) {
        case Verdict::OK: return "OK";
        case Verdict::MISSING: return "MISSING";
        case Verdict::UNREADABLE: return "UNREADABLE";
        case Verdict::UNDECODABLE: return "UNDECODABLE";
        case Verdict::WRONG_FORMAT: return "WRONG_FORMAT";
        case Verdict::CLIPPING: return "CLIPPING";
    }
    return "UNKNOWN";
}

namespace {

// Minus infinity, the level in a report that was never measured, prints as text such as "-inf".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Takes the report by value and changes only the verdict and message, so measurements already made
// survive.
TrackReport failed(TrackReport report, Verdict verdict, const std::string& why) {
    report.verdict = verdict;
    report.message = report.path.string() + ": " + why;
    return report;
}

void measure(TrackReport& report, const ogg_codec::Pcm& pcm) {
    report.rate = pcm.rate;
    report.channels = pcm.channels;
    report.frames = pcm.frames();
    report.seconds = pcm.rate > 0 ? static_cast<double>(report.frames) / pcm.rate : 0.0;
    report.peak_dbfs = levels::to_dbfs(levels::peak(pcm));
    report.rms_dbfs = levels::to_dbfs(levels::rms(pcm));
    report.seam = levels::seam(pcm);
}

}  // namespace

TrackReport check_track(const std::filesystem::path& path) {
    TrackReport report;
    report.path = path;
    // Set before anything can fail, because the struct's default of 0 dBFS would read as a
    // full-scale track.
    report.peak_dbfs = -std::numeric_limits<double>::infinity();
    report.rms_dbfs = -std::numeric_limits<double>::infinity();
    std::string bytes;
    try {
        // Read as the game reads it, refused for the same reasons.
        bytes = audio::read_track_file(path);
    } catch (const std::exception& unreadable) {
        // The error_code overload does not throw for file system errors. If the existence test
        // itself fails, for instance on a folder that may not be searched, the file is called
        // unreadable rather than missing.
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error) {
            return failed(report, Verdict::MISSING, "missing");
        }
        return failed(report, Verdict::UNREADABLE, message_with_causes(unreadable));
    }
    ogg_codec::Pcm pcm;
    try {
        // Decoding comes first, so a file that is not Ogg Vorbis gets the decoder's own reason and
        // not the one about a cut stream.
        pcm = ogg_codec::decode(
            std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        // What is left of a cut track still decodes; the game refuses it, and so does this.
        if (!audio::is_whole_ogg_stream(bytes)) {
            return failed(report, Verdict::UNDECODABLE,
                          "is cut short: its Ogg stream does not end on an end-of-stream page");
        }
    } catch (const std::exception& decode_error) {
        return failed(report, Verdict::UNDECODABLE, std::string("cannot be decoded as Ogg Vorbis (") +
                                                        decode_error.what() + ")");
    }
    measure(report, pcm);
    // Tested before the format and the peak, which say nothing useful about a track without
    // samples.
    if (report.frames == 0) {
        return failed(report, Verdict::UNDECODABLE, "holds no audio");
    }
    if (pcm.rate != EXPECTED_RATE || pcm.channels != EXPECTED_CHANNELS) {
        return failed(report, Verdict::WRONG_FORMAT,
                      std::to_string(pcm.rate) + " Hz with " + std::to_string(pcm.channels) +
                          " channels, expected " + std::to_string(EXPECTED_RATE) + " Hz stereo");
    }
    // Decoded samples at or beyond full scale are cut off by the 16-bit mixer.
    if (report.peak_dbfs >= 0.0) {
        // Full scale is 0 dBFS, so a peak of exactly 0.00 already fails.
        return failed(report, Verdict::CLIPPING, "clips (peak " + fixed(report.peak_dbfs, 2) + " dBFS)");
    }
    return report;
}

std::string format_line(int tier, const TrackReport& report) {
    return "tier " + std::to_string(tier) + " " + report.path.string() + " " + std::to_string(report.frames) +
           " samples " + fixed(report.seconds, 2) + " s peak " + fixed(report.peak_dbfs, 2) + " rms " +
           fixed(report.rms_dbfs, 2) + " dBFS seam " + fixed(report.seam, 3);
}

}  // namespace ntk::track_check
