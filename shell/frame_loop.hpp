#pragma once
// The loop that paces frames: the clock, the presenter that shows each composited frame
// through a push, and the loop that composites and shows them.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>

#include "shell/display.hpp"
#include "shell/render_stack.hpp"
#include "shell/scene.hpp"

namespace ntk::render {

// ---- The frame loop ----------------------------------------------------------------

inline constexpr int RENDER_TARGET_FPS = 60;
inline constexpr double RENDER_FRAME_BUDGET_MS = 1000.0 / RENDER_TARGET_FPS;

// Paces frames: each tick waits as the cap asks and returns the milliseconds since the
// previous tick (the first since the clock was made).
class FrameClock {
  public:
    virtual ~FrameClock() = default;
    virtual double tick(int fps) = 0;
    // Asks for the next tick to come this many milliseconds after the last one, within
    // the clock's own limits; a clock that cannot aim ignores it.
    virtual void aim_next(double /*ms*/) {}
};

// The time source and the wait the default clock paces with, in microseconds: the
// steady clock and a sleep of the thread on it, unless a test hands in its own.
struct FrameTimer {
    std::function<std::int64_t()> now_us = steady_now_us;
    std::function<void(std::int64_t us)> wait_us = sleep_us;

    static std::int64_t steady_now_us();
    static void sleep_us(std::int64_t us);
};

// How far an aimed tick may stray from the frame period, in milliseconds: enough to pull
// the frames onto the game's ticks within a few frames, too little for a frame to look
// early or late.
inline constexpr double MAX_AIM_CORRECTION_MS = 1.5;

// The default clock. It reports the whole milliseconds between ticks (so the game's
// integer accumulator gets exactly the time that passed), and waits on a microsecond
// timer until the millisecond the next tick is due: one exact frame period (1000 / fps,
// not rounded) after the previous due one, so frames average exactly the cap, or where
// aim_next put it. A tick that comes more than a period late starts the count afresh
// rather than rushing frames to catch up.
class SteadyFrameClock final : public FrameClock {
  public:
    explicit SteadyFrameClock(FrameTimer timer = {});
    double tick(int fps) override;
    // The next tick `ms` after the last one, held within MAX_AIM_CORRECTION_MS of the
    // frame period.
    void aim_next(double ms) override;

  private:
    // Whole milliseconds since the clock was made.
    std::int64_t reading() const;
    void wait_for_due_millisecond(double due_ms);

    FrameTimer timer_;
    std::int64_t origin_us_;
    std::int64_t last_ms_ = 0;
    double period_ms_ = RENDER_FRAME_BUDGET_MS;
    // When the next tick is due, in milliseconds of reading(); absent until the first
    // tick or aim gives it.
    std::optional<double> due_ms_;
};

// ---- Showing frames ----------------------------------------------------------------

// Hands a composited target to the screen: the damage its composite redrew, or the whole
// frame when absent. Every frame the loop draws is shown through one, so a test can
// hand the loop one that fails.
using FramePush =
    std::function<PushResult(SDL_Surface& target, const std::optional<Damage>& damage)>;

// The push of a loop with no window (tests, tools): the target is offscreen, shown
// nowhere, and nothing failed (SHOWN).
PushResult push_offscreen(SDL_Surface& target, const std::optional<Damage>& damage);

// The display's own push (Display::push). The push holds the display by reference: the
// display must stay where it is, rebuilt or recovered in place, for as long as the push
// is used.
FramePush push_to(Display& display);

// True for an event after which the window may no longer show the last frame pushed:
// shown, exposed, restored, resized or moved to another display, a display's own change,
// or the renderer losing its targets or its device.
bool loses_window_content(const SDL_Event& event);

// Shows frames through a push and keeps what a failed one means for the next: the
// window may hold anything, so the whole frame is due again however little the next
// composite redrew. A loop built again after a rebuild or a recovery takes the old
// presenter over, so the state survives it. A window's frames reach it through its
// display's push (push_to); without a push the frames are offscreen.
class FramePresenter {
  public:
    explicit FramePresenter(FramePush push = push_offscreen, std::ostream& log = std::cerr);

    // Pushes the target, whole while whole_frame_due() and otherwise only the damage.
    // The first FAILED of the presenter's life is reported with one line on the log.
    PushResult show(SDL_Surface& target, const std::optional<Damage>& damage);

    // True when the window's content may not be the last frame shown: before the first
    // push, after a push that failed or found the output changed, and after the window
    // may have lost its content (notice, window_replaced).
    bool whole_frame_due() const { return whole_frame_due_; }

    // Reads a frame's events: after any that loses_window_content, the next push is whole.
    void notice(std::span<const SDL_Event> events);
    // Frames go to a new window surface or frame, which shows nothing of the old one.
    void window_replaced() { whole_frame_due_ = true; }

  private:
    FramePush push_;
    std::ostream* log_;
    bool whole_frame_due_ = true;
    bool failure_reported_ = false;
};

struct FrameStats {
    std::int64_t frames = 0;
    double elapsed_ms = 0.0;
    int fps_cap = RENDER_TARGET_FPS;
    double simulated_ms = 0.0;
    bool display_changed = false;
    // The run stopped because the last frame's push failed; that frame stays counted.
    bool push_failed = false;
    friend bool operator==(const FrameStats&, const FrameStats&) = default;
};

// Called before each frame is composited with the frame index within the run and the
// frame's elapsed milliseconds; false ends the run without compositing that frame.
using FrameCallback = std::function<bool(std::int64_t frame_index, double elapsed_ms)>;

class FrameLoop {
  public:
    // A cap of 0 or less is refused (invalid_argument). The stack must outlive the loop;
    // the clock and the presenter are shared so that a rebuilt loop can take them over.
    // Without a presenter the loop's frames are offscreen, shown nowhere.
    explicit FrameLoop(RenderStack& stack, int fps = RENDER_TARGET_FPS,
                       std::shared_ptr<FrameClock> clock = nullptr,
                       std::shared_ptr<FramePresenter> presenter = nullptr);

    int fps() const { return fps_; }
    RenderStack& stack() const { return *stack_; }
    const std::shared_ptr<FrameClock>& clock() const { return clock_; }
    const std::shared_ptr<FramePresenter>& presenter() const { return presenter_; }

    // Runs frames of the scene: `frames` of them, or until the callback says stop, the
    // output changes scale (display_changed) or a push fails (push_failed). A negative
    // count is refused (invalid_argument).
    FrameStats run(const Scene& scene, std::optional<std::int64_t> frames = std::nullopt,
                   const FrameCallback& on_frame = nullptr);

  private:
    RenderStack* stack_;
    int fps_;
    std::shared_ptr<FrameClock> clock_;
    std::shared_ptr<FramePresenter> presenter_;
};

}  // namespace ntk::render
