/*
 * Measures samples without changing them. The plain measures scan the interleaved samples
 * directly, while loudness runs each channel through two K-weighting filters, sums the squared
 * results per frame and slides a window over them. Amplitudes are linear with 1 as full scale, and
 * the decibel conversions sit at the edges. Empty or silent input gives a defined result
 * throughout: zero for linear measures and times, minus infinity for logarithmic ones.
 */
#include "tools/music/levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace ntk::levels {

double to_dbfs(double amplitude) {
    if (amplitude <= 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(amplitude);
}

// Also serves as a plain gain ratio: 20 gives 10, and -20 gives 0.1.
double from_dbfs(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

double peak(const ogg_codec::Pcm& pcm) {
    double largest = 0.0;
    for (const float sample : pcm.samples) {
        largest = std::max(largest, static_cast<double>(std::fabs(sample)));
    }
    return largest;
}

double rms(const ogg_codec::Pcm& pcm) {
    // Avoids dividing zero by zero.
    if (pcm.samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const float sample : pcm.samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(pcm.samples.size()));
}

// For one channel holding 0, 0.1, 0.2, 0.1 the largest inner step is 0.1 and the wrap from 0.1 to
// 0 is 0.1, so the result is 1. Both maxima run over all channels before the division, so a jump
// in one channel may be compared with a step in another.
double seam(const ogg_codec::Pcm& pcm) {
    const std::int64_t frames = pcm.frames();
    if (frames < 2) {
        return 0.0;
    }
    double inside = 0.0;
    double across = 0.0;
    for (int ch = 0; ch < pcm.channels; ++ch) {
        for (std::int64_t i = 1; i < frames; ++i) {
            inside = std::max(inside, static_cast<double>(std::fabs(pcm.at(i, ch) - pcm.at(i - 1, ch))));
        }
        across = std::max(across, static_cast<double>(std::fabs(pcm.at(0, ch) - pcm.at(frames - 1, ch))));
    }
    // A constant signal has no inner step to divide by: it is seamless if the wrap is level too,
    // otherwise infinitely sharp.
    if (inside == 0.0) {
        return across == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return across / inside;
}

KWeighting k_weighting(int rate) {
    // The two stages as the standard's analogue prototypes, taken to `rate` by the
    // bilinear transform: at 48 kHz they give the standard's published coefficients.
    constexpr double SHELF_HZ = 1681.974450955533;
    constexpr double SHELF_GAIN_DB = 3.999843853973347;
    constexpr double SHELF_Q = 0.7071752369554196;
    constexpr double SHELF_BAND_EXPONENT = 0.4996667741545416;
    constexpr double HIGH_PASS_HZ = 38.13547087602444;
    constexpr double HIGH_PASS_Q = 0.5003270373238773;

    KWeighting k{};
    // The tangent pre-warps the corner so that it lands on the right frequency after the
    // transform. The corner must lie below half of `rate`, or the tangent turns negative.
    double w = std::tan(std::numbers::pi * SHELF_HZ / rate);
    const double high = from_dbfs(SHELF_GAIN_DB);
    const double band = std::pow(high, SHELF_BAND_EXPONENT);
    double a0 = 1.0 + w / SHELF_Q + w * w;
    // At 0 Hz numerator and denominator both come to 4w²/a0, so lows pass unchanged; at half the
    // rate the ratio is `high`, about 1.585.
    k.shelf = {(high + band * w / SHELF_Q + w * w) / a0, 2.0 * (w * w - high) / a0,
               (high - band * w / SHELF_Q + w * w) / a0, 2.0 * (w * w - 1.0) / a0,
               (1.0 - w / SHELF_Q + w * w) / a0};
    w = std::tan(std::numbers::pi * HIGH_PASS_HZ / rate);
    a0 = 1.0 + w / HIGH_PASS_Q + w * w;
    // The standard keeps this stage's numerator at 1, -2, 1 rather than normalising it.
    k.high_pass = {1.0, -2.0, 1.0, 2.0 * (w * w - 1.0) / a0, (1.0 - w / HIGH_PASS_Q + w * w) / a0};
    return k;
}

namespace {

// One biquad in transposed direct form II.
class BiquadFilter {
public:
    explicit BiquadFilter(const Biquad& c) : c_(c) {}
    double process(double x) {
        const double y = c_.b0 * x + z1_;
        // The order matters: this needs the new output and the old z2_, which the next line
        // replaces.
        z1_ = c_.b1 * x - c_.a1 * y + z2_;
        z2_ = c_.b2 * x - c_.a2 * y;
        return y;
    }

private:
    Biquad c_;
    double z1_ = 0.0;
    double z2_ = 0.0;
};

// Per frame, the K-weighted squares of the channels, summed.
std::vector<double> weighted_power(const ogg_codec::Pcm& pcm) {
    const auto frames = static_cast<std::size_t>(pcm.frames());
    std::vector<double> power(frames, 0.0);
    const KWeighting k = k_weighting(pcm.rate);
    for (int ch = 0; ch < pcm.channels; ++ch) {
        // Fresh filters for each channel, so one channel's history never colours the next.
        BiquadFilter shelf(k.shelf);
        BiquadFilter high_pass(k.high_pass);
        for (std::size_t i = 0; i < frames; ++i) {
            const double y = high_pass.process(shelf.process(pcm.at(static_cast<std::int64_t>(i), ch)));
            power[i] += y * y;
        }
    }
    return power;
}

}  // namespace

double loudest_window_lufs(const ogg_codec::Pcm& pcm, double window_s) {
    // BS.1770's offset, which puts a full-scale 997 Hz sine in one channel at -3.01 LUFS.
    constexpr double LUFS_OFFSET = -0.691;
    const std::vector<double> power = weighted_power(pcm);
    const auto width = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(window_s * pcm.rate)));
    // Prefix sums make each window one subtraction. Powers 1, 4, 9 give 0, 1, 5, 14; with a width
    // of 2 the windows hold 5, 13 and 9, so the loudest mean is 6.5. The last window is cut short
    // but still divided by the full width.
    std::vector<double> running(power.size() + 1, 0.0);
    for (std::size_t i = 0; i < power.size(); ++i) {
        running[i + 1] = running[i] + power[i];
    }
    double loudest = 0.0;
    for (std::size_t start = 0; start < power.size(); ++start) {
        const std::size_t end = std::min(power.size(), start + width);
        loudest = std::max(loudest, (running[end] - running[start]) / static_cast<double>(width));
    }
    if (loudest <= 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    return LUFS_OFFSET + 10.0 * std::log10(loudest);
}

double onset_seconds(const ogg_codec::Pcm& pcm, double below_peak_db) {
    // With a peak of 0.5 and 20 dB below it, the threshold is 0.05.
    const double threshold = peak(pcm) * from_dbfs(-below_peak_db);
    if (threshold <= 0.0) {
        return 0.0;
    }
    for (std::int64_t i = 0; i < pcm.frames(); ++i) {
        for (int ch = 0; ch < pcm.channels; ++ch) {
            if (std::fabs(pcm.at(i, ch)) >= threshold) {
                return static_cast<double>(i) / pcm.rate;
            }
        }
    }
    return 0.0;
}

double tail_peak(const ogg_codec::Pcm& pcm, double seconds) {
    const std::int64_t frames = pcm.frames();
    // At 48 kHz, the last second of 60000 frames starts at frame 12000; the clamp covers requests
    // longer than the sound.
    const std::int64_t first = std::max<std::int64_t>(0, frames - std::llround(seconds * pcm.rate));
    double largest = 0.0;
    for (std::int64_t i = first; i < frames; ++i) {
        for (int ch = 0; ch < pcm.channels; ++ch) {
            largest = std::max(largest, static_cast<double>(std::fabs(pcm.at(i, ch))));
        }
    }
    return largest;
}

}  // namespace ntk::levels
