#pragma once
// The application shell: where the simulation and the window meet.
#include <SDL.h>

#include <cstdint>
#include <functional>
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
#include "audio/options.hpp"
#include "audio/options_card.hpp"
#include "audio/options_store.hpp"
#include "audio/records_store.hpp"
#include "audio/settings_store.hpp"
#include "audio/sound_names.hpp"
#include "audio/sound_player.hpp"
#include "shell/controllers.hpp"
#include "shell/display.hpp"
#include "shell/drawing_resources.hpp"
#include "shell/frame_lines.hpp"
#include "shell/frame_loop.hpp"
#include "shell/gamepad.hpp"
#include "shell/render_stack.hpp"
#include "shell/scenes.hpp"
#include "shell/session.hpp"
#include "shell/window.hpp"
#include "shell/window_keys.hpp"

#include "rules/game.hpp"
#include "rules/input.hpp"
#include "screens/effects.hpp"

namespace ntk::app {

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

// What the options card takes from a frame while it is open: the keyboard's own key
// events and the pad inputs pressed, as they came (the card must tell a pad's button from
// the key that stands for it on the title).
struct CardInput {
    std::vector<SDL_Event> keyboard;
    std::vector<bindings::Input> pad;
};

// What the frame shows: the game's state, and on the title the options card or not.
struct Screen {
    game::GameState state;
    bool options_card = false;
    friend bool operator==(const Screen&, const Screen&) = default;
};

struct EngineOptions {
    std::optional<std::uint64_t> seed;
    std::int64_t start_level = DEFAULT_START_LEVEL;
    // The preference store; without one, the player's own (settings_store::player_store).
    std::optional<settings_store::SettingsStore> store;
    // The options' store; without one, options.json beside the preference store's file.
    std::optional<options_store::OptionsStore> options_store;
    // A player of the caller's; without one a player over the real mixer is made.
    std::unique_ptr<audio::MusicPlayer> player;
    // A sound player of the caller's; without one a player over the real mixer is made.
    // Either way it takes the sounds' setting from the options.
    std::unique_ptr<sound_player::SoundPlayer> sounds;
    // The records' store; without one, records.json beside the preference store's file.
    std::optional<records_store::RecordsStore> records_store = std::nullopt;
    // Today's date as a record keeps it ("2026-12-18"); without it, the local date.
    std::function<std::string()> today = nullptr;
};

// The local date, "YYYY-MM-DD".
std::string local_date();

// Everything a frame does before it is drawn: the session with its music player, the
// settings controls and the sound effects, built in the order the start needs (session,
// preferences, player decoding every track, controls, sounds) and stepped in the frame's
// order.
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
    // What the title, the volume bar and the end card show: the controls' view with the
    // mode, its best run and the rank the last run entered at.
    settings_view::SettingsView view() const;
    const sound_player::SoundPlayer& sounds() const { return *sounds_; }

    // The one binding set every input is read from: the controls here, and the window
    // keys and the pads of the application, read it where it stands.
    const bindings::Bindings& bindings() const { return bindings_; }
    // Replaces it in place and hands the game's controller the new key map, which
    // forgets the keys held under the old one.
    void set_bindings(bindings::Bindings bindings);

    // The player's options, loaded at the start and in force.
    const Options& options() const { return options_; }
    // Puts new options in force and saves them (a failed save keeps them in memory): the
    // bindings their controls make, their handling and mode, which change only between games,
    // and the sounds' setting, obeyed from the next sound on.
    // Raises logic_error, changing nothing, while a game is in play or paused, or for
    // controls that clash.
    void set_options(const Options& options);

    // While the options card is open it takes the frame's key events and pad presses
    // (`card_input`, or the key events of `events` when a driver hands none) and leaves the
    // game the rest; the settings keys still work. A pause tap follows an event that takes
    // the focus away from a game in play (when the options ask for it); the settings keys
    // come off the events (judged by the state the frame began in), the session steps with
    // the rest, the player observes, the sounds the frame earned start, and Enter on the
    // title's OPTIONS row opens the card. Returns the ticks run.
    int step(double dt_ms, std::span<const SDL_Event> events, const input::PressedKeys* pressed,
             const CardInput* card_input = nullptr);
    int last_ticks() const { return last_ticks_; }
    // The sounds the last step started, in the order they started: none while the options
    // have the sounds off, whatever their volume; with no audio device, those it would
    // have started.
    const std::vector<sound_names::Sound>& last_sounds() const { return last_sounds_; }
    Screen screen() const { return {session_.state(), card_.is_open()}; }
    const options_card::OptionsCard& options_card() const { return card_; }
    // The scene for the current screen, drawing the settings from the live controls.
    render::Scene scene() const;
    // Every mode's best runs, loaded at the start; a run that ends with a result enters
    // them and they are saved at once (a failed save keeps them in memory).
    const records_store::Table& records() const { return records_; }
    // Where the run that ended last entered its mode's records (1 for a new record); none
    // when it did not, or while a run is in play.
    std::optional<std::size_t> last_rank() const { return last_rank_; }

  private:
    // The bindings, handling and sounds' setting of `options`, in force.
    void apply(const Options& options);
    // The open card's share of the frame; returns the events left for the rest.
    std::vector<SDL_Event> drive_card(std::span<const SDL_Event> events,
                                      const CardInput& card_input);
    void take(const options_card::Outcome& outcome);
    // Left and Right on the title's BEGIN row: the mode `steps` on, kept in the options.
    void choose_mode(int steps);
    // The frame, handed in as `given` with `pressed`, to the run's recording: a run begun
    // in it starts a new one, a run that ended in it enters the records.
    void record_frame(double dt_ms, std::span<const SDL_Event> given,
                      const input::PressedKeys* pressed, game::GameState state_before,
                      std::int64_t runs_before);
    // The run just ended, entered in its mode's records when it has a result: a marathon
    // that topped out, a sprint or an ultra that reached its end.
    void enter_record(std::vector<std::string> frames);

    Session session_;
    bindings::Bindings bindings_ = bindings::defaults();
    settings_store::SettingsStore store_;
    options_store::OptionsStore options_store_;
    Options options_;
    music_settings::MusicSettings loaded_settings_;
    std::unique_ptr<audio::MusicPlayer> player_;
    music_controls::MusicControls controls_;
    options_card::OptionsCard card_;
    std::unique_ptr<sound_player::SoundPlayer> sounds_;
    records_store::RecordsStore records_store_;
    records_store::Table records_;
    std::function<std::string()> today_;
    frame_lines::RunRecorder recorder_;
    std::optional<std::size_t> last_rank_;
    int last_ticks_ = 0;
    std::vector<sound_names::Sound> last_sounds_;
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
    // The options' store; without one, options.json beside the preference store's file.
    std::optional<options_store::OptionsStore> options_store;
    // A player of the caller's; without one a player over the real mixer is made.
    std::unique_ptr<audio::MusicPlayer> player;
    // A sound player of the caller's (as the engine's).
    std::unique_ptr<sound_player::SoundPlayer> sounds;
    // The records' store (as the engine's).
    std::optional<records_store::RecordsStore> records_store = std::nullopt;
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
    bool step_frame(double dt_ms, Screen noted, RunStats& stats);
    bool step_frame(double dt_ms, game::GameState noted_state, RunStats& stats);
    // Asks the clock for the next frame where the game's ticks fall best for it.
    void aim_next_frame();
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

}  // namespace ntk::app
