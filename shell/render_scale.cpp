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

}  // namespace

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

}  // namespace ntk::render
