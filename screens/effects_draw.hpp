#pragma once
// What the running play effects look like at their current frame, and drawing them into
// the pieces layer. Same namespace as the effect timeline, but a file of its own: the
// timeline is pure logic that the simulation-side code and the replay driver use
// without any surface, so everything that touches SDL lives here.
//
// Every function is a pure function of (kind, frame, anchor row); nothing reads a clock.
// The marks written form a closed set: paper.bone and ink.red opaque, ink.black opaque
// (the fan's base rule), and ink.red at the registration alpha for the fringe of the
// red marks, which is drawn here because effect content changes every frame and so
// cannot key the stack's cached displaced plate.
#include <SDL.h>

#include <array>
#include <string_view>
#include <vector>

#include "poster/hud_emblem.hpp"
#include "poster/render_field.hpp"
#include "poster/textures.hpp"
#include "rules/board.hpp"
#include "screens/effects.hpp"

namespace ntk::effects {

inline constexpr std::string_view FLASH_INK = "paper.bone";
inline constexpr theme::RGB FLASH_INK_RGB = theme::palette_rgb(FLASH_INK);
inline constexpr std::string_view EFFECT_INK = "ink.red";
inline constexpr theme::RGB EFFECT_INK_RGB = theme::palette_rgb(EFFECT_INK);

inline constexpr std::array<std::string_view, 3> LINE_CLEAR_PHASES = {"flash", "hold", "collapse"};

// Flash step s of n: the row blooms from its centre line to its full height.
inline constexpr std::array<int, LINE_CLEAR_FLASH_FRAMES> LINE_CLEAR_FLASH_HEIGHTS = [] {
    std::array<int, LINE_CLEAR_FLASH_FRAMES> heights{};
    for (int s = 1; s <= LINE_CLEAR_FLASH_FRAMES; ++s) {
        heights[static_cast<std::size_t>(s - 1)] =
            render_field::CELL_PX * s / LINE_CLEAR_FLASH_FRAMES;
    }
    return heights;
}();

// Collapse step s of n samples the middle of each step, so the first height is already
// below the hold's full row and the last is still visible.
inline constexpr std::array<int, LINE_CLEAR_COLLAPSE_FRAMES> LINE_CLEAR_COLLAPSE_HEIGHTS = [] {
    std::array<int, LINE_CLEAR_COLLAPSE_FRAMES> heights{};
    for (int s = 1; s <= LINE_CLEAR_COLLAPSE_FRAMES; ++s) {
        heights[static_cast<std::size_t>(s - 1)] = render_field::CELL_PX *
                                                   (2 * (LINE_CLEAR_COLLAPSE_FRAMES - s) + 1) /
                                                   (2 * LINE_CLEAR_COLLAPSE_FRAMES);
    }
    return heights;
}();

// The cleared rows span the playfield's columns exactly.
inline constexpr int LINE_CLEAR_ROW_W = board::BOARD_COLS * render_field::CELL_PX;

inline constexpr Rect BAND_SWEEP_BOX = render_field::FRAME_OUTER_BOX;
inline constexpr int BAND_SWEEP_H = render_field::CELL_PX / 2;
inline constexpr int BAND_SWEEP_TRAVEL_PX = BAND_SWEEP_BOX.h - BAND_SWEEP_H;

inline constexpr int HARD_DROP_BAR_PX = render_field::CELL_PX / 4;
// Multiples of the registration offset, one per frame: slip, overshoot, settle.
inline constexpr std::array<int, HARD_DROP_FRAMES> HARD_DROP_JOLT_AMPLITUDE = {3, -2, 2, -1, 1, 0};

inline constexpr Rect LEVEL_UP_FAN_BOX = render_field::PLAYFIELD_INNER_BOX;
// On the page ground just below the frame, as tall as the banner emblem's rule.
inline constexpr Rect LEVEL_UP_BASE_RULE{LEVEL_UP_FAN_BOX.x, 776, LEVEL_UP_FAN_BOX.w,
                                         render_hud::BANNER_EMBLEM_BASE_RULE.h};
// Below the fan box, so no black hub disc lands on the black playfield.
inline constexpr SDL_Point LEVEL_UP_HUB_CENTRE{LEVEL_UP_FAN_BOX.x + LEVEL_UP_FAN_BOX.w / 2,
                                               LEVEL_UP_BASE_RULE.y + LEVEL_UP_BASE_RULE.h};
inline constexpr int LEVEL_UP_HUB_RADIUS_PX = render_hud::EMBLEM_HUB_RADIUS_PX;
// Reaches both top corners of the fan box from the hub.
inline constexpr int LEVEL_UP_RAY_RADIUS_PX = 704;
// From the base rule's bottom edge up to the fan box's top edge.
inline constexpr int LEVEL_UP_SWEEP_SPAN_PX =
    LEVEL_UP_BASE_RULE.y + LEVEL_UP_BASE_RULE.h - LEVEL_UP_FAN_BOX.y;
inline constexpr std::string_view LEVEL_UP_REVEAL_MARK = "level-up-reveal";

// One thing the effects mark this frame: an ink token and the rectangle it fills, or the
// level-up tag and the rectangle through which the fan is revealed. Red marks also print
// their fringe at the rectangle moved by the registration offset. `ink_rgb` is the ink
// resolved, what the stamp fills (black for the reveal, which fills nothing).
struct EffectMark {
    std::string_view ink;
    Rect rect;
    theme::RGB ink_rgb;
    friend bool operator==(const EffectMark&, const EffectMark&) = default;
};

// Frames are 1-based; each of these refuses a frame outside its effect's length with the
// same error as making an Effect at that frame.
std::string_view line_clear_phase(int frame);
// Hidden or off-board rows are refused by the playfield's cell mapping.
Rect line_clear_row_rect(int row, int frame);
std::string_view line_clear_row_ink(int frame);
Rect band_sweep_rect(int frame);
render::Offset hard_drop_offset(int frame);
Rect hard_drop_bar_rect(int row, int frame);
Rect level_up_reveal_rect(int frame);

// The marks of one effect, and of the whole timeline in drawing order.
std::vector<EffectMark> effect_marks(const Effect& effect);
std::vector<EffectMark> effect_marks(const EffectTimeline& timeline);

// The fringe patches made so far, one per device size, freed with the cache. Whoever
// draws effects holds one.
struct FringePatches;  // defined in effects_draw.cpp
using FringeCache = render::Cache<FringePatches>;

// Draws every running effect in start order, so a later one prints over an earlier one.
// Honours the surface's clip rectangle; an empty timeline draws nothing.
void draw_effect(const render::Canvas& canvas, FringeCache& fringes, render_hud::FanCache& fans,
                 const Effect& effect);
void draw_effects(const render::Canvas& canvas, FringeCache& fringes, render_hud::FanCache& fans,
                  const EffectTimeline& timeline);

// One mark: nothing for an empty rect; for the registration ink, first its fringe patch
// blended at the registration offset, then the rect filled opaque.
void _stamp(const render::Canvas& canvas, FringeCache& fringes, const Rect& rect,
            const theme::RGB& ink);
// The fan revealed through the rect (intersected with the caller's clip, which is
// restored afterwards, also when drawing fails).
void _draw_level_up_reveal(const render::Canvas& canvas, render_hud::FanCache& fans,
                           const Rect& reveal);
// The registration ink at the registration alpha, device-sized; kept per size.
textures::SharedSurface _fringe_patch(FringeCache& fringes, int device_w, int device_h);

}  // namespace ntk::effects
