/*
 * Builds the JSON object for one frame by reading a game or engine that has already been stepped;
 * it changes neither. The frame function starts from the game report and appends sections for
 * effects, settings, music, options, sounds and the run, so the game's keys come first. The
 * ordered JSON type keeps keys as inserted, which makes the order of the assignments the order of
 * the printed line. Values that may be absent become null rather than vanishing, so the set of
 * keys stays the same from frame to frame.
 */
#include "tools/diag/frame_report.hpp"

#include <string>

namespace ntk::diag {

namespace {

// The explicit JSON wrapper gives both arms of the conditional one type, so an empty optional
// turns into JSON null.
nlohmann::ordered_json kind_or_null(const std::optional<PieceKind>& kind) {
    return kind ? nlohmann::ordered_json(std::string(board::name(*kind))) : nullptr;
}

nlohmann::ordered_json piece_report(const game::Game& game) {
    const auto& piece = game.active().piece();
    if (!piece) {
        return nullptr;
    }
    // A braced list of pairs that each start with a string is read by the library as an object; an
    // entry without a string key would turn the whole value into an array.
    return {{"kind", std::string(board::name(piece->kind))},
            {"rotation", std::string(pieces::name(piece->rotation))},
            {"row", piece->row},
            {"col", piece->col}};
}

}  // namespace

nlohmann::ordered_json board_rows(const Board& board) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int row = 0; row < board::BOARD_ROWS; ++row) {
        // Each row starts as BOARD_COLS dots and only filled cells overwrite theirs, so all
        // strings have the same length and a character's index is its column.
        std::string text(board::BOARD_COLS, '.');
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            if (const Cell cell = board.get_cell(row, col)) {
                text[static_cast<std::size_t>(col)] = board::letter(*cell);
            }
        }
        rows.push_back(std::move(text));
    }
    return rows;
}

nlohmann::ordered_json game_report(std::int64_t frame, int ticks, const game::Game& game) {
    nlohmann::ordered_json next = nlohmann::ordered_json::array();
    for (PieceKind kind : game.next_queue()) {
        next.push_back(std::string(board::name(kind)));
    }
    // The landing row is asked for only when a piece is active; between pieces both "piece" and
    // "landing_row" are null.
    const bool has_piece = game.active().piece().has_value();
    nlohmann::ordered_json report;
    report["frame"] = frame;
    report["ticks"] = ticks;
    report["state"] = std::string(game::name(game.state()));
    report["score"] = game.score();
    report["lines"] = game.lines();
    report["level"] = game.level();
    report["piece"] = piece_report(game);
    report["landing_row"] =
        has_piece ? nlohmann::ordered_json(game.active().landing_row()) : nullptr;
    report["hold"] = {{"kind", kind_or_null(game.hold().kind())},
                      {"locked", game.hold().locked()}};
    report["next"] = std::move(next);
    report["soft_drop"] = game.input().soft_drop_held();
    report["quit"] = game.quit_requested();
    report["board"] = board_rows(game.board());
    return report;
}

namespace {

// Serves optionals whose value converts to JSON directly; a piece kind needs its name instead,
// hence the separate helper above.
template <class T>
nlohmann::ordered_json value_or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nullptr;
}

nlohmann::ordered_json effects_report(const effects::EffectTimeline& timeline) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const effects::Effect& effect : timeline.active()) {
        list.push_back({{"kind", std::string(effects::name(effect.kind()))},
                        {"frame", effect.frame()},
                        {"rows", effect.rows()},
                        {"landing_row", value_or_null(effect.landing_row())}});
    }
    return list;
}

}  // namespace

nlohmann::ordered_json frame_report(std::int64_t frame, const app::Engine& engine) {
    // The tick count and the sounds come from the engine's latest step, so call this after
    // stepping a frame and before stepping the next, as replay does.
    nlohmann::ordered_json report =
        game_report(frame, engine.last_ticks(), engine.session().game());
    report["effects"] = effects_report(engine.session().effects().timeline());
    const settings_view::SettingsView view = engine.controls().view();
    report["settings"] = {{"music_enabled", view.music_enabled},
                          {"volume", view.volume},
                          {"selected", std::string(title_menu::name(view.selected))},
                          {"osd_visible", view.osd_visible}};
    const audio::MusicPlayer& player = engine.player();
    report["music"] = {{"tier", value_or_null(player.tier())},
                       {"target_tier", value_or_null(player.target_tier())},
                       {"paused", player.paused()},
                       {"silent", player.silent()}};
    const Options& options = engine.options();
    report["options"] = {{"das_ms", options.handling.das_ms},
                         {"arr_ms", options.handling.arr_ms},
                         {"soft_drop_factor", options.handling.soft_drop_factor},
                         {"mode", std::string(options::name(options.mode))}};
    nlohmann::ordered_json sounds = nlohmann::ordered_json::array();
    for (const sound_names::Sound sound : engine.last_sounds()) {
        sounds.push_back(std::string(sound_names::name(sound)));
    }
    report["sounds"] = std::move(sounds);
    const run::RunStats& run = engine.session().game().run();
    // What is left in lines or time is worked out from the run and is null where the run yields no
    // such value.
    report["run"] = {{"mode", std::string(run::name(run.mode))},
                     {"ticks", run.ticks},
                     {"lines_left", value_or_null(run::lines_left(run))},
                     {"time_left_ms", value_or_null(run::time_left_ms(run))},
                     {"finished", run.finished}};
    return report;
}

}  // namespace ntk::diag
