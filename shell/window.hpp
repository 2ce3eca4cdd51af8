#pragma once
// Opening the one window: sized to the display it is on, with the surface backing the
// driver serves best, and handed to its Display.
#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/display.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render {

inline constexpr std::string_view WINDOW_CAPTION = "NUV TELRO KAMDER";

// Declares the process per-monitor DPI-aware on Windows; "context-v2", "shcore",
// "already-set", "unavailable", or "not-windows" elsewhere. Every outcome is normal.
std::string set_dpi_awareness();

// Opens the resizable window titled with the caption (WINDOW_CAPTION when absent) at a
// size that fits the display (size_to_display) and returns its owner. The presentation
// is "surface" or "hidpi" (any other name is an invalid_argument); without one,
// default_presentation of the running platform and the video driver in force decides.
Display create_display(std::optional<std::string_view> caption = std::nullopt,
                       std::optional<std::string_view> presentation = std::nullopt);

// A window's decorations in pixels, as SDL_GetWindowBordersSize reports them.
struct Borders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// What a window manager's title bar and frame take when the platform cannot say yet.
inline constexpr Borders DECORATION_ALLOWANCE{32, 4, 4, 4};

// How long a shown window waits for its window manager's frame, and how often it looks.
inline constexpr Uint32 BORDERS_WAIT_MS = 300;
inline constexpr Uint32 BORDERS_POLL_MS = 10;

// The window's size for a display's usable area and the window's decorations: 1280x800
// when that fits with them, otherwise the largest 16:10 size that does.
Size window_size_for(const SDL_Rect& usable, const Borders& borders);

// Sizes a window that has just been opened (hidden) to the display it is on, and shows
// it: 1280x800 when that fits the display's usable area with the decorations, otherwise
// the largest 16:10 window that does, centred; a minimum size for resizing. The dummy
// driver has no screen to fit, and its window keeps 1280x800.
void size_to_display(SDL_Window& window);

// The flags every window opens with: resizable, and hidden until it has its size.
inline constexpr Uint32 WINDOW_FLAGS = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;

// What backs the window surface where the driver has a native one, as
// SDL_HINT_FRAMEBUFFER_ACCELERATION spells it: "0", the driver's own image (on x11 a
// shared-memory image), in place of SDL's default there, a texture of an OpenGL
// renderer, which costs a core's worth of rasteriser threads where OpenGL is software.
inline constexpr const char* WINDOW_SURFACE_BACKING = "0";

// True for a video driver with a native window surface, where the backing above is
// asked for: x11. Elsewhere SDL's default stands (wayland has none, and there the hint
// would make the surface fail).
bool _has_native_window_surface(std::string_view video_driver);

// The steps of opening the plain window and its surface; tests hand in their own.
struct WindowSurfaceSteps {
    std::function<WindowPtr()> open_window;
    std::function<SDL_Surface*(SDL_Window*)> get_surface = SDL_GetWindowSurface;
    // Stops and starts SDL video again (the window is closed first).
    std::function<void()> restart_video;
};

// A window and its surface, asked for with the chosen backing on a driver with a native
// one (at the hint's normal priority, so a player's own SDL_FRAMEBUFFER_ACCELERATION
// still wins). When that gives no surface, SDL's default backing is asked for in a
// fresh start of video, since SDL settles the backing once per start; the window is
// opened again there. The surface is null when no backing gives one (SDL_GetError says
// why).
std::pair<WindowPtr, SDL_Surface*> _open_window_with_surface(std::string_view video_driver,
                                                             const WindowSurfaceSteps& steps);

}  // namespace ntk::render
