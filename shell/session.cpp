#include "shell/session.hpp"

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

Session::Session(std::optional<std::uint64_t> seed, std::int64_t start_level,
                 std::optional<effects::EffectDriver> effects)
    : game_(seed),
      effects_(effects ? std::move(*effects) : effects::EffectDriver{}),
      start_level_(checked_start_level(start_level)) {}

bool Session::dispatch_control_actions() {
    bool began = false;
    for (const input::Action action : game_.input().tick()) {
        if (game_.dispatch(action) && game::begins_a_run(action)) {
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

render::Scene Session::scene(scenes::ViewSource view_source,
                             std::optional<render_hud::KeyLegend> legend) const {
    return scenes::scene_for(game_, &effects_.timeline(), std::move(view_source),
                             std::move(legend));
}

}  // namespace ntk::app
