#include "shell/app.hpp"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "audio/music_tiers.hpp"
#include "audio/player_bindings.hpp"
#include "audio/sound_cues.hpp"
#include "rules/gravity.hpp"
#include "shell/pause_tap.hpp"

namespace ntk::app {

namespace {

std::vector<SDL_Event> drain_sdl_events() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        events.push_back(event);
    }
    return events;
}

settings_store::SettingsStore store_or_default(
    std::optional<settings_store::SettingsStore>& given) {
    if (given) {
        return std::move(*given);
    }
    return settings_store::player_store();
}

options_store::OptionsStore options_store_or_default(
    std::optional<options_store::OptionsStore>& given, const settings_store::SettingsStore& store) {
    if (given) {
        return std::move(*given);
    }
    return options_store::OptionsStore::beside(store);
}

// A supplied player takes the loaded settings; otherwise one is made over the real
// mixer, decoding every track before the window opens.
std::unique_ptr<audio::MusicPlayer> player_for(std::unique_ptr<audio::MusicPlayer> given,
                                               std::int64_t start_level,
                                               const music_settings::MusicSettings& settings) {
    if (given) {
        given->apply_settings(settings);
        return given;
    }
    return std::make_unique<audio::MusicPlayer>(start_level, nullptr, music_tiers::track_paths(),
                                                settings);
}

// A supplied sound player takes the setting; otherwise one is made over the real mixer,
// loading every sound before the window opens.
std::unique_ptr<sound_player::SoundPlayer> sounds_for(
    std::unique_ptr<sound_player::SoundPlayer> given, const SoundSettings& settings) {
    if (given) {
        given->apply_settings(settings);
        return given;
    }
    return std::make_unique<sound_player::SoundPlayer>(nullptr, settings);
}

}  // namespace

Engine::Engine(EngineOptions options)
    : session_(options.seed, options.start_level),
      store_(store_or_default(options.store)),
      options_store_(options_store_or_default(options.options_store, store_)),
      options_(options_store_.load()),
      loaded_settings_(store_.load()),
      player_(player_for(std::move(options.player), session_.start_level(), loaded_settings_)),
      controls_(loaded_settings_, store_, *player_, bindings_),
      sounds_(sounds_for(std::move(options.sounds), options_.sounds)),
      records_store_(options.records_store ? std::move(*options.records_store)
                                           : records_store::RecordsStore::beside(store_)),
      records_(records_store_.load()),
      today_(options.today ? std::move(options.today) : local_date) {
    apply(options_);
}

std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    }
    return text;
}

void Engine::choose_mode(int steps) {
    // A game begun in this very frame has its mode already; the choice waits for the title.
    if (steps == 0 || session_.state() != game::GameState::TITLE) {
        return;
    }
    Options chosen = options_;
    chosen.mode = options::stepped_mode(options_.mode, steps);
    if (chosen != options_) {
        set_options(chosen);
    }
}

settings_view::SettingsView Engine::view() const {
    settings_view::SettingsView view = controls_.view();
    view.mode = options_.mode;
    view.best = records_store::best(records_, options_.mode);
    view.rank = last_rank_;
    return view;
}

void Engine::record_frame(double dt_ms, std::span<const SDL_Event> given,
                          const input::PressedKeys* pressed, game::GameState state_before,
                          std::int64_t runs_before) {
    const game::Game& game = session_.game();
    if (game.runs_begun() != runs_before) {
        // Begun outside play, the run played the whole frame; begun again in play, it
        // starts on the next one.
        recorder_.begin(state_before == game::GameState::PLAYING ? 0.0 : dt_ms, pressed);
        last_rank_.reset();
    } else {
        recorder_.add(dt_ms, given, pressed);
    }
    if (recorder_.recording() && game.state() == game::GameState::GAME_OVER) {
        enter_record(recorder_.finish());
    }
}

void Engine::enter_record(std::vector<std::string> frames) {
    const game::Game& game = session_.game();
    const run::RunStats& run = game.run();
    if (run.mode != run::Mode::MARATHON && !run.finished) {
        return;  // a sprint or an ultra that topped out has no result
    }
    last_rank_ = records_store::enter(
        records_, records_store::Record{.mode = run.mode,
                                        .ticks = run.ticks,
                                        .score = game.score(),
                                        .lines = run.lines,
                                        .pieces = run.pieces,
                                        .level = game.level(),
                                        .start_level = session_.start_level(),
                                        .date = today_(),
                                        .seed = game.run_seed(),
                                        // Unchanged since the run began: the options change
                                        // only between games.
                                        .options = options_store::to_text(options_),
                                        .frames = std::move(frames)});
    if (last_rank_) {
        // A failed save has said so on standard error; the table stands in memory.
        static_cast<void>(records_store_.save(records_));
    }
}

void Engine::set_bindings(bindings::Bindings bindings) {
    bindings_ = std::move(bindings);
    session_.game().input().set_key_map(bindings_.key_map());
}

void Engine::apply(const Options& options) {
    // Both checked before either changes: the bindings for a clash, the game for a game
    // in progress, whose piece has time counted under the old handling.
    bindings::Bindings made = player_bindings::bindings_for(options.controls);
    session_.game().set_handling(options.handling);
    session_.game().set_mode(options.mode);
    set_bindings(std::move(made));
    sounds_->apply_settings(options.sounds);
}

void Engine::set_options(const Options& options) {
    apply(options);
    options_ = options;
    // A failed save has said so on standard error; the options stand in memory.
    static_cast<void>(options_store_.save(options_));
}

int Engine::step(double dt_ms, std::span<const SDL_Event> given,
                 const input::PressedKeys* pressed, const CardInput* card_input) {
    const sound_cues::Observation before = sound_cues::observe(session_.game(), controls_.view());
    const game::GameState state_before = session_.state();
    const std::int64_t runs_before = session_.game().runs_begun();
    std::vector<SDL_Event> events(given.begin(), given.end());
    const bool card_was_open = card_.is_open();
    if (card_was_open) {
        events = drive_card(events, card_input ? *card_input : CardInput{events, {}});
    }
    if (options_.pause_on_focus_loss) {
        const input::InputController& input = session_.game().input();
        events = pause_tap::after_focus_loss(events, session_.state(), bindings_,
                                             [&](SDL_Keycode key) {
                                                 const auto& held = input.held_keys();
                                                 return std::find(held.begin(), held.end(), key) !=
                                                            held.end() ||
                                                        (pressed && pressed->contains(key));
                                             });
    }
    const std::vector<SDL_Event> for_game = controls_.route(events, session_.state(), dt_ms);
    last_ticks_ = session_.step(dt_ms, std::span<const SDL_Event>(for_game), pressed);
    record_frame(dt_ms, given, pressed, state_before, runs_before);
    player_->observe(session_.state(), session_.game().level());
    last_sounds_.clear();
    if (options_.sounds.enabled) {
        last_sounds_ =
            sound_cues::started(before, sound_cues::observe(session_.game(), controls_.view()));
    }
    sounds_->play(last_sounds_);
    if (controls_.take_options_request() && !card_was_open &&
        session_.state() == game::GameState::TITLE) {
        card_.open(options_);
    }
    choose_mode(controls_.take_mode_steps());
    return last_ticks_;
}

namespace {

using options_card::Move;

bool is_key_event(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
}

bool is_button(const bindings::Input& input, SDL_GameControllerButton button) {
    const auto* pad = std::get_if<bindings::PadButton>(&input);
    return pad != nullptr && pad->button == button;
}

// The card's move for a key: the title menu's keys move it and Enter chooses; Escape
// leaves it.
std::optional<Move> card_move(const bindings::Bindings& bindings, SDL_Keycode key) {
    if (key == SDLK_ESCAPE) {
        return Move::BACK;
    }
    const std::optional<bindings::MenuMove> menu = bindings.menu_move(key, game::GameState::TITLE);
    if (!menu) {
        return std::nullopt;
    }
    switch (*menu) {
        case bindings::MenuMove::UP:
            return Move::UP;
        case bindings::MenuMove::DOWN:
            return Move::DOWN;
        case bindings::MenuMove::LEFT:
            return Move::LEFT;
        case bindings::MenuMove::RIGHT:
            return Move::RIGHT;
        case bindings::MenuMove::ENTER:
            return Move::CHOOSE;
    }
    return std::nullopt;
}

// The card's move for a pad input: what the key it presses on the title does, and the
// face buttons' usual meaning, A to choose and B (or Back) to leave.
std::optional<Move> card_move(const bindings::Bindings& bindings, const bindings::Input& pad) {
    if (is_button(pad, SDL_CONTROLLER_BUTTON_A)) {
        return Move::CHOOSE;
    }
    if (is_button(pad, SDL_CONTROLLER_BUTTON_B) || is_button(pad, SDL_CONTROLLER_BUTTON_BACK)) {
        return Move::BACK;
    }
    const SDL_Keycode key = bindings.key_for_pad(pad, game::GameState::TITLE);
    return key != SDLK_UNKNOWN ? card_move(bindings, key) : std::nullopt;
}

}  // namespace

std::vector<SDL_Event> Engine::drive_card(std::span<const SDL_Event> events,
                                          const CardInput& card_input) {
    // Every key is the card's. The keyboard's settings keys keep working over it, unless
    // it waits for a key; a pad's do not, since its Back leaves the card.
    std::vector<SDL_Event> left;
    std::copy_if(events.begin(), events.end(), std::back_inserter(left),
                 [](const SDL_Event& event) { return !is_key_event(event); });
    for (const SDL_Event& event : card_input.keyboard) {
        if (is_key_event(event) && !card_.listening() &&
            bindings_.settings_command(event.key.keysym.sym, game::GameState::TITLE)) {
            left.push_back(event);
        }
    }
    for (const SDL_Event& event : card_input.keyboard) {
        if (event.type != SDL_KEYDOWN || event.key.repeat != 0 || !card_.is_open()) {
            continue;
        }
        const SDL_Keycode key = event.key.keysym.sym;
        if (card_.listening()) {
            if (key == SDLK_ESCAPE) {
                card_.cancel();
            } else {
                take(card_.offer(bindings::Key{key}));
            }
        } else if (const std::optional<Move> move = card_move(bindings_, key)) {
            take(card_.move(*move));
        }
    }
    for (const bindings::Input& pad : card_input.pad) {
        if (!card_.is_open()) {
            break;
        }
        if (card_.listening()) {
            if (is_button(pad, SDL_CONTROLLER_BUTTON_BACK)) {
                card_.cancel();
            } else {
                take(card_.offer(pad));
            }
        } else if (const std::optional<Move> move = card_move(bindings_, pad)) {
            take(card_.move(*move));
        }
    }
    return left;
}

void Engine::take(const options_card::Outcome& outcome) {
    if (outcome.changed) {
        set_options(*outcome.changed);
    }
}

render::Scene Engine::scene() const {
    if (card_.is_open()) {
        return scenes::options_scene([this] { return view(); },
                                     [this] { return card_.view(); });
    }
    static_assert(player_bindings::LEGEND_ROWS.size() == render_hud::KEY_LEGEND_ROWS.size());
    return session_.scene([this] { return view(); },
                          player_bindings::legend_keys(options_.controls));
}

Application::Application(ApplicationOptions options)
    : engine_(EngineOptions{.seed = options.seed,
                            .start_level = options.start_level,
                            .store = std::move(options.store),
                            .options_store = std::move(options.options_store),
                            .player = std::move(options.player),
                            .sounds = std::move(options.sounds),
                            .records_store = std::move(options.records_store)}),
      input_source_(std::move(options.input_source)),
      controllers_(options.controller_notes ? *options.controller_notes : std::cerr,
                   options.start_controllers) {
    if (options.target) {
        target_ = options.target;
    } else {
        display_ = render::create_display(options.caption, options.presentation);
        target_ = display_->surface();
    }
    stack_ = std::make_unique<render::RenderStack>(*target_, drawing_, true);
    std::shared_ptr<render::FramePresenter> presenter = std::move(options.presenter);
    if (!presenter && display_) {
        // The window's frames go out through its display, rebuilt and recovered in place,
        // so the push stays good for every loop that takes this presenter over.
        presenter = std::make_shared<render::FramePresenter>(render::push_to(*display_));
    }
    loop_ = std::make_unique<render::FrameLoop>(*stack_, options.fps, options.clock,
                                                std::move(presenter));
}

bool Application::step_frame(double dt_ms, Screen noted, RunStats& stats) {
    FrameInput input = input_source_ ? input_source_(stats.advanced) : FrameInput{};
    std::vector<SDL_Event> events = input.events ? std::move(*input.events) : drain_sdl_events();
    // Read before this frame's push, so a window that lost its content gets it whole.
    loop_->presenter()->notice(events);
    events = take_window_keys(std::move(events));
    events = controllers_.notice(events);
    CardInput card_input;
    std::copy_if(events.begin(), events.end(), std::back_inserter(card_input.keyboard),
                 [](const SDL_Event& event) {
                     return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
                 });
    events = pad_keys_.translate(events, engine_.session().state());
    card_input.pad = pad_keys_.presses();
    const input::PressedKeys pressed = pressed_keys(input.pressed);
    engine_.step(dt_ms, events, &pressed, &card_input);
    aim_next_frame();
    ++stats.advanced;
    stats.simulated_ms += dt_ms;
    if (engine_.session().quit_requested()) {
        return false;
    }
    return engine_.screen() == noted;
}

void Application::aim_next_frame() {
    // Halfway between two of the game's ticks, a frame runs exactly one tick however its
    // wake-up wanders, so the key it reads shows in it. A frame aimed at a tick's edge
    // would run none or two as the wake-up fell either side, and a frame rate a little off
    // the tick rate drifts onto that edge over and over. The accumulator holds the time
    // since the last tick in units of 1/SIM_TICK_HZ ms.
    const double since_tick = engine_.session().game().frame_accumulator() / gravity::SIM_TICK_HZ;
    loop_->clock()->aim_next(gravity::SIM_TICK_MS - since_tick + gravity::SIM_TICK_MS / 2);
}

std::vector<SDL_Event> Application::take_window_keys(std::vector<SDL_Event> events) {
    window_keys::Sorted sorted = window_keys_.sort(events);
    for (int toggle = 0; toggle < sorted.toggles && display_; ++toggle) {
        // A refusal leaves the window as it was; the game goes on either way.
        display_->toggle_full_screen();
    }
    return std::move(sorted.for_game);
}

input::PressedKeys Application::pressed_keys(const std::optional<input::PressedKeys>& given) {
    if (given) {
        return pad_keys_.snapshot(*given);
    }
    std::vector<SDL_Keycode> asked = engine_.session().game().input().held_keys();
    asked.insert(asked.end(), pad_keys_.keyboard_keys().begin(), pad_keys_.keyboard_keys().end());
    return pad_keys_.snapshot(input::pressed_on_keyboard(asked));
}

RunStats Application::run(std::optional<std::int64_t> max_frames) {
    if (max_frames && *max_frames < 0) {
        throw std::invalid_argument("max_frames must be absent or non-negative; got " +
                                    std::to_string(*max_frames));
    }
    RunStats stats;
    const auto budget_left = [&] { return !max_frames || stats.advanced < *max_frames; };
    // A run that ends in the same state (the window resized, a push lost) goes on with
    // the same scene, so the next composite redraws only what changed.
    std::optional<render::Scene> scene;
    std::optional<Screen> scene_screen;
    while (!session().quit_requested() && budget_left()) {
        const Screen noted = engine_.screen();
        const game::GameState noted_state = noted.state;
        const std::int64_t composites_before = stack_->composites();
        if (scene_screen != noted) {
            scene = engine_.scene();
            scene_screen = noted;
        }
        const render::FrameStats frame_stats =
            loop_->run(*scene, std::nullopt, [&](std::int64_t, double dt_ms) {
                return budget_left() && step_frame(dt_ms, noted, stats);
            });
        const std::int64_t drawn = stack_->composites() - composites_before;
        stats.frames += drawn;
        if (drawn > 0) {
            stats.frames_by_state[std::string(game::name(noted_state))] += drawn;
        }
        mend_display(frame_stats);
    }
    stats.quit_requested = session().quit_requested();
    return stats;
}

void Application::mend_display(const render::FrameStats& ended) {
    if (!display_ || !(ended.display_changed || ended.push_failed)) {
        return;  // a driver's own target, or a run that ended for the game's own reasons
    }
    const std::uint64_t serial = display_->target_serial();
    if (ended.display_changed) {
        // The output changed size: the frame is fitted to it again, and built again only
        // when it calls for the other density.
        display_->rebuild();
    } else {
        // A lost frame never ends the game: the window is mended and play goes on.
        display_->recover();
    }
    if (display_->target_serial() != serial) {
        replace_target(*display_->surface());
    } else {
        loop_->presenter()->window_replaced();  // the same frame, pushed whole
    }
}

void Application::replace_target(SDL_Surface& target) {
    // A new stack and loop over the new target (the stack's first composite is full).
    // The old stack must not outlive the surface it drew on, so all three are replaced
    // together; the loop keeps its cap, clock and presenter.
    auto stack = std::make_unique<render::RenderStack>(target, drawing_, true);
    auto loop = std::make_unique<render::FrameLoop>(*stack, loop_->fps(), loop_->clock(),
                                                    loop_->presenter());
    target_ = &target;
    stack_ = std::move(stack);
    loop_ = std::move(loop);
    loop_->presenter()->window_replaced();
}

}  // namespace ntk::app
