/*
 * Decodes sound files, measures them and gives each a single verdict with a message. check_set
 * calls check_sound for every sound; that decodes the file, lets measure fill the report, rules
 * out a wrong format or silence, and leaves the limits to judge. The first failure ends the check
 * of a sound, but not of the set, which gathers the messages and compares the loudness of all
 * sounds that could be measured.
 */
#include "tools/music/sound_check.hpp"

#include "tools/music/levels.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/sound_limits.hpp"
#include "tools/music/wav_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <system_error>

namespace ntk::sound_check {

std::string_view name(Verdict verdict) {
    switch (verdict) {
        case Verdict::OK: return "OK";
        case Verdict::MISSING: return "MISSING";
        case Verdict::UNREADABLE: return "UNREADABLE";
        case Verdict::WRONG_FORMAT: return "WRONG_FORMAT";
        case Verdict::SILENT: return "SILENT";
        case Verdict::TOO_LONG: return "TOO_LONG";
        case Verdict::LATE_ONSET: return "LATE_ONSET";
        case Verdict::OVER_PEAK: return "OVER_PEAK";
        case Verdict::CLICKS_AT_END: return "CLICKS_AT_END";
        case Verdict::OFF_LOUDNESS: return "OFF_LOUDNESS";
    }
    return "UNKNOWN";
}

namespace {

constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();

std::string fixed(double value, int decimals) {
    // snprintf cuts a text that is too long instead of overrunning the buffer, and writes minus
    // infinity as "-inf".
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Works on its own copy of the report, so the measurements taken so far are returned along with
// the verdict.
SoundReport failed(SoundReport report, Verdict verdict, const std::string& why) {
    report.verdict = verdict;
    report.message = report.path.string() + ": " + why;
    return report;
}

void measure(SoundReport& report, const wav_codec::Pcm& pcm) {
    report.frames = pcm.frames();
    report.seconds = pcm.rate > 0 ? static_cast<double>(report.frames) / pcm.rate : 0.0;
    report.onset_ms = 1000.0 * levels::onset_seconds(pcm, sound_limits::ONSET_BELOW_PEAK_DB);
    report.peak_dbfs = levels::to_dbfs(levels::peak(pcm));
    report.end_dbfs = levels::to_dbfs(levels::tail_peak(pcm, sound_limits::END_WINDOW_S));
    report.loudness_lufs = levels::loudest_window_lufs(pcm, sound_limits::LOUDNESS_WINDOW_S);
}

// The first limit the measured sound breaks, in the order a listener would notice.
SoundReport judge(SoundReport report) {
    using namespace sound_limits;
    const double longest = max_seconds(report.sound);
    // The limit itself is already too long: at 44100 Hz and a limit of 1.0 s, 44100 frames fail
    // and 44099 pass.
    if (report.seconds >= longest) {
        return failed(report, Verdict::TOO_LONG, fixed(report.seconds, 3) + " s, not under " + fixed(longest, 1) + " s");
    }
    if (report.onset_ms > 1000.0 * ONSET_LIMIT_S) {
        return failed(report, Verdict::LATE_ONSET,
                      "begins after " + fixed(report.onset_ms, 1) + " ms, not within " + fixed(1000.0 * ONSET_LIMIT_S, 0) + " ms");
    }
    if (report.peak_dbfs > PEAK_LIMIT_DBFS) {
        return failed(report, Verdict::OVER_PEAK,
                      "peaks at " + fixed(report.peak_dbfs, 2) + " dBFS, over " + fixed(PEAK_LIMIT_DBFS, 1) + " dBFS");
    }
    if (report.end_dbfs > END_LIMIT_DBFS) {
        return failed(report, Verdict::CLICKS_AT_END,
                      "ends at " + fixed(report.end_dbfs, 1) + " dBFS, not under " + fixed(END_LIMIT_DBFS, 0) + " dBFS");
    }
    const double target = target_lufs(report.sound);
    // The target includes the sound's own offset: LOCK aims at -14 - 3 = -17 LUFS, so -16.6 passes
    // and -16.4 fails. A loudness of minus infinity fails too, its distance being infinite.
    if (std::fabs(report.loudness_lufs - target) > LOUDNESS_TOLERANCE_DB) {
        return failed(report, Verdict::OFF_LOUDNESS,
                      "loudness " + fixed(report.loudness_lufs, 2) + " LUFS, not within " + fixed(LOUDNESS_TOLERANCE_DB, 1) +
                          " dB of " + fixed(target, 1) + " LUFS");
    }
    return report;
}

}  // namespace

SoundReport check_sound(Sound sound, const std::filesystem::path& path) {
    SoundReport report;
    report.sound = sound;
    report.path = path;
    // The header's default of 0 dBFS would mean full scale. Minus infinity marks a level that was
    // never measured, and check_set leaves such a loudness out of the spread.
    report.peak_dbfs = MINUS_INFINITY;
    report.end_dbfs = MINUS_INFINITY;
    report.loudness_lufs = MINUS_INFINITY;
    std::error_code error;
    // If the file system cannot tell whether the file exists, the check goes on, and a failed read
    // then gives UNREADABLE with its reason.
    if (!std::filesystem::exists(path, error) && !error) {
        return failed(report, Verdict::MISSING, "missing");
    }
    wav_codec::Pcm pcm;
    try {
        pcm = wav_codec::decode(ogg_codec::read_file(path));
    } catch (const std::exception& unreadable) {
        return failed(report, Verdict::UNREADABLE, std::string("cannot be read as a 16-bit WAV file (") + unreadable.what() + ")");
    }
    // Measured before the format is checked, so a WRONG_FORMAT or SILENT report still carries its
    // numbers.
    measure(report, pcm);
    if (pcm.rate != sound_limits::RATE || pcm.channels != sound_limits::CHANNELS) {
        return failed(report, Verdict::WRONG_FORMAT,
                      std::to_string(pcm.rate) + " Hz with " + std::to_string(pcm.channels) + " channels, expected " +
                          std::to_string(sound_limits::RATE) + " Hz stereo");
    }
    if (levels::peak(pcm) == 0.0) {
        return failed(report, Verdict::SILENT, "holds no sound");
    }
    return judge(report);
}

SetReport check_set(const std::filesystem::path& folder) {
    SetReport set;
    // The two start at opposite infinities, so the first finite level sets both. If no sound has
    // one, loudest stays below quietest and the spread is 0.
    double quietest = std::numeric_limits<double>::infinity();
    double loudest = MINUS_INFINITY;
    for (const Sound sound : sound_names::all_sounds()) {
        SoundReport report = check_sound(sound, folder / sound_names::file_name(sound));
        if (!report.ok()) {
            set.message += report.message + "\n";
        }
        if (std::isfinite(report.loudness_lufs)) {
            // Taking the offset away makes the sounds comparable: MOVE at -26 LUFS gives -14, LOCK
            // at -17.3 gives -14.3, and the spread is 0.3 dB. Sounds that failed count too if
            // their loudness is finite.
            const double level = report.loudness_lufs - sound_limits::level_offset_db(sound);
            quietest = std::min(quietest, level);
            loudest = std::max(loudest, level);
        }
        // The report is moved from here, so its message and loudness have to be read before this
        // step.
        set.sounds.push_back(std::move(report));
    }
    set.spread_db = loudest >= quietest ? loudest - quietest : 0.0;
    return set;
}

std::string format_line(const SoundReport& report) {
    return std::string(sound_names::name(report.sound)) + " " + report.path.string() + " " + fixed(report.seconds, 3) +
           " s onset " + fixed(report.onset_ms, 1) + " ms peak " + fixed(report.peak_dbfs, 2) + " dBFS end " +
           fixed(report.end_dbfs, 1) + " dBFS loudness " + fixed(report.loudness_lufs, 2) + " LUFS";
}

}  // namespace ntk::sound_check
