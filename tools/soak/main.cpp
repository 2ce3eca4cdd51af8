// ntk-soak: hours of unattended play offscreen, reporting whether memory stayed flat.
#include <SDL.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rules/errors.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "tools/soak/soak.hpp"

namespace {

constexpr int EXIT_FLAT = 0;
constexpr int EXIT_GREW = 1;
constexpr int EXIT_USAGE = 2;

constexpr std::string_view USAGE =
    "usage: ntk-soak [--frames N] [--warmup N] [--seed S] [--start-level L] [--real-audio]\n"
    "                [--heap-tolerance-kib K] [--rss-tolerance-kib K] [--quiet]\n";

// Tolerances are kept in KiB as typed and turned into bytes only when compared in main; the
// defaults allow 1 MiB of heap growth and 8 MiB of resident growth.
struct Command {
    ntk::soak::SoakOptions soak;
    std::int64_t heap_tolerance_kib = 1024;
    std::int64_t rss_tolerance_kib = 8192;
    bool quiet = false;
};

struct UsageError {
    std::string message;
};

// Zero is accepted. The option's name is passed in only for the message, and a refusal is a
// UsageError, so it ends in exit 2.
std::int64_t whole_number(std::string_view option, const std::string& text) {
    const std::optional<std::int64_t> value = ntk::app::whole_number_from_text(text);
    if (!value || *value < 0) {
        throw UsageError{std::string(option) + " takes a whole number of at least 0; got " +
                         ntk::quoted(text)};
    }
    return *value;
}

Command parse(const std::vector<std::string>& args) {
    Command command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::optional<ntk::app::OptionWord> option = ntk::app::long_option_word(args[i]);
        if (!option) {
            throw UsageError{"unexpected argument " + ntk::quoted(args[i])};
        }
        const std::string& name = option->name;
        // A flag takes no value. With one joined on, it fails this test, matches no name further
        // down and is refused there as an unknown option.
        if (name == "--real-audio" && !option->joined) {
            command.soak.real_audio = true;
            continue;
        }
        if (name == "--quiet" && !option->joined) {
            command.quiet = true;
            continue;
        }
        // Stays null only for --seed and --start-level, which have branches of their own below;
        // every other name that gets past the chain has set it, so the last branch can write
        // through it. A new option that takes a value must either set it or get its own branch.
        std::int64_t* number = nullptr;
        if (name == "--frames") {
            number = &command.soak.frames;
        } else if (name == "--warmup") {
            number = &command.soak.warmup_frames;
        } else if (name == "--heap-tolerance-kib") {
            number = &command.heap_tolerance_kib;
        } else if (name == "--rss-tolerance-kib") {
            number = &command.rss_tolerance_kib;
        } else if (name != "--seed" && name != "--start-level") {
            throw UsageError{"unknown option " + ntk::quoted(name)};
        }
        const std::optional<std::string> value = ntk::app::option_value(*option, args, i);
        if (!value) {
            throw UsageError{"option " + name + " expects a value"};
        }
        if (name == "--start-level") {
            // main's first try block catches only UsageError, so an invalid_argument let out of
            // here would end the program without a message of ours.
            try {
                command.soak.start_level = ntk::app::start_level_from_text(*value);
            } catch (const std::invalid_argument& refused) {
                throw UsageError{refused.what()};
            }
        } else if (name == "--seed") {
            // The text passes through a signed 64-bit number first, so the largest seed that can
            // be given is 9223372036854775807, half of what the field could hold.
            command.soak.seed = static_cast<std::uint64_t>(whole_number(name, *value));
        } else {
            *number = whole_number(name, *value);
        }
    }
    // Tested after the loop because the two options may come in either order. Defaults count too:
    // a --frames below the default warm-up is refused unless --warmup is lowered with it. run_soak
    // makes the same check, but its exception would end in exit 1 instead of 2.
    if (command.soak.warmup_frames > command.soak.frames) {
        throw UsageError{"--warmup cannot exceed --frames"};
    }
    return command;
}

}  // namespace

// The arguments are settled before SDL is started, so a usage error costs nothing. Exit 1 covers
// both memory that grew and a soak that failed to run; the messages tell them apart.
int main(int argc, char** argv) {
    Command command;
    try {
        command = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        ntk::app::write_usage_error(std::cerr, USAGE, "ntk-soak", error.message);
        return EXIT_USAGE;
    }
    if (!command.quiet) {
        // The interval is copied into the callback, which prints for one sampled frame in twenty:
        // sampling every 100 frames gives a line at multiples of 2000. The lines go to standard
        // error, leaving standard output to the report.
        command.soak.on_sample = [every = command.soak.sample_every * 20](
                                     std::int64_t frame, const ntk::soak::MemorySample& memory) {
            if (frame % every == 0) {
                std::cerr << "frame " << frame << ": heap " << memory.heap_bytes / 1024
                          << " KiB, resident " << memory.rss_bytes / 1024 << " KiB\n";
            }
        };
    }
    // Ctrl+C and SIGTERM end a soak at once, as they end any command: SDL would turn them
    // into a quit event that a run fed by its own player never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Held for the run: what the soak draws and decodes is freed before SDL stops.
    const ntk::app::SdlRun sdl_run;
    try {
        const ntk::soak::SoakReport report = ntk::soak::run_soak(command.soak);
        std::cout << ntk::soak::describe(report);
        // The limit itself still passes: with the default tolerance, growth of exactly 1048576
        // bytes counts as flat.
        const bool heap_flat = report.heap_growth() <= command.heap_tolerance_kib * 1024;
        // The sanitizer's quarantine holds freed blocks back, so only its heap count says
        // anything about leaks there.
        const bool rss_flat = ntk::soak::UNDER_ADDRESS_SANITIZER ||
                              report.rss_growth() <= command.rss_tolerance_kib * 1024;
        std::cout << (heap_flat && rss_flat ? "memory stayed flat" : "MEMORY GREW") << '\n';
        return heap_flat && rss_flat ? EXIT_FLAT : EXIT_GREW;
    } catch (const std::exception& error) {
        std::cerr << "ntk-soak: " << ntk::message_with_causes(error) << '\n';
        return EXIT_GREW;
    }
}
