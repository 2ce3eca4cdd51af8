#pragma once
// Short, real Ogg Vorbis files for tests that need decodable tracks without the
// generated ones.
#include <filesystem>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace ntk::audio::testing {

// A quiet sine of `seconds`, stereo at 44.1 kHz unless told otherwise; `pitch_hz` tells
// the files apart.
void write_tiny_ogg(const std::filesystem::path& file, double pitch_hz, double seconds = 0.25,
                    int rate = 44100, int channels = 2);

using ntk::testing::TempFolder;

// All ten tracks as tiny files in `folder`, except the tiers listed in `left_out`.
std::vector<std::filesystem::path> write_tiny_tracks(const std::filesystem::path& folder,
                                                     const std::vector<int>& left_out = {});

}  // namespace ntk::audio::testing
