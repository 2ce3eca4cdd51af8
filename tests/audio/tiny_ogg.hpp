#pragma once
// Short, real Ogg Vorbis files for tests that need decodable tracks without the
// generated ones.
#include <filesystem>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace ntk::audio::testing {

// A quiet stereo 44.1 kHz sine of `seconds`; `pitch_hz` tells the files apart.
void write_tiny_ogg(const std::filesystem::path& file, double pitch_hz, double seconds = 0.25);

using ntk::testing::TempFolder;

// All ten tracks as tiny files in `folder`, except the tiers listed in `left_out`.
std::vector<std::filesystem::path> write_tiny_tracks(const std::filesystem::path& folder,
                                                     const std::vector<int>& left_out = {});

}  // namespace ntk::audio::testing
