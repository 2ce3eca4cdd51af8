#include "shell/program.hpp"

#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "audio/audio.hpp"
#include "rules/errors.hpp"
#include "shell/command_line.hpp"
#include "shell/window.hpp"

namespace ntk::app {

namespace {

// The drivers that draw where nobody can see: SDL's own stand-ins for a display.
bool draws_offscreen(std::string_view driver) {
    return driver == "dummy" || driver == "offscreen";
}

// Whether SDL_VIDEODRIVER (one name or a comma-separated list, in any case) names the driver.
bool names_driver(std::string_view requested, std::string_view driver) {
    while (!requested.empty()) {
        const std::size_t comma = requested.find(',');
        const std::string_view name = requested.substr(0, comma);
        const bool same = name.size() == driver.size() &&
                          std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
        if (same) {
            return true;
        }
        requested =
            comma == std::string_view::npos ? std::string_view() : requested.substr(comma + 1);
    }
    return false;
}

}  // namespace

std::optional<std::string> no_display_refusal(std::string_view driver, std::string_view requested) {
    if (!draws_offscreen(driver) || names_driver(requested, driver)) {
        return std::nullopt;
    }
    return std::string(PROGRAM_NAME) +
           ": no display to open the game window on (SDL found none and fell back to its " +
           ntk::quoted(driver) +
           " video driver, which shows nothing). Start the game in a desktop session (with "
           "DISPLAY or WAYLAND_DISPLAY set), or set SDL_VIDEODRIVER=" +
           std::string(driver) + " to run it without a window.";
}

std::optional<std::string> offscreen_warning(std::string_view driver) {
    if (!draws_offscreen(driver)) {
        return std::nullopt;
    }
    return "warning: SDL_VIDEODRIVER=" + ntk::quoted(driver) +
           " is in force, so this process renders offscreen and NO WINDOW WILL APPEAR. Unset it "
           "to play.";
}

SdlRun::~SdlRun() {
    // Everything that draws or decodes is gone by now, while the libraries that free its
    // faces, surfaces and chunks were still up (a face closed after TTF_Quit is a use of
    // freed memory in FreeType).
    audio::SdlMixerBackend::close_mixer();
    Mix_Quit();
    TTF_Quit();
    SDL_Quit();
}

namespace {

std::string one_decimal(double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

void report_start(const SDL_Surface& target, std::int64_t start_level) {
    const char* driver_name = SDL_GetCurrentVideoDriver();
    const std::string driver = driver_name ? driver_name : "";
    std::cout << render::WINDOW_CAPTION << " - " << target.w << "x" << target.h
              << ", SDL video driver " << ntk::quoted(driver) << ", start level " << start_level
              << ". Close the window to quit." << std::endl;
    if (const auto warning = offscreen_warning(driver)) {
        std::cerr << *warning << std::endl;
    }
}

// A start with no display to show the window on ends here, before the tracks are decoded.
// The video subsystem started for the check stays up for the window (SDL counts starts);
// when it cannot start, building the window says why.
std::optional<std::string> refusal_for_the_display() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::nullopt;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    auto refusal = no_display_refusal(driver ? driver : "", requested ? requested : "");
    if (refusal) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return refusal;
}

void report_summary(const RunStats& stats, const game::Game& game) {
    std::cout << stats.frames << " frames drawn over " << one_decimal(stats.simulated_ms / 1000.0)
              << "s of play; final state " << game::name(game.state()) << ", score " << game.score()
              << "." << std::endl;
}

}  // namespace

int main(const std::vector<std::string>& args, ApplicationOptions options) {
    const ParsedArgs parsed = parse_args(args, std::cout, std::cerr);
    if (parsed.exit_status) {
        return *parsed.exit_status;
    }
    if (const auto refusal = refusal_for_the_display()) {
        std::cerr << *refusal << '\n';
        return EXIT_ERROR;
    }
    std::string failure;
    {
        // Before the application, which decodes and draws, and gone after it.
        const SdlRun sdl_run;
        std::unique_ptr<Application> application;
        try {
            options.start_level = parsed.start_level;
            application = std::make_unique<Application>(std::move(options));
        } catch (const std::exception& error) {
            std::cerr << ntk::message_with_causes(error) << '\n';
            return EXIT_ERROR;
        }
        try {
            report_start(application->target(), parsed.start_level);
            const RunStats stats = application->run();
            report_summary(stats, application->session().game());
        } catch (const std::exception& error) {
            failure = ntk::message_with_causes(error);
        }
    }
    // An error during the run is reported once SDL is down.
    if (!failure.empty()) {
        std::cerr << failure << '\n';
        return EXIT_ERROR;
    }
    return EXIT_OK;
}

}  // namespace ntk::app
