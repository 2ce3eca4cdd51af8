/*
 * Turns the words of a command line into a ParsedCommand, guided by the table of commands the
 * caller passes in. The first word picks the CommandSpec, whose flags and options decide how each
 * later word is read. Option values stay text, and the parse functions at the end convert them to
 * numbers. Bad input ends in a UsageError.
 */
#include "tools/diag/diag_cli.hpp"

#include <algorithm>
#include <charconv>

#include "rules/errors.hpp"
#include "shell/command_line.hpp"

namespace ntk::diag {

std::optional<std::string> ParsedCommand::option(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end()) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

const CommandSpec& find_command(const std::string& name, const std::vector<CommandSpec>& commands) {
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const CommandSpec& spec) { return spec.name == name; });
    if (found == commands.end()) {
        throw UsageError("unknown command " + quoted(name));
    }
    return *found;
}

}  // namespace

ParsedCommand parse_command_line(const std::vector<std::string>& args,
                                 const std::vector<CommandSpec>& commands) {
    ParsedCommand parsed;
    if (args.empty()) {
        throw UsageError("a command is required");
    }
    // Help in first place needs no command, and the words after it are not looked at.
    if (args.front() == "--help" || args.front() == "-h") {
        parsed.help = true;
        return parsed;
    }
    const CommandSpec& spec = find_command(args.front(), commands);
    parsed.command = spec.name;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After a command, help only sets the mark: parsing goes on, so a later unknown option
        // still throws.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        const std::optional<app::OptionWord> written = app::long_option_word(arg);
        if (!written) {
            throw UsageError("unexpected argument " + quoted(arg));
        }
        // Drops the two leading dashes, as the spec's names are kept without them.
        const std::string name = written->name.substr(2);
        // A flag written with a joined value is not taken as a flag; it is refused below unless an
        // option has the same name.
        if (spec.flags.contains(name) && !written->joined) {
            parsed.flags.insert(name);
            continue;
        }
        if (!spec.options.contains(name)) {
            throw UsageError("unknown option " + quoted(written->name) + " for " + spec.name);
        }
        const std::optional<std::string> value = app::option_value(*written, args, i);
        if (!value) {
            throw UsageError("option " + written->name + " expects a value");
        }
        // An option given twice keeps its last value.
        parsed.options[name] = *value;
    }
    return parsed;
}

std::int64_t parse_whole_number(const std::string& option, const std::string& text) {
    if (const std::optional<std::int64_t> value = app::whole_number_from_text(text)) {
        return *value;
    }
    throw UsageError("--" + option + " must be a whole number; got " + quoted(text));
}

std::int64_t parse_start_level(const std::string& text) {
    try {
        return app::start_level_from_text(text);
    } catch (const std::invalid_argument& refused) {
        // Passes the message on unchanged, so callers see a bad level as a usage error like the
        // others.
        throw UsageError(refused.what());
    }
}

std::uint64_t parse_seed(const std::string& text) {
    std::uint64_t value = 0;
    // Tried first because seeds above the signed 64-bit maximum fit only here. The whole text must
    // be used, so "12x" is not accepted. "-1" fails too and goes on to the signed parser, ending
    // as 18446744073709551615.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && error == std::errc{} && stop == text.data() + text.size()) {
        return value;
    }
    // A negative seed is accepted as the same 64 bits.
    return static_cast<std::uint64_t>(parse_whole_number("seed", text));
}

}  // namespace ntk::diag
