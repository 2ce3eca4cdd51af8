#pragma once
// The command line, read alike by every program here: the game's own options, and the
// readers of long options and whole numbers that ntk-diag and ntk-soak share.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/session.hpp"

namespace ntk::app {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_ERROR = 1;
inline constexpr std::string_view PROGRAM_NAME = "nuv-telro-kamder";

// The command line: the start level, or the exit status when the parse ended early
// (0 after help, 2 after a refusal, with its text already written).
struct ParsedArgs {
    std::int64_t start_level = DEFAULT_START_LEVEL;
    std::optional<int> exit_status;
};
ParsedArgs parse_args(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// How every program here reads its long options, so that the game, ntk-diag and
// ntk-soak take them alike: "--name value" or "--name=value".
struct OptionWord {
    std::string name;                   // as written before any "=", "--" included
    std::optional<std::string> joined;  // the value after "=", when written so
};

// The option a word names, or none when it does not begin with "--".
std::optional<OptionWord> long_option_word(const std::string& word);

// The option's value: the joined one, or else the word after it (and `at` moves past
// that word). The next word is a value unless it begins with "-"; one that reads as a
// negative number ("-3", "-3.5", "-.5", "-1e3") is still the value, and so meets the
// value's own message as the joined form does. None when the value is missing.
std::optional<std::string> option_value(const OptionWord& option,
                                        const std::vector<std::string>& args, std::size_t& at);

// A decimal whole number as written ("12", "+12", "-3"); none unless the whole text is one
// that fits 64 bits.
std::optional<std::int64_t> whole_number_from_text(const std::string& text);

// A refusal of a command line, as every program here writes it: the usage, then
// "PROGRAM: error: MESSAGE"; the program then ends with EXIT_USAGE.
void write_usage_error(std::ostream& err, std::string_view usage, std::string_view program,
                       std::string_view message);

}  // namespace ntk::app
