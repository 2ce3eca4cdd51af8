/*
 * Turns the fan's geometry into pixels by testing pixel centres row by row, then keeps the result
 * as a surface. For each row, the marking helpers flag columns in a byte buffer and the flags are
 * packed into runs, rays and hub separately. The surface builder fills those runs in two inks on a
 * transparent ground. Drawing goes through the cache lookup, so this work happens only when a
 * geometry and scale are first met.
 */
#include "poster/hud_emblem.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include "poster/theme.hpp"
#include "shell/render_scale.hpp"
#include "shell/render_scale_cache.hpp"

namespace ntk::render_hud {

namespace {

// Falls steadily between 0 and 180 degrees, so the larger of a ray's two edge angles gives its
// left edge.
double cot_deg(double degrees) {
    return 1.0 / std::tan(degrees * std::numbers::pi / 180.0);
}

// A real column bound clamped into [lo, hi] before it becomes an int, so that the
// near-infinite cotangents of a horizontal ray edge stay harmless.
int clamped_column(double value, int lo, int hi) {
    return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
}

// Appends the maximal spans of marked columns of one row, left to right.
void collect_runs(const std::vector<char>& marked, int x0, int y, std::vector<PixelRun>& runs) {
    const int width = static_cast<int>(marked.size());
    // No step in the loop header, since each branch moves i itself. With x0 = 64, the marks
    // 0,1,1,0,1 give a run at 65 of width 2 and one at 68 of width 1.
    for (int i = 0; i < width;) {
        if (!marked[i]) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < width && marked[i]) {
            ++i;
        }
        runs.push_back({x0 + start, y, i - start});
    }
}

struct Geometry {
    Rect box;
    SDL_Point hub;
    int hub_radius;
    int ray_radius;
};

// At height dy above the hub, an edge at angle t crosses hx + dy * cot(t); the 0.5 shifts that
// from pixel centres to column numbers. For the banner's 45 degree ray at dy = 100.5, the edges
// round to columns 253 and 306, and the box cuts the latter to 287.
void mark_ray_columns(const Geometry& g, double dy, double angle, double width_deg,
                      std::vector<char>& marked) {
    const double hx = g.hub.x;
    const int first = g.box.x;
    const int last = g.box.x + g.box.w - 1;
    const double lo_edge = std::ceil(hx - 0.5 + dy * cot_deg(angle + width_deg / 2));
    const double hi_edge = std::floor(hx - 0.5 + dy * cot_deg(angle - width_deg / 2));
    // Must come before the clamping: a span wholly outside the box would otherwise collapse onto
    // its border column and mark it.
    if (lo_edge > last || hi_edge < first) {
        return;
    }
    const int lo = clamped_column(lo_edge, first, last);
    const int hi = clamped_column(hi_edge, first, last);
    const double inner = static_cast<double>(g.hub_radius) * g.hub_radius;
    const double outer = static_cast<double>(g.ray_radius) * g.ray_radius;
    for (int x = lo; x <= hi; ++x) {
        const double dx = x + 0.5 - hx;
        const double d2 = dx * dx + dy * dy;
        // The inner bound is included here and excluded by the hub's test, so no pixel belongs to
        // both; the two comparisons must change together.
        if (inner <= d2 && d2 < outer) {
            marked[x - first] = 1;
        }
    }
}

void mark_hub_columns(const Geometry& g, double dy, std::vector<char>& marked) {
    const double hx = g.hub.x;
    const int first = g.box.x;
    const int end = g.box.x + g.box.w;
    // The window is one column generous on both sides, as the distance test decides. Unlike the
    // ray's bounds, hi is exclusive.
    const int lo = std::max(first, static_cast<int>(std::floor(hx - g.hub_radius)) - 1);
    const int hi = std::min(end, static_cast<int>(std::ceil(hx + g.hub_radius)) + 1);
    const double inner = static_cast<double>(g.hub_radius) * g.hub_radius;
    for (int x = lo; x < hi; ++x) {
        const double dx = x + 0.5 - hx;
        if (dx * dx + dy * dy < inner) {
            marked[x - first] = 1;
        }
    }
}

using FanKey = std::array<int, 9>;

// Runs carry absolute coordinates, so the box's corner is subtracted to reach the surface's own.
void fill_runs(const render::Canvas& canvas, const std::vector<PixelRun>& runs, SDL_Point origin,
               const theme::RGB& ink) {
    const SDL_Color color = ink;
    for (const PixelRun& run : runs) {
        const SDL_Rect area{run.x - origin.x, run.y - origin.y, run.w, 1};
        render::fill_device(canvas, color, &area);
    }
}

textures::SharedSurface build_fan_surface(const Geometry& g) {
    textures::SharedSurface surface =
        render::make_surface(g.box.w, g.box.h, SDL_PIXELFORMAT_ARGB8888);
    const render::Canvas canvas(*surface);
    render::fill(canvas, SDL_Color{0, 0, 0, 0});
    SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_BLEND);
    const FanRuns runs = ray_fan_runs(g.box, g.hub, g.hub_radius, g.ray_radius);
    const SDL_Point origin{g.box.x, g.box.y};
    fill_runs(canvas, runs.rays, origin, EMBLEM_RAY_INK_RGB);
    fill_runs(canvas, runs.hub, origin, EMBLEM_HUB_INK_RGB);
    return surface;
}

}  // namespace

// The fans drawn so far, by geometry and scale.
struct FanSurfaces {
    std::map<FanKey, textures::SharedSurface> by_key;
};

FanRuns ray_fan_runs(const Rect& box, SDL_Point hub_centre, int hub_radius, int ray_radius,
                     std::span<const double> angles, double width_deg) {
    const Geometry g{box, hub_centre, hub_radius, ray_radius};
    FanRuns runs;
    if (box.w <= 0 || box.h <= 0) {
        return runs;
    }
    std::vector<char> marked(static_cast<std::size_t>(box.w));
    for (int y = box.y; y < box.y + box.h; ++y) {
        // Screen y grows downwards, hence the subtraction. With a whole-number hub centre dy is
        // never zero: the rows around y = 352 give 0.5 and -0.5.
        const double dy = hub_centre.y - (y + 0.5);
        if (dy > 0) {
            // All rays share one row of marks, so rays that touch or overlap merge into a single
            // run.
            std::fill(marked.begin(), marked.end(), 0);
            for (const double angle : angles) {
                mark_ray_columns(g, dy, angle, width_deg, marked);
            }
            collect_runs(marked, box.x, y, runs.rays);
        }
        // Cleared again so that ray marks don't end up in the hub's runs. The hub is tested below
        // its centre too; only the box cuts it to a half disc.
        std::fill(marked.begin(), marked.end(), 0);
        mark_hub_columns(g, dy, marked);
        collect_runs(marked, box.x, y, runs.hub);
    }
    return runs;
}

textures::SharedSurface ray_fan_surface(FanCache& fans, const Rect& box, SDL_Point hub_centre,
                                        int hub_radius, int ray_radius, int scale) {
    // Holds the unscaled geometry plus the scale. Angles and ray width are absent because the
    // build always uses their defaults; if they ever vary here, they must join the key.
    const FanKey key{box.x,        box.y,      box.w,      box.h, hub_centre.x,
                     hub_centre.y, hub_radius, ray_radius, scale};
    auto& cache = fans.contents().by_key;
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    const int k = scale;
    const Geometry scaled{{box.x * k, box.y * k, box.w * k, box.h * k},
                          {hub_centre.x * k, hub_centre.y * k},
                          hub_radius * k,
                          ray_radius * k};
    // The surface is built before the insertion, so a build that throws leaves no entry behind.
    // Callers share the kept surface, and altering it would change later draws.
    return cache.emplace(key, build_fan_surface(scaled)).first->second;
}

void draw_ray_fan(const render::Canvas& canvas, FanCache& fans, const Rect& box,
                  SDL_Point hub_centre, int hub_radius, int ray_radius, const Rect& base_rule) {
    const textures::SharedSurface fan =
        ray_fan_surface(fans, box, hub_centre, hub_radius, ray_radius, canvas.scale());
    render::blit_at(canvas, *fan, SDL_Point{box.x, box.y});
    // Filled last because the rule can overlap the fan: the banner's covers rows 344 to 351, the
    // bottom eight of its box.
    render::fill(canvas, EMBLEM_HUB_INK_RGB, base_rule);
}

}  // namespace ntk::render_hud

template class ntk::render::Cache<ntk::render_hud::FanSurfaces>;
