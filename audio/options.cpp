#include "audio/options.hpp"

#include <algorithm>

namespace ntk::options {

int stepped(const Range& range, int value, int direction) {
    // The grid value at or below the value (which lies in the range), then one step on,
    // unless the value lay between two grid values and the step goes down to the lower.
    const int below = range.min + (value - range.min) / range.step * range.step;
    const bool on_grid = below == value;
    const int next = direction > 0 ? below + range.step : (on_grid ? below - range.step : below);
    return std::clamp(next, range.min, range.max);
}

Mode stepped_mode(Mode mode, int steps) {
    const auto& modes = run::ALL_MODES;
    const auto at = std::find(modes.begin(), modes.end(), mode) - modes.begin();
    const auto last = static_cast<std::ptrdiff_t>(modes.size()) - 1;
    return modes[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at + steps, 0, last))];
}

int stepped_soft_drop(int factor, int direction) {
    const auto& ladder = SOFT_DROP_FACTORS;
    if (direction > 0) {
        if (factor == gravity::INSTANT_SOFT_DROP) {
            return factor;
        }
        const auto faster = std::upper_bound(ladder.begin(), ladder.end(), factor);
        return faster != ladder.end() ? *faster : gravity::INSTANT_SOFT_DROP;
    }
    if (factor == gravity::INSTANT_SOFT_DROP) {
        return ladder.back();
    }
    const auto slower = std::lower_bound(ladder.begin(), ladder.end(), factor);
    return slower != ladder.begin() ? *(slower - 1) : factor;
}

}  // namespace ntk::options
