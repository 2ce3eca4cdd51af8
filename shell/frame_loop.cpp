#include "shell/frame_loop.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

namespace ntk::render {

// ---- The frame loop ----------------------------------------------------------------

SdlFrameClock::SdlFrameClock(MillisecondTimer timer)
    : timer_(std::move(timer)), last_ms_(timer_.now()) {}

double SdlFrameClock::tick(int fps) {
    if (fps > 0) {
        const Uint64 period = static_cast<Uint64>(1000 / fps);
        const Uint64 gone = timer_.now() - last_ms_;
        if (period > gone) {
            timer_.wait(static_cast<Uint32>(period - gone));
        }
    }
    const Uint64 now = timer_.now();
    const Uint64 elapsed = now - last_ms_;
    last_ms_ = now;
    return static_cast<double>(elapsed);
}

// ---- Showing frames ----------------------------------------------------------------

PushResult push_offscreen(SDL_Surface& /*target*/, const std::optional<Damage>& /*damage*/) {
    return PushResult::SHOWN;
}

FramePush push_to(Display& display) {
    return [&display](SDL_Surface& target, const std::optional<Damage>& damage) {
        return display.push(target, damage);
    };
}

bool loses_window_content(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    return true;
                default:
                    return false;
            }
        case SDL_DISPLAYEVENT:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            return true;
        default:
            return false;
    }
}

FramePresenter::FramePresenter(FramePush push, std::ostream& log)
    : push_(std::move(push)), log_(&log) {}

void FramePresenter::notice(std::span<const SDL_Event> events) {
    if (std::any_of(events.begin(), events.end(), loses_window_content)) {
        whole_frame_due_ = true;
    }
}

PushResult FramePresenter::show(SDL_Surface& target, const std::optional<Damage>& damage) {
    const PushResult result = push_(target, whole_frame_due_ ? std::nullopt : damage);
    whole_frame_due_ = result != PushResult::SHOWN;
    if (result == PushResult::FAILED && !failure_reported_) {
        failure_reported_ = true;
        *log_ << "warning: a frame did not reach the window (" << SDL_GetError()
              << "); the window is recovered and the whole frame pushed again, and play goes on"
              << std::endl;
    }
    return result;
}

FrameLoop::FrameLoop(RenderStack& stack, int fps, std::shared_ptr<FrameClock> clock,
                     std::shared_ptr<FramePresenter> presenter)
    : stack_(&stack), fps_(fps), clock_(std::move(clock)), presenter_(std::move(presenter)) {
    if (fps <= 0) {
        throw std::invalid_argument(
            "fps must be positive, got " + std::to_string(fps) +
            "; an uncapped render loop has no fixed timestep and would spin a core for no "
            "extra frames on a 1280x800 fixed window");
    }
    if (!clock_) {
        clock_ = std::make_shared<SdlFrameClock>();
    }
    if (!presenter_) {
        presenter_ = std::make_shared<FramePresenter>();
    }
}

FrameStats FrameLoop::run(const Scene& scene, std::optional<std::int64_t> frames,
                          const FrameCallback& on_frame) {
    if (frames && *frames < 0) {
        throw std::invalid_argument("the frame count must be absent or non-negative, got " +
                                    std::to_string(*frames));
    }
    const auto start = std::chrono::steady_clock::now();
    FrameStats stats;
    stats.fps_cap = fps_;
    while (!frames || stats.frames < *frames) {
        const double dt = clock_->tick(fps_);
        if (on_frame) {
            stats.simulated_ms += dt;
            if (!on_frame(stats.frames, dt)) {
                break;
            }
        }
        stack_->composite(scene);
        ++stats.frames;
        const PushResult shown = presenter_->show(stack_->target(), stack_->last_damage());
        if (shown == PushResult::OUTPUT_CHANGED) {
            stats.display_changed = true;
            break;
        }
        if (shown == PushResult::FAILED) {
            // The window or its frame must be fetched or built again, which is the
            // caller's to do; the game goes on in the next run.
            stats.push_failed = true;
            break;
        }
    }
    stats.elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

}  // namespace ntk::render
