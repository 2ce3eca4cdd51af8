// Arbitrary bytes as a frame script. A malformed script must be refused with ScriptError
// and nothing else; a well-formed one drives a seeded session, and the game's invariants
// are checked after every frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "rules/active.hpp"
#include "rules/board.hpp"
#include "rules/game.hpp"
#include "rules/randomizer.hpp"
#include "rules/scoring.hpp"
#include "shell/app.hpp"
#include "tools/diag/frame_script.hpp"

namespace {

using ntk::PieceKind;
using ntk::game::GameState;

// Bounds that keep one input to a few milliseconds: an idle "16*999999999" line would
// otherwise spend the whole run on one input.
constexpr std::int64_t MAX_FRAMES = 3000;
constexpr std::int64_t MAX_REPEAT = 600;

// An optional first line "# seed S level L" picks the session's seed and start level;
// being a comment, it leaves the script valid for ntk-diag. Without it: seed 0, level 1.
// The level is held to the range the game and ntk-diag accept, so every input can be
// replayed there.

struct RunSetup {
    std::uint64_t seed = 0;
    std::int64_t start_level = ntk::app::DEFAULT_START_LEVEL;
};

RunSetup setup_for(const std::string& text) {
    std::istringstream first_line(text.substr(0, text.find('\n')));
    std::string hash, seed_word, level_word;
    std::uint64_t seed = 0;
    std::int64_t level = 0;
    RunSetup setup;
    if (first_line >> hash >> seed_word >> seed >> level_word >> level && hash == "#" &&
        seed_word == "seed" && level_word == "level") {
        setup.seed = seed;
        setup.start_level =
            std::clamp(level, ntk::app::MIN_START_LEVEL, ntk::app::MAX_START_LEVEL);
    }
    return setup;
}

bool valid_kind(PieceKind kind) {
    return static_cast<std::size_t>(kind) < ntk::board::ALL_KINDS.size();
}

class InvariantChecker {
  public:
    explicit InvariantChecker(RunSetup setup) : setup_(setup) {}

    void after_frame(std::int64_t frame, int ticks, const ntk::game::Game& game) {
        frame_ = frame;
        const GameState state = game.state();
        if (ticks < 0 || ticks > ntk::game::MAX_TICKS_PER_FRAME) {
            fail("the frame ran " + std::to_string(ticks) + " ticks");
        }
        if (state == GameState::TITLE && previous_state_ != GameState::TITLE) {
            fail("the game went back to TITLE from " +
                 std::string(ntk::game::name(previous_state_)));
        }
        check_board(game);
        check_piece(game);
        check_supply(game);
        // A run begins afresh from the title, a card, or the restart key in play or a pause.
        check_score(game, game.runs_begun() != previous_runs_);
        previous_state_ = state;
        previous_runs_ = game.runs_begun();
    }

  private:
    [[noreturn]] void fail(const std::string& message) const {
        std::fprintf(stderr,
                     "fuzz_frame_script: invariant violated after frame %lld (seed %llu, start "
                     "level %lld): %s\n",
                     static_cast<long long>(frame_), static_cast<unsigned long long>(setup_.seed),
                     static_cast<long long>(setup_.start_level), message.c_str());
        std::abort();
    }

    void check_board(const ntk::game::Game& game) const {
        for (int row = 0; row < ntk::board::BOARD_ROWS; ++row) {
            for (int col = 0; col < ntk::board::BOARD_COLS; ++col) {
                const ntk::Cell cell = game.board().get_cell(row, col);
                if (cell && !valid_kind(*cell)) {
                    fail("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                         ") holds kind value " + std::to_string(static_cast<int>(*cell)));
                }
            }
        }
    }

    void check_piece(const ntk::game::Game& game) const {
        const auto& piece = game.active().piece();
        const GameState state = game.state();
        const bool in_play = state == GameState::PLAYING || state == GameState::PAUSED;
        if (in_play && !piece) {
            fail("no falling piece in " + std::string(ntk::game::name(state)));
        }
        if (!piece) {
            return;
        }
        if (!valid_kind(piece->kind)) {
            fail("the falling piece has kind value " + std::to_string(static_cast<int>(piece->kind)));
        }
        const std::vector<ntk::CellPos> cells = game.active().cells();
        if (game.board().collides(cells)) {
            fail("the falling " + std::string(ntk::board::name(piece->kind)) + " at (" +
                 std::to_string(piece->row) + ", " + std::to_string(piece->col) +
                 ") overlaps the stack or leaves the board");
        }
    }

    void check_supply(const ntk::game::Game& game) const {
        const std::vector<PieceKind> next = game.next_queue();
        if (next.size() != static_cast<std::size_t>(ntk::randomizer::NEXT_QUEUE_DEPTH)) {
            fail("the next queue holds " + std::to_string(next.size()) + " kinds");
        }
        if (!std::all_of(next.begin(), next.end(), valid_kind)) {
            fail("the next queue holds an invalid kind");
        }
        if (const auto held = game.hold().kind(); held && !valid_kind(*held)) {
            fail("the hold slot holds an invalid kind");
        }
    }

    // The level is always the one the line total implies: the start level is written
    // together with the lines it implies, so no exception is needed for it.
    void check_score(const ntk::game::Game& game, bool fresh_run) {
        const std::int64_t score = game.score();
        const std::int64_t lines = game.lines();
        const std::int64_t level = game.level();
        if (score < 0 || lines < 0) {
            fail("score " + std::to_string(score) + ", lines " + std::to_string(lines));
        }
        if (level != ntk::scoring::level_for_lines(lines)) {
            fail("level " + std::to_string(level) + " with " + std::to_string(lines) +
                 " lines; level_for_lines gives " +
                 std::to_string(ntk::scoring::level_for_lines(lines)));
        }
        if (fresh_run) {
            in_game_ = true;
        } else if (score < previous_score_) {
            fail("the score fell from " + std::to_string(previous_score_) + " to " +
                 std::to_string(score) + " within one run");
        }
        if (in_game_ && level < setup_.start_level) {
            fail("level " + std::to_string(level) + " is below the start level");
        }
        previous_score_ = score;
    }

    RunSetup setup_;
    std::int64_t frame_ = 0;
    GameState previous_state_ = GameState::TITLE;
    std::int64_t previous_runs_ = 0;
    std::int64_t previous_score_ = 0;
    bool in_game_ = false;
};

// What the parser promises about every line it accepts.
void check_parsed(const std::vector<ntk::diag::ScriptLine>& lines) {
    for (const ntk::diag::ScriptLine& line : lines) {
        if (!(line.dt_ms >= 0.0) || line.repeat < 1) {
            std::fprintf(stderr, "fuzz_frame_script: line %lld parsed as dt %g repeat %lld\n",
                         static_cast<long long>(line.line_number), line.dt_ms,
                         static_cast<long long>(line.repeat));
            std::abort();
        }
        for (const ntk::diag::ScriptEvent& event : line.events) {
            const bool keyed = event.type != ntk::diag::ScriptEvent::Type::QUIT;
            if (keyed && event.key == SDLK_UNKNOWN) {
                std::fprintf(stderr, "fuzz_frame_script: line %lld parsed an unknown key\n",
                             static_cast<long long>(line.line_number));
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream script(text);
    std::vector<ntk::diag::ScriptLine> lines;
    try {
        lines = ntk::diag::parse_frame_script(script);
    } catch (const ntk::diag::ScriptError&) {
        return 0;
    }
    check_parsed(lines);
    for (ntk::diag::ScriptLine& line : lines) {
        line.repeat = std::min(line.repeat, MAX_REPEAT);
    }

    const RunSetup setup = setup_for(text);
    ntk::app::Session session(setup.seed, setup.start_level);
    InvariantChecker checker(setup);
    ntk::diag::ScriptPlayer player(std::move(lines));
    for (std::int64_t frame = 0; frame < MAX_FRAMES && !player.done(); ++frame) {
        const ntk::diag::ScriptFrame step = player.next_frame();
        const int ticks = session.step(step.dt_ms, step.events, step.pressed);
        checker.after_frame(frame, ticks, session.game());
        // As replay does: the frame that sets the quit flag is the last.
        if (session.quit_requested()) {
            break;
        }
    }
    return 0;
}
