#pragma once
// Command-line parsing for ntk-diag: "ntk-diag COMMAND [--option VALUE | --option=VALUE]...".
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ntk::diag {

// A usage error: exit status 2 with the message and the usage on standard error.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandSpec {
    std::string name;
    std::string usage;                  // the options part of the usage line
    std::set<std::string> options;      // options taking a value, without "--"
    std::set<std::string> flags;        // options taking none
};

struct ParsedCommand {
    std::string command;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
    bool help = false;

    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.contains(name); }
};

// Parses the arguments after the program name against the known commands.
// No command with --help (or none at all) gives an empty command with help set.
ParsedCommand parse_command_line(const std::vector<std::string>& args,
                                 const std::vector<CommandSpec>& commands);

std::uint64_t parse_seed(const std::string& text);
std::int64_t parse_whole_number(const std::string& option, const std::string& text);
// The start level as the game's own command line takes it, with the game's messages.
std::int64_t parse_start_level(const std::string& text);

}  // namespace ntk::diag
