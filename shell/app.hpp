#pragma once
// The application shell: where the simulation and the window meet.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/audio.hpp"
#include "audio/bindings.hpp"
#include "audio/music_controls.hpp"
#include "audio/settings_store.hpp"
#include "shell/controllers.hpp"
#include "shell/display.hpp"
#include "shell/drawing_resources.hpp"
#include "shell/frame_loop.hpp"
#include "shell/gamepad.hpp"
#include "shell/render_stack.hpp"
#include "shell/scenes.hpp"
#include "shell/window.hpp"
#include "shell/window_keys.hpp"

#include "rules/game.hpp"
#include "rules/input.hpp"
#include "rules/scoring.hpp"
#include "screens/effects.hpp"

namespace ntk::app {

inline constexpr std::int64_t DEFAULT_START_LEVEL = scoring::STARTING_LEVEL;
inline constexpr std::int64_t MIN_START_LEVEL = scoring::STARTING_LEVEL;
// The highest start level the command line accepts. Every count a game shows has a field
// of fixed width: the LINES readout holds nine digits of the text face and the pause
// card's state line holds about 27 digits of score, level and lines together. A game
// begun here still has room for ten thousand more lines, all cleared four at a time (the
// fastest the score grows), before any field is outgrown; ten times higher it has not.
// Without the cap a game begun higher could end the program at its first pause or in its
// first ten lines, when a count no longer fits and its drawing is refused.
inline constexpr std::int64_t MAX_START_LEVEL = 100'000;

// The start level given, when it lies in MIN_START_LEVEL..MAX_START_LEVEL; otherwise
// raises invalid_argument "start level must be at least 1; got {level}" or "start level
// must be at most 100000; got {level}".
std::int64_t checked_start_level(std::int64_t level);

// The start level a command line gives as text, for every program that takes one: a
// decimal whole number, a leading sign allowed, checked as above. Raises invalid_argument
// with the message a player is shown, for example "start level must be a whole number;
// got 'ten'"; a number past 64 bits is named as it was typed.
std::int64_t start_level_from_text(const std::string& text);

// The accepted start levels as a help text names them: "from 1 to 100000".
std::string start_level_range();

// Credits a game that has just been reset with the lines its start level implies, so
// the first clear continues the progression. Returns the lines credited; a level below
// MIN_START_LEVEL or above MAX_START_LEVEL raises invalid_argument.
std::int64_t apply_start_level(game::Game& game, std::int64_t level);

// One game with its effect driver and the start level it enters play at. Holds no
// surface, clock or loop, so anything that supplies elapsed milliseconds can step it.
class Session {
  public:
    explicit Session(std::optional<std::uint64_t> seed = std::nullopt,
                     std::int64_t start_level = DEFAULT_START_LEVEL,
                     std::optional<effects::EffectDriver> effects = std::nullopt);

    game::Game& game() { return game_; }
    const game::Game& game() const { return game_; }
    game::GameState state() const { return game_.state(); }
    bool quit_requested() const { return game_.quit_requested(); }
    const effects::EffectDriver& effects() const { return effects_; }
    // The scene for the game's current state, reading the live game, timeline and view.
    render::Scene scene(scenes::ViewSource view_source = nullptr) const;
    std::int64_t start_level() const { return start_level_; }

    // One frame: the events to the input controller (SDL's queue when absent), held
    // keys reconciled (SDL's keyboard when absent), control actions dispatched outside
    // PLAYING, the start level applied to a game that has just begun, then the effect
    // driver's advance. Returns the simulation ticks run.
    int step(double dt_ms, std::optional<std::span<const SDL_Event>> events = std::nullopt,
             const input::PressedKeys* pressed = nullptr);

  private:
    // Offers the queued control actions to a game that is not playing; true when a
    // START or RESTART began a fresh game.
    bool dispatch_control_actions();

    game::Game game_;
    effects::EffectDriver effects_;
    std::int64_t start_level_;
};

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

// What one run of the application did.
struct RunStats {
    std::int64_t frames = 0;
    std::int64_t advanced = 0;
    double simulated_ms = 0.0;
    std::map<std::string, std::int64_t> frames_by_state;
    bool quit_requested = false;
};

// One frame's input from a driver: its events and pressed-key snapshot; an absent
// member means SDL is read instead.
struct FrameInput {
    std::optional<std::vector<SDL_Event>> events;
    std::optional<input::PressedKeys> pressed;
};
using InputSource = std::function<FrameInput(std::int64_t frame)>;

struct EngineOptions {
    std::optional<std::uint64_t> seed;
    std::int64_t start_level = DEFAULT_START_LEVEL;
    // The preference store; without one, the player's own (settings_store::player_store).
    std::optional<settings_store::SettingsStore> store;
    // A player of the caller's; without one a player over the real mixer is made.
    std::unique_ptr<audio::MusicPlayer> player;
};

// Everything a frame does before it is drawn: the session with its music player and the
// settings controls, built in the order the start needs (session, preferences, player
// decoding every track, controls) and stepped in the frame's order.
class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    // The controls read the binding set where it stands, so the engine stays put.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Session& session() { return session_; }
    const Session& session() const { return session_; }
    audio::MusicPlayer& player() { return *player_; }
    const audio::MusicPlayer& player() const { return *player_; }
    const music_controls::MusicControls& controls() const { return controls_; }

    // The one binding set every input is read from: the controls here, and the window
    // keys and the pads of the application, read it where it stands.
    const bindings::Bindings& bindings() const { return bindings_; }
    // Replaces it in place and hands the game's controller the new key map, which
    // forgets the keys held under the old one.
    void set_bindings(bindings::Bindings bindings);

    // The settings keys come off the events (judged by the state the frame began in),
    // the session steps with the rest, the player observes. Returns the ticks run.
    int step(double dt_ms, std::span<const SDL_Event> events, const input::PressedKeys* pressed);
    int last_ticks() const { return last_ticks_; }
    // The scene for the current state, drawing the settings from the live controls.
    render::Scene scene() const;

  private:
    Session session_;
    bindings::Bindings bindings_ = bindings::defaults();
    settings_store::SettingsStore store_;
    music_settings::MusicSettings loaded_settings_;
    std::unique_ptr<audio::MusicPlayer> player_;
    music_controls::MusicControls controls_;
    int last_ticks_ = 0;
};

struct ApplicationOptions {
    std::optional<std::uint64_t> seed;
    std::int64_t start_level = DEFAULT_START_LEVEL;
    // A driver's own target; without one the window is opened.
    SDL_Surface* target = nullptr;
    // How the window is opened ("surface" or "hidpi"); without one, the platform decides.
    std::optional<hidpi::Presentation> presentation;
    std::shared_ptr<render::FrameClock> clock;
    // What shows the frames, used as given (its push decides where they go); without
    // one, a presenter reporting to standard error that pushes through the window's
    // display, or shows nothing of a driver's own target.
    std::shared_ptr<render::FramePresenter> presenter;
    int fps = render::RENDER_TARGET_FPS;
    std::string caption{render::WINDOW_CAPTION};
    InputSource input_source;
    // The preference store; without one, the player's own (settings_store::player_store).
    std::optional<settings_store::SettingsStore> store;
    // A player of the caller's; without one a player over the real mixer is made.
    std::unique_ptr<audio::MusicPlayer> player;
    // How the game controller subsystem is started, and where a controller that cannot
    // be used (or a subsystem that cannot start) is reported.
    controllers::StartSubsystem start_controllers = controllers::start_sdl_controllers;
    std::ostream* controller_notes = nullptr;  // standard error when absent
};

// The window, the layer stack and the frame loop attached to one session, with the
// music player and the settings controls.
class Application {
  public:
    explicit Application(ApplicationOptions options = {});
    // The presenter's push holds the display where it is, so the application stays put.
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Engine& engine() { return engine_; }
    const Engine& engine() const { return engine_; }
    Session& session() { return engine_.session(); }
    const Session& session() const { return engine_.session(); }
    render::RenderStack& stack() { return *stack_; }
    render::DrawingResources& drawing() { return drawing_; }
    SDL_Surface& target() { return stack_->target(); }
    // The window's owner; null with a driver's own target.
    render::Display* display() { return display_ ? &*display_ : nullptr; }
    audio::MusicPlayer& player() { return engine_.player(); }
    const music_controls::MusicControls& controls() const { return engine_.controls(); }
    const controllers::Controllers& controllers() const { return controllers_; }
    const gamepad::PadKeys& pad_keys() const { return pad_keys_; }

    // Runs one frame loop per stay in a game state until the window is closed or
    // `max_frames` frames have been stepped.
    RunStats run(std::optional<std::int64_t> max_frames = std::nullopt);

  private:
    // One frame's work before drawing; false ends the state-run without drawing.
    bool step_frame(double dt_ms, game::GameState noted_state, RunStats& stats);
    // After a run that ended on a changed output or a failed push: the display rebuilt
    // or recovered, and the stack and loop moved to its target when that is new.
    void mend_display(const render::FrameStats& ended);
    // The window's own keys taken out of the frame's events and acted on.
    std::vector<SDL_Event> take_window_keys(std::vector<SDL_Event> events);
    // The keys down this frame: the driver's snapshot, else SDL's keyboard for the keys
    // that matter, with every key a controller holds.
    input::PressedKeys pressed_keys(const std::optional<input::PressedKeys>& given);
    void replace_target(SDL_Surface& target);

    Engine engine_;
    // What every frame is drawn with. Made before the stack that draws with it, and freed
    // after the stack but before the engine: whatever the application frees, it frees
    // inside the SdlRun that every program makes first.
    render::DrawingResources drawing_;
    // Rebuilt and recovered in place, never replaced: the presenter pushes through it.
    std::optional<render::Display> display_;
    SDL_Surface* target_;
    std::unique_ptr<render::RenderStack> stack_;
    std::unique_ptr<render::FrameLoop> loop_;
    InputSource input_source_;
    window_keys::WindowKeys window_keys_{engine_.bindings()};
    controllers::Controllers controllers_;
    gamepad::PadKeys pad_keys_{engine_.bindings()};
};

// The line that refuses to start when SDL found no display and fell back to a driver that
// draws offscreen, one that SDL_VIDEODRIVER (`requested`) did not name: the game would
// run, and play music, with no window to see or close. None for any other driver.
std::optional<std::string> no_display_refusal(std::string_view driver, std::string_view requested);

// The warning printed after the start line when the driver draws offscreen (asked for,
// or the start would have been refused), so a run with no window can be told from a
// broken one; none for a driver with a window.
std::optional<std::string> offscreen_warning(std::string_view driver);

// What a program that draws or decodes runs under, held from its start to its exit.
// Whatever draws or decodes (an application with its drawing resources and its music
// player, a benchmark's own caches) is made after it and freed before it, so every face,
// surface and chunk is freed while the libraries that made it are still up; on every way
// out it then closes the audio output and stops SDL_mixer, SDL_ttf and SDL, in that order.
class SdlRun {
  public:
    SdlRun() = default;
    ~SdlRun();
    SdlRun(const SdlRun&) = delete;
    SdlRun& operator=(const SdlRun&) = delete;
};

// The program: parse, build, report, run, summarise, shut SDL down. Returns the exit status.
// `options` are the application's but for the start level, which the command line gives;
// a test program passes its own input source there, the game passes none.
int main(const std::vector<std::string>& args, ApplicationOptions options = {});

}  // namespace ntk::app
