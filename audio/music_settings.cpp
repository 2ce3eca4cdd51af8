#include "audio/music_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ntk::music_settings {
namespace {

constexpr const char* SCHEMA_KEY = "schema";
constexpr const char* ENABLED_KEY = "music_enabled";
constexpr const char* VOLUME_KEY = "music_volume";

// An absent schema is the current one, so a file written without it still loads.
// A boolean is never a schema number, even though true == 1 numerically.
bool _schema_is_current(const Mapping& document) {
    const auto found = document.find(SCHEMA_KEY);
    if (found == document.end()) {
        return true;
    }
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>() == static_cast<std::uint64_t>(SCHEMA);
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>() == SCHEMA;
    }
    if (found->is_number_float()) {
        return found->get<double>() == static_cast<double>(SCHEMA);
    }
    return false;
}

bool _read_enabled(const Mapping& document) {
    const auto found = document.find(ENABLED_KEY);
    if (found == document.end() || !found->is_boolean()) {
        return DEFAULT_ENABLED;
    }
    return found->get<bool>();
}

// Only a whole number written without fraction or exponent is a step; nlohmann
// keeps such numbers as integers (signed or unsigned) and everything else as float.
int _read_volume(const Mapping& document) {
    const auto found = document.find(VOLUME_KEY);
    if (found == document.end()) {
        return DEFAULT_VOLUME;
    }
    if (found->is_number_unsigned()) {
        const auto step = found->get<std::uint64_t>();
        const bool in_range = step >= static_cast<std::uint64_t>(VOLUME_MIN) &&
                              step <= static_cast<std::uint64_t>(VOLUME_MAX);
        return in_range ? static_cast<int>(step) : DEFAULT_VOLUME;
    }
    if (found->is_number_integer()) {
        const auto step = found->get<std::int64_t>();
        const bool in_range = step >= VOLUME_MIN && step <= VOLUME_MAX;
        return in_range ? static_cast<int>(step) : DEFAULT_VOLUME;
    }
    return DEFAULT_VOLUME;
}

MusicSettings _with_volume(const MusicSettings& settings, int volume) {
    return MusicSettings{settings.enabled, std::clamp(volume, VOLUME_MIN, VOLUME_MAX)};
}

}  // namespace

double gain(int volume) {
    return std::pow(10.0, -DB_PER_STEP * (VOLUME_MAX - volume) / 20.0);
}

double effective_gain(const MusicSettings& settings) {
    return settings.enabled ? gain(settings.volume) : 0.0;
}

MusicSettings toggled(const MusicSettings& settings) {
    return MusicSettings{!settings.enabled, settings.volume};
}

MusicSettings louder(const MusicSettings& settings) {
    return _with_volume(settings, settings.volume + 1);
}

MusicSettings quieter(const MusicSettings& settings) {
    return _with_volume(settings, settings.volume - 1);
}

MusicSettings from_mapping(const Mapping& value) {
    if (!value.is_object() || !_schema_is_current(value)) {
        return DEFAULT;
    }
    return MusicSettings{_read_enabled(value), _read_volume(value)};
}

Mapping to_mapping(const MusicSettings& settings) {
    Mapping mapping = Mapping::object();
    mapping[SCHEMA_KEY] = SCHEMA;
    mapping[ENABLED_KEY] = settings.enabled;
    mapping[VOLUME_KEY] = settings.volume;
    return mapping;
}

}  // namespace ntk::music_settings
