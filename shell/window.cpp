#include "shell/window.hpp"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "rules/errors.hpp"
#include "shell/fit.hpp"
#include "shell/hidpi.hpp"
#include "shell/layers.hpp"

namespace ntk::render {

namespace {

std::string_view current_video_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr ? driver : "";
}

}  // namespace

#ifdef _WIN32
std::string set_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        const auto set_context = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
        const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
        if (set_context != nullptr && set_context(per_monitor_v2) != 0) {
            return "context-v2";
        }
    }
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) {
        return "unavailable";
    }
    using SetAwareness = LONG(WINAPI*)(int);
    const auto set_awareness = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (set_awareness == nullptr) {
        return "unavailable";
    }
    constexpr int process_per_monitor_dpi_aware = 2;
    const auto result = static_cast<std::int32_t>(set_awareness(process_per_monitor_dpi_aware));
    if (result == 0) {
        return "shcore";
    }
    constexpr auto access_denied = static_cast<std::int32_t>(0x80070005u);
    constexpr auto invalid_arg = static_cast<std::int32_t>(0x80070057u);
    if (result == access_denied || result == invalid_arg) {
        return "already-set";  // a host made the process aware first, which serves as well
    }
    return "unavailable";
}
#else
std::string set_dpi_awareness() {
    return "not-windows";
}
#endif

Size window_size_for(const SDL_Rect& usable, const Borders& borders) {
    return fit::largest_window(
        {usable.w - borders.left - borders.right, usable.h - borders.top - borders.bottom});
}

namespace {

// The decorations as the platform reports them, or the allowance where it cannot.
Borders borders_of(SDL_Window& window) {
    Borders borders;
    if (SDL_GetWindowBordersSize(&window, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
        return DECORATION_ALLOWANCE;
    }
    return borders;
}

// Resizes the window to fit the usable area with its borders, centred; nothing when it
// already has that size.
void fit_window(SDL_Window& window, const SDL_Rect& usable, const Borders& borders) {
    const Size size = window_size_for(usable, borders);
    int w = 0, h = 0;
    SDL_GetWindowSize(&window, &w, &h);
    if (size == Size{w, h} || size.w <= 0 || size.h <= 0) {
        return;
    }
    SDL_SetWindowSize(&window, size.w, size.h);
    const int outer_w = size.w + borders.left + borders.right;
    const int outer_h = size.h + borders.top + borders.bottom;
    SDL_SetWindowPosition(&window, usable.x + (usable.w - outer_w) / 2 + borders.left,
                          usable.y + (usable.h - outer_h) / 2 + borders.top);
}

// The decorations once the window is shown. A window manager frames a window after it
// is mapped and says so a moment later, so when the decorations can matter (the window
// and the allowance do not fit together) they are waited for a little; with no window
// manager they stay zero.
std::optional<Borders> framed_borders(SDL_Window& window, const SDL_Rect& usable) {
    int w = 0, h = 0;
    SDL_GetWindowSize(&window, &w, &h);
    const Borders allow = DECORATION_ALLOWANCE;
    const bool can_matter =
        w + allow.left + allow.right > usable.w || h + allow.top + allow.bottom > usable.h;
    for (Uint32 waited = 0;; waited += BORDERS_POLL_MS) {
        SDL_PumpEvents();
        Borders borders;
        if (SDL_GetWindowBordersSize(&window, &borders.top, &borders.left, &borders.bottom,
                                     &borders.right) != 0) {
            return std::nullopt;  // the platform cannot say: the window stays as it opened
        }
        const bool framed = borders.top + borders.left + borders.bottom + borders.right > 0;
        if (framed || !can_matter || waited >= BORDERS_WAIT_MS) {
            return borders;
        }
        SDL_Delay(BORDERS_POLL_MS);
    }
}

}  // namespace

void size_to_display(SDL_Window& window) {
    SDL_SetWindowMinimumSize(&window, fit::MIN_WINDOW_SIZE.w, fit::MIN_WINDOW_SIZE.h);
    SDL_Rect usable{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(&window);
    // The dummy driver's display is a made-up 1024x768 with no screen behind it.
    const bool has_screen = current_video_driver() != "dummy" && display >= 0 &&
                            SDL_GetDisplayUsableBounds(display, &usable) == 0;
    if (has_screen) {
        // Before the window is shown a window manager may not have framed it yet, so the
        // fit is checked again once it has.
        fit_window(window, usable, borders_of(window));
    }
    SDL_ShowWindow(&window);
    if (has_screen) {
        if (const std::optional<Borders> framed = framed_borders(window, usable)) {
            fit_window(window, usable, *framed);
        }
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(&window, &w, &h);
    // A display smaller than the minimum keeps the window it fitted. Only then is the
    // minimum set again: SDL's x11 driver moves the window once more when it does, taking
    // the frame's border off a position that already had it taken off, and the window
    // would end up a border's width off the screen.
    if (w < fit::MIN_WINDOW_SIZE.w || h < fit::MIN_WINDOW_SIZE.h) {
        SDL_SetWindowMinimumSize(&window, std::min(w, fit::MIN_WINDOW_SIZE.w),
                                 std::min(h, fit::MIN_WINDOW_SIZE.h));
    }
}

bool _has_native_window_surface(std::string_view video_driver) {
    return video_driver == "x11";
}

std::pair<WindowPtr, SDL_Surface*> _open_window_with_surface(std::string_view video_driver,
                                                             const WindowSurfaceSteps& steps) {
    WindowPtr window = steps.open_window();
    if (!_has_native_window_surface(video_driver)) {
        SDL_Surface* surface = steps.get_surface(window.get());
        return {std::move(window), surface};
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, WINDOW_SURFACE_BACKING);
    if (SDL_Surface* surface = steps.get_surface(window.get())) {
        return {std::move(window), surface};
    }
    window.reset();
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    steps.restart_video();
    window = steps.open_window();
    SDL_Surface* surface = steps.get_surface(window.get());
    return {std::move(window), surface};
}

Display create_display(std::optional<std::string_view> caption,
                       std::optional<std::string_view> presentation) {
    if (presentation && *presentation != hidpi::PRESENTATION_HIDPI &&
        *presentation != hidpi::PRESENTATION_SURFACE) {
        throw std::invalid_argument("presentation must be \"hidpi\" or \"surface\", got " +
                                    quoted(*presentation));
    }
    set_dpi_awareness();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("SDL video could not start: ") + SDL_GetError());
    }
    const std::string_view chosen = presentation.value_or(
        hidpi::default_presentation(hidpi::running_platform(), current_video_driver()));
    const std::string title(caption.value_or(WINDOW_CAPTION));
    if (chosen == hidpi::PRESENTATION_HIDPI) {
        return Display(hidpi::open_window(title, WINDOW_FLAGS, size_to_display));
    }
    const WindowSurfaceSteps steps{
        .open_window =
            [&title] {
                WindowPtr window(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                                  SDL_WINDOWPOS_UNDEFINED, WINDOW_WIDTH,
                                                  WINDOW_HEIGHT, WINDOW_FLAGS));
                if (!window) {
                    fail("SDL_CreateWindow");
                }
                size_to_display(*window);
                return window;
            },
        .restart_video =
            [] {
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                    throw std::runtime_error(std::string("SDL video could not start again: ") +
                                             SDL_GetError());
                }
            },
    };
    auto [window, surface] = _open_window_with_surface(current_video_driver(), steps);
    if (surface == nullptr) {
        fail("SDL_GetWindowSurface");
    }
    // No text-input events are read, and while text input is on a held letter key can be
    // taken over by the platform's accent picker and stop repeating.
    SDL_StopTextInput();
    SDL_SetWindowTitle(window.get(), title.c_str());
    return Display(std::move(window), *surface);
}

}  // namespace ntk::render
