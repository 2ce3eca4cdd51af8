#pragma once
// The program from start to exit: what refuses a start with no display, what every
// program that draws or decodes runs under, and the game's own main.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace ntk::app {

// The line that refuses to start when SDL found no display and fell back to a driver that
// draws offscreen, one that SDL_VIDEODRIVER (`requested`) did not name: the game would
// run, and play music, with no window to see or close. None for any other driver.
std::optional<std::string> no_display_refusal(std::string_view driver, std::string_view requested);

// The warning printed after the start line when the driver draws offscreen (asked for,
// or the start would have been refused), so a run with no window can be told from a
// broken one; none for a driver with a window.
std::optional<std::string> offscreen_warning(std::string_view driver);

// What a program that draws or decodes runs under, held from its start to its exit.
// Whatever draws or decodes (an application with its drawing resources and its music
// player, a benchmark's own caches) is made after it and freed before it, so every face,
// surface and chunk is freed while the libraries that made it are still up; on every way
// out it then closes the audio output and stops SDL_mixer, SDL_ttf and SDL, in that order.
class SdlRun {
  public:
    SdlRun() = default;
    ~SdlRun();
    SdlRun(const SdlRun&) = delete;
    SdlRun& operator=(const SdlRun&) = delete;
};

// The program: parse, build, report, run, summarise, shut SDL down. Returns the exit status.
// `options` are the application's but for the start level, which the command line gives;
// a test program passes its own input source there, the game passes none.
int main(const std::vector<std::string>& args, ApplicationOptions options = {});

}  // namespace ntk::app
