/*
 * Works out where the frame lands on an output and resamples it there. fit_output picks the
 * rectangle and density; margins gives what lies around that rectangle, output_area turns a change
 * in frame pixels into output pixels, and scale_into writes them. The last two must agree: an
 * output pixel that reads a changed frame pixel has to lie inside the reported area, or it would
 * keep its old colour. Nothing is kept between calls.
 */
#include "shell/fit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ntk::fit {

namespace {

constexpr render::Size LOGICAL = render::LOGICAL_SIZE;

// One output column (or row) of a scaled copy: the two frame pixels it reads and the
// weight of the second, out of 256.
struct Tap {
    int first;
    int second;
    std::uint32_t weight;
};

// The taps of output positions from..from+count of a span of `out_length` pixels that
// shows `in_length` frame pixels. The centre of output pixel d samples the frame at
// (d + 0.5) * in / out - 0.5, so equal lengths read each pixel exactly (weight 0).
std::vector<Tap> taps_for(int from, int count, int out_length, int in_length) {
    std::vector<Tap> taps;
    taps.reserve(static_cast<std::size_t>(std::max(count, 0)));
    const std::int64_t in = in_length;
    const std::int64_t out = out_length;
    for (int d = from; d < from + count; ++d) {
        // The position is held in 256ths of a frame pixel. Halving 1280 to 640, d = 0 gives 128:
        // pixel 0 mixed with pixel 1 at weight 128. Doubling 1280 to 2560, d = 0 gives -64,
        // clamped to 0 so that nothing before the first pixel is read. out is not 0 here, because
        // scale_into returns early for an empty rectangle.
        const std::int64_t at =
            std::max<std::int64_t>(0, ((2 * d + 1) * in - out) * 256 / (2 * out));
        const int first = static_cast<int>(at >> 8);
        // At the far edge there is no next pixel, so the last one is read twice. Doubling 1280, d
        // = 2559 lands at 1279.25 and takes pixel 1279 alone.
        if (first >= in_length - 1) {
            taps.push_back({in_length - 1, in_length - 1, 0});
        } else {
            taps.push_back({first, first + 1, static_cast<std::uint32_t>(at & 255)});
        }
    }
    return taps;
}

// a and b mixed with b's weight out of 256, two 8-bit channels per multiply.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    // The two weights add up to 256, so a channel's sum is at most 255 * 256 and fits its 16 bits
    // without spilling into its neighbour. Mixing 200 and 100 at weight 64 gives (200 * 192 + 100
    // * 64) / 256 = 175.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8;
    // These channels are shifted down before the multiply, since the top one would overflow 32
    // bits in place.
    const std::uint32_t odd =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) >> 8;
    return (even & 0x00FF00FFu) | ((odd & 0x00FF00FFu) << 8);
}

// Expects an area already clipped to both the rectangle and the output, as it checks no bounds. It
// goes row by row because the area may be narrower than either surface.
void copy_one_to_one(const SDL_Surface& frame, SDL_Surface& output, const SDL_Rect& rect,
                     const SDL_Rect& area) {
    const auto bytes = static_cast<std::size_t>(area.w) * sizeof(std::uint32_t);
    for (int y = area.y; y < area.y + area.h; ++y) {
        std::memcpy(render::row_of(output, y) + area.x,
                    render::row_of(frame, y - rect.y) + (area.x - rect.x), bytes);
    }
}

}  // namespace

Fit fit_output(render::Size output) {
    // Negative sizes count as zero and lead to an empty rectangle at scale 1.
    const int w = std::max(output.w, 0);
    const int h = std::max(output.h, 0);
    // Width-bound when the output is at most 16:10, height-bound otherwise; rounded
    // down, so the rectangle always fits.
    const bool width_bound =
        static_cast<std::int64_t>(w) * LOGICAL.h <= static_cast<std::int64_t>(h) * LOGICAL.w;
    // An output of 1000x700 is width-bound, as 1000 * 800 is at most 700 * 1280. It gets 1000x625
    // at y = 37, which leaves 37 rows above and 38 below.
    const int fit_w =
        width_bound ? w : static_cast<int>(static_cast<std::int64_t>(h) * LOGICAL.w / LOGICAL.h);
    const int fit_h =
        width_bound ? static_cast<int>(static_cast<std::int64_t>(w) * LOGICAL.h / LOGICAL.w) : h;
    const SDL_Rect rect{(w - fit_w) / 2, (h - fit_h) / 2, fit_w, fit_h};
    // Cross-multiplying keeps the threshold exact in integers: a fitted width of 1919 stays at
    // scale 1 and 1920 turns dense.
    const bool dense = static_cast<std::int64_t>(fit_w) * DENSE_FROM_DENOMINATOR >=
                       static_cast<std::int64_t>(LOGICAL.w) * DENSE_FROM_NUMERATOR;
    return {rect, dense ? render::RETINA_SCALE : 1};
}

render::Size frame_size(int scale) {
    return {LOGICAL.w * scale, LOGICAL.h * scale};
}

bool fills_one_to_one(render::Size output, const Fit& fit) {
    // Having no margins is not enough: 1920x1200 is filled edge to edge, but its frame is
    // 2560x1600 and must be scaled.
    return output == frame_size(fit.scale) && fit.rect.x == 0 && fit.rect.y == 0;
}

render::Size largest_window(render::Size area) {
    if (area.w >= LOGICAL.w && area.h >= LOGICAL.h) {
        return LOGICAL;
    }
    const SDL_Rect rect = fit_output(area).rect;
    return {rect.w, rect.h};
}

std::vector<SDL_Rect> margins(render::Size output, const SDL_Rect& rect) {
    // The strips above and below take the full width and the side strips only the rectangle's
    // height, so corners are not covered twice.
    const SDL_Rect candidates[] = {
        {0, 0, output.w, rect.y},                                       // above
        {0, rect.y + rect.h, output.w, output.h - rect.y - rect.h},     // below
        {0, rect.y, rect.x, rect.h},                                    // left
        {rect.x + rect.w, rect.y, output.w - rect.x - rect.w, rect.h},  // right
    };
    std::vector<SDL_Rect> kept;
    for (const SDL_Rect& candidate : candidates) {
        if (candidate.w > 0 && candidate.h > 0) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

SDL_Rect output_area(const SDL_Rect& changed, render::Size frame, const SDL_Rect& rect) {
    // Keeps the divisions by the frame's size below from dividing by zero.
    if (rect.w <= 0 || rect.h <= 0 || frame.w <= 0 || frame.h <= 0) {
        return {rect.x, rect.y, 0, 0};
    }
    // A frame pixel reaches the output pixels whose samples lie within one pixel of it.
    const auto reach = [](int from, int length, int out, int in) {
        // The start rounds down and the end rounds up. With 1280 shown in 640, a change of 10
        // pixels from 100 gives 49 up to, not including, 56, while the pixels that read it are 50
        // to 54.
        const std::int64_t first =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(from - 1) * out / in);
        const std::int64_t last = std::min<std::int64_t>(
            out, (static_cast<std::int64_t>(from + length + 1) * out + in - 1) / in);
        // A change lying past the frame's edge would put last before first; taking the larger
        // gives an empty span, not a negative length.
        return std::pair<int, int>{static_cast<int>(first),
                                   static_cast<int>(std::max(first, last))};
    };
    const auto [x0, x1] = reach(changed.x, changed.w, rect.w, frame.w);
    const auto [y0, y1] = reach(changed.y, changed.h, rect.h, frame.h);
    return {rect.x + x0, rect.y + y0, x1 - x0, y1 - y0};
}

void scale_into(const SDL_Surface& frame, SDL_Surface& output, const SDL_Rect& rect,
                const SDL_Rect& area) {
    SDL_Rect inside{0, 0, 0, 0};
    const SDL_Rect bounds{0, 0, output.w, output.h};
    SDL_Rect on_output{0, 0, 0, 0};
    // SDL_IntersectRect is false for an empty result, so nothing below runs without pixels to
    // write. The second cut keeps writes inside the output even if the rectangle reaches past it.
    if (!SDL_IntersectRect(&rect, &area, &inside) ||
        !SDL_IntersectRect(&inside, &bounds, &on_output)) {
        return;
    }
    if (rect.w == frame.w && rect.h == frame.h) {
        copy_one_to_one(frame, output, rect, on_output);
        return;
    }
    // Positions count from the rectangle's corner and lengths are the whole rectangle's, whatever
    // the area, so partial and whole scaling sample alike. The column taps are computed once and
    // shared by the rows.
    const std::vector<Tap> columns = taps_for(on_output.x - rect.x, on_output.w, rect.w, frame.w);
    const std::vector<Tap> rows = taps_for(on_output.y - rect.y, on_output.h, rect.h, frame.h);
    for (int j = 0; j < on_output.h; ++j) {
        const Tap& row = rows[static_cast<std::size_t>(j)];
        const Uint32* upper = render::row_of(frame, row.first);
        const Uint32* lower = render::row_of(frame, row.second);
        Uint32* out = render::row_of(output, on_output.y + j) + on_output.x;
        for (const Tap& column : columns) {
            // Each pixel is mixed across in both frame rows first, then between the two results by
            // the row's weight.
            const std::uint32_t top = mix(upper[column.first], upper[column.second], column.weight);
            const std::uint32_t bottom =
                mix(lower[column.first], lower[column.second], column.weight);
            *out++ = mix(top, bottom, row.weight);
        }
    }
}

}  // namespace ntk::fit
