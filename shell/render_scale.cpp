#include "shell/render_scale.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace ntk::render {

namespace {

void check(int sdl_status, const char* what) {
    if (sdl_status != 0) {
        throw std::runtime_error(std::string(what) + " failed: " + SDL_GetError());
    }
}

Uint32 map_color(const SDL_Surface& surface, SDL_Color color) {
    return SDL_MapRGBA(surface.format, color.r, color.g, color.b, color.a);
}

// Below this many device pixels per row, or this many in all, plain stores beat SDL's
// streaming fill: the pixels stay in the cache for whatever reads them next.
inline constexpr int PLAIN_STORE_MAX_WIDTH = 512;
inline constexpr int PLAIN_STORE_MAX_PIXELS = 1 << 16;

SDL_BlendMode natural_blend(const SDL_Surface& source) {
    return source.format->Amask != 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
}

StraightRgba unpacked_argb(Uint32 pixel) {
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
}

Uint32 packed_argb(const StraightRgba& c) {
    return (static_cast<Uint32>(c.a) << 24) | (static_cast<Uint32>(c.r) << 16) |
           (static_cast<Uint32>(c.g) << 8) | static_cast<Uint32>(c.b);
}

StraightRgba unpacked(Uint32 pixel, const SDL_PixelFormat& format) {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(pixel, &format, &r, &g, &b, &a);
    return {r, g, b, a};
}

Uint32 packed(const StraightRgba& c, const SDL_PixelFormat& format) {
    return SDL_MapRGBA(&format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g),
                       static_cast<Uint8>(c.b), static_cast<Uint8>(c.a));
}

}  // namespace

Uint32* row_of(SDL_Surface& surface, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface.pitch);
}

const Uint32* row_of(const SDL_Surface& surface, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface.pixels) +
                                           static_cast<std::ptrdiff_t>(y) * surface.pitch);
}

int scale_of(const SDL_Surface& surface) {
    const bool retina =
        surface.w == LOGICAL_SIZE.w * RETINA_SCALE && surface.h == LOGICAL_SIZE.h * RETINA_SCALE;
    return retina ? RETINA_SCALE : 1;
}

void fill_device(SDL_Surface& surface, SDL_Color color, const SDL_Rect* device_area) {
    const Uint32 pixel = map_color(surface, color);
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_IntersectRect(device_area != nullptr ? device_area : &surface.clip_rect,
                          &surface.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    // SDL_FillRect writes 32-bit pixels with streaming stores, which go around the cache:
    // fast for a whole frame, but a trip to memory per partial cache line (tens of
    // microseconds for one small cell block at scale 2), and an area filled that way has
    // to come back from memory when it is drawn on. Narrow or small areas take plain
    // stores; the pixels are the same.
    const bool plain = area.w < PLAIN_STORE_MAX_WIDTH || area.w * area.h <= PLAIN_STORE_MAX_PIXELS;
    if (!plain || surface.format->BytesPerPixel != 4 || SDL_MUSTLOCK(&surface) ||
        surface.pixels == nullptr) {
        check(SDL_FillRect(&surface, &area, pixel), "SDL_FillRect");
        return;
    }
    for (int y = area.y; y < area.y + area.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) +
                                              static_cast<std::ptrdiff_t>(y) * surface.pitch);
        std::fill_n(row + area.x, area.w, pixel);
    }
}

void outline_device(SDL_Surface& surface, SDL_Color color, const SDL_Rect& area, int device_width) {
    const int t = device_width;
    if (t <= 0 || area.w <= 0 || area.h <= 0) {
        return;
    }
    if (2 * t >= std::min(area.w, area.h)) {
        fill_device(surface, color, &area);
        return;
    }
    const SDL_Rect bands[] = {
        {area.x, area.y, area.w, t},                          // top
        {area.x, area.y + area.h - t, area.w, t},             // bottom
        {area.x, area.y + t, t, area.h - 2 * t},              // left
        {area.x + area.w - t, area.y + t, t, area.h - 2 * t}  // right
    };
    for (const SDL_Rect& band : bands) {
        fill_device(surface, color, &band);
    }
}

void blit_at(SDL_Surface& dest, SDL_Surface& source, SDL_Point point, std::optional<SDL_Rect> area,
             std::optional<SDL_BlendMode> blend) {
    const int k = scale_of(dest);
    SDL_Rect target{point.x * k, point.y * k, 0, 0};

    SDL_BlendMode previous = SDL_BLENDMODE_NONE;
    check(SDL_GetSurfaceBlendMode(&source, &previous), "SDL_GetSurfaceBlendMode");
    check(SDL_SetSurfaceBlendMode(&source, blend.value_or(natural_blend(source))),
          "SDL_SetSurfaceBlendMode");
    const int status = SDL_BlitSurface(&source, area ? &*area : nullptr, &dest, &target);
    SDL_SetSurfaceBlendMode(&source, previous);
    check(status, "SDL_BlitSurface");
}

StraightRgba over(const StraightRgba& s, const StraightRgba& d) {
    if (d.a == 0 || s.a == 255) {
        return s;
    }
    if (s.a == 0) {
        return d;
    }
    const int weight_s = s.a * 255;
    const int weight_d = d.a * (255 - s.a);
    const int total = weight_s + weight_d;
    const auto mix = [&](int sc, int dc) {
        return (sc * weight_s + dc * weight_d + total / 2) / total;
    };
    return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), (total + 127) / 255};
}

void blit_over(SDL_Surface& dest, const SDL_Surface& source, SDL_Point device_origin) {
    SDL_Rect area{device_origin.x, device_origin.y, source.w, source.h};
    if (SDL_IntersectRect(&area, &dest.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    const bool packed_layouts = dest.format->format == SDL_PIXELFORMAT_ARGB8888 &&
                                source.format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const Uint32* from = row_of(source, y - device_origin.y);
        Uint32* to = row_of(dest, y);
        for (int x = area.x; x < area.x + area.w; ++x) {
            const Uint32 s = from[x - device_origin.x];
            if (packed_layouts) {
                if ((s >> 24) == 0 && (to[x] >> 24) != 0) {
                    continue;  // nothing of the source here
                }
                to[x] = packed_argb(over(unpacked_argb(s), unpacked_argb(to[x])));
            } else {
                to[x] = packed(over(unpacked(s, *source.format), unpacked(to[x], *dest.format)),
                               *dest.format);
            }
        }
    }
}

}  // namespace ntk::render
