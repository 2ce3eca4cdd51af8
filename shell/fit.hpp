#pragma once
// How the 1280x800 poster reaches a window of any size: scaled into the largest 16:10
// rectangle of the output, centred, with the margins left in the page ground, drawn at
// the density that suits that rectangle. Every layout number stays logical; only the
// finished frame is scaled. Pure arithmetic and pixel copies, no window.
#include <SDL.h>

#include <vector>

#include "shell/render_scale.hpp"

namespace ntk::fit {

// The smallest window a player can drag to: half the logical size.
inline constexpr render::Size MIN_WINDOW_SIZE{render::LOGICAL_SIZE.w / 2,
                                              render::LOGICAL_SIZE.h / 2};

// The frame is composited at k = 2 once the scaled rectangle is at least this many
// times the logical size across (numerator, denominator): a large output then gets the
// native high-density drawing scaled down, never a 1x frame blown up.
inline constexpr int DENSE_FROM_NUMERATOR = 3;
inline constexpr int DENSE_FROM_DENOMINATOR = 2;

// Where the frame goes on an output and at which density it is drawn.
struct Fit {
    SDL_Rect rect;  // the largest 16:10 rectangle of the output, centred
    int scale;      // k, 1 or 2
};

// The fit for an output in pixels. An output too small to hold a pixel of the frame
// gets an empty rectangle at k = 1.
Fit fit_output(render::Size output);

// The frame's size in pixels at scale k: 1280k x 800k.
render::Size frame_size(int scale);

// True when the fit covers the output exactly with the frame's own pixels: nothing to
// scale and no margins, so frames can be composited onto the output itself.
bool fills_one_to_one(render::Size output, const Fit& fit);

// The largest 16:10 size inside an area, the logical size itself when it fits.
render::Size largest_window(render::Size area);

// The parts of the output outside the fitted rectangle (none, two or four of them).
std::vector<SDL_Rect> margins(render::Size output, const SDL_Rect& rect);

// The output pixels that a change of the frame inside `changed` (frame pixels) can
// reach once scaled into `rect`; generous by a pixel, clipped to `rect`.
SDL_Rect output_area(const SDL_Rect& changed, render::Size frame, const SDL_Rect& rect);

// Scales the frame into `rect` of the output, writing only the output pixels inside
// `area`: linear filtering, and a plain copy when the rectangle has the frame's size.
// Every output pixel is computed from the one whole-frame mapping, so scaling a part
// gives exactly the pixels of scaling the whole. Both surfaces are 32 bits per pixel
// in the same layout.
void scale_into(const SDL_Surface& frame, SDL_Surface& output, const SDL_Rect& rect,
                const SDL_Rect& area);

}  // namespace ntk::fit
