// The player's options in the engine: read at the start and put in force, changed only
// between games, and saved in their own file beside the music's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "shell/app.hpp"
#include "tests/support/fixed_clock.hpp"
#include "tests/support/key_events.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/print_sound.hpp"
#include "tests/support/recording_sounds.hpp"
#include "tests/support/surface_helpers.hpp"
#include "tests/support/temp_folder.hpp"

namespace ntk::app {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlayersOptions : public ::testing::Test {
  protected:
    // With `sounds`, the sound player writes there what it asks of its backend.
    std::unique_ptr<Engine> make(std::shared_ptr<testing::SoundRecord> sounds = nullptr) {
        EngineOptions options;
        options.seed = 3;
        options.store = settings_store::SettingsStore(settings_file());
        options.player =
            std::make_unique<audio::MusicPlayer>(1, std::make_unique<audio::SilentBackend>());
        if (sounds) {
            options.sounds = std::make_unique<sound_player::SoundPlayer>(
                std::make_unique<testing::RecordingSounds>(sounds), sound_settings::DEFAULT,
                "/sounds");
        }
        return std::make_unique<Engine>(std::move(options));
    }
    fs::path settings_file() const { return folder_.path() / settings_store::FILE_NAME; }
    fs::path options_file() const { return folder_.path() / options_store::FILE_NAME; }

    static void press(Engine& engine, SDL_Keycode key) {
        const input::PressedKeys none;
        const SDL_Event events[] = {testing::key_down(key), testing::key_up(key)};
        engine.step(17, events, &none);
    }

  private:
    testing::TempFolder folder_;
};

TEST_F(PlayersOptions, TheOptionsBesideTheMusicFileAreInForceFromTheStart) {
    std::ofstream(options_file()) << R"({"das_ms":80,"arr_ms":0,"soft_drop_factor":40,)"
                                     R"("controls":{"HOLD":{"keys":["V","Tab"]}}})";
    const std::unique_ptr<Engine> engine = make();
    EXPECT_EQ(engine->options().handling, (input::Handling{80, 0, 40}));
    EXPECT_EQ(engine->session().game().handling(), (input::Handling{80, 0, 40}));
    EXPECT_EQ(engine->session().game().input().key_map(), engine->bindings().key_map());
    EXPECT_EQ(engine->bindings().key_map().actions_for(SDLK_TAB),
              std::vector{input::Action::HOLD});
    EXPECT_TRUE(engine->bindings().key_map().actions_for(SDLK_c).empty());
}

TEST_F(PlayersOptions, NewOptionsTakeEffectOnlyBetweenGamesAndAreSavedInTheirOwnFile) {
    const std::unique_ptr<Engine> engine = make();
    press(*engine, SDLK_m);  // music off, saved in the music's file
    const std::string music_bytes = read_bytes(settings_file());

    Options chosen = engine->options();
    chosen.handling.das_ms = 100;
    chosen.controls[player_bindings::index_of(Control::HARD_DROP)].keys = {SDLK_w};
    press(*engine, SDLK_RETURN);
    ASSERT_EQ(engine->session().state(), game::GameState::PLAYING);
    EXPECT_THROW(engine->set_options(chosen), std::logic_error);
    press(*engine, SDLK_p);
    ASSERT_EQ(engine->session().state(), game::GameState::PAUSED);
    EXPECT_THROW(engine->set_options(chosen), std::logic_error);
    EXPECT_EQ(engine->options(), Options{});
    EXPECT_FALSE(fs::exists(options_file()));

    // Back on the title screen of another engine, as a player would find it.
    const std::unique_ptr<Engine> next = make();
    next->set_options(chosen);
    EXPECT_EQ(next->session().game().handling().das_ms, 100);
    EXPECT_EQ(next->bindings().key_map().actions_for(SDLK_w),
              std::vector{input::Action::HARD_DROP});
    EXPECT_EQ(options_store::OptionsStore(options_file()).load(), chosen);
    EXPECT_EQ(read_bytes(settings_file()), music_bytes);

    Options clashing = chosen;
    clashing.controls[player_bindings::index_of(Control::HOLD)].keys = {SDLK_w};
    EXPECT_THROW(next->set_options(clashing), std::logic_error);
    EXPECT_EQ(next->options(), chosen);
    EXPECT_EQ(next->bindings().key_map().actions_for(SDLK_w),
              std::vector{input::Action::HARD_DROP});
}

}  // namespace
}  // namespace ntk::app

namespace ntk::app {
namespace {

// The whole round with the keyboard alone: the card opened from the title menu, the
// handling changed, a key bound, the card left, a game played with them, and the next
// start finding them kept.
TEST_F(PlayersOptions, TheKeyboardAloneSetsTheOptionsOnTheCardAndTheyAreKept) {
    const std::unique_ptr<Engine> engine = make();
    const auto keys = [&](std::initializer_list<SDL_Keycode> taps) {
        for (const SDL_Keycode key : taps) {
            press(*engine, key);
        }
    };
    keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN});
    EXPECT_FALSE(engine->screen().options_card);
    keys({SDLK_RETURN});
    ASSERT_TRUE(engine->screen().options_card);
    EXPECT_EQ(engine->screen().state, game::GameState::TITLE);

    keys({SDLK_RIGHT, SDLK_RIGHT});                    // DAS 190
    keys({SDLK_DOWN, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT});  // ARR 0
    keys({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});         // the focus pause off
    keys({SDLK_DOWN, SDLK_LEFT});                      // the sounds off
    keys({SDLK_DOWN, SDLK_LEFT, SDLK_LEFT});           // and their volume 6
    keys({SDLK_m});                                    // music off: the settings keys work here
    for (int row = 0; row < 7; ++row) {
        keys({SDLK_DOWN});                             // down to HOLD
    }
    keys({SDLK_RETURN, SDLK_v});                       // V joins HOLD
    keys({SDLK_RETURN, SDLK_x});                       // X is ROTATE CW's: refused
    EXPECT_EQ(engine->options_card().view().line, "X IS BOUND TO ROTATE CW");
    keys({SDLK_RETURN, SDLK_ESCAPE});                  // waiting, cancelled
    EXPECT_TRUE(engine->screen().options_card);
    keys({SDLK_ESCAPE});                               // the card is left
    EXPECT_FALSE(engine->screen().options_card);
    EXPECT_FALSE(engine->controls().settings().enabled);

    Options expected;
    expected.handling = {190, 0, gravity::SOFT_DROP_MULTIPLIER};
    expected.pause_on_focus_loss = false;
    expected.sounds = {false, 6};
    expected.controls[player_bindings::index_of(Control::HOLD)].keys.push_back(SDLK_v);
    EXPECT_EQ(engine->options(), expected);

    keys({SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN});
    ASSERT_EQ(engine->session().state(), game::GameState::PLAYING);
    keys({SDLK_v});
    EXPECT_TRUE(engine->session().game().hold().kind()) << "V holds";

    EXPECT_EQ(make()->options(), expected) << "kept for the next start";
}

}  // namespace
}  // namespace ntk::app

namespace ntk::app {
namespace {

// The sounds' setting lives in options.json: the sound player takes it at the start, and
// at once from a change on the card; the JSON line's sounds are those it started.
using sound_names::Sound;

fs::path sound_file(Sound sound) {
    return fs::path("/sounds") / sound_names::file_name(sound);
}

TEST_F(PlayersOptions, TheSoundPlayerTakesTheSoundsSettingFromTheOptionsFile) {
    struct Case {
        const char* label;
        const char* file;  // none: no options.json
        double gain;
        std::vector<Sound> started;
    };
    const std::vector<Case> cases = {
        {"no file", nullptr, music_settings::gain(8), {Sound::MENU_CONFIRM}},
        {"a quieter step", R"({"schema":1,"sound_volume":3})", music_settings::gain(3),
         {Sound::MENU_CONFIRM}},
        {"the loudest step", R"({"sound_volume":10})", music_settings::gain(10),
         {Sound::MENU_CONFIRM}},
        {"off, whatever the volume", R"({"sounds_enabled":false,"sound_volume":5})", 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(options_file());
        if (c.file) {
            std::ofstream(options_file()) << c.file;
        }
        const auto sounds = std::make_shared<testing::SoundRecord>();
        const std::unique_ptr<Engine> engine = make(sounds);
        ASSERT_EQ(sounds->volumes.size(), sound_names::SOUND_COUNT);
        for (const std::optional<double>& volume : sounds->volumes) {
            EXPECT_EQ(volume, c.gain);
        }
        press(*engine, SDLK_RETURN);  // a game begins
        ASSERT_EQ(engine->session().state(), game::GameState::PLAYING);
        EXPECT_EQ(engine->last_sounds(), c.started);
        std::vector<fs::path> played;
        for (const Sound sound : c.started) {
            played.push_back(sound_file(sound));
        }
        EXPECT_EQ(sounds->played, played);
    }
}

TEST_F(PlayersOptions, TheSoundsSetOnTheCardAreObeyedAtOnceAndKept) {
    const auto sounds = std::make_shared<testing::SoundRecord>();
    const std::unique_ptr<Engine> engine = make(sounds);
    const auto keys = [&](std::initializer_list<SDL_Keycode> taps) {
        for (const SDL_Keycode key : taps) {
            press(*engine, key);
        }
    };
    const auto every_volume_is = [&](double gain) {
        return std::all_of(sounds->volumes.begin(), sounds->volumes.end(),
                           [gain](const std::optional<double>& volume) { return volume == gain; });
    };
    keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});  // the card
    ASSERT_TRUE(engine->screen().options_card);
    for (int row = 0; row < 5; ++row) {
        keys({SDLK_DOWN});  // down to SOUND VOLUME
    }
    keys({SDLK_LEFT});
    EXPECT_TRUE(every_volume_is(music_settings::gain(7))) << "the next frame's sound is quieter";
    keys({SDLK_UP, SDLK_RETURN});  // SOUNDS off
    EXPECT_TRUE(every_volume_is(0.0)) << "a sound still ringing falls silent";
    const std::size_t played_before = sounds->played.size();
    keys({SDLK_ESCAPE, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN});  // out, up to BEGIN, begin
    ASSERT_EQ(engine->session().state(), game::GameState::PLAYING);
    EXPECT_EQ(sounds->played.size(), played_before) << "the menu's moves and the start are silent";
    EXPECT_TRUE(engine->last_sounds().empty());
    EXPECT_EQ(options_store::OptionsStore(options_file()).load().sounds, (SoundSettings{false, 7}));

    const auto next_sounds = std::make_shared<testing::SoundRecord>();
    const std::unique_ptr<Engine> next = make(next_sounds);
    EXPECT_EQ(next->sounds().settings(), (SoundSettings{false, 7})) << "kept for the next start";
}

TEST_F(PlayersOptions, ASoundsSettingThatCannotBeSavedStaysInForce) {
    fs::create_directory(options_file());  // a folder where the file should be
    const auto sounds = std::make_shared<testing::SoundRecord>();
    ::testing::internal::CaptureStderr();
    const std::unique_ptr<Engine> engine = make(sounds);
    for (const SDL_Keycode key : {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) {
        press(*engine, key);  // the card
    }
    for (int row = 0; row < 5; ++row) {
        press(*engine, SDLK_DOWN);  // down to SOUND VOLUME
    }
    press(*engine, SDLK_LEFT);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("options.json"), std::string::npos) << said;
    EXPECT_EQ(engine->options().sounds, (SoundSettings{true, 7}));
    EXPECT_EQ(sounds->volumes.front(), music_settings::gain(7));
    EXPECT_TRUE(fs::is_directory(options_file()));
}

// The card is a screen of its own: the frame loop changes scene when it opens and when
// it is left, as it does when the game's state changes.
TEST(OptionsScreen, TheCardIsDrawnOverTheTitleWhileItIsOpen) {
    const testing::SurfacePtr target = testing::window_layer(1);
    std::vector<std::vector<SDL_Event>> frames = {
        {testing::key_down(SDLK_DOWN)},   {testing::key_up(SDLK_DOWN)},
        {testing::key_down(SDLK_DOWN)},   {testing::key_up(SDLK_DOWN)},
        {testing::key_down(SDLK_DOWN)},   {testing::key_up(SDLK_DOWN)},
        {testing::key_down(SDLK_RETURN)}, {testing::key_up(SDLK_RETURN)},
        {},                               {testing::key_down(SDLK_ESCAPE)},
        {testing::key_up(SDLK_ESCAPE)},   {}};
    ApplicationOptions options;
    options.target = target.get();
    options.clock = std::make_shared<testing::FixedClock>(16.0);
    options.store = settings_store::SettingsStore::in_memory();
    options.player =
        std::make_unique<audio::MusicPlayer>(1, std::make_unique<audio::SilentBackend>());
    // Counted here: each run counts its own frames from 0.
    std::size_t next = 0;
    options.input_source = [&](std::int64_t) {
        return FrameInput{frames.at(next++), input::PressedKeys{}};
    };
    Application app(std::move(options));
    const auto overlay_alpha = [&] {
        return testing::pixel_alpha(app.stack().layer(render::LAYER_OVERLAY), 640, 400);
    };
    app.run(9);
    EXPECT_TRUE(app.engine().screen().options_card);
    EXPECT_EQ(overlay_alpha(), 255);
    app.run(3);
    EXPECT_FALSE(app.engine().screen().options_card);
    EXPECT_EQ(overlay_alpha(), 0);
    EXPECT_EQ(app.session().state(), game::GameState::TITLE);
}

}  // namespace
}  // namespace ntk::app

namespace ntk::app {
namespace {

TEST_F(PlayersOptions, LeftAndRightOnTheBeginRowChooseTheModeWhichIsKept) {
    const std::unique_ptr<Engine> engine = make();
    press(*engine, SDLK_RIGHT);
    EXPECT_EQ(engine->options().mode, run::Mode::SPRINT);
    EXPECT_EQ(engine->view().mode, run::Mode::SPRINT);
    press(*engine, SDLK_d);
    press(*engine, SDLK_RIGHT);  // no further than the last
    EXPECT_EQ(engine->options().mode, run::Mode::ULTRA);
    press(*engine, SDLK_a);
    EXPECT_EQ(options_store::OptionsStore(options_file()).load().mode, run::Mode::SPRINT);

    press(*engine, SDLK_DOWN);  // the music row: Right there is the music's
    press(*engine, SDLK_RIGHT);
    press(*engine, SDLK_UP);
    EXPECT_EQ(engine->options().mode, run::Mode::SPRINT);
    EXPECT_FALSE(engine->controls().settings().enabled);

    press(*engine, SDLK_RETURN);
    ASSERT_EQ(engine->session().state(), game::GameState::PLAYING);
    EXPECT_EQ(engine->session().game().mode(), run::Mode::SPRINT);
    press(*engine, SDLK_LEFT);  // in play it moves the piece
    EXPECT_EQ(engine->options().mode, run::Mode::SPRINT);

    const std::unique_ptr<Engine> next = make();
    EXPECT_EQ(next->session().game().mode(), run::Mode::SPRINT);
}

}  // namespace
}  // namespace ntk::app
