#pragma once
// Reading a surface in logical pixels: at scale k a logical pixel is a k x k square of
// device pixels, and it only has a colour when all of them agree.
#include <SDL.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::testing {

// The colour of the logical pixel (x, y), or none when its device pixels differ.
inline std::optional<theme::RGB> logical_rgb(const SDL_Surface& surface, int x, int y) {
    const int k = render::scale_of(surface);
    const theme::RGB first = pixel_rgb(surface, x * k, y * k);
    for (int dy = 0; dy < k; ++dy) {
        for (int dx = 0; dx < k; ++dx) {
            if (pixel_rgb(surface, x * k + dx, y * k + dy) != first) {
                return std::nullopt;
            }
        }
    }
    return first;
}

// Compares every logical pixel of `area` with `expected`; describes the first few
// differences, or gives an empty text when all agree.
inline std::string logical_mismatches(const SDL_Surface& surface, const Rect& area,
                                      const std::function<theme::RGB(int, int)>& expected) {
    std::ostringstream out;
    int reported = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const std::optional<theme::RGB> got = logical_rgb(surface, x, y);
            const theme::RGB want = expected(x, y);
            if (got == want) {
                continue;
            }
            if (reported++ < 5) {
                out << "(" << x << ", " << y << "): want (" << want.r << ", " << want.g << ", "
                    << want.b << ")";
                if (got) {
                    out << ", got (" << got->r << ", " << got->g << ", " << got->b << ")";
                } else {
                    out << ", device pixels disagree";
                }
                out << "; ";
            }
        }
    }
    if (reported > 5) {
        out << reported << " logical pixels differ in all";
    }
    return out.str();
}

// A surface at scale k: the window size at k = 1, twice it at k = 2, filled opaque.
inline SurfacePtr window_surface(int k, const theme::Color& ground,
                                 Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
    return filled_surface(render::LOGICAL_SIZE.w * k, render::LOGICAL_SIZE.h * k, ground, format);
}

// A fully transparent surface at scale k, the window's size: a layer as the stack hands
// it to a drawer.
inline SurfacePtr window_layer(int k) {
    return make_surface(render::LOGICAL_SIZE.w * k, render::LOGICAL_SIZE.h * k);
}

// The largest step the quiet grain moves a channel.
inline const int QUIET_GRAIN_MAX =
    static_cast<int>(std::lround(textures::GRAIN_AMPLITUDE * textures::GRAIN_ALPHA_QUIET));

inline bool inside(const Rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

}  // namespace ntk::testing

namespace ntk::textures {
inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.w << ", " << rect.h << ")";
}
}  // namespace ntk::textures
