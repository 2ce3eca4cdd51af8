// What a frame of the game costs.
//
// PlayComposite: the play screen composited in full and incrementally after a one-column
// move, at k = 1 and 2 (compositing only, onto an offscreen frame-format surface).
// FullComposite: the first frame of the title, play, pause and game-over scenes at each
// scale: a new scene object each time, on a stack that has drawn before, as at a change
// of state.
// UnchangedFrame: a frame in which nothing changed, composited and presented.
// Replay: recorded ordinary play (moves, turns, soft and hard drops, line clears with a
// four-line clear, holds, a level-up, a pause with the volume bar over the card, the
// volume bar in play) stepped through the engine (the session, the music controls and the
// sounds each frame starts) and the scenes, and composited, uploaded and presented on the
// high-density frame of a dummy-driver window (1280x800, or 2560x1600 with the window
// resized). Every frame's composite, upload and present are timed; the frames are grouped
// by what changed in them.
//
// The Replay/<k>/<kind> rows: Time is the median CPU time per frame of that kind (manual
// time; the CPU column of these rows only measures reading the results). Counters:
// p95_ms and max_ms of CPU time, wall_p50_ms and wall_p95_ms of wall time, frames, the
// median CPU time of the composite alone and the median damage in device megapixels.
// Replay/<k>/run replays once per repetition; the kind rows report those replays in turn.
//
// The dummy driver's renderer is SDL's software one, so a present copies the whole
// texture to the window on the CPU; a hardware renderer does that on the GPU.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "audio/music_controls.hpp"
#include "audio/settings_store.hpp"
#include "rules/scoring.hpp"
#include "screens/volume_osd.hpp"
#include "shell/app.hpp"
#include "shell/display.hpp"
#include "shell/drawing_resources.hpp"
#include "shell/hidpi.hpp"
#include "shell/layers.hpp"
#include "shell/program.hpp"
#include "shell/render_stack.hpp"
#include "shell/scene.hpp"
#include "shell/scenes.hpp"
#include "shell/session.hpp"
#include "shell/window.hpp"
#include "tools/autoplay/key_events.hpp"
#include "tools/autoplay/placement.hpp"

namespace ntk::game {

// Moves the falling piece by exactly one column with no tick, so gravity cannot creep in.
struct GameTestAccess {
    static bool move(Game& game, int d_col) { return game.active_.move(d_col); }
};

}  // namespace ntk::game

namespace {

using namespace ntk;
using autoplay::key_event;
using game::GameState;

// ---- Clocks and figures ------------------------------------------------------------

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wall_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Nearest rank.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// ---- Surfaces and the window -------------------------------------------------------

using render::SurfacePtr;

// An offscreen surface in the high-density frame's pixel format.
SurfacePtr frame_format_surface(int k) {
    return render::make_surface(render::WINDOW_WIDTH * k, render::WINDOW_HEIGHT * k,
                                SDL_PIXELFORMAT_RGB888);
}

// The one high-density window of the process; under the dummy driver its output follows
// the window's size in pixels, which stands in for a dense panel at k = 2.
std::optional<render::Display>& the_display() {
    static std::optional<render::Display> display;
    return display;
}

// What every benchmark draws with, kept for the run as the application keeps its own, so
// a warm-up leaves the caches warm for what is timed after it. Made once SDL is up, freed
// before it stops (see main).
std::optional<render::DrawingResources>& the_drawing() {
    static std::optional<render::DrawingResources> drawing;
    return drawing;
}

render::DrawingResources& drawing() {
    std::optional<render::DrawingResources>& held = the_drawing();
    if (!held) {
        held.emplace();
    }
    return *held;
}

render::Display& display_at(int k) {
    std::optional<render::Display>& display = the_display();
    if (!display) {
        display.emplace(render::create_display(std::nullopt, hidpi::PRESENTATION_HIDPI));
    }
    if (display->frame()->scale() != k) {
        SDL_SetWindowSize(display->window(), render::WINDOW_WIDTH * k, render::WINDOW_HEIGHT * k);
        display->rebuild();
        if (display->frame()->scale() != k) {
            throw std::runtime_error("the dummy window did not reach scale " + std::to_string(k));
        }
    }
    return *display;
}

// ---- Recorded ordinary play --------------------------------------------------------

constexpr std::uint64_t SEED = 20240611;
constexpr double FRAME_MS = 16.0;

struct RecordedFrame {
    std::vector<SDL_Event> events;
    input::PressedKeys pressed;
};

std::size_t occupied_count(const Board& board) {
    return board.occupied_cells().size();
}

// Where a placement leaves the stack: complete rows cleared, then judged by height,
// holes and bumpiness. The rightmost column is kept open as a well until an upright
// piece there clears four rows, or the stack grows tall.
double placement_score(Board board, std::span<const CellPos> cells, PieceKind kind) {
    board.place(cells, kind);
    const autoplay::Stack stack = autoplay::settle(board);
    int aggregate = 0;
    int tallest = 0;
    for (const int height : stack.heights) {
        aggregate += height;
        tallest = std::max(tallest, height);
    }
    // The well's own step is no fault of the stack.
    const int bumpiness = autoplay::bumpiness(stack, board::BOARD_COLS - 1);
    const int holes = stack.holes;
    const std::size_t rows_cleared = static_cast<std::size_t>(stack.rows_cleared);
    const int well = board::BOARD_COLS - 1;
    const bool in_well = std::any_of(cells.begin(), cells.end(),
                                     [&](const CellPos& cell) { return cell.col == well; });
    double score = -0.51 * aggregate - 0.36 * 4 * holes - 0.18 * bumpiness;
    if (rows_cleared >= 4) {
        score += 40.0;
    } else if (in_well && tallest < 10) {
        score -= 12.0;
    } else {
        score += 0.76 * static_cast<double>(rows_cleared);
    }
    return score;
}

struct Plan {
    int turns = 0;   // clockwise quarter turns; 3 is made as one counter-clockwise turn
    int column = 0;  // the piece's origin column to steer to
};

// The best placement of the falling piece from where it spawned.
Plan plan_placement(const game::Game& game) {
    const PieceKind kind = game.active().piece()->kind;
    Plan best;
    double best_score = -1e18;
    for (int turns = 0; turns < 4; ++turns) {
        for (int shift = -board::BOARD_COLS; shift <= board::BOARD_COLS; ++shift) {
            Board board = game.board();
            active::ActiveController trial(board, [kind] { return kind; });
            if (!trial.spawn()) {
                continue;
            }
            bool reached = true;
            for (int t = 0; t < turns && reached; ++t) {
                reached = trial.rotate(rotation::RotationDirection::CW);
            }
            for (int s = 0; s < std::abs(shift) && reached; ++s) {
                reached = trial.move(shift > 0 ? 1 : -1);
            }
            if (!reached) {
                continue;
            }
            const auto ghost = trial.ghost_cells();
            const double score = placement_score(game.board(), ghost, kind);
            if (score > best_score) {
                best_score = score;
                best = {turns, trial.piece()->col};
            }
        }
    }
    return best;
}

// What the recording holds besides its frames, so a replay can be checked for coverage.
struct Recording {
    std::vector<RecordedFrame> frames;
    int four_line_clears = 0;
    int clears = 0;
    int level_ups = 0;
    int pauses = 0;
    int holds = 0;
    int soft_drops = 0;
};

// A player at the keyboard, deciding each frame from what the game shows: a few idle
// frames per piece, turns, taps and held keys with auto-repeat to steer, mostly hard
// drops and every fourth piece soft-dropped, a hold now and then, the volume changed
// twice in play and once on a pause card.
class Recorder {
  public:
    Recorder()
        : player_(scoring::STARTING_LEVEL, std::make_unique<audio::SilentBackend>()),
          controls_(music_settings::DEFAULT, settings_store::SettingsStore::in_memory(), player_),
          session_(SEED) {}

    Recording record(int pieces) {
        while (game().state() == GameState::TITLE) {
            frame(frames_ == 10 ? std::vector<SDL_Keycode>{SDLK_RETURN}
                                : std::vector<SDL_Keycode>{});
        }
        while (pieces_ < pieces && game().state() != GameState::GAME_OVER) {
            play_frame();
        }
        // Let the last effects run out.
        for (int i = 0; i < 60; ++i) {
            frame({});
        }
        return std::move(recording_);
    }

  private:
    game::Game& game() { return session_.game(); }

    // Presses the keys this frame; each is let go on the next frame unless held.
    void frame(const std::vector<SDL_Keycode>& taps, std::optional<SDL_Keycode> hold = std::nullopt,
               bool release_held = false) {
        RecordedFrame recorded;
        for (const SDL_Keycode key : tapped_) {
            recorded.events.push_back(key_event(SDL_KEYUP, key));
            pressed_.erase(key);
        }
        tapped_.clear();
        if (release_held && held_) {
            recorded.events.push_back(key_event(SDL_KEYUP, *held_));
            pressed_.erase(*held_);
            held_.reset();
        }
        for (const SDL_Keycode key : taps) {
            recorded.events.push_back(key_event(SDL_KEYDOWN, key));
            pressed_.insert(key);
            tapped_.push_back(key);
        }
        if (hold && !held_) {
            recorded.events.push_back(key_event(SDL_KEYDOWN, *hold));
            pressed_.insert(*hold);
            held_ = hold;
        }
        recorded.pressed = pressed_;

        const std::int64_t lines = game().lines();
        const std::int64_t level = game().level();
        const GameState state = game().state();
        const std::vector<SDL_Event> for_game =
            controls_.route(recorded.events, session_.state(), FRAME_MS);
        session_.step(FRAME_MS, std::span<const SDL_Event>(for_game), &recorded.pressed);
        player_.observe(session_.state(), session_.game().level());
        recording_.frames.push_back(std::move(recorded));
        ++frames_;

        const std::int64_t cleared = game().lines() - lines;
        recording_.clears += cleared > 0 ? 1 : 0;
        recording_.four_line_clears += cleared >= 4 ? 1 : 0;
        recording_.level_ups += game().level() > level ? 1 : 0;
        recording_.pauses += state == GameState::PLAYING && game().state() == GameState::PAUSED;
    }

    void idle(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame({});
        }
    }

    // Waits for the keys just tapped to be let go, so the next tap is a fresh press.
    void tap(SDL_Keycode key) {
        frame({key});
        frame({});
    }

    void play_frame() {
        if (game().state() != GameState::PLAYING || !game().active().piece()) {
            frame({});
            return;
        }
        ++pieces_;
        const std::size_t occupied = occupied_count(game().board());
        const auto landed = [&] {
            return game().state() != GameState::PLAYING ||
                   occupied_count(game().board()) != occupied;
        };
        idle(between(2, 8));
        if (pieces_ == 6 || pieces_ == 30) {
            tap(pieces_ == 6 ? SDLK_MINUS : SDLK_EQUALS);  // the volume bar in play
        }
        if (pieces_ == 16) {
            pause_with_volume_bar();
        }
        if (pieces_ % 9 == 0 && !game().hold().locked()) {
            tap(SDLK_c);
            ++recording_.holds;
            if (!game().active().piece()) {
                return;
            }
        }
        const Plan plan = plan_placement(game());
        if (plan.turns == 3) {
            tap(SDLK_z);
        } else {
            for (int t = 0; t < plan.turns; ++t) {
                tap(SDLK_UP);
            }
        }
        steer_to(plan.column, landed);
        if (landed()) {
            return;
        }
        if (pieces_ % 4 == 0) {
            ++recording_.soft_drops;
            frame({}, SDLK_DOWN);
            while (!landed()) {
                frame({});
            }
            frame({}, std::nullopt, true);
        } else {
            tap(SDLK_SPACE);
        }
    }

    // Taps toward the column, or holds the key and lets auto-repeat carry a long move.
    void steer_to(int column, const std::function<bool()>& landed) {
        const auto col = [&] { return game().active().piece()->col; };
        const auto distance = [&] { return std::abs(column - col()); };
        if (landed() || distance() == 0) {
            return;
        }
        const SDL_Keycode key = column > col() ? SDLK_RIGHT : SDLK_LEFT;
        if (distance() >= 3) {
            frame({}, key);
            for (int guard = 0; guard < 120 && !landed() && distance() > 0; ++guard) {
                frame({});
            }
            frame({}, std::nullopt, true);
            return;
        }
        for (int guard = 0; guard < 24 && !landed() && distance() > 0; ++guard) {
            const int before = col();
            tap(key);
            if (!landed() && col() == before) {
                return;  // blocked
            }
        }
    }

    void pause_with_volume_bar() {
        tap(SDLK_p);
        idle(20);
        tap(SDLK_EQUALS);
        idle(40);
        tap(SDLK_p);
    }

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    audio::MusicPlayer player_;
    music_controls::MusicControls controls_;
    app::Session session_;
    std::mt19937 random_{SEED};
    input::PressedKeys pressed_;
    std::vector<SDL_Keycode> tapped_;
    std::optional<SDL_Keycode> held_;
    int pieces_ = 0;
    std::int64_t frames_ = 0;
    Recording recording_;
};

constexpr int RECORDED_PIECES = 64;

const Recording& recording() {
    static const Recording recorded = [] {
        Recording made = Recorder().record(RECORDED_PIECES);
        if (made.four_line_clears == 0 || made.level_ups == 0 || made.pauses == 0) {
            throw std::runtime_error(
                "the recorded play lacks a four-line clear, a level-up or a pause");
        }
        return made;
    }();
    return recorded;
}

// ---- Replaying it ------------------------------------------------------------------

struct FrameTime {
    double cpu_ms;
    double wall_ms;
    double composite_cpu_ms;  // the composite alone; the rest is upload and present
    double damage_mpx;        // device megapixels redrawn and uploaded
};

using FrameTimes = std::map<std::string, std::vector<FrameTime>>;

// The kinds a frame is grouped by, in the order they are reported. A frame takes the
// first kind that fits.
// "incremental" is every frame that redrew something without a full composite.
const std::vector<std::string> FRAME_KINDS = {
    "full_title", "full_play", "full_pause_card", "idle", "clear",
    "lock",       "effect",    "volume_bar",      "move", "incremental",
};

std::string full_kind(GameState state) {
    switch (state) {
        case GameState::TITLE:
            return "full_title";
        case GameState::PLAYING:
            return "full_play";
        case GameState::PAUSED:
            return "full_pause_card";
        case GameState::GAME_OVER:
            return "full_game_over";
    }
    return "full";
}

// The recorded frames, or only the first NTK_BENCH_REPLAY_FRAMES of them (for profiling
// runs, where the whole replay would take too long).
std::span<const RecordedFrame> replayed_frames() {
    const std::vector<RecordedFrame>& frames = recording().frames;
    const char* limit = std::getenv("NTK_BENCH_REPLAY_FRAMES");
    const std::size_t count =
        limit ? std::min<std::size_t>(std::strtoul(limit, nullptr, 10), frames.size())
              : frames.size();
    return {frames.data(), count};
}

double damage_mpx(const render::RenderStack& stack) {
    if (!stack.last_damage()) {
        return stack.target().w * stack.target().h / 1e6;
    }
    double pixels = 0;
    for (const SDL_Rect& rect : *stack.last_damage()) {
        pixels += static_cast<double>(rect.w) * rect.h;
    }
    return pixels / 1e6;
}

// Steps the recording through a fresh engine, as the application does, and composites,
// uploads and presents every frame on the display at scale k.
FrameTimes replay(int k) {
    render::Display& display = display_at(k);
    hidpi::FrameSurface& frame = *display.frame();
    render::RenderStack stack(frame.surface(), drawing(), true);
    // The application's own engine, its music and sounds with no output.
    app::Engine engine(app::EngineOptions{
        .seed = SEED,
        .store = settings_store::SettingsStore::in_memory(),
        .options_store = options_store::OptionsStore::in_memory(),
        .player = std::make_unique<audio::MusicPlayer>(scoring::STARTING_LEVEL,
                                                       std::make_unique<audio::SilentBackend>()),
        .sounds = std::make_unique<sound_player::SoundPlayer>(
            std::make_unique<audio::SilentSoundBackend>())});
    const app::Session& session = engine.session();
    const music_controls::MusicControls& controls = engine.controls();

    FrameTimes times;
    std::optional<GameState> scene_state;
    std::optional<render::Scene> scene;
    for (const RecordedFrame& recorded : replayed_frames()) {
        const std::size_t occupied = occupied_count(session.game().board());
        const std::int64_t lines = session.game().lines();
        const auto bar = volume_osd::osd_region_key(controls.view());
        engine.step(FRAME_MS, recorded.events, &recorded.pressed);
        if (session.state() != scene_state) {
            scene_state = session.state();
            scene.emplace(engine.scene());
        }

        const double cpu_start = thread_cpu_ms();
        const double wall_start = wall_ms();
        stack.composite(*scene);
        const double composited = thread_cpu_ms();
        if (const hidpi::PushResult shown = frame.present(stack.last_damage());
            shown != hidpi::PushResult::SHOWN) {
            throw std::runtime_error("the frame was not shown: " + std::string(hidpi::name(shown)));
        }
        const FrameTime took{thread_cpu_ms() - cpu_start, wall_ms() - wall_start,
                             composited - cpu_start, damage_mpx(stack)};

        std::string kind;
        if (!stack.last_damage()) {
            kind = full_kind(session.state());
        } else if (stack.last_damage()->empty()) {
            kind = "idle";
        } else if (session.game().lines() > lines) {
            kind = "clear";
        } else if (occupied_count(session.game().board()) != occupied) {
            kind = "lock";
        } else if (!session.effects().timeline().active().empty()) {
            kind = "effect";
        } else if (volume_osd::osd_region_key(controls.view()) != bar) {
            kind = "volume_bar";
        } else {
            kind = "move";
        }
        times[kind].push_back(took);
        if (stack.last_damage() && !stack.last_damage()->empty()) {
            times["incremental"].push_back(took);
        }
    }
    return times;
}

// The replays made so far at each scale; the first at a scale warms the caches and is
// not kept.
std::vector<FrameTimes>& replays(int k) {
    static std::map<int, std::vector<FrameTimes>> made;
    if (!made.contains(k)) {
        replay(k);
        made[k];
    }
    return made[k];
}

void BM_ReplayRun(benchmark::State& state, int k) {
    for (auto _ : state) {
        std::vector<FrameTimes>& kept = replays(k);
        const double start = thread_cpu_ms();
        kept.push_back(replay(k));
        state.SetIterationTime((thread_cpu_ms() - start) / 1e3);
    }
    const FrameTimes& last = replays(k).back();
    std::int64_t frames = 0;
    for (const auto& [kind, list] : last) {
        frames += kind == "incremental" ? 0 : static_cast<std::int64_t>(list.size());
    }
    const Recording& recorded = recording();
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["clears"] = recorded.clears;
    state.counters["four_line"] = recorded.four_line_clears;
    state.counters["level_ups"] = recorded.level_ups;
    state.counters["holds"] = recorded.holds;
    state.counters["soft_drops"] = recorded.soft_drops;
}

void BM_ReplayKind(benchmark::State& state, int k, const std::string& kind,
                   const std::shared_ptr<std::size_t>& runs) {
    std::vector<FrameTimes>& kept = replays(k);
    while (kept.size() <= *runs) {
        kept.push_back(replay(k));
    }
    const FrameTimes& times = kept[(*runs)++];
    const auto found = times.find(kind);
    if (found == times.end() || found->second.empty()) {
        state.SkipWithError("no frame of this kind in the recorded play");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> composite;
    std::vector<double> damage;
    for (const FrameTime& t : found->second) {
        cpu.push_back(t.cpu_ms);
        wall.push_back(t.wall_ms);
        composite.push_back(t.composite_cpu_ms);
        damage.push_back(t.damage_mpx);
    }
    for (auto _ : state) {
        state.SetIterationTime(median(cpu) / 1e3);
    }
    state.counters["p95_ms"] = percentile(cpu, 0.95);
    state.counters["max_ms"] = maximum(cpu);
    state.counters["wall_p50_ms"] = median(wall);
    state.counters["wall_p95_ms"] = percentile(wall, 0.95);
    state.counters["frames"] = static_cast<double>(cpu.size());
    state.counters["composite_p50_ms"] = median(composite);
    state.counters["damage_p50_Mpx"] = median(damage);
}

// ---- Composites of a mid-game play screen ------------------------------------------

// A session stepped through the first part of the recording: a stack with some height,
// a piece falling, a held piece.
std::unique_ptr<app::Session> mid_game(std::size_t frames) {
    auto session = std::make_unique<app::Session>(SEED);
    for (std::size_t i = 0; i < frames && i < recording().frames.size(); ++i) {
        const RecordedFrame& recorded = recording().frames[i];
        session->step(FRAME_MS, std::span<const SDL_Event>(recorded.events), &recorded.pressed);
    }
    return session;
}

// The first frame index at which the game is playing with a falling piece at its spawn
// row, after at least `after` frames.
std::unique_ptr<app::Session> mid_game_with_falling_piece() {
    for (std::size_t frames = 600; frames < recording().frames.size(); frames += 7) {
        auto session = mid_game(frames);
        if (session->state() == GameState::PLAYING && session->game().active().piece() &&
            session->effects().timeline().active().empty()) {
            return session;
        }
    }
    throw std::runtime_error("no quiet moment in the recorded play");
}

void BM_PlayFullComposite(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const auto session = mid_game_with_falling_piece();
    const render::Scene scene = session->scene();
    const SurfacePtr target = frame_format_surface(k);
    render::RenderStack stack(*target, drawing(), false);
    stack.composite(scene);  // warms the caches
    for (auto _ : state) {
        stack.composite(scene);
        benchmark::ClobberMemory();
    }
}

void BM_PlayMoveComposite(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const auto session = mid_game_with_falling_piece();
    game::Game& game = session->game();
    const render::Scene scene = session->scene();
    const SurfacePtr target = frame_format_surface(k);
    render::RenderStack stack(*target, drawing(), true);
    stack.composite(scene);
    int direction = 1;
    std::int64_t damaged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!game::GameTestAccess::move(game, direction)) {
            direction = -direction;
            game::GameTestAccess::move(game, direction);
        }
        state.ResumeTiming();
        stack.composite(scene);
        benchmark::ClobberMemory();
        damaged += stack.last_damage() ? static_cast<std::int64_t>(stack.last_damage()->size()) : 0;
    }
    state.counters["damage_rects"] =
        benchmark::Counter(static_cast<double>(damaged), benchmark::Counter::kAvgIterations);
}

// Hard drops until the stack tops out.
void top_out(game::Game& game) {
    for (int drop = 0; drop < 400 && game.state() != GameState::GAME_OVER; ++drop) {
        game.dispatch(input::Action::HARD_DROP);
        game.advance(FRAME_MS);
    }
    if (game.state() != GameState::GAME_OVER) {
        throw std::runtime_error("the stack did not top out");
    }
}

// The first composite of each scene kind: what a change of state costs.
void BM_FullComposite(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const auto which = static_cast<GameState>(state.range(1));
    const auto session = mid_game_with_falling_piece();
    game::Game& game = session->game();
    if (which == GameState::PAUSED) {
        game.dispatch(input::Action::PAUSE);
    } else if (which == GameState::GAME_OVER) {
        top_out(game);
    }
    const render::Scene scene =
        which == GameState::TITLE ? scenes::title_scene() : session->scene();
    const SurfacePtr target = frame_format_surface(k);
    render::RenderStack stack(*target, drawing(), true);
    stack.composite(scene);  // warms the caches
    for (auto _ : state) {
        // A scene object the stack has not seen is composited in full, as the first frame
        // after a change of state is.
        const render::Scene first_frame = scene;
        stack.composite(first_frame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(game::name(which)));
}

// ---- A frame in which nothing changed ----------------------------------------------

void BM_UnchangedFrame(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const bool present = state.range(1) != 0;
    const auto session = mid_game_with_falling_piece();
    render::Display& display = display_at(k);
    hidpi::FrameSurface& frame = *display.frame();
    render::RenderStack stack(frame.surface(), drawing(), true);
    const render::Scene scene = session->scene([] { return settings_view::DEFAULT_VIEW; });
    stack.composite(scene);
    frame.present(stack.last_damage());
    for (auto _ : state) {
        stack.composite(scene);
        if (present) {
            frame.present(stack.last_damage());
        }
    }
    if (!stack.last_damage() || !stack.last_damage()->empty()) {
        state.SkipWithError("the unchanged frame drew something");
    }
    state.SetLabel(present ? "composite+present" : "composite only");
}

// The upload of the whole frame and its present: what a full composite adds on screen.
void BM_PresentWholeFrame(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    hidpi::FrameSurface& frame = *display_at(k).frame();
    for (auto _ : state) {
        frame.present(std::nullopt);
    }
}

// Where an empty present's time goes on this renderer: the clear, the whole-texture copy
// and the present itself, made one after another as present makes them (the software
// renderer carries out the batched clear and copy inside SDL_RenderPresent).
void BM_PresentSteps(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const int steps = static_cast<int>(state.range(1));  // 1: present; 2: + copy; 3: + clear
    hidpi::FrameSurface& frame = *display_at(k).frame();
    SDL_Renderer& renderer = frame.renderer();
    frame.present(std::nullopt);
    for (auto _ : state) {
        if (steps >= 3) {
            SDL_RenderClear(&renderer);
        }
        if (steps >= 2) {
            SDL_RenderCopy(&renderer, &frame.texture(), nullptr, nullptr);
        }
        SDL_RenderPresent(&renderer);
    }
    state.SetLabel(steps == 3 ? "clear+copy+present" : steps == 2 ? "copy+present" : "present");
}

void scales(benchmark::internal::Benchmark* bench) {
    bench->ArgName("k")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void register_benchmarks() {
    benchmark::RegisterBenchmark("PlayComposite/full", BM_PlayFullComposite)->Apply(scales);
    benchmark::RegisterBenchmark("PlayComposite/one_column_move", BM_PlayMoveComposite)
        ->Apply(scales);
    auto* full = benchmark::RegisterBenchmark("FullComposite", BM_FullComposite);
    full->ArgNames({"k", "state"})->Unit(benchmark::kMillisecond);
    for (const int k : {1, 2}) {
        for (const GameState state :
             {GameState::TITLE, GameState::PLAYING, GameState::PAUSED, GameState::GAME_OVER}) {
            full->Args({k, static_cast<int>(state)});
        }
    }
    auto* unchanged = benchmark::RegisterBenchmark("UnchangedFrame", BM_UnchangedFrame);
    unchanged->ArgNames({"k", "present"})->Unit(benchmark::kMicrosecond);
    for (const int k : {1, 2}) {
        unchanged->Args({k, 0})->Args({k, 1});
    }
    benchmark::RegisterBenchmark("PresentWholeFrame", BM_PresentWholeFrame)->Apply(scales);
    auto* steps = benchmark::RegisterBenchmark("PresentSteps", BM_PresentSteps);
    steps->ArgNames({"k", "steps"})->Unit(benchmark::kMicrosecond);
    for (const int k : {1, 2}) {
        steps->Args({k, 1})->Args({k, 2})->Args({k, 3});
    }

    for (const int k : {1, 2}) {
        const std::string prefix = "Replay/k" + std::to_string(k) + "/";
        benchmark::RegisterBenchmark((prefix + "run").c_str(), BM_ReplayRun, k)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (const std::string& kind : FRAME_KINDS) {
            benchmark::RegisterBenchmark((prefix + kind).c_str(), BM_ReplayKind, k, kind,
                                         std::make_shared<std::size_t>(0))
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen and silent wherever it runs, so the figures do not depend on a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    {
        // Held while the benchmarks run: what they draw and decode is freed before SDL
        // and its libraries stop.
        const ntk::app::SdlRun sdl_run;
        register_benchmarks();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        the_drawing().reset();  // its faces close before SDL_ttf stops
        the_display().reset();  // the window closes before video stops
    }
    return 0;
}
