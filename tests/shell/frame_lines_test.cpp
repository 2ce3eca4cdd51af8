/*
 * Tests the text form of a recorded run: a start line, then one line for each frame with its
 * duration and what happened in it. Key names and durations must read back as the very values
 * written. A RunRecorder is driven by begin, then add for each frame, then finish, and it compares
 * the held keys with the events to find releases no event told of.
 */
#include "shell/frame_lines.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/autoplay/key_events.hpp"

namespace ntk::frame_lines {
namespace {

TEST(ScriptKeyNames, ReadBackAsTheKeyOrAreNotWrittenAtAll) {
    struct Case {
        SDL_Keycode key;
        std::optional<std::string> name;
    };
    // SDL's own names hold spaces, as in "Left Ctrl", which become underscores here. The
    // underscore key itself must still read back as that key and not as a space.
    const Case cases[] = {
        {SDLK_LEFT, "Left"},
        {SDLK_LCTRL, "Left_Ctrl"},
        {SDLK_KP_ENTER, "Keypad_Enter"},
        {SDLK_a, "A"},
        {SDLK_MINUS, "-"},
        {SDLK_UNDERSCORE, "_"},
        {SDLK_HASH, std::nullopt},     // a comment sign to the script
        {SDLK_UNKNOWN, std::nullopt},  // no name at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        EXPECT_EQ(script_name_of(c.key), c.name);
        if (c.name) {
            EXPECT_EQ(key_from_script_name(*c.name), c.key);
        }
    }
}

TEST(FrameDurations, AreWrittenAsPlainDecimalsThatReadBackExactly) {
    // 1e-7 checks that small values are written without an exponent, and 0.1 + 0.2 that enough
    // digits are kept: it is not the same double as 0.3.
    for (const double ms : {0.0, 16.0, 16.5, 1000.0 / 60.0, 0.1 + 0.2, 250.0, 1e-7, 12345.678}) {
        const std::string text = duration_text(ms);
        EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), ms) << text;
    }
    EXPECT_EQ(duration_text(16.0), "16");
}

TEST(RunRecorder, WritesTheRunFromATitleStartWithEachFramesEventsAndUnseenReleases) {
    RunRecorder recorder;
    const input::PressedKeys none;
    recorder.add(16, {}, &none);  // before any run: nothing kept
    EXPECT_FALSE(recorder.recording());

    recorder.begin(0, &none);
    SDL_Event blur{};
    blur.type = SDL_WINDOWEVENT;
    blur.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_Event focus = blur;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_Event moved = blur;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_Event mouse{};
    mouse.type = SDL_MOUSEMOTION;
    // The mouse motion and the # key leave no trace in the expected line, the first because it is
    // no key and the second because it has no script name.
    const std::vector<SDL_Event> first = {
        autoplay::key_event(SDL_KEYDOWN, SDLK_LEFT), autoplay::key_event(SDL_KEYDOWN, SDLK_DOWN),
        mouse, autoplay::key_event(SDL_KEYDOWN, SDLK_HASH),
        autoplay::key_event(SDL_KEYDOWN, SDLK_q, KMOD_LGUI)};
    const input::PressedKeys held = {SDLK_LEFT, SDLK_DOWN, SDLK_q};
    recorder.add(1000.0 / 60.0, first, &held);
    // Down comes up while the window has no focus: the snapshot drops it, no event comes.
    const input::PressedKeys left_only = {SDLK_LEFT, SDLK_q};
    recorder.add(17, std::vector<SDL_Event>{blur, moved}, &left_only);
    recorder.add(16.5, std::vector<SDL_Event>{focus, autoplay::key_event(SDL_KEYUP, SDLK_LEFT)},
                 &none);
    // A plus is a key-down, a minus a key-up event, and a tilde a key that left the snapshot with
    // no event. In the last frame Left has its key-up, so it is written once as -Left, while Q
    // just vanishes and becomes ~Q.
    EXPECT_EQ(recorder.finish(), (std::vector<std::string>{
                                     "0 +Return ~Return",
                                     duration_text(1000.0 / 60.0) + " +Left +Down +GUI-Q",
                                     "17 blur ~Down",
                                     "16.5 focus -Left ~Q",
                                 }));
    EXPECT_FALSE(recorder.recording());
}

TEST(RunRecorder, ARunLongerThanItsLimitKeepsNoFramesAndTheNextRunRecordsAgain) {
    RunRecorder recorder(3);
    const input::PressedKeys none;
    recorder.begin(16, &none);
    recorder.add(16, {}, &none);
    recorder.add(16, {}, &none);
    // The start line counts towards the limit: one from begin and two from add make 3.
    EXPECT_EQ(recorder.finish().size(), 3u);  // up to the limit, every frame

    recorder.begin(16, &none);
    for (int frame = 0; frame < 10; ++frame) {
        recorder.add(16, {}, &none);
    }
    // Going past the limit does not end the run; only finish does, and it then returns nothing
    // rather than a cut-off run.
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.finish(), std::vector<std::string>{});

    recorder.begin(17, &none);
    EXPECT_EQ(recorder.finish(), std::vector<std::string>{"17 +Return ~Return"});
}

}  // namespace
}  // namespace ntk::frame_lines
