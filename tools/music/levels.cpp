#include "tools/music/levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ntk::levels {

double to_dbfs(double amplitude) {
    if (amplitude <= 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(amplitude);
}

double from_dbfs(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

double peak(const ogg_codec::Pcm& pcm) {
    double largest = 0.0;
    for (const float sample : pcm.samples) {
        largest = std::max(largest, static_cast<double>(std::fabs(sample)));
    }
    return largest;
}

double rms(const ogg_codec::Pcm& pcm) {
    if (pcm.samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const float sample : pcm.samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(pcm.samples.size()));
}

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
    if (inside == 0.0) {
        return across == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return across / inside;
}

}  // namespace ntk::levels
