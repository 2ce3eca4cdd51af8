#include "tools/music/mastering.hpp"

#include "tools/music/levels.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <stdexcept>

namespace ntk::mastering {

namespace {

constexpr double LOOKAHEAD_S = 0.004;
constexpr double RELEASE_S = 0.15;
constexpr int LOUDNESS_PASSES = 4;
constexpr int CEILING_ATTEMPTS = 8;
constexpr double CEILING_STEP_DB = 0.3;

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

}  // namespace ntk::mastering
