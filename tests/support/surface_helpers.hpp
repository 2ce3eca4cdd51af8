#pragma once
// Small helpers the drawing tests share: owned surfaces and pixel reads.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>

#include "poster/theme.hpp"
#include "shell/render_scale.hpp"

namespace ntk::testing {

using render::make_surface;
using render::SurfacePtr;

// A surface filled opaque with one colour.
inline SurfacePtr filled_surface(int w, int h, const theme::Color& color,
                                 Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
    SurfacePtr surface = make_surface(w, h, format);
    const theme::RGB value = theme::rgb(color);
    SDL_FillRect(surface.get(), nullptr,
                 SDL_MapRGBA(surface->format, static_cast<Uint8>(value.r),
                             static_cast<Uint8>(value.g), static_cast<Uint8>(value.b), 255));
    return surface;
}

inline Uint32 raw_pixel(const SDL_Surface& surface, int x, int y) {
    const auto* row = static_cast<const Uint8*>(surface.pixels) + y * surface.pitch;
    return reinterpret_cast<const Uint32*>(row)[x];
}

// Whether two 32-bit surfaces hold the same size and the same bytes, row by row.
inline bool same_pixels(const SDL_Surface& a, const SDL_Surface& b) {
    if (a.w != b.w || a.h != b.h) {
        return false;
    }
    const auto row_bytes = static_cast<std::size_t>(a.w) * 4;
    for (int y = 0; y < a.h; ++y) {
        const auto* row_a = static_cast<const Uint8*>(a.pixels) + y * a.pitch;
        const auto* row_b = static_cast<const Uint8*>(b.pixels) + y * b.pitch;
        if (std::memcmp(row_a, row_b, row_bytes) != 0) {
            return false;
        }
    }
    return true;
}

inline theme::RGB pixel_rgb(const SDL_Surface& surface, int x, int y) {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_GetRGB(raw_pixel(surface, x, y), surface.format, &r, &g, &b);
    return theme::RGB{r, g, b};
}

inline int pixel_alpha(const SDL_Surface& surface, int x, int y) {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    Uint8 a = 0;
    SDL_GetRGBA(raw_pixel(surface, x, y), surface.format, &r, &g, &b, &a);
    return a;
}

// Every byte of every pixel drawn at random (alpha too), so packed arithmetic meets
// each value in each lane.
inline SurfacePtr noise_surface(int w, int h, Uint32 format, unsigned seed) {
    SurfacePtr surface = make_surface(w, h, format);
    std::mt19937 bytes(seed);
    for (int y = 0; y < h; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < w; ++x) {
            row[x] = static_cast<Uint32>(bytes());
        }
    }
    return surface;
}

// Source over dest at 8-bit alpha, each channel rounded once, the source counted opaque.
inline Uint32 exact_over(Uint32 source, Uint32 dest, Uint32 alpha) {
    Uint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const Uint32 s = shift == 24 ? 255 : (source >> shift) & 0xFF;
        const Uint32 d = (dest >> shift) & 0xFF;
        out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

// Largest per-channel difference.
inline int channel_distance(const theme::RGB& a, const theme::RGB& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The bounding box of the device pixels of `area` at which `marked(x, y)` holds; w = 0
// when there are none.
inline SDL_Rect marked_box(const SDL_Rect& area, const std::function<bool(int, int)>& marked) {
    int left = area.x + area.w, top = area.y + area.h, right = -1, bottom = -1;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (marked(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? SDL_Rect{0, 0, 0, 0}
                     : SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// The bounding box of the pixels with any alpha inside a device area; w = 0 when none.
inline SDL_Rect inked_box(const SDL_Surface& surface, const SDL_Rect& area) {
    return marked_box(area, [&](int x, int y) { return pixel_alpha(surface, x, y) > 0; });
}

// Where a colour lies on a surface: the bounding box of its pixels and how many there are.
struct Painted {
    SDL_Rect box{0, 0, 0, 0};
    long count = 0;
};

inline Painted painted(const SDL_Surface& surface, const theme::Color& color) {
    const theme::RGB wanted = theme::rgb(color);
    Painted result;
    result.box = marked_box({0, 0, surface.w, surface.h}, [&](int x, int y) {
        const bool hit = pixel_rgb(surface, x, y) == wanted;
        result.count += hit ? 1 : 0;
        return hit;
    });
    return result;
}

}  // namespace ntk::testing

namespace ntk::theme {
inline void PrintTo(const RGB& value, std::ostream* out) {
    *out << "(" << value.r << ", " << value.g << ", " << value.b << ")";
}
}  // namespace ntk::theme
