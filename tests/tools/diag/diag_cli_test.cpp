/*
 * Checks the driver's command line: splitting arguments into a command, options and flags, then
 * turning option text into numbers. Parsing is steered by a table of commands, so the tests bring
 * their own small one. Refusals are exceptions, and those for start levels are compared word for
 * word with what the game prints for the same text.
 */
#include "tools/diag/diag_cli.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "shell/command_line.hpp"

namespace ntk::diag {
namespace {

// The third field lists options that take a value, the fourth the flags that take none.
const std::vector<CommandSpec> COMMANDS = {
    {"bag", "--seed N [--count C]", {"seed", "count"}, {}},
    {"replay", "", {"seed", "start-level"}, {"window"}},
};

TEST(DiagCommandLine, ReadsOptionsInBothFormsAndFlags) {
    const ParsedCommand bag = parse_command_line({"bag", "--seed", "7", "--count=14"}, COMMANDS);
    EXPECT_EQ(bag.command, "bag");
    EXPECT_EQ(bag.option("seed"), "7");
    EXPECT_EQ(bag.option("count"), "14");
    EXPECT_FALSE(bag.help);

    const ParsedCommand replay = parse_command_line({"replay", "--window", "--help"}, COMMANDS);
    EXPECT_TRUE(replay.flag("window"));
    EXPECT_TRUE(replay.help);
    EXPECT_EQ(replay.option("seed"), std::nullopt);

    // Help is accepted without a command, although an empty command line is refused.
    EXPECT_TRUE(parse_command_line({"--help"}, COMMANDS).help);
}

TEST(DiagCommandLine, RefusesWhatItDoesNotKnow) {
    // In order: no command, an unknown one, an unknown option, a missing value, a stray word, and
    // a flag that only replay has.
    const std::vector<std::vector<std::string>> refused = {
        {}, {"dance"}, {"bag", "--colour", "red"}, {"bag", "--seed"}, {"bag", "seven"},
        {"bag", "--window"},
    };
    for (const auto& args : refused) {
        EXPECT_THROW(parse_command_line(args, COMMANDS), UsageError) << ::testing::PrintToString(args);
    }
}

TEST(DiagCommandLine, NumbersAreWholeAndSeedsTakeAll64Bits) {
    EXPECT_EQ(parse_whole_number("count", "+12"), 12);
    EXPECT_EQ(parse_whole_number("count", "-3"), -3);
    for (const char* bad : {"", "ten", "1.5", "12x", "+"}) {
        EXPECT_THROW(parse_whole_number("count", bad), UsageError) << bad;
    }
    EXPECT_EQ(parse_seed("18446744073709551615"), 18446744073709551615ull);
    // A negative seed wraps modulo 2^64, so -1 gives the largest seed.
    EXPECT_EQ(parse_seed("-1"), 18446744073709551615ull);
    EXPECT_THROW(parse_seed("seed"), UsageError);
}

std::string start_level_refusal(const std::string& text) {
    try {
        // An accepted level comes back as text too, so a wrong acceptance shows up as a mismatch
        // in the comparison.
        return "(accepted " + std::to_string(parse_start_level(text)) + ")";
    } catch (const UsageError& refused) {
        return refused.what();
    }
}

// The driver takes the start level as the game's own command line does: the same cap
// and the same message, so a script never runs a game the player could not start.
TEST(DiagCommandLine, StartLevelsAreRefusedWithTheGamesMessage) {
    const std::string game_prefix = "nuv-telro-kamder: error: argument --start-level: ";
    for (const std::string text : {"0", "-3", "ten", "-3.5", "100001", "9223372036854775807",
                                   "99999999999999999999", "-99999999999999999999"}) {
        std::ostringstream out;
        std::ostringstream err;
        app::parse_args({"--start-level=" + text}, out, err);
        // Other text may precede the error line, so the comparison starts at the prefix and runs
        // to the end of the output.
        const std::size_t line_at = err.str().find(game_prefix);
        ASSERT_NE(line_at, std::string::npos) << err.str();
        EXPECT_EQ(game_prefix + start_level_refusal(text) + "\n", err.str().substr(line_at));
    }
    EXPECT_EQ(start_level_refusal("9223372036854775807"),
              "start level must be at most 100000; got 9223372036854775807");
    EXPECT_EQ(parse_start_level("+7"), 7);
    // The cap itself is allowed; 100001 above is the first level past it.
    EXPECT_EQ(parse_start_level(std::to_string(app::MAX_START_LEVEL)), app::MAX_START_LEVEL);
}

}  // namespace
}  // namespace ntk::diag
