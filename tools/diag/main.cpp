// ntk-diag: drives the game's own code without a window, so that a scripted game can
// be replayed, inspected and drawn.
#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "audio/music_tiers.hpp"
#include "rules/errors.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "tools/diag/bag.hpp"
#include "tools/diag/diag_cli.hpp"
#include "tools/diag/frame_script.hpp"
#include "tools/diag/output.hpp"
#include "tools/diag/replay.hpp"
#include "tools/diag/snapshot.hpp"
#include "tools/music/track_check.hpp"

namespace {

using ntk::diag::CommandSpec;
using ntk::diag::ParsedCommand;
using ntk::diag::UsageError;

constexpr int EXIT_PASSED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const std::vector<CommandSpec>& commands() {
    static const std::vector<CommandSpec> COMMANDS = {
        {"bag", "--seed N [--count C]", {"seed", "count"}, {}},
        {"replay", "[--seed N] [--start-level L] < SCRIPT", {"seed", "start-level"}, {"window"}},
        {"snapshot",
         "[--seed N] [--start-level L] [--scale 1|2] [--layer NAME] --out FILE.png < SCRIPT",
         {"seed", "start-level", "scale", "layer", "out"},
         {"window"}},
        {"tracks", "", {}, {}},
    };
    return COMMANDS;
}

std::string usage_text(const std::string& command = {}) {
    std::string usage;
    for (const CommandSpec& spec : commands()) {
        if (command.empty() || command == spec.name) {
            usage += "usage: ntk-diag " + spec.name + (spec.usage.empty() ? "" : " ") + spec.usage +
                     "\n";
        }
    }
    if (command.empty()) {
        usage +=
            "       ntk-diag COMMAND --help\n"
            "Drives the game without a window. A frame script on standard input has one\n"
            "frame per line: DT[*N] [+KEY|-KEY|~KEY|+GUI-KEY|quit|blur|focus ...].\n"
            "The start level L runs " +
            ntk::app::start_level_range() + ", as the game takes it.\n";
    }
    return usage;
}

std::int64_t start_level_of(const ParsedCommand& parsed) {
    const auto text = parsed.option("start-level");
    return text ? ntk::diag::parse_start_level(*text) : ntk::app::DEFAULT_START_LEVEL;
}

int run_bag(const ParsedCommand& parsed) {
    const auto seed = parsed.option("seed");
    if (!seed) {
        throw UsageError("bag needs --seed N");
    }
    std::int64_t count = 70;
    if (const auto text = parsed.option("count")) {
        count = ntk::diag::parse_whole_number("count", *text);
        if (count < 0) {
            throw UsageError("--count cannot be negative; got " + std::to_string(count));
        }
    }
    ntk::diag::print_bag(std::cout, ntk::diag::parse_seed(*seed), count);
    return EXIT_PASSED;
}

ntk::diag::ReplayOptions game_options_of(const ParsedCommand& parsed) {
    ntk::diag::ReplayOptions options;
    if (const auto seed = parsed.option("seed")) {
        options.seed = ntk::diag::parse_seed(*seed);
    }
    options.start_level = start_level_of(parsed);
    return options;
}

int run_snapshot(const ParsedCommand& parsed) {
    ntk::diag::SnapshotOptions options;
    options.game = game_options_of(parsed);
    const auto out = parsed.option("out");
    if (!out || out->empty()) {
        throw UsageError("snapshot needs --out FILE.png");
    }
    options.out = *out;
    if (const auto scale = parsed.option("scale")) {
        if (*scale != "1" && *scale != "2") {
            throw UsageError("--scale must be 1 or 2; got '" + *scale + "'");
        }
        options.scale = *scale == "2" ? 2 : 1;
    }
    if (const auto layer = parsed.option("layer")) {
        ntk::diag::layer_number(*layer);
        options.layer = *layer;
    }
    try {
        ntk::diag::snapshot(std::cin, std::cout, options);
    } catch (const ntk::diag::ScriptError& error) {
        throw UsageError(error.what());
    }
    return EXIT_PASSED;
}

int run_replay(const ParsedCommand& parsed) {
    const ntk::diag::ReplayOptions options = game_options_of(parsed);
    try {
        ntk::diag::replay(std::cin, std::cout, options);
    } catch (const ntk::diag::ScriptError& error) {
        throw UsageError(error.what());
    }
    return EXIT_PASSED;
}

// Decodes each of the ten tracks beside the program and judges it as a loop.
int run_tracks() {
    bool all_pass = true;
    int tier = 0;
    for (const auto& path : ntk::music_tiers::track_paths()) {
        ++tier;
        const ntk::track_check::TrackReport report = ntk::track_check::check_track(path);
        std::cout << ntk::track_check::format_line(tier, report) << '\n';
        if (!report.ok()) {
            std::cerr << "ntk-diag: " << report.message << '\n';
            all_pass = false;
        }
    }
    return all_pass ? EXIT_PASSED : EXIT_FAILED;
}

int dispatch(const ParsedCommand& parsed) {
    if (parsed.command == "bag") {
        return run_bag(parsed);
    }
    if (parsed.command == "tracks") {
        return run_tracks();
    }
    if (parsed.command == "snapshot") {
        return run_snapshot(parsed);
    }
    return run_replay(parsed);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard input as a stream of its own, not through C's: a read that fails (a
    // folder given as the script) then shows as a failure, not as the end of the script.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const ParsedCommand parsed = ntk::diag::parse_command_line(args, commands());
        if (parsed.help) {
            std::cout << usage_text(parsed.command);
            return EXIT_PASSED;
        }
        if (!parsed.flag("window")) {
            // The driver draws offscreen unless asked for a window; the game never does this.
            SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        }
        // Nobody listens to a driver's music, so it goes to SDL's dummy output rather than
        // to a sound card, whose absence the system's audio libraries would report at
        // length on standard error. A caller's own choice of driver stands.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
        // A reader that went away is a failed write to report, not a silent death.
        std::signal(SIGPIPE, SIG_IGN);
        // Ctrl+C and SIGTERM stop the driver at once, as they stop any command: SDL would
        // turn them into a quit event that a run fed by a script never reads. A snapshot
        // being written is removed first (see png_file).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Held for the command: what it draws and decodes is freed before SDL stops.
        const ntk::app::SdlRun sdl_run;
        const int status = dispatch(parsed);
        std::cout.flush();
        ntk::diag::check_output(std::cout);
        return status;
    } catch (const UsageError& error) {
        ntk::app::write_usage_error(std::cerr, usage_text(), "ntk-diag", error.what());
        return EXIT_USAGE;
    } catch (const std::exception& error) {
        std::cerr << "ntk-diag: " << ntk::message_with_causes(error) << '\n';
        return EXIT_FAILED;
    }
}
