/*
 * Turns the argument words into a start level or an exit status, with help going to one stream and
 * refusals to the other. parse_args walks the words once: a word is split at its first "=", its
 * name is matched to a long option by prefix, and the value comes from the joined part or the
 * following word. A refusal found on the way is thrown as a Refusal and caught in parse_args
 * itself, so the caller sees written text and a status.
 */
#include "shell/command_line.hpp"

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace ntk::app {

namespace {

constexpr std::string_view START_LEVEL_OPTION = "--start-level";
constexpr std::string_view HELP_OPTION = "--help";

std::string usage_line() {
    return "usage: " + std::string(PROGRAM_NAME) + " [-h] [--start-level N]\n";
}

std::string help_text() {
    return usage_line() +
           "\nNuv Telro Kamder - opens the game window and plays until you close it.\n"
           "\noptions:\n"
           "  -h, --help       show this help message and exit\n"
           "  --start-level N  start at level N instead of 1 (gravity is faster at higher levels; "
           "the LINES readout starts at the line count that level implies); N " +
           start_level_range() + " (default: " + std::to_string(DEFAULT_START_LEVEL) + ")\n";
}

// The refusal: the usage line, then the error line, status 2.
struct Refusal {
    std::string message;
};

// The usual parsers' rule: a word that reads as a negative number after an option is its
// value, never an option.
bool is_negative_number(const std::string& word) {
    // The digit sits at index 1 in "-3" and at index 2 in "-.5". Only that one character is
    // checked, so "-1e3" passes too and is left for the value's own reader to judge.
    const std::size_t digit_at = word.size() > 1 && word[1] == '.' ? 2 : 1;
    return word.size() > digit_at && word.front() == '-' &&
           std::isdigit(static_cast<unsigned char>(word[digit_at])) != 0;
}

// The long option a word names: itself or an unambiguous prefix of one.
std::optional<std::string_view> long_option(std::string_view word) {
    std::optional<std::string_view> match;
    for (std::string_view option : {START_LEVEL_OPTION, HELP_OPTION}) {
        // The length test keeps a bare "--" from matching every option. substr stops at the
        // option's end, so a word longer than the option compares unequal; "--st" matches
        // "--start-level".
        if (word.size() > 2 && option.substr(0, word.size()) == word) {
            if (match) {
                throw Refusal{"ambiguous option: " + std::string(word) + " could match " +
                              std::string(*match) + ", " + std::string(option)};
            }
            match = option;
        }
    }
    return match;
}

}  // namespace

std::optional<OptionWord> long_option_word(const std::string& word) {
    if (word.rfind("--", 0) != 0) {
        return std::nullopt;
    }
    // Only the first "=" splits: "--start-level=" gives an empty joined value, which still counts
    // as present.
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
        return OptionWord{word, std::nullopt};
    }
    return OptionWord{word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<std::string> option_value(const OptionWord& option,
                                        const std::vector<std::string>& args, std::size_t& at) {
    if (option.joined) {
        return option.joined;
    }
    if (at + 1 < args.size() &&
        (args[at + 1].rfind("-", 0) != 0 || is_negative_number(args[at + 1]))) {
        // Moves the caller's index onto the value, so that the loop's own increment then steps
        // past it.
        return args[++at];
    }
    return std::nullopt;
}

std::optional<std::int64_t> whole_number_from_text(const std::string& text) {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars reads a leading "-" but not a "+", so the plus is skipped here.
    if (!text.empty() && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Refuses an empty text or a lone "+", a number too large for 64 bits, and trailing
    // characters: "12x" stops before the end.
    if (begin == end || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

void write_usage_error(std::ostream& err, std::string_view usage, std::string_view program,
                       std::string_view message) {
    err << usage << program << ": error: " << message << "\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    try {
        std::vector<std::string> unrecognized;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "-h") {
                out << help_text();
                parsed.exit_status = EXIT_OK;
                return parsed;
            }
            const std::optional<OptionWord> written = long_option_word(arg);
            const auto option = written ? long_option(written->name) : std::nullopt;
            if (!option) {
                // Kept until the walk is over, so a later help request or bad value is answered
                // first.
                unrecognized.push_back(arg);
                continue;
            }
            if (*option == HELP_OPTION) {
                out << help_text();
                parsed.exit_status = EXIT_OK;
                return parsed;
            }
            const std::optional<std::string> value = option_value(*written, args, i);
            if (!value) {
                throw Refusal{"argument --start-level: expected one argument"};
            }
            try {
                // A repeated option overwrites the earlier level, so the last one wins.
                parsed.start_level = start_level_from_text(*value);
            } catch (const std::invalid_argument& refused) {
                throw Refusal{"argument --start-level: " + std::string(refused.what())};
            }
        }
        if (!unrecognized.empty()) {
            std::string joined;
            for (const std::string& arg : unrecognized) {
                joined += (joined.empty() ? "" : " ") + arg;
            }
            throw Refusal{"unrecognized arguments: " + joined};
        }
    } catch (const Refusal& refusal) {
        write_usage_error(err, usage_line(), PROGRAM_NAME, refusal.message);
        // start_level may already hold a level read before the refusal, so exit_status must be
        // checked first.
        parsed.exit_status = EXIT_USAGE;
    }
    return parsed;
}

}  // namespace ntk::app
