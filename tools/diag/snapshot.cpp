/*
 * Plays a parsed frame script through a full application that draws into a surface in memory, then
 * saves one picture and prints one JSON line. ScriptClock links script and application: a tick
 * takes the next frame, and the input source then reads that same frame's events and keys. The run
 * length is the sum of the script's repeats, so it must be taken before the lines move into the
 * player.
 */
#include "tools/diag/snapshot.hpp"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "rules/errors.hpp"
#include "shell/png_file.hpp"
#include "shell/render_scale.hpp"
#include "tools/diag/diag_cli.hpp"
#include "tools/diag/frame_report.hpp"
#include "tools/diag/frame_script.hpp"

namespace ntk::diag {

namespace {

struct LayerName {
    std::string_view name;
    int number;
};

constexpr std::array<LayerName, 7> LAYERS = {{{"ground", render::LAYER_GROUND},
                                              {"poster", render::LAYER_POSTER},
                                              {"field", render::LAYER_FIELD},
                                              {"pieces", render::LAYER_PIECES},
                                              {"text", render::LAYER_TEXT},
                                              {"overlay", render::LAYER_OVERLAY},
                                              {"red_plate", RED_PLATE_LAYER}}};

// Hands the application each script line's time, and the same frame's input.
class ScriptClock final : public render::FrameClock {
public:
    explicit ScriptClock(std::shared_ptr<ScriptPlayer> player) : player_(std::move(player)) {}

    // Keeps the frame it takes, because input() reads it afterwards; the tick must come first in a
    // frame. A finished script yields a default frame instead of asking the player for more.
    double tick(int) override {
        current_ = player_->done() ? ScriptFrame{} : player_->next_frame();
        return current_.dt_ms;
    }
    app::FrameInput input() const {
        return {current_.events, current_.pressed ? *current_.pressed : input::PressedKeys{}};
    }

private:
    std::shared_ptr<ScriptPlayer> player_;
    ScriptFrame current_;
};

// A line counts once per repeat, so repeats of 3 and 2 give 5 frames.
std::int64_t frame_count(const std::vector<ScriptLine>& lines) {
    std::int64_t frames = 0;
    for (const ScriptLine& line : lines) {
        frames += line.repeat;
    }
    return frames;
}

// The reference points into the application and is usable only while that lives. The red plate has
// its own accessor, since its number -1 is a marker and not a place in the stack.
SDL_Surface& chosen_surface(app::Application& application, const std::optional<std::string>& layer) {
    if (!layer) {
        return application.target();
    }
    const int number = layer_number(*layer);
    return number == RED_PLATE_LAYER ? application.stack().red_plate()
                                     : application.stack().layer(number);
}

}  // namespace

int layer_number(const std::string& name) {
    for (const LayerName& layer : LAYERS) {
        if (layer.name == name) {
            return layer.number;
        }
    }
    throw UsageError("--layer must be one of ground, poster, field, pieces, text, overlay, "
                     "red_plate; got " + quoted(name));
}

void snapshot(std::istream& script, std::ostream& out, const SnapshotOptions& options) {
    std::vector<ScriptLine> lines = parse_frame_script(script);
    const std::int64_t frames = frame_count(lines);
    // Without a frame there would be no last picture to save or report, so this stops before
    // anything is built.
    if (frames == 0) {
        throw UsageError("the frame script has no frames to draw");
    }
    const int k = options.scale;
    // Declared before the application, which holds the bare pointer, so that the surface is
    // destroyed after it.
    render::SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(
        0, render::WINDOW_WIDTH * k, render::WINDOW_HEIGHT * k, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!target) {
        throw std::runtime_error(std::string("cannot make the offscreen target: ") + SDL_GetError());
    }
    auto player = std::make_shared<ScriptPlayer>(std::move(lines));
    auto clock = std::make_shared<ScriptClock>(player);

    app::ApplicationOptions application_options;
    application_options.seed = options.game.seed;
    application_options.start_level = options.game.start_level;
    application_options.target = target.get();
    application_options.clock = clock;
    // Captures the same clock the application ticks, which keeps time and input on one script
    // line; the frame number is not needed.
    application_options.input_source = [clock](std::int64_t) { return clock->input(); };
    application_options.store = driver_settings_store();
    application_options.options_store = driver_options_store();
    application_options.records_store = records_store::RecordsStore::in_memory();
    app::Application application(std::move(application_options));
    const app::RunStats stats = application.run(frames);

    // Picked after the run, so it shows the last frame. An unknown layer name throws before a PNG
    // is written.
    SDL_Surface& picture = chosen_surface(application, options.layer);
    png_file::write(picture, options.out);
    // The count becomes a zero-based index: 10 advanced frames report frame 9.
    out << frame_report(stats.advanced - 1, application.engine()).dump() << '\n';
}

}  // namespace ntk::diag
