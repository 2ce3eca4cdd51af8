/*
 * Checks the path of a frame script from text to SDL events. The parser turns each meaningful line
 * into a frame time, a repeat count and events; the player expands the repeats into single frames
 * and keeps the set of pressed keys; a converter makes the SDL form of one event. Parse errors
 * must name the line as counted in the source text, comments and blanks included.
 */
#include "tools/diag/frame_script.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace ntk::diag {
namespace {

using Type = ScriptEvent::Type;

TEST(FrameScript, ReadsFrameTimesRepeatsAndEvents) {
    std::istringstream script(
        "# a comment line\n"
        "16\n"
        "\n"
        "16.5*3 +Left -left   # trailing comment\n"
        "2000 +GUI-m ~Down quit +Keypad_Enter +Left_Ctrl +- -- blur focus\n");
    const std::vector<ScriptLine> lines = parse_frame_script(script);
    ASSERT_EQ(lines.size(), 3u);

    EXPECT_EQ(lines[0].dt_ms, 16.0);
    EXPECT_EQ(lines[0].repeat, 1);
    EXPECT_TRUE(lines[0].events.empty());
    EXPECT_EQ(lines[0].line_number, 2);

    EXPECT_EQ(lines[1].dt_ms, 16.5);
    EXPECT_EQ(lines[1].repeat, 3);
    const std::vector<ScriptEvent> moves{{Type::KEY_DOWN, SDLK_LEFT, false},
                                         {Type::KEY_UP, SDLK_LEFT, false}};
    EXPECT_EQ(lines[1].events, moves);

    // The first character is the action and the rest names the key, so "+-" presses minus and "--"
    // releases it. Underscores stand for the spaces in SDL's key names, and the GUI- prefix sets
    // the last field.
    const std::vector<ScriptEvent> mixed{
        {Type::KEY_DOWN, SDLK_m, true},        {Type::RELEASE_UNFOCUSED, SDLK_DOWN, false},
        {Type::QUIT, SDLK_UNKNOWN, false},     {Type::KEY_DOWN, SDLK_KP_ENTER, false},
        {Type::KEY_DOWN, SDLK_LCTRL, false},   {Type::KEY_DOWN, SDLK_MINUS, false},
        {Type::KEY_UP, SDLK_MINUS, false},     {Type::BLUR, SDLK_UNKNOWN, false},
        {Type::FOCUS, SDLK_UNKNOWN, false}};
    EXPECT_EQ(lines[2].events, mixed);
}

TEST(FrameScript, MalformedLinesAreRefusedWithTheirLineNumber) {
    // The last two: a key name with a NUL in it (SDL would read it only up to the NUL),
    // and a repeat that, with the first line's frame, passes the largest frame number.
    const std::vector<std::string> bad_lines = {
        "abc",
        "-5",
        ".5",
        "16.",
        "16*0",
        "16*x",
        "16*",
        "16 Left",
        "16 +Bogus",
        "16 +GUI-",
        "16 +",
        "1e3",
        "1" + std::string(400, '0'),
        std::string("16 +Left\0junk", 14),
        "16*9223372036854775807",
    };
    for (const std::string& bad : bad_lines) {
        std::istringstream script("16\n# fine so far\n" + bad + "\n");
        try {
            parse_frame_script(script);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.line_number(), 3) << bad;
            EXPECT_NE(std::string(error.what()).find("line 3"), std::string::npos) << bad;
        }
    }
}

// Repeat counts that add up past the largest frame number are refused where they do;
// up to it, they stand.
TEST(FrameScript, RepeatsAreCountedUpToTheLargestFrameNumber) {
    // 9223372036854775806 frames plus the last line's one make exactly the largest signed 64-bit
    // number.
    std::istringstream full("16*9223372036854775806\n# nothing\n16\n");
    EXPECT_EQ(parse_frame_script(full).size(), 2u);

    // The first line alone reaches the limit, so the second must be refused. The three counts sum
    // to 2^64 + 1, which would wrap round to 1 and look harmless if only the final total were
    // checked.
    std::istringstream wrapping("16*9223372036854775807\n16*9223372036854775807\n16*3\n");
    try {
        parse_frame_script(wrapping);
        ADD_FAILURE() << "accepted a frame count past 64 bits";
    } catch (const ScriptError& error) {
        EXPECT_EQ(error.line_number(), 2);
    }
}

TEST(FrameScript, TimesWithMoreDigitsThanADoubleHoldAreRead) {
    std::istringstream script("0." + std::string(400, '0') + "1\n" + "16." +
                              std::string(400, '0') + "\n");
    const std::vector<ScriptLine> lines = parse_frame_script(script);
    ASSERT_EQ(lines.size(), 2u);
    // The value, 10^-401, is below the smallest double and reads as zero, whereas a number too
    // large for a double is refused.
    EXPECT_EQ(lines[0].dt_ms, 0.0);
    EXPECT_EQ(lines[1].dt_ms, 16.0);
}

TEST(FrameScript, PlayerDeliversEventsOnTheFirstCopyAndTracksPressedKeys) {
    std::istringstream script("16*3 +Left +Down\n16 ~Down\n16 -Left quit\n");
    ScriptPlayer player(parse_frame_script(script));

    std::vector<std::size_t> event_counts;
    std::vector<PressedKeys> pressed;
    while (!player.done()) {
        const ScriptFrame frame = player.next_frame();
        EXPECT_EQ(frame.dt_ms, 16.0);
        event_counts.push_back(frame.events.size());
        // The set is copied, so each entry keeps the state of its own frame.
        pressed.push_back(*frame.pressed);
    }
    // The three copies of the first line give 2, 0, 0. The fourth frame delivers no event although
    // Down leaves the pressed set there: "~" releases a key silently. The last frame has the Left
    // key-up and the quit.
    EXPECT_EQ(event_counts, (std::vector<std::size_t>{2, 0, 0, 0, 2}));
    const PressedKeys both{SDLK_LEFT, SDLK_DOWN};
    const PressedKeys left{SDLK_LEFT};
    EXPECT_EQ(pressed, (std::vector<PressedKeys>{both, both, both, left, {}}));
}

TEST(FrameScript, EventsBecomeSdlEventsWithModifiers) {
    const SDL_Event down = to_sdl_event({Type::KEY_DOWN, SDLK_EQUALS, true});
    EXPECT_EQ(down.type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(down.key.keysym.sym, SDLK_EQUALS);
    // KMOD_GUI covers both the left and right key bits, so test for overlap and not equality.
    EXPECT_TRUE(down.key.keysym.mod & KMOD_GUI);

    const SDL_Event up = to_sdl_event({Type::KEY_UP, SDLK_p, false});
    EXPECT_EQ(up.type, static_cast<Uint32>(SDL_KEYUP));
    EXPECT_EQ(up.key.keysym.mod, KMOD_NONE);

    EXPECT_EQ(to_sdl_event({Type::QUIT, SDLK_UNKNOWN, false}).type, static_cast<Uint32>(SDL_QUIT));

    // Focus changes have no event type of their own in SDL; they are window events told apart by a
    // second field, so both are checked.
    for (const auto& [type, window_event] :
         {std::pair{Type::BLUR, SDL_WINDOWEVENT_FOCUS_LOST},
          std::pair{Type::FOCUS, SDL_WINDOWEVENT_FOCUS_GAINED}}) {
        const SDL_Event focus = to_sdl_event({type, SDLK_UNKNOWN, false});
        EXPECT_EQ(focus.type, static_cast<Uint32>(SDL_WINDOWEVENT));
        EXPECT_EQ(focus.window.event, window_event);
    }
}

}  // namespace
}  // namespace ntk::diag
