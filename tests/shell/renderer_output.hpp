#pragma once
// What a renderer or a window's surface shows, read back for comparison with the frame
// it was handed, and what became of a push, by name in test messages.
#include <SDL.h>

#include <ostream>
#include <stdexcept>
#include <vector>

#include "poster/theme.hpp"
#include "shell/fit.hpp"
#include "shell/hidpi.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::hidpi {

inline void PrintTo(PushResult result, std::ostream* out) {
    *out << name(result);
}

}  // namespace ntk::hidpi

namespace ntk::testing {

// The renderer's output, in the frame's XRGB layout.
inline std::vector<Uint32> read_output(SDL_Renderer& renderer) {
    const render::Size size = hidpi::output_size(renderer);
    std::vector<Uint32> pixels(static_cast<std::size_t>(size.w) * size.h);
    render::check(
        SDL_RenderReadPixels(&renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), size.w * 4),
        "SDL_RenderReadPixels");
    return pixels;
}

// The frame's pixels as the output should show them: red, green and blue only.
inline std::vector<Uint32> rgb_of(const SDL_Surface& surface) {
    std::vector<Uint32> pixels;
    pixels.reserve(static_cast<std::size_t>(surface.w) * surface.h);
    for (int y = 0; y < surface.h; ++y) {
        for (int x = 0; x < surface.w; ++x) {
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(raw_pixel(surface, x, y), surface.format, &r, &g, &b);
            pixels.push_back(static_cast<Uint32>(r) << 16 | static_cast<Uint32>(g) << 8 | b);
        }
    }
    return pixels;
}

inline std::vector<Uint32> masked(std::vector<Uint32> pixels) {
    for (Uint32& pixel : pixels) {
        pixel &= 0x00FFFFFF;
    }
    return pixels;
}

inline bool output_shows(SDL_Renderer& renderer, const SDL_Surface& frame) {
    return masked(read_output(renderer)) == rgb_of(frame);
}

// The window's surface shows the frame scaled into the fitted rectangle over the page
// ground, exactly as fit::scale_into draws the whole frame.
inline bool window_shows_scaled(SDL_Window& window, const SDL_Surface& frame) {
    SDL_Surface& shown = *SDL_GetWindowSurface(&window);
    auto expected = make_surface(shown.w, shown.h, shown.format->format);
    render::fill_device(render::Canvas(*expected), theme::rgb(render::PAGE_GROUND), nullptr);
    const SDL_Rect rect = fit::fit_output({shown.w, shown.h}).rect;
    fit::scale_into(frame, *expected, rect, rect);
    return same_pixels(shown, *expected);
}

}  // namespace ntk::testing
