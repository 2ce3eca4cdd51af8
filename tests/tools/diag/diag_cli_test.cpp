#include "tools/diag/diag_cli.hpp"

#include <gtest/gtest.h>

namespace ntk::diag {
namespace {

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

    EXPECT_TRUE(parse_command_line({"--help"}, COMMANDS).help);
}

TEST(DiagCommandLine, RefusesWhatItDoesNotKnow) {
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
    EXPECT_EQ(parse_seed("-1"), 18446744073709551615ull);
    EXPECT_THROW(parse_seed("seed"), UsageError);
}

}  // namespace
}  // namespace ntk::diag
