#include "audio/music_tiers.hpp"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "shell/render_scale.hpp"

namespace ntk::music_tiers {
namespace {

std::filesystem::path _base_folder() {
    const render::SdlTextPtr base(SDL_GetBasePath());
    // SDL names no base folder only where the system cannot tell; the relative folder is
    // then the one guess left, and a miss is reported as the first missing track.
    return base ? std::filesystem::path(base.get()) : std::filesystem::path();
}

}  // namespace

int tier_for_level(std::int64_t level) {
    if (level < 1) {
        throw std::invalid_argument("level must be >= 1, got " + std::to_string(level));
    }
    return static_cast<int>((level - 1) % TIER_COUNT) + 1;
}

std::filesystem::path music_dir() {
    return _base_folder() / MUSIC_DIR_NAME;
}

std::string track_file_name(std::int64_t tier) {
    if (tier < 1 || tier > TIER_COUNT) {
        throw std::invalid_argument("tier must be in 1.." + std::to_string(TIER_COUNT) + ", got " +
                                    std::to_string(tier));
    }
    char name[32];
    std::snprintf(name, sizeof name, "anthem_tier%02d.ogg", static_cast<int>(tier));
    return name;
}

std::filesystem::path track_path(std::int64_t tier, const std::filesystem::path& folder) {
    return folder / track_file_name(tier);
}

std::vector<std::filesystem::path> track_paths(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(TIER_COUNT);
    for (int tier = 1; tier <= TIER_COUNT; ++tier) {
        paths.push_back(track_path(tier, folder));
    }
    return paths;
}

}  // namespace ntk::music_tiers
