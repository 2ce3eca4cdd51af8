#pragma once
// `ntk-diag snapshot`: the whole application offscreen, driven by a frame script, its
// last composited frame (or one layer of it) written as PNG.
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "tools/diag/replay.hpp"

namespace ntk::diag {

struct SnapshotOptions {
    ReplayOptions game;
    int scale = 1;
    // ground, poster, field, pieces, text, overlay or red_plate; none for the frame.
    std::optional<std::string> layer;
    std::filesystem::path out;
};

// The layer names the command accepts, for its usage; throws UsageError for others.
int layer_number(const std::string& name);
inline constexpr int RED_PLATE_LAYER = -1;

// Runs the script, writes the PNG and prints the last frame's JSON line.
void snapshot(std::istream& script, std::ostream& out, const SnapshotOptions& options);

}  // namespace ntk::diag
