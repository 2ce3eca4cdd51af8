/*
 * Waits on a microsecond timer for each frame's due time and hands the composited result to a push
 * function. In a run, the tick comes first and its milliseconds go to the callback, then the stack
 * composites, and only then is the damage read and shown. The clock carries its due time, and the
 * presenter its whole-frame flag, from one frame to the next and from one run to the next. Any
 * push result other than SHOWN leaves the next push whole, and inside a run it also ends the loop.
 */
#include "shell/frame_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace ntk::render {

// ---- The frame loop ----------------------------------------------------------------

std::int64_t FrameTimer::steady_now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameTimer::sleep_us(std::int64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

SteadyFrameClock::SteadyFrameClock(FrameTimer timer)
    : timer_(std::move(timer)), origin_us_(timer_.now_us()) {}

std::int64_t SteadyFrameClock::reading() const {
    // Integer division drops the part of a millisecond, but last_ms_ holds readings from this same
    // origin, so the remainders are not lost: they surface in a later difference.
    return (timer_.now_us() - origin_us_) / 1000;
}

void SteadyFrameClock::wait_for_due_millisecond(double due_ms) {
    // The wait ends as the due millisecond begins, so that millisecond is the one read:
    // a frame is never reported a whole millisecond late for a wake-up a little late.
    const std::int64_t due_us = origin_us_ + std::llround(due_ms) * 1000;
    const std::int64_t left_us = due_us - timer_.now_us();
    if (left_us > 0) {
        timer_.wait_us(left_us);
    }
}

double SteadyFrameClock::tick(int fps) {
    if (fps > 0) {
        period_ms_ = 1000.0 / fps;
        // At 60 fps the due times run 16.67, 33.33, 50, which the wait rounds to 17, 33 and 50.
        // Ticks that wake on time therefore return 17, 16 and 17, adding up to exactly 50 ms for
        // three frames.
        wait_for_due_millisecond(due_ms_.value_or(period_ms_));
    }
    const std::int64_t now_ms = reading();
    const std::int64_t elapsed = now_ms - last_ms_;
    last_ms_ = now_ms;
    // Steps from the previous due time, not from the reading, so rounding and small delays do not
    // pile up.
    const double due = due_ms_.value_or(period_ms_) + period_ms_;
    // With 33.33 due and the reading already at 60, the next due time of 50 has passed, so it
    // becomes 76.67 instead.
    due_ms_ = due < static_cast<double>(now_ms) ? static_cast<double>(now_ms) + period_ms_ : due;
    return static_cast<double>(elapsed);
}

void SteadyFrameClock::aim_next(double ms) {
    // Replaces the due time the last tick set, so it must be called after that tick and before the
    // next. At 60 fps a wish of 20 ms is held to 18.17: after a tick at 33 the next is due at
    // 51.17.
    due_ms_ = static_cast<double>(last_ms_) + std::clamp(ms, period_ms_ - MAX_AIM_CORRECTION_MS,
                                                         period_ms_ + MAX_AIM_CORRECTION_MS);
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

// Other window events, such as a move or a change of focus, answer false and leave damage-only
// pushes in place.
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
    // Only ever sets the flag: clearing it here would forget an earlier push that failed and is
    // still owed a whole frame.
    if (std::any_of(events.begin(), events.end(), loses_window_content)) {
        whole_frame_due_ = true;
    }
}

PushResult FramePresenter::show(SDL_Surface& target, const std::optional<Damage>& damage) {
    const PushResult result = push_(target, whole_frame_due_ ? std::nullopt : damage);
    // The flag falls only on SHOWN, so a row of failures keeps asking for the whole frame until
    // one push succeeds.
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
        clock_ = std::make_shared<SteadyFrameClock>();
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
        // The clock outlives a run, so the first tick of a later run also counts the time spent
        // between the two. A count of 0 never gets here and returns without ticking.
        const double dt = clock_->tick(fps_);
        if (on_frame) {
            // Added before the callback answers, so the frame that stops the run is in
            // simulated_ms though not in frames. Without a callback the sum stays 0.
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
    // Real time from the steady clock, whatever clock paces the frames, so it can differ from
    // simulated_ms when a test supplies its own.
    stats.elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

}  // namespace ntk::render
