#pragma once
// The ray-fan emblem: a hub disc, six rays at a 30 degree pitch and a base rule. The
// banner, the title screen and the level-up sweep draw the same construction with other
// geometry. Its pixels follow from a per-pixel wedge rule, evaluated once per geometry
// and scale and then only blitted.
#include <SDL.h>

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "poster/textures.hpp"

namespace ntk::render_hud {

inline constexpr Rect BANNER_EMBLEM_BOX{64, 128, 224, 224};
// On the box's bottom edge, so the hub shows as an upper half disc.
inline constexpr SDL_Point BANNER_EMBLEM_HUB_CENTRE{BANNER_EMBLEM_BOX.x + BANNER_EMBLEM_BOX.w / 2,
                                                    BANNER_EMBLEM_BOX.y + BANNER_EMBLEM_BOX.h};
inline constexpr int EMBLEM_HUB_RADIUS_PX = 24;
inline constexpr int BANNER_EMBLEM_RAY_RADIUS_PX = 256;
inline constexpr Rect BANNER_EMBLEM_BASE_RULE{64, 344, 224, 8};
inline constexpr std::array<double, 6> EMBLEM_RAY_ANGLES_DEG = {15, 45, 75, 105, 135, 165};
inline constexpr double EMBLEM_RAY_WIDTH_DEG = 15;
inline constexpr std::string_view EMBLEM_RAY_INK = "ink.red";
inline constexpr theme::RGB EMBLEM_RAY_INK_RGB = theme::palette_rgb(EMBLEM_RAY_INK);
inline constexpr std::string_view EMBLEM_HUB_INK = "ink.black";
inline constexpr theme::RGB EMBLEM_HUB_INK_RGB = theme::palette_rgb(EMBLEM_HUB_INK);

// A horizontal span of pixels (x, y, width), in absolute coordinates.
struct PixelRun {
    int x = 0;
    int y = 0;
    int w = 0;
    friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

struct FanRuns {
    std::vector<PixelRun> rays;
    std::vector<PixelRun> hub;
};

// The emblems drawn so far, one surface per geometry and scale, freed with the cache.
// Whoever draws an emblem holds one.
struct FanSurfaces;  // defined in hud_emblem.cpp
using FanCache = render::Cache<FanSurfaces>;

// The emblem's pixels inside `box`, row by row from the top, each row's spans left to
// right. Angles are counter-clockwise from the positive x axis with y pointing up; a
// ray covers its angle plus and minus half the width, boundaries included, and only
// above the hub centre.
FanRuns ray_fan_runs(const Rect& box, SDL_Point hub_centre, int hub_radius, int ray_radius,
                     std::span<const double> angles = EMBLEM_RAY_ANGLES_DEG,
                     double width_deg = EMBLEM_RAY_WIDTH_DEG);

// The emblem for one geometry at scale k: a transparent surface the size of the scaled
// box with the rays in EMBLEM_RAY_INK and the hub over them in EMBLEM_HUB_INK, computed
// on the scaled geometry (never an upscale). Kept by the cache it is handed.
textures::SharedSurface ray_fan_surface(FanCache& fans, const Rect& box, SDL_Point hub_centre,
                                        int hub_radius, int ray_radius, int scale = 1);

// Blits the kept emblem at the box's origin, then fills the base rule in
// EMBLEM_HUB_INK; both honour the surface's clip, which is how a sweep reveals the fan.
void draw_ray_fan(const render::Canvas& canvas, FanCache& fans, const Rect& box,
                  SDL_Point hub_centre, int hub_radius, int ray_radius, const Rect& base_rule);

}  // namespace ntk::render_hud
