// Watches the running game's window from the X server's side: keys go in through XTEST,
// exactly as a keyboard's would, and every frame the game hands the server is reported by
// DAMAGE the moment the server has drawn it. Driven by bench/input_latency, which starts
// the display and the game; prints one sample a line on standard output.
//
//   window_probe latency WINDOW PAIRS SEED
//     Starts a game, then PAIRS times, each at a random phase of the frame: taps Left or
//     Right (in turn, so the piece stays put) and times the key to the first damage after
//     which the column the piece moves into has changed ("move MS", or "move_miss" when
//     nothing showed within MOVE_TIMEOUT_MS); then taps a key the game ignores and
//     watches the same column for NOOP_WATCH_MS ("noop_first_damage MS" for the first
//     damage of any kind over the field, or "noop_first_damage none"; "noop_changed MS"
//     if the column changed, which it never should).
//   window_probe pacing WINDOW SECONDS
//     Starts a game and holds soft drop for SECONDS, beginning a new game whenever one
//     ends ("restart"); prints "frame MS" for every frame that reached the server (the
//     first damage of a burst: one frame's rectangles come back to back).
//
// Gravity moves the piece too, but only down its own columns: the column beside the piece
// changes only when the piece (or its ghost) moves sideways into it, so that column's
// pixels, read back after each damage event, tell the move's frame from a gravity step.
// The piece's columns are found by moving it and seeing which columns change, and are
// kept up to date with every move. Each block of pairs starts from a fresh piece: the
// last one is pushed to a wall and hard-dropped, so it never lands under the trials and
// the stack grows at the walls, away from the spawn columns.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/render_field.hpp"
#include "rules/board.hpp"

namespace {

using ntk::Rect;

constexpr Rect FIELD = ntk::render_field::PLAYFIELD_INNER_BOX;
constexpr int CELL_PX = ntk::render_field::CELL_PX;
constexpr int COLUMNS = ntk::board::BOARD_COLS;

constexpr double MOVE_TIMEOUT_MS = 250.0;
constexpr double NOOP_WATCH_MS = 100.0;
// Each pair waits this long plus a random part of RANDOM_PHASE_MS after the last, so the
// keys fall at every phase of the frame.
constexpr double SETTLE_MS = 20.0;
constexpr double RANDOM_PHASE_MS = 50.0;
// A key is held this long at most: well under the delay before a held move repeats.
constexpr double KEY_HOLD_MS = 100.0;
// Pairs per piece: at level 1 the piece falls one row a second, and a pair takes about
// 0.15 s, so a block leaves the piece well above the stack.
constexpr int PAIRS_PER_PIECE = 40;
// Damage events closer than this belong to one frame.
constexpr double FRAME_BURST_MS = 3.0;
// Longer than a piece rests on the stack before it locks: only a game's end card stays
// still this long under held soft drop.
constexpr double QUIET_BEFORE_RESTART_MS = 1500.0;

double now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void sleep_ms(double ms) {
    if (ms <= 0) {
        return;
    }
    timespec span{};
    span.tv_sec = static_cast<time_t>(ms / 1e3);
    span.tv_nsec = static_cast<long>((ms - static_cast<double>(span.tv_sec) * 1e3) * 1e6);
    nanosleep(&span, nullptr);
}

// One frame's damage as it reached the probe.
struct Arrival {
    double at_ms = 0;
    XRectangle area{};
};

// The connection, the game's window and a DAMAGE object reporting every rectangle drawn
// into it.
class WatchedWindow {
  public:
    explicit WatchedWindow(Window window) : window_(window) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open the display named by DISPLAY");
        }
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
            throw std::runtime_error("the X server has no XTEST extension");
        }
        if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) {
            throw std::runtime_error("the X server has no DAMAGE extension");
        }
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window_, &attributes) ||
            attributes.width < FIELD.x + FIELD.w || attributes.height < FIELD.y + FIELD.h) {
            throw std::runtime_error("window " + std::to_string(window_) +
                                     " is not the game's 1280x800 window");
        }
        damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
        XSync(display_, False);
    }
    WatchedWindow(const WatchedWindow&) = delete;
    WatchedWindow& operator=(const WatchedWindow&) = delete;
    ~WatchedWindow() {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }

    // Sends a key press or release; returns when it is on its way to the server.
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False,
                          CurrentTime);
        XFlush(display_);
    }

    void tap(KeySym symbol) {
        key(symbol, true);
        sleep_ms(20);
        key(symbol, false);
        sleep_ms(20);
    }

    // The next damage reported before the deadline, timed when it is read off the socket.
    std::optional<Arrival> next_damage(double deadline_ms) {
        while (true) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == damage_event_ + XDamageNotify) {
                    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                    return Arrival{now_ms(), notify.area};
                }
            }
            const double left = deadline_ms - now_ms();
            if (left <= 0) {
                return std::nullopt;
            }
            pollfd socket{ConnectionNumber(display_), POLLIN, 0};
            poll(&socket, 1, static_cast<int>(left) + 1);
        }
    }

    // Reads everything already reported, so the next wait sees only what comes after.
    void forget_damage() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // The pixels of a rectangle of the window, row by row.
    std::vector<std::uint32_t> pixels(const Rect& box) {
        XImage* image = XGetImage(display_, window_, box.x, box.y, static_cast<unsigned>(box.w),
                                  static_cast<unsigned>(box.h), AllPlanes, ZPixmap);
        if (image == nullptr) {
            throw std::runtime_error("the window's pixels could not be read");
        }
        std::vector<std::uint32_t> out;
        out.reserve(static_cast<std::size_t>(box.w) * static_cast<std::size_t>(box.h));
        for (int y = 0; y < box.h; ++y) {
            for (int x = 0; x < box.w; ++x) {
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
            }
        }
        XDestroyImage(image);
        return out;
    }

  private:
    Display* display_ = nullptr;
    Window window_;
    int damage_event_ = 0;
    Damage damage_ = 0;
};

Rect column_box(int column) {
    return {FIELD.x + column * CELL_PX, FIELD.y, CELL_PX, FIELD.h};
}

bool over_field(const XRectangle& area) {
    return area.x < FIELD.x + FIELD.w && area.x + area.width > FIELD.x &&
           area.y < FIELD.y + FIELD.h && area.y + area.height > FIELD.y;
}

// Which columns of the field differ between two readings of it.
std::vector<bool> changed_columns(const std::vector<std::uint32_t>& before,
                                  const std::vector<std::uint32_t>& after) {
    std::vector<bool> changed(COLUMNS, false);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            changed[(i % static_cast<std::size_t>(FIELD.w)) / CELL_PX] = true;
        }
    }
    return changed;
}

// The columns the falling piece (and its ghost) spans.
struct Span {
    int left = 0;
    int right = 0;
};

// One run of changed columns, two to five wide (a piece of one to four columns and the
// one it moved into), or none.
std::optional<Span> one_run(const std::vector<bool>& changed) {
    int first = -1;
    int last = -1;
    for (int column = 0; column < COLUMNS; ++column) {
        if (changed[static_cast<std::size_t>(column)]) {
            if (first < 0) {
                first = column;
            } else if (last != column - 1) {
                return std::nullopt;
            }
            last = column;
        }
    }
    const int width = last - first + 1;
    if (first < 0 || width < 2 || width > 5) {
        return std::nullopt;
    }
    return Span{first, last};
}

class LatencyProbe {
  public:
    LatencyProbe(WatchedWindow& window, std::uint64_t seed) : window_(window), random_(seed) {}

    void run(int pairs) {
        window_.tap(XK_Return);  // the title's menu begins a game
        sleep_ms(500);
        for (int pair = 0; pair < pairs; ++pair) {
            if (pair % PAIRS_PER_PIECE == 0 || !piece_) {
                fresh_piece(pair / PAIRS_PER_PIECE);
            }
            wait_random_phase();
            time_move();
            wait_random_phase();
            time_noop();
        }
    }

  private:
    void wait_random_phase() {
        sleep_ms(SETTLE_MS + std::uniform_real_distribution<double>(0, RANDOM_PHASE_MS)(random_));
    }

    // Drops the piece at a wall, left and right in turn, and finds the next one.
    void fresh_piece(int block) {
        const KeySym wall = block % 2 == 0 ? XK_Left : XK_Right;
        for (int attempt = 0; attempt < 10; ++attempt) {
            for (int step = 0; step < COLUMNS / 2; ++step) {
                window_.tap(wall);
            }
            window_.tap(XK_space);
            sleep_ms(400);
            piece_ = find_piece();
            if (piece_) {
                return;
            }
            // Not in play (the game ended, or the screen is not the field): Return begins
            // the next game and does nothing in play.
            window_.tap(XK_Return);
            sleep_ms(1000);
        }
        throw std::runtime_error("the falling piece could not be found in the field");
    }

    // The piece's columns: moved left, the columns that changed are its own and the one
    // it entered; moved back right, the same columns must change again.
    std::optional<Span> find_piece() {
        const std::vector<std::uint32_t> start = window_.pixels(FIELD);
        window_.tap(XK_Left);
        sleep_ms(150);
        const std::vector<std::uint32_t> moved = window_.pixels(FIELD);
        const std::optional<Span> run = one_run(changed_columns(start, moved));
        if (!run) {
            return std::nullopt;
        }
        window_.tap(XK_Right);
        sleep_ms(150);
        const std::optional<Span> back = one_run(changed_columns(moved, window_.pixels(FIELD)));
        if (!back || back->left != run->left || back->right != run->right) {
            return std::nullopt;
        }
        return Span{run->left + 1, run->right};
    }

    // The column a move towards `left` would enter, or none at a wall.
    std::optional<int> entered_column(bool left) const {
        const int column = left ? piece_->left - 1 : piece_->right + 1;
        return column >= 0 && column < COLUMNS ? std::optional<int>(column) : std::nullopt;
    }

    struct Watch {
        std::optional<double> first_damage_ms;
        std::optional<double> changed_ms;
    };

    // Sends the key and watches the column until it changes or the time is up.
    Watch watch(KeySym key, int column, double watch_ms) {
        const Rect box = column_box(column);
        const std::vector<std::uint32_t> before = window_.pixels(box);
        window_.forget_damage();
        window_.key(key, true);
        const double sent = now_ms();
        bool held = true;
        Watch seen;
        while (true) {
            const double deadline =
                held ? std::min(sent + KEY_HOLD_MS, sent + watch_ms) : sent + watch_ms;
            const std::optional<Arrival> arrival = window_.next_damage(deadline);
            if (!arrival) {
                if (held) {
                    window_.key(key, false);
                    held = false;
                    if (now_ms() < sent + watch_ms) {
                        continue;
                    }
                }
                break;
            }
            if (!over_field(arrival->area)) {
                continue;
            }
            if (!seen.first_damage_ms) {
                seen.first_damage_ms = arrival->at_ms - sent;
            }
            if (window_.pixels(box) != before) {
                seen.changed_ms = arrival->at_ms - sent;
                break;
            }
        }
        if (held) {
            window_.key(key, false);
        }
        return seen;
    }

    void time_move() {
        move_left_ = !move_left_;
        std::optional<int> column = entered_column(move_left_);
        if (!column) {
            move_left_ = !move_left_;
            column = entered_column(move_left_);
        }
        const Watch seen = watch(move_left_ ? XK_Left : XK_Right, *column, MOVE_TIMEOUT_MS);
        if (!seen.changed_ms) {
            std::printf("move_miss\n");
            piece_.reset();  // blocked, landed or lost: the next pair starts a fresh piece
            return;
        }
        std::printf("move %.3f\n", *seen.changed_ms);
        const int shift = move_left_ ? -1 : 1;
        piece_ = Span{piece_->left + shift, piece_->right + shift};
    }

    void time_noop() {
        if (!piece_) {
            return;
        }
        const std::optional<int> left = entered_column(true);
        const int column = left ? *left : *entered_column(false);
        const Watch seen = watch(XK_b, column, NOOP_WATCH_MS);
        if (seen.first_damage_ms) {
            std::printf("noop_first_damage %.3f\n", *seen.first_damage_ms);
        } else {
            std::printf("noop_first_damage none\n");
        }
        if (seen.changed_ms) {
            std::printf("noop_changed %.3f\n", *seen.changed_ms);
        }
    }

    WatchedWindow& window_;
    std::mt19937_64 random_;
    std::optional<Span> piece_;
    bool move_left_ = false;
};

// Holds soft drop, so at a start level where it moves the piece a row or more every tick
// every frame of a fall is a new picture, and reports when each frame arrived. Soft drop
// stays held throughout: let go, even for a key's tap, the piece would fall at gravity's
// pace and leave a gap that is no fault of the frames.
void record_pacing(WatchedWindow& window, double seconds) {
    window.tap(XK_Return);
    sleep_ms(300);
    window.key(XK_Down, true);
    const double start = now_ms();
    const double end = start + seconds * 1e3;
    double last_event = start;
    while (now_ms() < end) {
        const std::optional<Arrival> arrival =
            window.next_damage(std::min(end, last_event + QUIET_BEFORE_RESTART_MS));
        if (arrival) {
            if (arrival->at_ms - last_event > FRAME_BURST_MS) {
                std::printf("frame %.3f\n", arrival->at_ms - start);
            }
            last_event = arrival->at_ms;
        } else if (now_ms() < end) {
            // Nothing moves: the game topped out and sits on its card. Return begins the
            // next one, with soft drop pressed afresh.
            window.key(XK_Down, false);
            window.tap(XK_Return);
            window.key(XK_Down, true);
            last_event = now_ms();
            std::printf("restart\n");
        }
    }
    window.key(XK_Down, false);
}

int usage() {
    std::fprintf(stderr,
                 "usage: window_probe latency WINDOW PAIRS SEED\n"
                 "       window_probe pacing WINDOW SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "latency") {
            WatchedWindow window(std::stoul(args[1], nullptr, 0));
            LatencyProbe(window, std::stoull(args[3])).run(std::stoi(args[2]));
        } else if (args.size() == 3 && args[0] == "pacing") {
            WatchedWindow window(std::stoul(args[1], nullptr, 0));
            record_pacing(window, std::stod(args[2]));
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_probe: %s\n", error.what());
        return 1;
    }
    return 0;
}
