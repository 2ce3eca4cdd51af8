#pragma once
// Judges the sound-effect files against sound_limits: each one alone (format, length,
// onset, peak, end, loudness), and the set together (how far apart their loudness lies).
#include "audio/sound_names.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ntk::sound_check {

using sound_names::Sound;

// UNREADABLE: no whole 16-bit PCM WAV file at the path; WRONG_FORMAT: not the mixer's
// rate and channels; SILENT: nothing but zeros. The rest name the limit the sound breaks.
enum class Verdict { OK, MISSING, UNREADABLE, WRONG_FORMAT, SILENT, TOO_LONG, LATE_ONSET, OVER_PEAK, CLICKS_AT_END, OFF_LOUDNESS };
std::string_view name(Verdict verdict);

struct SoundReport {
    Sound sound = Sound::MOVE;
    std::filesystem::path path;
    Verdict verdict = Verdict::OK;
    // Why the sound fails, naming the file; empty when it passes.
    std::string message;
    // The measurements; zero (levels minus infinity) when the file could not be read.
    std::int64_t frames = 0;
    double seconds = 0.0;
    double onset_ms = 0.0;
    double peak_dbfs = 0.0;
    double end_dbfs = 0.0;  // the peak of the last sound_limits::END_WINDOW_S
    double loudness_lufs = 0.0;

    bool ok() const { return verdict == Verdict::OK; }
};

// Never throws for a bad file: the verdict and message say what is wrong with it.
SoundReport check_sound(Sound sound, const std::filesystem::path& path);

struct SetReport {
    std::vector<SoundReport> sounds;  // in the order of sound_names::all_sounds
    // The largest difference between two sounds' loudness, each less its own offset.
    double spread_db = 0.0;
    // Every failing sound's message, a line each.
    std::string message;

    bool ok() const { return message.empty(); }
};

// Checks every sound's file in `folder` (sound_names::file_name).
SetReport check_set(const std::filesystem::path& folder);

// "NAME path SECONDS s onset O ms peak P dBFS end E dBFS loudness L LUFS"
std::string format_line(const SoundReport& report);

}  // namespace ntk::sound_check
