#pragma once
// Pictures saved as PNG files that are whole or not there at all. SDL_image's own file
// writer checks neither its writes nor its close, so a full disk left a cut file behind
// and reported success. Here the picture is encoded in memory first, then written to a
// new file beside the target, checked at every write, forced to the device and closed,
// and only then renamed over the target.
#include <SDL.h>

#include <filesystem>

namespace ntk::png_file {

// Writes `picture` to `path` as PNG. On any failure nothing new is left at `path` (a
// file already there stays as it was) nor beside it, and std::runtime_error "cannot
// write PATH" is raised with the cause nested (the system's own error where there is
// one). A SIGINT or SIGTERM that arrives while the file is being written removes the
// unfinished file and then takes its usual course. One write at a time per process.
void write(SDL_Surface& picture, const std::filesystem::path& path);

}  // namespace ntk::png_file
