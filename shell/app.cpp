#include "shell/app.hpp"

#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "audio/music_tiers.hpp"
#include "rules/errors.hpp"

namespace ntk::app {

namespace {

std::string at_least_message(const std::string& got) {
    return "start level must be at least " + std::to_string(MIN_START_LEVEL) + "; got " + got;
}

std::string at_most_message(const std::string& got) {
    return "start level must be at most " + std::to_string(MAX_START_LEVEL) + "; got " + got;
}

}  // namespace

std::int64_t checked_start_level(std::int64_t level) {
    if (level < MIN_START_LEVEL) {
        throw std::invalid_argument(at_least_message(std::to_string(level)));
    }
    // Refused wherever a start level enters: a game begun higher would outgrow the fields
    // of its counts, and far higher, the 64 bits of the lines the level implies.
    if (level > MAX_START_LEVEL) {
        throw std::invalid_argument(at_most_message(std::to_string(level)));
    }
    return level;
}

std::int64_t start_level_from_text(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw std::invalid_argument("start level must be a whole number; got " + ntk::quoted(text));
    }
    std::int64_t level = 0;
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), level);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Past 64 bits: far past the highest start level, or below the lowest.
        throw std::invalid_argument(text.front() == '-' ? at_least_message(text)
                                                        : at_most_message(text));
    }
    return checked_start_level(level);
}

std::string start_level_range() {
    return "from " + std::to_string(MIN_START_LEVEL) + " to " + std::to_string(MAX_START_LEVEL);
}

std::int64_t apply_start_level(game::Game& game, std::int64_t level) {
    if (level < MIN_START_LEVEL) {
        throw std::invalid_argument(
            "start level must be at least " + std::to_string(MIN_START_LEVEL) +
            " (STARTING_LEVEL, the first level of the gravity curve FALL_INTERVAL_MS); got " +
            std::to_string(level));
    }
    // The fewest lines that reach the level; the cap keeps the product inside 64 bits.
    const std::int64_t lines =
        (checked_start_level(level) - scoring::STARTING_LEVEL) * scoring::LINES_PER_LEVEL;
    game.set_start_level(level, lines);
    return lines;
}

namespace {

bool begins_a_game(game::GameState before, input::Action action) {
    const bool reset_entry =
        before == game::GameState::TITLE || before == game::GameState::GAME_OVER;
    return reset_entry && (action == input::Action::START || action == input::Action::RESTART);
}

}  // namespace

Session::Session(std::optional<std::uint64_t> seed, std::int64_t start_level,
                 std::optional<effects::EffectDriver> effects)
    : game_(seed),
      effects_(effects ? std::move(*effects) : effects::EffectDriver{}),
      start_level_(checked_start_level(start_level)) {}

bool Session::dispatch_control_actions() {
    bool began = false;
    for (const input::Action action : game_.input().tick()) {
        const game::GameState before = game_.state();
        if (game_.dispatch(action) && begins_a_game(before, action)) {
            began = true;
        }
    }
    return began;
}

int Session::step(double dt_ms, std::optional<std::span<const SDL_Event>> events,
                  const input::PressedKeys* pressed) {
    input::InputController& input = game_.input();
    if (events) {
        for (const SDL_Event& event : *events) {
            input.handle_event(event);
        }
    } else {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            input.handle_event(event);
        }
    }
    if (pressed) {
        input.sync_held_keys(*pressed);
    } else {
        input.sync_held_keys();
    }
    // A game started (or restarted) in this drain enters play at the session's level,
    // even when a pause in the same drain leaves it PAUSED.
    if (game_.state() != game::GameState::PLAYING && dispatch_control_actions()) {
        apply_start_level(game_, start_level_);
    }
    return effects_.advance(game_, dt_ms);
}

}  // namespace ntk::app

namespace ntk::app {

render::Scene Session::scene(scenes::ViewSource view_source) const {
    return scenes::scene_for(game_, &effects_.timeline(), std::move(view_source));
}

// ---------------------------------------------------------------------------------
// The command line.

namespace {

constexpr std::string_view START_LEVEL_OPTION = "--start-level";
constexpr std::string_view HELP_OPTION = "--help";

std::string usage_line() {
    return "usage: " + std::string(PROGRAM_NAME) + " [-h] [--start-level N]\n";
}

std::string help_text() {
    return usage_line() +
           "\nNuv Telro Kamder - opens the game window and plays until you close it.\n"
           "\noptions:\n"
           "  -h, --help       show this help message and exit\n"
           "  --start-level N  start at level N instead of 1 (gravity is faster at higher levels; "
           "the LINES readout starts at the line count that level implies); N " +
           start_level_range() + " (default: " + std::to_string(DEFAULT_START_LEVEL) + ")\n";
}

// The refusal: the usage line, then the error line, status 2.
struct Refusal {
    std::string message;
};

// The usual parsers' rule: a word that reads as a negative number after an option is its
// value, never an option.
bool is_negative_number(const std::string& word) {
    const std::size_t digit_at = word.size() > 1 && word[1] == '.' ? 2 : 1;
    return word.size() > digit_at && word.front() == '-' &&
           std::isdigit(static_cast<unsigned char>(word[digit_at])) != 0;
}

// The long option a word names: itself or an unambiguous prefix of one.
std::optional<std::string_view> long_option(std::string_view word) {
    std::optional<std::string_view> match;
    for (std::string_view option : {START_LEVEL_OPTION, HELP_OPTION}) {
        if (word.size() > 2 && option.substr(0, word.size()) == word) {
            if (match) {
                throw Refusal{"ambiguous option: " + std::string(word) + " could match " +
                              std::string(*match) + ", " + std::string(option)};
            }
            match = option;
        }
    }
    return match;
}

}  // namespace

std::optional<OptionWord> long_option_word(const std::string& word) {
    if (word.rfind("--", 0) != 0) {
        return std::nullopt;
    }
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
        return OptionWord{word, std::nullopt};
    }
    return OptionWord{word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<std::string> option_value(const OptionWord& option,
                                        const std::vector<std::string>& args, std::size_t& at) {
    if (option.joined) {
        return option.joined;
    }
    if (at + 1 < args.size() &&
        (args[at + 1].rfind("-", 0) != 0 || is_negative_number(args[at + 1]))) {
        return args[++at];
    }
    return std::nullopt;
}

std::optional<std::int64_t> whole_number_from_text(const std::string& text) {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (!text.empty() && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

void write_usage_error(std::ostream& err, std::string_view usage, std::string_view program,
                       std::string_view message) {
    err << usage << program << ": error: " << message << "\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    try {
        std::vector<std::string> unrecognized;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "-h") {
                out << help_text();
                parsed.exit_status = EXIT_OK;
                return parsed;
            }
            const std::optional<OptionWord> written = long_option_word(arg);
            const auto option = written ? long_option(written->name) : std::nullopt;
            if (!option) {
                unrecognized.push_back(arg);
                continue;
            }
            if (*option == HELP_OPTION) {
                out << help_text();
                parsed.exit_status = EXIT_OK;
                return parsed;
            }
            const std::optional<std::string> value = option_value(*written, args, i);
            if (!value) {
                throw Refusal{"argument --start-level: expected one argument"};
            }
            try {
                parsed.start_level = start_level_from_text(*value);
            } catch (const std::invalid_argument& refused) {
                throw Refusal{"argument --start-level: " + std::string(refused.what())};
            }
        }
        if (!unrecognized.empty()) {
            std::string joined;
            for (const std::string& arg : unrecognized) {
                joined += (joined.empty() ? "" : " ") + arg;
            }
            throw Refusal{"unrecognized arguments: " + joined};
        }
    } catch (const Refusal& refusal) {
        write_usage_error(err, usage_line(), PROGRAM_NAME, refusal.message);
        parsed.exit_status = EXIT_USAGE;
    }
    return parsed;
}

}  // namespace ntk::app

// ---------------------------------------------------------------------------------
// The application.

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

}  // namespace

Engine::Engine(EngineOptions options)
    : session_(options.seed, options.start_level),
      store_(store_or_default(options.store)),
      loaded_settings_(store_.load()),
      player_(player_for(std::move(options.player), session_.start_level(), loaded_settings_)),
      controls_(loaded_settings_, store_, *player_, bindings_) {
    session_.game().input().set_key_map(bindings_.key_map());
}

void Engine::set_bindings(bindings::Bindings bindings) {
    bindings_ = std::move(bindings);
    session_.game().input().set_key_map(bindings_.key_map());
}

int Engine::step(double dt_ms, std::span<const SDL_Event> events,
                 const input::PressedKeys* pressed) {
    const std::vector<SDL_Event> for_game = controls_.route(events, session_.state(), dt_ms);
    last_ticks_ = session_.step(dt_ms, std::span<const SDL_Event>(for_game), pressed);
    player_->observe(session_.state(), session_.game().level());
    return last_ticks_;
}

render::Scene Engine::scene() const {
    return session_.scene([this] { return controls_.view(); });
}

Application::Application(ApplicationOptions options)
    : engine_(EngineOptions{.seed = options.seed,
                            .start_level = options.start_level,
                            .store = std::move(options.store),
                            .player = std::move(options.player)}),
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

bool Application::step_frame(double dt_ms, game::GameState noted_state, RunStats& stats) {
    FrameInput input = input_source_ ? input_source_(stats.advanced) : FrameInput{};
    std::vector<SDL_Event> events = input.events ? std::move(*input.events) : drain_sdl_events();
    // Read before this frame's push, so a window that lost its content gets it whole.
    loop_->presenter()->notice(events);
    events = take_window_keys(std::move(events));
    events = controllers_.notice(events);
    events = pad_keys_.translate(events, engine_.session().state());
    const input::PressedKeys pressed = pressed_keys(input.pressed);
    engine_.step(dt_ms, events, &pressed);
    ++stats.advanced;
    stats.simulated_ms += dt_ms;
    const Session& session = engine_.session();
    if (session.quit_requested()) {
        return false;
    }
    return session.state() == noted_state;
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
    std::optional<game::GameState> scene_state;
    while (!session().quit_requested() && budget_left()) {
        const game::GameState noted_state = session().state();
        const std::int64_t composites_before = stack_->composites();
        if (scene_state != noted_state) {
            scene = engine_.scene();
            scene_state = noted_state;
        }
        const render::FrameStats frame_stats =
            loop_->run(*scene, std::nullopt, [&](std::int64_t, double dt_ms) {
                return budget_left() && step_frame(dt_ms, noted_state, stats);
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

// ---------------------------------------------------------------------------------
// The program.

namespace {

// The drivers that draw where nobody can see: SDL's own stand-ins for a display.
bool draws_offscreen(std::string_view driver) {
    return driver == "dummy" || driver == "offscreen";
}

// Whether SDL_VIDEODRIVER (one name or a comma-separated list, in any case) names the driver.
bool names_driver(std::string_view requested, std::string_view driver) {
    while (!requested.empty()) {
        const std::size_t comma = requested.find(',');
        const std::string_view name = requested.substr(0, comma);
        const bool same = name.size() == driver.size() &&
                          std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
        if (same) {
            return true;
        }
        requested =
            comma == std::string_view::npos ? std::string_view() : requested.substr(comma + 1);
    }
    return false;
}

}  // namespace

std::optional<std::string> no_display_refusal(std::string_view driver, std::string_view requested) {
    if (!draws_offscreen(driver) || names_driver(requested, driver)) {
        return std::nullopt;
    }
    return std::string(PROGRAM_NAME) +
           ": no display to open the game window on (SDL found none and fell back to its " +
           ntk::quoted(driver) +
           " video driver, which shows nothing). Start the game in a desktop session (with "
           "DISPLAY or WAYLAND_DISPLAY set), or set SDL_VIDEODRIVER=" +
           std::string(driver) + " to run it without a window.";
}

std::optional<std::string> offscreen_warning(std::string_view driver) {
    if (!draws_offscreen(driver)) {
        return std::nullopt;
    }
    return "warning: SDL_VIDEODRIVER=" + ntk::quoted(driver) +
           " is in force, so this process renders offscreen and NO WINDOW WILL APPEAR. Unset it "
           "to play.";
}

SdlRun::~SdlRun() {
    // Everything that draws or decodes is gone by now, while the libraries that free its
    // faces, surfaces and chunks were still up (a face closed after TTF_Quit is a use of
    // freed memory in FreeType).
    audio::SdlMixerBackend::close_mixer();
    Mix_Quit();
    TTF_Quit();
    SDL_Quit();
}

namespace {

std::string one_decimal(double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

void report_start(const SDL_Surface& target, std::int64_t start_level) {
    const char* driver_name = SDL_GetCurrentVideoDriver();
    const std::string driver = driver_name ? driver_name : "";
    std::cout << render::WINDOW_CAPTION << " - " << target.w << "x" << target.h
              << ", SDL video driver " << ntk::quoted(driver) << ", start level " << start_level
              << ". Close the window to quit." << std::endl;
    if (const auto warning = offscreen_warning(driver)) {
        std::cerr << *warning << std::endl;
    }
}

// A start with no display to show the window on ends here, before the tracks are decoded.
// The video subsystem started for the check stays up for the window (SDL counts starts);
// when it cannot start, building the window says why.
std::optional<std::string> refusal_for_the_display() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::nullopt;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    auto refusal = no_display_refusal(driver ? driver : "", requested ? requested : "");
    if (refusal) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return refusal;
}

void report_summary(const RunStats& stats, const game::Game& game) {
    std::cout << stats.frames << " frames drawn over " << one_decimal(stats.simulated_ms / 1000.0)
              << "s of play; final state " << game::name(game.state()) << ", score " << game.score()
              << "." << std::endl;
}

}  // namespace

int main(const std::vector<std::string>& args, ApplicationOptions options) {
    const ParsedArgs parsed = parse_args(args, std::cout, std::cerr);
    if (parsed.exit_status) {
        return *parsed.exit_status;
    }
    if (const auto refusal = refusal_for_the_display()) {
        std::cerr << *refusal << '\n';
        return EXIT_ERROR;
    }
    std::string failure;
    {
        // Before the application, which decodes and draws, and gone after it.
        const SdlRun sdl_run;
        std::unique_ptr<Application> application;
        try {
            options.start_level = parsed.start_level;
            application = std::make_unique<Application>(std::move(options));
        } catch (const std::exception& error) {
            std::cerr << ntk::message_with_causes(error) << '\n';
            return EXIT_ERROR;
        }
        try {
            report_start(application->target(), parsed.start_level);
            const RunStats stats = application->run();
            report_summary(stats, application->session().game());
        } catch (const std::exception& error) {
            failure = ntk::message_with_causes(error);
        }
    }
    // An error during the run is reported once SDL is down.
    if (!failure.empty()) {
        std::cerr << failure << '\n';
        return EXIT_ERROR;
    }
    return EXIT_OK;
}

}  // namespace ntk::app
