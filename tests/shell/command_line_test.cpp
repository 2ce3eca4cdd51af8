/*
 * Runs argument lists through parse_args and checks the outcome: either play goes on with a start
 * level and both streams stay silent, or an exit status comes back with the exact text on standard
 * error. A table of cases feeds one parameterized test, and a separate test holds the two
 * spellings of a negative value to the same refusal. The helpers underneath, which split an option
 * word, find its value and convert it to a number, are tested directly, so a failure there points
 * below parse_args. Help text is checked by fragments.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.hpp"

namespace ntk::app {
namespace {

// Which fields count depends on status: start_level is compared only when status is negative,
// error_line only when it is EXIT_USAGE. The 0 in the refused and help rows is therefore filler,
// not an expected level.
struct ParseCase {
    std::vector<std::string> args;
    int status;                // -1: the parse went on to play
    std::int64_t start_level;  // when it went on
    std::string error_line;    // the last line on standard error, when refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case would be printed as raw bytes instead of its arguments.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.args);
}

class CommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLine, ParsesOrRefusesWithTheExactLine) {
    const ParseCase& c = GetParam();
    std::ostringstream out;
    std::ostringstream err;
    const ParsedArgs parsed = parse_args(c.args, out, err);
    if (c.status < 0) {
        EXPECT_FALSE(parsed.exit_status);
        EXPECT_EQ(parsed.start_level, c.start_level);
        EXPECT_TRUE(out.str().empty());
        EXPECT_TRUE(err.str().empty());
        // Leaves before the checks below, which dereference an exit status this case must not
        // have.
        return;
    }
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(parsed.exit_status);
    EXPECT_EQ(*parsed.exit_status, c.status);
    // Rows with EXIT_OK are the help requests; only their status is checked here, since
    // CommandLineHelp looks at the text.
    if (c.status == EXIT_USAGE) {
        EXPECT_TRUE(out.str().empty());
        // Compares the whole stream, so anything extra, such as a second error line, fails too.
        EXPECT_EQ(err.str(), "usage: nuv-telro-kamder [-h] [--start-level N]\n" + c.error_line + "\n");
    }
}

const std::string ERROR = "nuv-telro-kamder: error: ";

// Unambiguous prefixes are accepted: --s=+4 is read as --start-level with value 4. A repeated
// option keeps its last value, so 2 then 5 gives 5. The word -0 is reported as the number 0, while
// twenty nines, too large for 64 bits, still get the upper limit message with their digits
// unchanged, not the whole number one. The limit is tested on both sides, at MAX_START_LEVEL and
// one above. The Cases prefix registers these as Cases/CommandLine, apart from the plain
// CommandLine test below.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        ParseCase{{}, -1, 1, ""},
        ParseCase{{"--start-level", "10"}, -1, 10, ""},
        ParseCase{{"--start-level=7"}, -1, 7, ""},
        ParseCase{{"--start", "3"}, -1, 3, ""},
        ParseCase{{"--s=+4"}, -1, 4, ""},
        ParseCase{{"--start-level", "2", "--start-level", "5"}, -1, 5, ""},
        ParseCase{{"--start-level", "0"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be at least 1; got 0"},
        ParseCase{{"--start-level", "-3"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be at least 1; got -3"},
        ParseCase{{"--start-level", "ten"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be a whole number; got 'ten'"},
        ParseCase{{"--start-level=2.5"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be a whole number; got '2.5'"},
        ParseCase{{"--start-level", "-3.5"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be a whole number; got '-3.5'"},
        ParseCase{{"--start-level", "-1e3"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be a whole number; got '-1e3'"},
        ParseCase{{"--start-level", "-.5"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be a whole number; got '-.5'"},
        ParseCase{{"--start-level", "-0"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be at least 1; got 0"},
        ParseCase{{"--start-level", "-x"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: expected one argument"},
        ParseCase{{"--start-level"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: expected one argument"},
        ParseCase{{"--start-level", "--help"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: expected one argument"},
        ParseCase{{"--seed", "4"}, EXIT_USAGE, 0, ERROR + "unrecognized arguments: --seed 4"},
        ParseCase{{"level"}, EXIT_USAGE, 0, ERROR + "unrecognized arguments: level"},
        ParseCase{{"--start-level", std::to_string(MAX_START_LEVEL)}, -1, MAX_START_LEVEL, ""},
        ParseCase{{"--start-level", std::to_string(MAX_START_LEVEL + 1)}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be at most " +
                      std::to_string(MAX_START_LEVEL) + "; got " +
                      std::to_string(MAX_START_LEVEL + 1)},
        ParseCase{{"--start-level", "1000000"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be at most " +
                      std::to_string(MAX_START_LEVEL) + "; got 1000000"},
        ParseCase{{"--start-level", "99999999999999999999"}, EXIT_USAGE, 0,
                  ERROR + "argument --start-level: start level must be at most " +
                      std::to_string(MAX_START_LEVEL) + "; got 99999999999999999999"},
        ParseCase{{"-h"}, EXIT_OK, 0, ""},
        ParseCase{{"--help"}, EXIT_OK, 0, ""},
        ParseCase{{"--he"}, EXIT_OK, 0, ""}));

// A negative number is the option's value whether joined to it or in the next word, and
// is refused with the same line either way.
TEST(CommandLine, ANegativeNumberIsTheValueInEitherForm) {
    // The values cover an integer, zero, fractions, an exponent and a number below the 64-bit
    // range, each starting with the dash that could make it look like an option.
    for (const std::string value : {"-7", "-0", "-3.5", "-.5", "-1e3", "-99999999999999999999"}) {
        std::ostringstream out;
        std::ostringstream separate;
        std::ostringstream joined;
        EXPECT_EQ(parse_args({"--start-level", value}, out, separate).exit_status,
                  std::optional<int>(EXIT_USAGE))
            << value;
        parse_args({"--start-level=" + value}, out, joined);
        EXPECT_EQ(separate.str(), joined.str()) << value;
        // Equality alone would also pass if both forms complained of a missing argument, so that
        // message is ruled out separately.
        EXPECT_EQ(separate.str().find("expected one argument"), std::string::npos) << value;
    }
}

// The reading every program here shares: where an option's value comes from, and when
// it is missing.
TEST(OptionReading, TakesTheJoinedOrTheNextWordUnlessThatIsAnotherOption) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> value;
        // Index of the last word used, not the one after it: 0 when the value is joined or
        // missing, 1 when it was taken from the next word.
        std::size_t next_at;  // where the reading goes on
    };
    // A joined value wins even if it is empty: --seed= gives an empty string and leaves the 7
    // unread, which differs from the nullopt of a missing value. After a bare --seed, a word with
    // a leading dash counts only if it reads as a number, so -.5 is taken while -x and a lone dash
    // are not.
    const std::vector<Case> cases = {
        {{"--seed=5", "7"}, "5", 0},         {{"--seed=", "7"}, "", 0},
        {{"--seed", "7"}, "7", 1},           {{"--seed", "-7"}, "-7", 1},
        {{"--seed", "-.5"}, "-.5", 1},       {{"--seed", "--quiet"}, std::nullopt, 0},
        {{"--seed", "-x"}, std::nullopt, 0}, {{"--seed", "-"}, std::nullopt, 0},
        {{"--seed"}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::optional<OptionWord> word = long_option_word(c.args[0]);
        ASSERT_TRUE(word);
        EXPECT_EQ(word->name, "--seed");
        // Passed by reference and moved on by option_value when it takes the next word, so each
        // case starts again from the option itself.
        std::size_t at = 0;
        EXPECT_EQ(option_value(*word, c.args, at), c.value) << ::testing::PrintToString(c.args);
        EXPECT_EQ(at, c.next_at) << ::testing::PrintToString(c.args);
    }
    // Only words with two leading dashes are long options; a single dash or none gives nullopt.
    EXPECT_EQ(long_option_word("-s"), std::nullopt);
    EXPECT_EQ(long_option_word("seed"), std::nullopt);
}

TEST(OptionReading, WholeNumbersAreTheWholeWord) {
    EXPECT_EQ(whole_number_from_text("+12"), 12);
    EXPECT_EQ(whole_number_from_text("-3"), -3);
    // Trailing characters, leading space, a sign without digits and overflow all give the same
    // nullopt, so a caller that words its refusals differently for ten and for a huge number must
    // tell them apart itself.
    for (const char* bad : {"", "+", "ten", "1.5", "12x", " 1", "99999999999999999999"}) {
        EXPECT_EQ(whole_number_from_text(bad), std::nullopt) << bad;
    }
}

TEST(CommandLineHelp, NamesTheDescriptionAndTheOption) {
    std::ostringstream out;
    std::ostringstream err;
    parse_args({"--help"}, out, err);
    const std::string help = out.str();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(help.rfind("usage: nuv-telro-kamder", 0), 0u);
    EXPECT_NE(help.find("Nuv Telro Kamder - opens the game window and plays until you close it."),
              std::string::npos);
    EXPECT_NE(help.find("--start-level N"), std::string::npos);
    EXPECT_NE(help.find("start at level N instead of 1"), std::string::npos);
    // Built from the constants, so the help must follow when the allowed range changes.
    EXPECT_NE(help.find("N from " + std::to_string(MIN_START_LEVEL) + " to " +
                        std::to_string(MAX_START_LEVEL)),
              std::string::npos)
        << help;
    EXPECT_TRUE(err.str().empty());
}

}  // namespace
}  // namespace ntk::app
