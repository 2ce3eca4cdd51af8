#include "tools/diag/replay.hpp"

#include "shell/app.hpp"
#include "tools/diag/frame_report.hpp"
#include "tools/diag/frame_script.hpp"

namespace ntk::diag {

std::int64_t replay(std::istream& script, std::ostream& out, const ReplayOptions& options) {
    ScriptPlayer player(parse_frame_script(script));
    app::Session session(options.seed, options.start_level);
    std::int64_t frame = 0;
    while (!player.done()) {
        const ScriptFrame step = player.next_frame();
        const int ticks = session.step(step.dt_ms, step.events, step.pressed);
        out << frame_report(frame, ticks, session.game()).dump() << '\n';
        ++frame;
        if (session.quit_requested()) {
            break;
        }
    }
    out.flush();
    return frame;
}

}  // namespace ntk::diag
