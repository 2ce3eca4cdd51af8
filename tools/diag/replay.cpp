#include "tools/diag/replay.hpp"

#include "shell/app.hpp"
#include "tools/diag/frame_report.hpp"
#include "tools/diag/frame_script.hpp"
#include "tools/diag/output.hpp"

namespace ntk::diag {

settings_store::SettingsStore driver_settings_store() {
    // The same reading of the variable as the game's own: an empty value names no folder,
    // and the player's own file is never the fallback.
    if (const auto folder = settings_store::override_folder()) {
        return settings_store::SettingsStore(*folder / settings_store::FILE_NAME);
    }
    return settings_store::SettingsStore::in_memory();
}

options_store::OptionsStore driver_options_store() {
    // A game played with other handling or keys replays exactly, and the player's file
    // stays as the player left it.
    if (const auto folder = settings_store::override_folder()) {
        return options_store::OptionsStore::read_only(*folder / options_store::FILE_NAME);
    }
    return options_store::OptionsStore::in_memory();
}

std::unique_ptr<app::Engine> make_driver_engine(const ReplayOptions& options) {
    app::EngineOptions engine;
    engine.seed = options.seed;
    engine.start_level = options.start_level;
    engine.store = driver_settings_store();
    engine.options_store = driver_options_store();
    // Runs enter a table of their own, begun empty, never the player's.
    engine.records_store = records_store::RecordsStore::in_memory();
    engine.player = std::make_unique<audio::MusicPlayer>(
        options.start_level, std::make_unique<audio::SilentBackend>());
    engine.sounds = std::make_unique<sound_player::SoundPlayer>(
        std::make_unique<audio::SilentSoundBackend>());
    return std::make_unique<app::Engine>(std::move(engine));
}

std::int64_t replay(std::istream& script, std::ostream& out, const ReplayOptions& options) {
    ScriptPlayer player(script);
    const std::unique_ptr<app::Engine> engine = make_driver_engine(options);
    std::int64_t frame = 0;
    while (!player.done()) {
        const ScriptFrame step = player.next_frame();
        engine->step(step.dt_ms, step.events, step.pressed);
        // Flushed each frame: whoever feeds the script through a pipe sees each frame's
        // outcome before sending the next line.
        out << frame_report(frame, *engine).dump() << '\n' << std::flush;
        check_output(out);
        ++frame;
        if (engine->session().quit_requested()) {
            break;
        }
    }
    return frame;
}

}  // namespace ntk::diag
