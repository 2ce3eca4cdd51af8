// ntk-soak: hours of unattended play offscreen, reporting whether memory stayed flat.
#include <SDL.h>

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.hpp"
#include "shell/app.hpp"
#include "tools/soak/soak.hpp"

namespace {

constexpr int EXIT_FLAT = 0;
constexpr int EXIT_GREW = 1;
constexpr int EXIT_USAGE = 2;

constexpr std::string_view USAGE =
    "usage: ntk-soak [--frames N] [--warmup N] [--seed S] [--start-level L] [--real-audio]\n"
    "                [--heap-tolerance-kib K] [--rss-tolerance-kib K] [--quiet]\n";

struct Command {
    ntk::soak::SoakOptions soak;
    std::int64_t heap_tolerance_kib = 1024;
    std::int64_t rss_tolerance_kib = 8192;
    bool quiet = false;
};

struct UsageError {
    std::string message;
};

std::int64_t whole_number(std::string_view option, std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
        throw UsageError{std::string(option) + " takes a whole number of at least 0; got '" +
                         std::string(text) + "'"};
    }
    return value;
}

Command parse(const std::vector<std::string>& args) {
    Command command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--real-audio") {
            command.soak.real_audio = true;
            continue;
        }
        if (option == "--quiet") {
            command.quiet = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw UsageError{"unknown option or missing value: " + option};
        }
        if (option == "--start-level") {
            try {
                command.soak.start_level = ntk::app::start_level_from_text(args[++i]);
            } catch (const std::invalid_argument& refused) {
                throw UsageError{refused.what()};
            }
            continue;
        }
        const std::int64_t value = whole_number(option, args[++i]);
        if (option == "--frames") {
            command.soak.frames = value;
        } else if (option == "--warmup") {
            command.soak.warmup_frames = value;
        } else if (option == "--seed") {
            command.soak.seed = static_cast<std::uint64_t>(value);
        } else if (option == "--heap-tolerance-kib") {
            command.heap_tolerance_kib = value;
        } else if (option == "--rss-tolerance-kib") {
            command.rss_tolerance_kib = value;
        } else {
            throw UsageError{"unknown option: " + option};
        }
    }
    if (command.soak.warmup_frames > command.soak.frames) {
        throw UsageError{"--warmup cannot exceed --frames"};
    }
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    Command command;
    try {
        command = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << USAGE << "ntk-soak: error: " << error.message << '\n';
        return EXIT_USAGE;
    }
    if (!command.quiet) {
        command.soak.on_sample = [every = command.soak.sample_every * 20](
                                     std::int64_t frame, const ntk::soak::MemorySample& memory) {
            if (frame % every == 0) {
                std::cerr << "frame " << frame << ": heap " << memory.heap_bytes / 1024
                          << " KiB, resident " << memory.rss_bytes / 1024 << " KiB\n";
            }
        };
    }
    int status = EXIT_FLAT;
    try {
        const ntk::soak::SoakReport report = ntk::soak::run_soak(command.soak);
        std::cout << ntk::soak::describe(report);
        const bool heap_flat = report.heap_growth() <= command.heap_tolerance_kib * 1024;
        // The sanitizer's quarantine holds freed blocks back, so only its heap count says
        // anything about leaks there.
        const bool rss_flat = ntk::soak::UNDER_ADDRESS_SANITIZER ||
                              report.rss_growth() <= command.rss_tolerance_kib * 1024;
        std::cout << (heap_flat && rss_flat ? "memory stayed flat" : "MEMORY GREW") << '\n';
        status = heap_flat && rss_flat ? EXIT_FLAT : EXIT_GREW;
    } catch (const std::exception& error) {
        std::cerr << "ntk-soak: " << error.what() << '\n';
        status = EXIT_GREW;
    }
    ntk::audio::SdlMixerBackend::close_mixer();
    SDL_Quit();
    return status;
}
