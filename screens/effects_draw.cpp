#include "screens/effects_draw.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "poster/theme.hpp"
#include "shell/render_scale.hpp"
#include "shell/render_scale_cache.hpp"

namespace ntk::effects {

namespace {

// Making the record is the one place that judges a frame, so the refusal reads the same
// wherever a frame comes in.
void require_frame(EffectKind kind, int frame) {
    (void)Effect(kind, frame);
}

// num / den rounded to the nearest integer, for num >= 0 and den > 0.
constexpr int rounded_div(int num, int den) {
    return (2 * num + den) / (2 * den);
}

using render::check;

// A stamp's ink by name, for the marks' keys, and resolved, for drawing them.
struct StampInk {
    std::string_view token;
    theme::RGB rgb;
};

constexpr StampInk FLASH_STAMP{FLASH_INK, FLASH_INK_RGB};
constexpr StampInk EFFECT_STAMP{EFFECT_INK, EFFECT_INK_RGB};

EffectMark stamp_mark(const StampInk& ink, const Rect& rect) {
    return {ink.token, rect, ink.rgb};
}

// Puts the caller's clip back however the drawing in between ends.
class ClipRestorer {
  public:
    explicit ClipRestorer(SDL_Surface& surface) : surface_(surface) {
        SDL_GetClipRect(&surface_, &saved_);
    }
    ~ClipRestorer() { SDL_SetClipRect(&surface_, &saved_); }
    ClipRestorer(const ClipRestorer&) = delete;
    ClipRestorer& operator=(const ClipRestorer&) = delete;

    const SDL_Rect& saved() const { return saved_; }

  private:
    SDL_Surface& surface_;
    SDL_Rect saved_{0, 0, 0, 0};
};

// A fringe pixel laid by straight-alpha source-over (render::over), so on an empty layer it
// keeps its own colour and alpha and composites later exactly as if it had been printed
// on the frame, and on an opaque mark it blends and the mark stays opaque. Where the
// same ink is already there it is one plate printed once: two fringes that meet stay
// one fringe, and a fringe on a red mark leaves the mark as it was. The source pixel is
// not fully transparent (such a pixel leaves the dest as it is).
render::StraightRgba fringe_over(const render::StraightRgba& source,
                                 const render::StraightRgba& dest) {
    if (dest.r == source.r && dest.g == source.g && dest.b == source.b) {
        return {dest.r, dest.g, dest.b, std::max(source.a, dest.a)};
    }
    return render::over(source, dest);
}

Uint32 fringe_over(const SDL_PixelFormat& dest_format, Uint32 dest,
                   const SDL_PixelFormat& source_format, Uint32 source) {
    Uint8 sr = 0, sg = 0, sb = 0, sa = 0;
    SDL_GetRGBA(source, &source_format, &sr, &sg, &sb, &sa);
    if (sa == 0) {
        return dest;
    }
    Uint8 dr = 0, dg = 0, db = 0, da = 0;
    SDL_GetRGBA(dest, &dest_format, &dr, &dg, &db, &da);
    const render::StraightRgba out = fringe_over({sr, sg, sb, sa}, {dr, dg, db, da});
    return SDL_MapRGBA(&dest_format, static_cast<Uint8>(out.r), static_cast<Uint8>(out.g),
                       static_cast<Uint8>(out.b), static_cast<Uint8>(out.a));
}

// Blends `source` onto `dest` with its corner at the device point, inside dest's clip.
void blend_onto(const render::Canvas& canvas, SDL_Surface& source, int x, int y) {
    SDL_Surface& dest = canvas.surface();
    SDL_Rect area{0, 0, 0, 0};
    const SDL_Rect placed{x, y, source.w, source.h};
    if (SDL_IntersectRect(&placed, &dest.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    canvas.note_drawn(area);
    if (dest.format->BytesPerPixel != 4 || source.format->BytesPerPixel != 4) {
        // No packed layout to blend by hand (every layer surface has one): SDL's blend.
        SDL_Rect target{x, y, 0, 0};
        check(SDL_BlitSurface(&source, nullptr, &dest, &target), "SDL_BlitSurface");
        return;
    }
    // Layers and the fringe patch are both ARGB8888: their channels are read in place
    // rather than through SDL's per-pixel format calls.
    const bool argb = dest.format->format == SDL_PIXELFORMAT_ARGB8888 &&
                      source.format->format == SDL_PIXELFORMAT_ARGB8888;
    const render::PixelLock dest_lock(dest);
    const render::PixelLock source_lock(source);
    for (int row = area.y; row < area.y + area.h; ++row) {
        Uint32* to = render::row_of(dest, row) + area.x;
        const Uint32* from = render::row_of(source, row - y) + (area.x - x);
        for (int i = 0; i < area.w; ++i) {
            if (!argb) {
                to[i] = fringe_over(*dest.format, to[i], *source.format, from[i]);
            } else if ((from[i] >> 24) != 0) {
                to[i] = render::packed_argb(
                    fringe_over(render::unpacked_argb(from[i]), render::unpacked_argb(to[i])));
            }
        }
    }
}

}  // namespace

// ---- Geometry ----------------------------------------------------------------------

std::string_view line_clear_phase(int frame) {
    require_frame(EffectKind::LINE_CLEAR, frame);
    if (frame <= LINE_CLEAR_FLASH_FRAMES) {
        return LINE_CLEAR_PHASES[0];
    }
    if (frame <= LINE_CLEAR_FLASH_FRAMES + LINE_CLEAR_HOLD_FRAMES) {
        return LINE_CLEAR_PHASES[1];
    }
    return LINE_CLEAR_PHASES[2];
}

Rect line_clear_row_rect(int row, int frame) {
    const std::string_view phase = line_clear_phase(frame);
    const Rect cell = render_field::cell_rect(row, 0);
    const int cell_h = render_field::CELL_PX;
    if (phase == LINE_CLEAR_PHASES[0]) {
        const int h = LINE_CLEAR_FLASH_HEIGHTS[static_cast<std::size_t>(frame - 1)];
        return {cell.x, cell.y + (cell_h - h) / 2, LINE_CLEAR_ROW_W, h};
    }
    if (phase == LINE_CLEAR_PHASES[1]) {
        return {cell.x, cell.y, LINE_CLEAR_ROW_W, cell_h};
    }
    const int step = frame - LINE_CLEAR_FLASH_FRAMES - LINE_CLEAR_HOLD_FRAMES;
    const int h = LINE_CLEAR_COLLAPSE_HEIGHTS[static_cast<std::size_t>(step - 1)];
    // Flush with the row's bottom edge: the row closes onto the stack below.
    return {cell.x, cell.y + cell_h - h, LINE_CLEAR_ROW_W, h};
}

namespace {

StampInk line_clear_stamp(int frame) {
    return line_clear_phase(frame) == LINE_CLEAR_PHASES[0] ? FLASH_STAMP : EFFECT_STAMP;
}

}  // namespace

std::string_view line_clear_row_ink(int frame) {
    return line_clear_stamp(frame).token;
}

Rect band_sweep_rect(int frame) {
    require_frame(EffectKind::LINE_CLEAR, frame);
    const int travel = rounded_div(BAND_SWEEP_TRAVEL_PX * (frame - 1), LINE_CLEAR_FRAMES - 1);
    return {BAND_SWEEP_BOX.x, BAND_SWEEP_BOX.y + travel, BAND_SWEEP_BOX.w, BAND_SWEEP_H};
}

render::Offset hard_drop_offset(int frame) {
    require_frame(EffectKind::HARD_DROP, frame);
    const int a = HARD_DROP_JOLT_AMPLITUDE[static_cast<std::size_t>(frame - 1)];
    return {textures::REGISTRATION_OFFSET.x * a, textures::REGISTRATION_OFFSET.y * a};
}

Rect hard_drop_bar_rect(int row, int frame) {
    const render::Offset jolt = hard_drop_offset(frame);
    const Rect cell = render_field::cell_rect(row, 0);
    // Not clipped to the playfield: the jolt may carry the bar into the frame band.
    return {cell.x + jolt.x, cell.y + render_field::CELL_PX - HARD_DROP_BAR_PX + jolt.y,
            LINE_CLEAR_ROW_W, HARD_DROP_BAR_PX};
}

Rect level_up_reveal_rect(int frame) {
    require_frame(EffectKind::LEVEL_UP, frame);
    const int revealed = rounded_div(LEVEL_UP_SWEEP_SPAN_PX * frame, LEVEL_UP_FRAMES);
    const int bottom = LEVEL_UP_BASE_RULE.y + LEVEL_UP_BASE_RULE.h;
    return {LEVEL_UP_FAN_BOX.x, bottom - revealed, LEVEL_UP_FAN_BOX.w, revealed};
}

// ---- Marks -------------------------------------------------------------------------

std::vector<EffectMark> effect_marks(const Effect& effect) {
    std::vector<EffectMark> marks;
    const int frame = effect.frame();
    switch (effect.kind()) {
        case EffectKind::LINE_CLEAR: {
            const StampInk ink = line_clear_stamp(frame);
            for (const int row : effect.rows()) {
                marks.push_back(stamp_mark(ink, line_clear_row_rect(row, frame)));
            }
            if (effect.four_line()) {
                marks.push_back(stamp_mark(EFFECT_STAMP, band_sweep_rect(frame)));
            }
            break;
        }
        case EffectKind::HARD_DROP:
            if (effect.landing_row()) {
                marks.push_back(
                    stamp_mark(EFFECT_STAMP, hard_drop_bar_rect(*effect.landing_row(), frame)));
            }
            break;
        case EffectKind::LEVEL_UP:
            marks.push_back({LEVEL_UP_REVEAL_MARK, level_up_reveal_rect(frame), {}});
            break;
    }
    return marks;
}

std::vector<EffectMark> effect_marks(const EffectTimeline& timeline) {
    std::vector<EffectMark> marks;
    for (const Effect& effect : timeline.active()) {
        const std::vector<EffectMark> own = effect_marks(effect);
        marks.insert(marks.end(), own.begin(), own.end());
    }
    return marks;
}

// ---- Drawing -----------------------------------------------------------------------

struct FringePatches {
    std::map<std::pair<int, int>, textures::SharedSurface> by_size;
};

textures::SharedSurface _fringe_patch(FringeCache& fringes, int device_w, int device_h) {
    auto& patches = fringes.contents().by_size;
    const std::pair<int, int> size{device_w, device_h};
    if (const auto found = patches.find(size); found != patches.end()) {
        return found->second;
    }
    const textures::SharedSurface patch =
        render::make_surface(device_w, device_h, SDL_PIXELFORMAT_ARGB8888);
    constexpr theme::RGB ink = textures::REGISTRATION_INK_RGB;
    const Uint32 value =
        SDL_MapRGBA(patch->format, static_cast<Uint8>(ink.r), static_cast<Uint8>(ink.g),
                    static_cast<Uint8>(ink.b),
                    static_cast<Uint8>(textures::alpha8(textures::REGISTRATION_ALPHA)));
    check(SDL_FillRect(patch.get(), nullptr, value), "SDL_FillRect");
    check(SDL_SetSurfaceBlendMode(patch.get(), SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
    patches.emplace(size, patch);
    return patch;
}

void _stamp(const render::Canvas& canvas, FringeCache& fringes, const Rect& rect,
            const theme::RGB& ink) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    const int k = canvas.scale();
    if (ink == textures::REGISTRATION_INK_RGB) {
        // Blended, not filled: where it lands on an earlier opaque mark, that mark stays
        // opaque. The mark below then covers all of the patch but its displaced edges.
        const textures::SharedSurface patch = _fringe_patch(fringes, rect.w * k, rect.h * k);
        blend_onto(canvas, *patch, (rect.x + textures::REGISTRATION_OFFSET.x) * k,
                   (rect.y + textures::REGISTRATION_OFFSET.y) * k);
    }
    render::fill(canvas, ink, rect);
}

void _draw_level_up_reveal(const render::Canvas& canvas, render_hud::FanCache& fans,
                           const Rect& reveal) {
    const ClipRestorer restorer(canvas.surface());
    const SDL_Rect window = render::device_rect(reveal, canvas.scale());
    SDL_Rect clip{0, 0, 0, 0};
    if (SDL_IntersectRect(&window, &restorer.saved(), &clip) == SDL_FALSE) {
        return;
    }
    SDL_SetClipRect(&canvas.surface(), &clip);
    // One cached fan revealed through a growing clip, not a fan per radius.
    render_hud::draw_ray_fan(canvas, fans, LEVEL_UP_FAN_BOX, LEVEL_UP_HUB_CENTRE,
                             LEVEL_UP_HUB_RADIUS_PX, LEVEL_UP_RAY_RADIUS_PX, LEVEL_UP_BASE_RULE);
}

void draw_effect(const render::Canvas& canvas, FringeCache& fringes, render_hud::FanCache& fans,
                 const Effect& effect) {
    // Drawn from the marks themselves, so the damage keys built on them cannot drift
    // from what is printed.
    for (const EffectMark& mark : effect_marks(effect)) {
        if (mark.ink == LEVEL_UP_REVEAL_MARK) {
            _draw_level_up_reveal(canvas, fans, mark.rect);
        } else {
            _stamp(canvas, fringes, mark.rect, mark.ink_rgb);
        }
    }
}

void draw_effects(const render::Canvas& canvas, FringeCache& fringes, render_hud::FanCache& fans,
                  const EffectTimeline& timeline) {
    for (const Effect& effect : timeline.active()) {
        draw_effect(canvas, fringes, fans, effect);
    }
}

}  // namespace ntk::effects

template class ntk::render::Cache<ntk::effects::FringePatches>;
