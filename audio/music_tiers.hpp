#pragma once
// Which of the ten music tracks a level plays, and where the track files live.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ntk {
namespace music_tiers {

inline constexpr int TIER_COUNT = 10;
// The tracks' folder, relative to the folder that holds the program's own files.
inline constexpr std::string_view MUSIC_DIR_NAME = "assets/music";

// Levels 1..10 play tiers 1..10; level 11 starts the cycle again at tier 1.
// A level below 1 raises invalid_argument.
int tier_for_level(std::int64_t level);
// A boolean or a real number is not a level: refused when the call is compiled.
template <class T>
requires std::same_as<T, bool> || std::floating_point<T>
int tier_for_level(T level) = delete;

// The folder beside the program that holds the tracks (found through SDL_GetBasePath,
// never through the working directory).
std::filesystem::path music_dir();

// "anthem_tier01.ogg" .. "anthem_tier10.ogg"; a tier outside 1..10 raises
// invalid_argument.
std::string track_file_name(std::int64_t tier);
template <class T>
requires std::same_as<T, bool> || std::floating_point<T> std::string track_file_name(T tier)
= delete;

std::filesystem::path track_path(std::int64_t tier,
                                 const std::filesystem::path& folder = music_dir());
template <class T>
requires std::same_as<T, bool> || std::floating_point<T> std::filesystem::path track_path(
    T tier, const std::filesystem::path& folder)
= delete;
template <class T>
requires std::same_as<T, bool> || std::floating_point<T> std::filesystem::path track_path(T tier)
= delete;

// The ten track paths in tier order.
std::vector<std::filesystem::path> track_paths(const std::filesystem::path& folder = music_dir());

}  // namespace music_tiers
}  // namespace ntk
