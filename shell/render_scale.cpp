#include "shell/render_scale.hpp"

#include <algorithm>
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
    check(SDL_FillRect(&surface, device_area, map_color(surface, color)), "SDL_FillRect");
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
