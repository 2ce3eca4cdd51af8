/*
 * Exercises the music settings keys end to end: SDL events go in through route, and the tests
 * check which events are left for the game, which settings result, what reaches the preference
 * file and what gain the sounds get. The fixture builds a player and its controls over a recording
 * backend, whose calls and volumes can be read back. A test must call make before it routes
 * anything, since neither object exists until then. Time for the on-screen bar passes only through
 * routed frames of FRAME_MS each, which makes its duration countable in frames.
 */
#include "audio/music_controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/audio/recording_backend.hpp"
#include "tests/audio/tiny_ogg.hpp"
#include "tests/support/key_events.hpp"

namespace ntk::music_controls {
namespace {

using audio::testing::RecordingBackend;
using game::GameState;
using ntk::testing::key_down;
using ntk::testing::key_repeat;
using ntk::testing::key_up;

// The frame counts in the bar tests depend on this value: 125 frames of 16 ms are 2000 ms.
constexpr double FRAME_MS = 16.0;

// Controls over a recording player and a preference file in a fresh folder.
class Controls : public ::testing::Test {
  protected:
    // Builds the player before the controls, which are given a reference to it. A second call
    // replaces the player, so controls that still exist have to be reset first.
    void make(const MusicSettings& settings = music_settings::DEFAULT,
              std::optional<std::filesystem::path> store_path = std::nullopt) {
        auto owned = std::make_unique<RecordingBackend>();
        // Taken before ownership moves into the player; the pointer is good only as long as that
        // player exists.
        backend = owned.get();
        player.emplace(1, std::move(owned), audio::testing::fake_tracks(), settings);
        // Nothing here creates the prefs folder, so the first save has to.
        store_file = store_path.value_or(folder.path() / "prefs" / "settings.json");
        controls.emplace(settings, SettingsStore(store_file), *player);
    }

    // Returns the events the controls did not take, which are the ones the game would receive.
    std::vector<SDL_Event> frame(std::vector<SDL_Event> events,
                                 GameState state = GameState::TITLE) {
        return controls->route(events, state, FRAME_MS);
    }
    std::vector<SDL_Event> press(SDL_Keycode key, GameState state = GameState::TITLE) {
        return frame({key_down(key)}, state);
    }

    // The settings are in force everywhere: in memory, in the file and in the sounds.
    void expect_in_force(const MusicSettings& expected) {
        EXPECT_EQ(controls->settings(), expected);
        // Loads through a new store, so the check covers what was really written and not what the
        // controls remember.
        EXPECT_EQ(SettingsStore(store_file).load(), expected);
        for (const auto& volume : backend->volumes()) {
            EXPECT_EQ(volume, music_settings::effective_gain(expected));
        }
    }

    audio::testing::TempFolder folder;
    std::filesystem::path store_file;
    RecordingBackend* backend = nullptr;
    std::optional<MusicPlayer> player;  // outlives the controls
    // Members are destroyed in reverse order, so this has to stay declared below the player it
    // refers to.
    std::optional<MusicControls> controls;
};

TEST_F(Controls, GlobalKeysOnTheTitleChangeSaveAndApplyEachSetting) {
    make();
    EXPECT_TRUE(press(SDLK_m).empty());
    expect_in_force({false, 8});
    EXPECT_TRUE(controls->view().osd_visible);
    EXPECT_TRUE(press(SDLK_m).empty());
    expect_in_force({true, 8});

    // Each volume is one step from the row before it, starting at 8, so the rows cannot be
    // reordered.
    const struct {
        SDL_Keycode key;
        int volume;
    } presses[] = {{SDLK_MINUS, 7},   {SDLK_MINUS, 6},   {SDLK_RIGHTBRACKET, 7},
                   {SDLK_EQUALS, 8},  {SDLK_KP_PLUS, 9}, {SDLK_LEFTBRACKET, 8},
                   {SDLK_KP_MINUS, 7}};
    for (const auto& p : presses) {
        SCOPED_TRACE(SDL_GetKeyName(p.key));
        EXPECT_TRUE(press(p.key).empty()) << "a settings key reached the game";
        expect_in_force({true, p.volume});
    }
    EXPECT_EQ(controls->view(), (SettingsView{true, 7, MenuItem::BEGIN, true}));
}

// From 8, two presses reach 10 and the other three push against the limit.
TEST_F(Controls, APressAtALimitSavesNothingButShowsTheBarAgain) {
    make();
    for (int i = 0; i < 5; ++i) {
        press(SDLK_EQUALS);
    }
    expect_in_force({true, 10});

    // With the file gone, its mere existence later tells whether a save took place.
    std::filesystem::remove(store_file);
    // An idle frame uses up some of the bar's time. Without it the final equality would hold even
    // if the press at the limit restarted nothing.
    frame({});
    EXPECT_LT(controls->osd_remaining_ms(), OSD_DURATION_MS);
    press(SDLK_EQUALS);
    EXPECT_FALSE(std::filesystem::exists(store_file)) << "an unchanged setting was saved";
    EXPECT_EQ(controls->osd_remaining_ms(), OSD_DURATION_MS);

    // Nine presses go from 10 to 1 and the last three must hold there. The first of them writes
    // the file again, which the check below reads.
    for (int i = 0; i < 12; ++i) {
        press(SDLK_MINUS);
    }
    expect_in_force({true, 1});
}

// The press on frame 10 sets the full time without using any of it. Frame 134 comes 124 frames
// later, at 1984 ms, and still shows the bar; frame 135 reaches 2000 ms and hides it.
TEST_F(Controls, TheBarShowsOnExactlyTheFramesOfItsDuration) {
    make();
    std::vector<bool> shown;
    for (int frame_index = 0; frame_index < 300; ++frame_index) {
        if (frame_index == 10) {
            press(SDLK_m);
        } else {
            frame({});
        }
        shown.push_back(controls->view().osd_visible);
    }
    for (int frame_index = 0; frame_index < 300; ++frame_index) {
        EXPECT_EQ(shown[static_cast<std::size_t>(frame_index)],
                  frame_index >= 10 && frame_index <= 134)
            << "frame " << frame_index;
    }

    // A further key restarts the full time.
    press(SDLK_m);
    // These frames use 1600 ms, so a bar that was not restarted would last only about 25 more
    // frames instead of 125.
    for (int i = 0; i < 100; ++i) {
        frame({});
    }
    press(SDLK_m);
    int visible = 0;
    // The bound of 1000 ends the loop if the bar never hides.
    for (; controls->view().osd_visible && visible < 1000; ++visible) {
        frame({});
    }
    EXPECT_EQ(visible, 125);
}

// Both events must come back unhandled, one for each GUI key, and no preference file may appear.
TEST_F(Controls, GuiModifiedKeysChangeNothingAndShowNoBar) {
    make();
    const std::vector<SDL_Event> left =
        frame({key_down(SDLK_m, KMOD_LGUI), key_down(SDLK_MINUS, KMOD_RGUI)}, GameState::PLAYING);
    EXPECT_EQ(left.size(), 2U);
    EXPECT_EQ(controls->settings(), music_settings::DEFAULT);
    EXPECT_FALSE(controls->view().osd_visible);
    EXPECT_FALSE(std::filesystem::exists(store_file));
}

// Feeds the events to the game's controller and dispatches what it queues, as the
// session does outside PLAYING.
void step_outside_play(game::Game& game, const std::vector<SDL_Event>& events) {
    for (const SDL_Event& event : events) {
        game.input().handle_event(event);
    }
    for (const input::Action action : game.input().tick()) {
        game.dispatch(action);
    }
}

// Rows run BEGIN, MUSIC, VOLUME, OPTIONS. Whatever the controls leave over is fed to a real game,
// so a Return that leaked from another row would start it and fail the state check.
TEST_F(Controls, TheTitleMenuWalk) {
    make();
    game::Game game(3);
    const auto title_frame = [&](SDL_Keycode key) {
        step_outside_play(game, press(key));
        EXPECT_EQ(game.state(), GameState::TITLE) << SDL_GetKeyName(key);
    };
    title_frame(SDLK_DOWN);
    EXPECT_EQ(controls->view().selected, MenuItem::MUSIC);
    title_frame(SDLK_RETURN);
    expect_in_force({false, 8});
    title_frame(SDLK_DOWN);
    EXPECT_EQ(controls->view().selected, MenuItem::VOLUME);
    title_frame(SDLK_RIGHT);
    expect_in_force({false, 9});
    title_frame(SDLK_LEFT);
    expect_in_force({false, 8});
    // Return on the volume row changes nothing.
    title_frame(SDLK_RETURN);
    expect_in_force({false, 8});
    title_frame(SDLK_DOWN);
    EXPECT_EQ(controls->view().selected, MenuItem::OPTIONS);
    // Selecting the row is not yet a request; only Return makes one, and taking it clears it.
    EXPECT_FALSE(controls->take_options_request());
    title_frame(SDLK_RETURN);
    EXPECT_TRUE(controls->take_options_request());
    EXPECT_FALSE(controls->take_options_request()) << "taken once";
    title_frame(SDLK_UP);
    title_frame(SDLK_UP);
    title_frame(SDLK_UP);
    EXPECT_EQ(controls->view().selected, MenuItem::BEGIN);

    // Called directly because title_frame insists that the game is still on the title.
    step_outside_play(game, press(SDLK_RETURN));
    EXPECT_EQ(game.state(), GameState::PLAYING) << "Enter on BEGIN starts the game";
}

TEST_F(Controls, AMenuKeyHeldDownActsAndSavesOnce) {
    struct Case {
        MenuItem row;
        SDL_Keycode key;
        MusicSettings after;
    };
    for (const Case& c : {Case{MenuItem::VOLUME, SDLK_RIGHT, {true, 9}},
                          Case{MenuItem::MUSIC, SDLK_RETURN, {false, 8}}}) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        // The controls refer to the player that make is about to replace, so they have to go
        // first.
        controls.reset();
        make();
        game::Game game(3);
        while (controls->view().selected != c.row) {
            step_outside_play(game, press(SDLK_DOWN));
        }
        step_outside_play(game, press(c.key));
        expect_in_force(c.after);
        std::filesystem::remove(store_file);
        // Half a second of the platform's repeats, one a frame.
        for (int frame_index = 0; frame_index < 30; ++frame_index) {
            // Thirty repeats are an even number of toggles, so the settings check alone would miss
            // repeats acting on the music row. The removed file catches them, because any toggle
            // would save it again.
            step_outside_play(game, frame({key_repeat(c.key)}));
        }
        step_outside_play(game, frame({key_up(c.key)}));
        EXPECT_EQ(controls->settings(), c.after);
        EXPECT_FALSE(std::filesystem::exists(store_file)) << "a repeat saved the file again";
        EXPECT_EQ(game.state(), GameState::TITLE);
    }
}

// Two games built alike get the same arrow key, one through the controls with settings keys mixed
// in and one directly. They must stay equal frame by frame, input state included.
TEST_F(Controls, SettingsKeysDuringPlayLeaveTheGameExactlyAsItWouldBe) {
    make();
    game::Game with_keys(11);
    game::Game without(11);
    for (game::Game* game : {&with_keys, &without}) {
        game->dispatch(input::Action::START);
    }
    const std::vector<SDL_Event> left = frame(
        {key_down(SDLK_m), key_down(SDLK_LEFT), key_down(SDLK_RIGHTBRACKET), key_up(SDLK_LEFT)},
        GameState::PLAYING);
    EXPECT_EQ(controls->settings(), (MusicSettings{false, 9}));
    for (const SDL_Event& event : left) {
        with_keys.input().handle_event(event);
    }
    for (const SDL_Event& event : {key_down(SDLK_LEFT), key_up(SDLK_LEFT)}) {
        without.input().handle_event(event);
    }
    for (int frame_index = 0; frame_index < 4; ++frame_index) {
        with_keys.advance(FRAME_MS);
        without.advance(FRAME_MS);
        EXPECT_EQ(with_keys.board(), without.board()) << "frame " << frame_index;
        EXPECT_EQ(with_keys.active().piece(), without.active().piece()) << "frame " << frame_index;
        EXPECT_EQ(with_keys.hold(), without.hold()) << "frame " << frame_index;
        EXPECT_EQ(with_keys.input(), without.input()) << "frame " << frame_index;
    }
}

TEST_F(Controls, WhilePausedTheMusicChangesButStaysPaused) {
    make();
    player->observe(GameState::PLAYING, 1);
    player->observe(GameState::PAUSED, 1);
    // Drains the calls made by the two observes, so the later check sees only what the keys
    // caused.
    backend->take_calls();
    press(SDLK_MINUS, GameState::PAUSED);
    press(SDLK_m, GameState::PAUSED);
    expect_in_force({false, 7});
    EXPECT_TRUE(player->paused());
    EXPECT_TRUE(backend->take_calls().empty()) << "a settings key moved the transport";
}

// Turning music on after a game over raises the volumes but must not issue a play call.
TEST_F(Controls, AfterAGameOverMusicOnStartsNoTrack) {
    make(MusicSettings{false, 8});
    player->observe(GameState::PLAYING, 1);
    player->observe(GameState::GAME_OVER, 1);
    backend->take_calls();
    press(SDLK_m, GameState::GAME_OVER);
    expect_in_force({true, 8});
    EXPECT_TRUE(backend->take_calls().empty());
    EXPECT_TRUE(controls->view().osd_visible);
}

TEST_F(Controls, AnUnwritablePreferenceFolderKeepsTheSettingInMemory) {
    // A regular file takes the folder's place, so the store cannot create a file beneath it.
    const std::filesystem::path blocker = folder.path() / "blocker";
    std::ofstream(blocker) << "a file where the folder should be";
    make(music_settings::DEFAULT, blocker / "settings.json");
    ::testing::internal::CaptureStderr();
    press(SDLK_m, GameState::PLAYING);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(controls->settings(), (MusicSettings{false, 8}));
    EXPECT_TRUE(controls->view().osd_visible);
    // The new gain applies although the save failed. expect_in_force cannot be used here, since it
    // also expects the file to hold the setting.
    for (const auto& volume : backend->volumes()) {
        EXPECT_EQ(volume, 0.0);
    }
}

TEST_F(Controls, StartFromTheLoadedSettingsWithTheMenuOnBegin) {
    make(MusicSettings{false, 3});
    EXPECT_EQ(controls->view(), (SettingsView{false, 3, MenuItem::BEGIN, false}));
    EXPECT_EQ(controls->menu().selected(), MenuItem::BEGIN);
}

}  // namespace
}  // namespace ntk::music_controls
