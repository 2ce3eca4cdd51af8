#include "tools/music/mastering.hpp"

#include "tools/music/levels.hpp"
#include "tools/music/sound_limits.hpp"
#include "tools/music/wav_codec.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>

namespace ntk::mastering {

namespace {

constexpr double LOOKAHEAD_S = 0.004;
constexpr double RELEASE_S = 0.15;
constexpr int LOUDNESS_PASSES = 4;
constexpr int CEILING_ATTEMPTS = 8;
constexpr double CEILING_STEP_DB = 0.3;
// A sound fades out over this share of its length, and never over longer than the most.
constexpr double SOUND_FADE_SHARE = 0.25;
constexpr double SOUND_FADE_MOST_S = 0.15;
// Room after a sound for the limiter, which treats what it is given as a loop: its
// lookahead and release see this silence, not the sound's own start, past the end.
constexpr double SOUND_PAD_S = 0.5;
// Rounding to 16 bits can add half a step to a peak the limiter left at its ceiling.
constexpr double SOUND_CEILING_MARGIN_DB = 0.1;
constexpr double SOUND_LOUDNESS_ACCURACY_DB = 0.05;

double rms(const synth::StereoLoop& mix) {
    double sum = 0.0;
    for (std::size_t i = 0; i < mix.left().size(); ++i) {
        sum += static_cast<double>(mix.left()[i]) * mix.left()[i] + static_cast<double>(mix.right()[i]) * mix.right()[i];
    }
    return std::sqrt(sum / (2.0 * static_cast<double>(mix.left().size())));
}

synth::StereoLoop scaled(const synth::StereoLoop& mix, double gain) {
    synth::StereoLoop out(mix.frames());
    out.mix(mix, static_cast<float>(gain));
    return out;
}

// Per frame, the gain that brings the frame's larger channel down to the ceiling.
std::vector<double> needed_gain(const synth::StereoLoop& mix, double ceiling) {
    std::vector<double> gain(mix.left().size());
    for (std::size_t i = 0; i < gain.size(); ++i) {
        const double level = std::max(std::fabs(mix.left()[i]), std::fabs(mix.right()[i]));
        gain[i] = level > ceiling ? ceiling / level : 1.0;
    }
    return gain;
}

// The smallest value in the window [i, i + width), around the loop (a monotonic queue).
std::vector<double> forward_minimum(const std::vector<double>& values, std::size_t width) {
    const std::size_t n = values.size();
    std::vector<double> out(n);
    std::deque<std::size_t> window;  // indices into an unrolled second lap
    for (std::size_t j = 0; j < n + width; ++j) {
        const double value = values[j % n];
        while (!window.empty() && values[window.back() % n] >= value) {
            window.pop_back();
        }
        window.push_back(j);
        if (j + 1 >= width) {
            const std::size_t i = j + 1 - width;
            while (window.front() < i) {
                window.pop_front();
            }
            if (i < n) {
                out[i] = values[window.front() % n];
            }
        }
    }
    return out;
}

// Lets the gain rise back only slowly after a reduction, run for two laps of the loop.
void slow_release(std::vector<double>& gain) {
    const double keep = std::exp(-1.0 / (RELEASE_S * synth::SAMPLE_RATE));
    double current = 1.0;
    for (int lap = 0; lap < 2; ++lap) {
        for (double& g : gain) {
            current = std::min(g, 1.0 - (1.0 - current) * keep);
            if (lap == 1) {
                g = current;
            }
        }
    }
}

// A moving average over the window [i - width + 1, i], around the loop. Every value it
// averages at a peak is already at or below the gain that peak needs.
std::vector<double> trailing_average(const std::vector<double>& values, std::size_t width) {
    const std::size_t n = values.size();
    std::vector<double> out(n);
    double sum = 0.0;
    for (std::size_t k = 0; k < width; ++k) {
        sum += values[(n - width + 1 + k) % n];
    }
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = sum / static_cast<double>(width);
        sum += values[(i + 1) % n] - values[(i + 1 + n - width) % n];
    }
    return out;
}

// The first `frames` of `mix` with a raised-cosine fade to zero over the last of them,
// then silence.
synth::StereoLoop faded_cut(const synth::StereoLoop& mix, std::int64_t frames) {
    const auto fade = static_cast<std::int64_t>(
        std::llround(std::min(SOUND_FADE_SHARE * static_cast<double>(frames), SOUND_FADE_MOST_S * synth::SAMPLE_RATE)));
    synth::StereoLoop out(frames + std::llround(SOUND_PAD_S * synth::SAMPLE_RATE));
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t left_to_go = frames - 1 - i;
        double gain = 1.0;
        if (left_to_go < fade) {
            const double c = std::sin(0.5 * std::numbers::pi * static_cast<double>(left_to_go) / static_cast<double>(fade));
            gain = c * c;
        }
        const auto at = static_cast<std::size_t>(i);
        out.left()[at] = static_cast<float>(mix.left()[at] * gain);
        out.right()[at] = static_cast<float>(mix.right()[at] * gain);
    }
    return out;
}

ogg_codec::Pcm first_frames(const synth::StereoLoop& mix, std::int64_t frames) {
    ogg_codec::Pcm pcm = to_pcm(mix);
    pcm.samples.resize(static_cast<std::size_t>(frames * pcm.channels));
    return pcm;
}

}  // namespace

void remove_dc(synth::StereoLoop& mix) {
    for (std::vector<float>* channel : {&mix.left(), &mix.right()}) {
        const double mean = std::accumulate(channel->begin(), channel->end(), 0.0) / static_cast<double>(channel->size());
        for (float& sample : *channel) {
            sample = static_cast<float>(sample - mean);
        }
    }
}

synth::StereoLoop limit(const synth::StereoLoop& mix, double ceiling) {
    const auto width = static_cast<std::size_t>(std::lround(LOOKAHEAD_S * synth::SAMPLE_RATE));
    std::vector<double> gain = forward_minimum(needed_gain(mix, ceiling), width);
    slow_release(gain);
    gain = trailing_average(gain, width);
    synth::StereoLoop out(mix.frames());
    for (std::size_t i = 0; i < gain.size(); ++i) {
        out.left()[i] = static_cast<float>(mix.left()[i] * gain[i]);
        out.right()[i] = static_cast<float>(mix.right()[i] * gain[i]);
    }
    return out;
}

ogg_codec::Pcm to_pcm(const synth::StereoLoop& mix) {
    ogg_codec::Pcm pcm;
    pcm.rate = synth::SAMPLE_RATE;
    pcm.channels = 2;
    pcm.samples.reserve(2 * mix.left().size());
    for (std::size_t i = 0; i < mix.left().size(); ++i) {
        pcm.samples.push_back(mix.left()[i]);
        pcm.samples.push_back(mix.right()[i]);
    }
    return pcm;
}

Master master(const synth::StereoLoop& mix) {
    synth::StereoLoop centred = scaled(mix, 1.0);
    remove_dc(centred);
    const double target = levels::from_dbfs(TARGET_RMS_DBFS);
    for (int attempt = 0; attempt < CEILING_ATTEMPTS; ++attempt) {
        const double ceiling = levels::from_dbfs(FIRST_CEILING_DBFS - CEILING_STEP_DB * attempt);
        // Limiting lowers the level a little, so the gain is found by a few corrections.
        double gain = target / rms(centred);
        synth::StereoLoop limited = limit(scaled(centred, gain), ceiling);
        for (int pass = 1; pass < LOUDNESS_PASSES; ++pass) {
            gain *= target / rms(limited);
            limited = limit(scaled(centred, gain), ceiling);
        }
        Master result;
        result.ogg = ogg_codec::encode(to_pcm(limited));
        const ogg_codec::Pcm decoded = ogg_codec::decode(result.ogg);
        result.peak_dbfs = levels::to_dbfs(levels::peak(decoded));
        result.rms_dbfs = levels::to_dbfs(levels::rms(decoded));
        if (result.peak_dbfs <= PEAK_LIMIT_DBFS) {
            return result;
        }
    }
    throw std::runtime_error("cannot bring the decoded peak under the limit");
}

SoundMaster master_sound(const synth::StereoLoop& mix, double seconds, double target_lufs) {
    const std::int64_t frames = std::llround(seconds * synth::SAMPLE_RATE);
    if (frames <= 0 || frames > mix.frames()) {
        throw std::invalid_argument("a sound of " + std::to_string(seconds) + " s cannot be cut from its mix");
    }
    const synth::StereoLoop cut = faded_cut(mix, frames);
    const auto loudness = [frames](const synth::StereoLoop& sound) {
        return levels::loudest_window_lufs(first_frames(sound, frames), sound_limits::LOUDNESS_WINDOW_S);
    };
    const double ceiling = levels::from_dbfs(sound_limits::PEAK_LIMIT_DBFS - SOUND_CEILING_MARGIN_DB);
    // Limiting lowers the loudness a little, so the gain is found by a few corrections.
    double gain = levels::from_dbfs(target_lufs - loudness(cut));
    synth::StereoLoop limited = limit(scaled(cut, gain), ceiling);
    for (int pass = 1; pass < LOUDNESS_PASSES; ++pass) {
        const double miss_db = target_lufs - loudness(limited);
        if (std::fabs(miss_db) < SOUND_LOUDNESS_ACCURACY_DB) {
            break;
        }
        gain *= levels::from_dbfs(miss_db);
        limited = limit(scaled(cut, gain), ceiling);
    }
    SoundMaster result;
    result.wav = wav_codec::encode(first_frames(limited, frames));
    result.pcm = wav_codec::decode(result.wav);
    result.peak_dbfs = levels::to_dbfs(levels::peak(result.pcm));
    result.loudness_lufs = levels::loudest_window_lufs(result.pcm, sound_limits::LOUDNESS_WINDOW_S);
    return result;
}

}  // namespace ntk::mastering
