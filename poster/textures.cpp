#include "poster/textures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "shell/render_scale.hpp"
#include "shell/render_scale_cache.hpp"
#include "shell/render_scale_kernels.hpp"

namespace ntk::textures {

namespace {

// ---- Small shared pieces -----------------------------------------------------------

// Ties to even: the default floating-point rounding mode, which nothing here changes.
int round_half_even(double value) {
    return static_cast<int>(std::nearbyint(value));
}

void hash_mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

using render::check;
using render::has_argb_layout;
using render::make_surface;
using render::PixelLock;
using render::row_of;

// A rect with nothing inside draws nothing.
bool is_empty(const Rect& rect) {
    return rect.w <= 0 || rect.h <= 0;
}

SDL_Rect intersection(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{0, 0, 0, 0};
    if (SDL_IntersectRect(&a, &b, &out) == SDL_FALSE) {
        return SDL_Rect{0, 0, 0, 0};
    }
    return out;
}

// ---- Packed pixel kernels ----------------------------------------------------------
// The treatments touch every device pixel of the window (four million at scale 2), so
// the dots and the grain are laid sixteen bytes at a time where the processor has SSE2,
// the dots with the kit's blend of one ink (shell/render_scale_kernels.hpp). The scalar
// forms give the same results everywhere else and finish each run.

// Grain packed one word a pixel: the magnitude in the three colour bytes and, where the
// grain darkens, all ones in the top byte (see GrainEntry).
inline constexpr Uint32 GRAIN_DARKENS = 0xFF000000U;
inline constexpr Uint32 GRAIN_MAGNITUDE = 0x00FFFFFFU;

// Adds or subtracts each packed grain word's magnitude, saturating, over `count` pixels.
// The top byte of a pixel (alpha, if any) is left as it was.
void grain_run(Uint32* dest, const Uint32* grain, int count) {
    int i = 0;
#ifdef NTK_SSE2_KERNELS
    const __m128i magnitude_bytes = _mm_set1_epi32(static_cast<int>(GRAIN_MAGNITUDE));
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(dest + i);
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grain + i));
        const __m128i darkens = _mm_srai_epi32(word, 31);
        const __m128i magnitude = _mm_and_si128(word, magnitude_bytes);
        const __m128i raised =
            _mm_adds_epu8(_mm_loadu_si128(at), _mm_andnot_si128(darkens, magnitude));
        _mm_storeu_si128(at, _mm_subs_epu8(raised, _mm_and_si128(darkens, magnitude)));
    }
#endif
    for (; i < count; ++i) {
        const int magnitude = static_cast<int>(grain[i] & 0xFF);
        const int delta = (grain[i] & GRAIN_DARKENS) != 0 ? -magnitude : magnitude;
        Uint32 pixel = dest[i] & ~GRAIN_MAGNITUDE;
        for (int shift = 0; shift < 24; shift += 8) {
            const int moved =
                std::clamp(static_cast<int>((dest[i] >> shift) & 0xFF) + delta, 0, 255);
            pixel |= static_cast<Uint32>(moved) << shift;
        }
        dest[i] = pixel;
    }
}

// A seeded Fisher-Yates shuffle on a fully specified engine, so the result is the same
// on every run and every platform.
template <class T>
void seeded_shuffle(std::vector<T>& values, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    for (std::size_t i = values.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(engine() % i);
        std::swap(values[i - 1], values[j]);
    }
}

// Each pixel of `source` becomes a k x k block.
SharedSurface pixel_replicated(const SDL_Surface& source, int k) {
    SharedSurface scaled = make_surface(source.w * k, source.h * k, source.format->format);
    for (int y = 0; y < scaled->h; ++y) {
        const Uint32* from = row_of(source, y / k);
        Uint32* to = row_of(*scaled, y);
        for (int x = 0; x < scaled->w; ++x) {
            to[x] = from[x / k];
        }
    }
    return scaled;
}

// ---- Caches ------------------------------------------------------------------------

struct HalftoneKey {
    Rect rect;
    double radius;
    int k;
    friend bool operator==(const HalftoneKey&, const HalftoneKey&) = default;
};

struct GrainKey {
    double alpha;
    int k;
    friend bool operator==(const GrainKey&, const GrainKey&) = default;
};

struct DistressKey {
    Rect rect;
    int k;
    friend bool operator==(const DistressKey&, const DistressKey&) = default;
};

struct RegistrationKey {
    PlateKey key;
    int k;
    friend bool operator==(const RegistrationKey&, const RegistrationKey&) = default;
};

struct KeyHash {
    std::size_t operator()(const HalftoneKey& key) const {
        std::size_t seed = std::hash<Rect>{}(key.rect);
        hash_mix(seed, std::hash<double>{}(key.radius));
        hash_mix(seed, std::hash<int>{}(key.k));
        return seed;
    }
    std::size_t operator()(const GrainKey& key) const {
        std::size_t seed = std::hash<double>{}(key.alpha);
        hash_mix(seed, std::hash<int>{}(key.k));
        return seed;
    }
    std::size_t operator()(const DistressKey& key) const {
        std::size_t seed = std::hash<Rect>{}(key.rect);
        hash_mix(seed, std::hash<int>{}(key.k));
        return seed;
    }
    std::size_t operator()(const RegistrationKey& key) const {
        std::size_t seed = std::hash<PlateKey>{}(key.key);
        hash_mix(seed, std::hash<int>{}(key.k));
        return seed;
    }
};

// A run of dotted pixels within one row of a halftone layer, in layer columns.
struct DotRun {
    int x;
    int length;
};

// A halftone layer with where its dots lie, row by row, so that applying it visits the
// dotted pixels only (about a third of the layer) and never reads the layer itself.
struct HalftoneEntry {
    SharedSurface layer;
    std::vector<DotRun> runs;
    std::vector<std::size_t> row_first;  // each row's first run, then one past the last
};

// The grain tiles as callers see them, and the same grain packed for applying it: one
// word per device column of the tile and per logical row (at scale k each row serves k
// device rows), the magnitude in the three colour bytes and, where it darkens, all ones
// in the top byte. One word where the tiles hold two, and a quarter of their bytes at
// scale 2, so the grain stays in the cache while a window's worth of rows goes by.
struct GrainEntry {
    GrainTiles tiles;
    std::vector<Uint32> packed;
    int k = 1;

    const Uint32* packed_row(int device_y) const {
        const int pitch = GRAIN_TILE_PX * k;
        return packed.data() + static_cast<std::size_t>((device_y % pitch) / k) * pitch;
    }
};

}  // namespace

struct PreparedTreatments {
    std::unordered_map<HalftoneKey, HalftoneEntry, KeyHash> halftone;
    std::unordered_map<GrainKey, GrainEntry, KeyHash> grain;
    std::unordered_map<DistressKey, SharedSurface, KeyHash> distress;
    std::unordered_map<RegistrationKey, SharedSurface, KeyHash> registration;
};

namespace {

template <class Map, class Key, class Build>
const typename Map::mapped_type& cached(Map& map, const Key& key, Build build) {
    auto found = map.find(key);
    if (found == map.end()) {
        found = map.emplace(key, build()).first;
    }
    return found->second;
}

// ---- Halftone ----------------------------------------------------------------------

// Whole-number part of the nearest lattice index. Exact ties fall on |offset| = pitch / 2,
// outside any dot, so how they round does not matter.
inline double nearest_multiple_offset(double coordinate) {
    constexpr double BIAS = 1 << 20;  // keeps the truncated value positive
    const double index = static_cast<double>(static_cast<std::int64_t>(
                             coordinate / HALFTONE_PITCH_PX + BIAS + 0.5)) -
                         BIAS;
    return coordinate - HALFTONE_PITCH_PX * index;
}

// A halftone layer's two pixel values, in ARGB8888.
Uint32 halftone_pixel(bool dotted) {
    constexpr theme::RGB ink = HALFTONE_INK_RGB;
    const Uint32 alpha = dotted ? static_cast<Uint32>(alpha8(HALFTONE_ALPHA)) : 0;
    return alpha << 24 | static_cast<Uint32>(ink.r) << 16 | static_cast<Uint32>(ink.g) << 8 |
           static_cast<Uint32>(ink.b);
}

HalftoneEntry build_halftone_layer(const Rect& rect, double radius, int k) {
    HalftoneEntry entry{make_surface(rect.w * k, rect.h * k, SDL_PIXELFORMAT_ARGB8888), {}, {0}};
    SDL_Surface& layer = *entry.layer;
    const Uint32 dotted = halftone_pixel(true);
    const Uint32 clean = halftone_pixel(false);

    const double angle = HALFTONE_ANGLE_DEG * std::numbers::pi / 180.0;
    const double cos_a = std::cos(angle);
    const double sin_a = std::sin(angle);
    const double radius_squared = radius * radius;

    // Per-column products, so the inner loop is two additions, two roundings and a test.
    std::vector<double> x_cos(layer.w);
    std::vector<double> x_sin(layer.w);
    for (int col = 0; col < layer.w; ++col) {
        const double x = (rect.x * k + col + 0.5) / k;
        x_cos[col] = x * cos_a;
        x_sin[col] = x * sin_a;
    }
    for (int row = 0; row < layer.h; ++row) {
        const double y = (rect.y * k + row + 0.5) / k;
        const double y_sin = y * sin_a;
        const double y_cos = y * cos_a;
        Uint32* out = row_of(layer, row);
        bool in_run = false;
        for (int col = 0; col < layer.w; ++col) {
            const double du = nearest_multiple_offset(x_cos[col] + y_sin);
            const double dv = nearest_multiple_offset(-x_sin[col] + y_cos);
            const bool inside = du * du + dv * dv <= radius_squared;
            out[col] = inside ? dotted : clean;
            if (inside && !in_run) {
                entry.runs.push_back(DotRun{col, 0});
            }
            if (inside) {
                ++entry.runs.back().length;
            }
            in_run = inside;
        }
        entry.row_first.push_back(entry.runs.size());
    }
    check(SDL_SetSurfaceBlendMode(&layer, SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
    return entry;
}

const HalftoneEntry& cached_halftone(TextureCache& cache, const Rect& rect, bool floor_bearing,
                                     int k) {
    const double radius = halftone_radius(floor_bearing);
    return cached(cache.contents().halftone, HalftoneKey{rect, radius, k},
                  [&] { return build_halftone_layer(rect, radius, k); });
}

// Every byte blended with the dot ink at the dot alpha, one table per channel with the
// result already in place, so a dotted pixel costs four lookups.
using ChannelTables = std::array<std::array<Uint32, 256>, 4>;

const ChannelTables& dot_shade_tables() {
    static const ChannelTables tables = [] {
        ChannelTables built{};
        const Uint32 ink = halftone_pixel(true);
        for (int channel = 0; channel < 4; ++channel) {
            const int shift = 8 * channel;
            for (Uint32 value = 0; value < 256; ++value) {
                built[channel][value] =
                    render::pixel_over(ink, value << shift, ink >> 24) & (0xFFU << shift);
            }
        }
        return built;
    }();
    return tables;
}

// The dot ink over `count` packed pixels; exactly what the tables give, four at a time
// where the processor can.
void shade_run(Uint32* out, int count) {
    int i = 0;
#ifdef NTK_SSE2_KERNELS
    static const render::ConstantInk dots =
        render::constant_ink(halftone_pixel(true), halftone_pixel(true) >> 24);
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(at, render::constant_blended(_mm_loadu_si128(at), dots));
    }
#endif
    const ChannelTables& shade = dot_shade_tables();
    for (; i < count; ++i) {
        Uint32& pixel = out[i];
        pixel = shade[0][pixel & 0xFF] | shade[1][(pixel >> 8) & 0xFF] |
                shade[2][(pixel >> 16) & 0xFF] | shade[3][pixel >> 24];
    }
}

// Where a halftone layer lands on dest: its device corner and the part of it inside
// dest's clip (empty when none is).
struct DotPlacement {
    const HalftoneEntry* entry;
    int x;
    int y;
    SDL_Rect area;
};

DotPlacement place_dots(const SDL_Surface& dest, const HalftoneEntry& entry, int x, int y) {
    return DotPlacement{
        &entry, x, y, intersection(SDL_Rect{x, y, entry.layer->w, entry.layer->h}, dest.clip_rect)};
}

// One device row of placed dots, on a packed dest row.
void shade_dot_row(Uint32* dest_row, const DotPlacement& dots, int y) {
    const HalftoneEntry& entry = *dots.entry;
    const int first_col = dots.area.x - dots.x;
    const int end_col = first_col + dots.area.w;
    const auto layer_row = static_cast<std::size_t>(y - dots.y);
    for (std::size_t i = entry.row_first[layer_row]; i < entry.row_first[layer_row + 1]; ++i) {
        const int from = std::max(entry.runs[i].x, first_col);
        const int to = std::min(entry.runs[i].x + entry.runs[i].length, end_col);
        if (from < to) {
            shade_run(dest_row + dots.x + from, to - from);
        }
    }
}

bool covers_row(const SDL_Rect& area, int y) {
    return area.w > 0 && y >= area.y && y < area.y + area.h;
}

// Applies a halftone layer with its corner at the device point, inside dest's clip.
void shade_dots(const render::Canvas& canvas, const HalftoneEntry& entry, int x, int y) {
    SDL_Surface& dest = canvas.surface();
    if (!has_argb_layout(dest)) {
        render::blit_device(canvas, *entry.layer, SDL_Point{x, y});
        return;
    }
    const DotPlacement dots = place_dots(dest, entry, x, y);
    if (dots.area.w <= 0 || dots.area.h <= 0) {
        return;
    }
    canvas.note_drawn(dots.area);
    const PixelLock lock(dest);
    for (int row = dots.area.y; row < dots.area.y + dots.area.h; ++row) {
        shade_dot_row(row_of(dest, row), dots, row);
    }
}

// ---- Grain -------------------------------------------------------------------------

// The shuffled deviations, laid out row by row; built once.
const std::vector<int>& grain_deviation_tile() {
    static const std::vector<int> tile = [] {
        std::vector<int> values = _grain_deviations(GRAIN_TILE_PX, GRAIN_AMPLITUDE);
        seeded_shuffle(values, GRAIN_SEED);
        return values;
    }();
    return tile;
}

GrainEntry build_grain(double alpha, int k) {
    const std::vector<int>& deviations = grain_deviation_tile();
    SharedSurface additive = make_surface(GRAIN_TILE_PX, GRAIN_TILE_PX, SDL_PIXELFORMAT_RGB888);
    SharedSurface subtractive = make_surface(GRAIN_TILE_PX, GRAIN_TILE_PX, SDL_PIXELFORMAT_RGB888);
    const int pitch = GRAIN_TILE_PX * k;
    std::vector<Uint32> packed(static_cast<std::size_t>(GRAIN_TILE_PX) * pitch);
    for (int y = 0; y < GRAIN_TILE_PX; ++y) {
        Uint32* plus = row_of(*additive, y);
        Uint32* minus = row_of(*subtractive, y);
        for (int x = 0; x < GRAIN_TILE_PX; ++x) {
            const int d = deviations[static_cast<std::size_t>(y) * GRAIN_TILE_PX + x];
            // A change past 255 levels saturates anyway; it must not wrap to a small one.
            const auto m = static_cast<Uint8>(std::min(255, round_half_even(std::abs(d) * alpha)));
            const Uint32 grey = SDL_MapRGB(additive->format, m, m, m);
            plus[x] = d > 0 ? grey : 0;
            minus[x] = d < 0 ? grey : 0;
            const Uint32 word = (d < 0 ? GRAIN_DARKENS : 0) | (d != 0 ? m * 0x010101U : 0);
            std::fill_n(packed.begin() + static_cast<std::ptrdiff_t>(y) * pitch + x * k, k, word);
        }
    }
    if (k > 1) {
        additive = pixel_replicated(*additive, k);
        subtractive = pixel_replicated(*subtractive, k);
    }
    return GrainEntry{GrainTiles{std::move(additive), std::move(subtractive)}, std::move(packed),
                      k};
}

const GrainEntry& cached_grain(TextureCache& cache, double alpha, int k) {
    return cached(cache.contents().grain, GrainKey{alpha, k},
                  [&] { return build_grain(alpha, k); });
}

// Any other pixel layout goes through SDL's own channel mapping.
void grain_pixel_mapped(SDL_Surface& dest, Uint32& pixel, Uint32 plus, Uint32 minus) {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    Uint8 a = 0;
    SDL_GetRGBA(pixel, dest.format, &r, &g, &b, &a);
    const int delta = static_cast<int>(plus & 0xFF) - static_cast<int>(minus & 0xFF);
    const auto shifted = [delta](Uint8 c) {
        return static_cast<Uint8>(std::clamp(c + delta, 0, 255));
    };
    pixel = SDL_MapRGBA(dest.format, shifted(r), shifted(g), shifted(b), a);
}

// Grain laid over a rect: its tiles and the device area it covers inside dest's clip.
struct GrainPlacement {
    Rect rect;
    double alpha;
    const GrainEntry* grain;  // none when the area is empty
    SDL_Rect area;
};

GrainPlacement place_grain(TextureCache& cache, const SDL_Surface& dest, const Rect& rect,
                           double alpha, int scale) {
    const SDL_Rect area = intersection(render::device_rect(rect, scale), dest.clip_rect);
    return GrainPlacement{rect, alpha, area.w > 0 ? &cached_grain(cache, alpha, scale) : nullptr,
                          area};
}

// One device row of placed grain. The tile grid is anchored at the window origin.
void grain_row(SDL_Surface& dest, Uint32* dest_row, const GrainPlacement& placed, int y) {
    const GrainEntry& grain = *placed.grain;
    const int pitch = GRAIN_TILE_PX * grain.k;
    const bool packed = has_argb_layout(dest);
    const Uint32* words = grain.packed_row(y);
    const Uint32* plus = row_of(*grain.tiles.additive, y % pitch);
    const Uint32* minus = row_of(*grain.tiles.subtractive, y % pitch);
    const int end = placed.area.x + placed.area.w;
    for (int x = placed.area.x; x < end;) {
        const int tile_x = x % pitch;
        const int run = std::min(end - x, pitch - tile_x);
        if (packed) {
            grain_run(dest_row + x, words + tile_x, run);
        } else {
            for (int i = 0; i < run; ++i) {
                grain_pixel_mapped(dest, dest_row[x + i], plus[tile_x + i], minus[tile_x + i]);
            }
        }
        x += run;
    }
}

// ---- Distress ----------------------------------------------------------------------

bool in_distress_band(int x, int y, int w, int h) {
    if (w <= 2 * DISTRESS_BAND_PX || h <= 2 * DISTRESS_BAND_PX) {
        return true;
    }
    return x < DISTRESS_BAND_PX || y < DISTRESS_BAND_PX || x >= w - DISTRESS_BAND_PX ||
           y >= h - DISTRESS_BAND_PX;
}

SharedSurface build_distress_mask(const Rect& rect, int k) {
    SharedSurface mask = make_surface(rect.w, rect.h, SDL_PIXELFORMAT_ARGB8888);
    std::vector<std::pair<int, int>> band;
    for (int y = 0; y < rect.h; ++y) {
        for (int x = 0; x < rect.w; ++x) {
            if (in_distress_band(x, y, rect.w, rect.h)) {
                band.emplace_back(x, y);
            }
        }
    }
    const auto wanted = static_cast<std::size_t>(
        round_half_even(DISTRESS_COVERAGE * static_cast<double>(band.size())));
    seeded_shuffle(band, DISTRESS_SEED);
    const Uint32 clear = SDL_MapRGBA(mask->format, 255, 255, 255, 0);
    const Uint32 chosen = SDL_MapRGBA(mask->format, 255, 255, 255, 255);
    for (int y = 0; y < rect.h; ++y) {
        std::fill_n(row_of(*mask, y), rect.w, clear);
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        row_of(*mask, band[i].second)[band[i].first] = chosen;
    }
    return k > 1 ? pixel_replicated(*mask, k) : mask;
}

// The colour written opaque wherever the mask is chosen, with the mask's corner at the
// device point, inside dest's clip: what blending the coloured mask gives on a packed
// dest (an opaque pixel replaces what is under it, a transparent one leaves it), without
// building the patch or sweeping its empty interior. Only the band can be chosen.
void stamp_distress(const render::Canvas& canvas, const SDL_Surface& mask, int x, int y, int band,
                    Uint32 opaque) {
    SDL_Surface& dest = canvas.surface();
    const SDL_Rect area = intersection(SDL_Rect{x, y, mask.w, mask.h}, dest.clip_rect);
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    canvas.note_drawn(area);
    const Uint32 chosen = mask.format->Amask;
    const bool all_band = mask.w <= 2 * band || mask.h <= 2 * band;
    const PixelLock lock(dest);
    const auto stamp = [&](const Uint32* from, Uint32* to, int begin, int end) {
        for (int column = begin; column < end; ++column) {
            if ((from[column - x] & chosen) == chosen) {
                to[column] = opaque;
            }
        }
    };
    for (int row = area.y; row < area.y + area.h; ++row) {
        const Uint32* from = row_of(mask, row - y);
        Uint32* to = row_of(dest, row);
        const int end = area.x + area.w;
        if (all_band || row - y < band || row - y >= mask.h - band) {
            stamp(from, to, area.x, end);
            continue;
        }
        stamp(from, to, area.x, std::min(end, x + band));
        stamp(from, to, std::max(area.x, x + mask.w - band), end);
    }
}

// ---- Registration ------------------------------------------------------------------

SharedSurface build_registration_layer(SDL_Surface& plate, int k) {
    SharedSurface layer = make_surface(plate.w, plate.h, SDL_PIXELFORMAT_ARGB8888);
    check(SDL_FillRect(layer.get(), nullptr, SDL_MapRGBA(layer->format, 0, 0, 0, 0)),
          "SDL_FillRect");
    {
        const render::BlendModeGuard plain_copy(plate, SDL_BLENDMODE_NONE);
        render::blit_device(render::Canvas(*layer), plate,
                            SDL_Point{REGISTRATION_OFFSET.x * k, REGISTRATION_OFFSET.y * k});
    }
    check(SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
    check(SDL_SetSurfaceAlphaMod(layer.get(), static_cast<Uint8>(alpha8(REGISTRATION_ALPHA))),
          "SDL_SetSurfaceAlphaMod");
    return layer;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------

int alpha8(double alpha) {
    return round_half_even(alpha * 255.0);
}

theme::RGB composite(const theme::RGB& ground, const theme::RGB& ink, double alpha) {
    const auto mix = [alpha](int under, int over) {
        return round_half_even(under + alpha * (over - under));
    };
    return theme::RGB{mix(ground.r, ink.r), mix(ground.g, ink.g), mix(ground.b, ink.b)};
}

std::vector<Rect> subtract(const Rect& rect, const std::optional<Rect>& hole) {
    if (!hole) {
        return {rect};
    }
    const int left = std::max(rect.x, hole->x);
    const int top = std::max(rect.y, hole->y);
    const int right = std::min(rect.x + rect.w, hole->x + hole->w);
    const int bottom = std::min(rect.y + rect.h, hole->y + hole->h);
    if (left >= right || top >= bottom) {
        return {rect};
    }
    std::vector<Rect> parts;
    const auto keep = [&parts](Rect part) {
        if (part.w > 0 && part.h > 0) {
            parts.push_back(part);
        }
    };
    keep({rect.x, rect.y, rect.w, top - rect.y});
    keep({rect.x, bottom, rect.w, rect.y + rect.h - bottom});
    keep({rect.x, top, left - rect.x, bottom - top});
    keep({right, top, rect.x + rect.w - right, bottom - top});
    return parts;
}

std::vector<int> _grain_deviations(int tile_px, int amplitude) {
    const long long area = static_cast<long long>(tile_px) * tile_px;
    if (tile_px <= 0 || amplitude <= 0 || area % (2LL * amplitude) != 0) {
        throw std::invalid_argument("a " + std::to_string(tile_px) + "x" + std::to_string(tile_px) +
                                    " grain tile cannot hold every magnitude 1.." +
                                    std::to_string(amplitude) + " equally often with each sign");
    }
    const long long per_sign = area / (2LL * amplitude);
    std::vector<int> values;
    values.reserve(static_cast<std::size_t>(area));
    for (int magnitude = 1; magnitude <= amplitude; ++magnitude) {
        values.insert(values.end(), static_cast<std::size_t>(per_sign), magnitude);
        values.insert(values.end(), static_cast<std::size_t>(per_sign), -magnitude);
    }
    return values;
}

// ---- Halftone ----------------------------------------------------------------------

double halftone_radius(bool floor_bearing) {
    return floor_bearing ? HALFTONE_FLOOR_RADIUS_PX : HALFTONE_MAX_RADIUS_PX;
}

SharedSurface halftone_layer(TextureCache& cache, const Rect& rect, bool floor_bearing, int scale) {
    return cached_halftone(cache, rect, floor_bearing, scale).layer;
}

void apply_halftone(const render::Canvas& dest, TextureCache& cache, const Rect& rect,
                    const std::optional<Rect>& exclude, bool floor_bearing, int scale) {
    if (is_empty(rect)) {
        return;
    }
    for (const Rect& part : subtract(rect, exclude)) {
        shade_dots(dest, cached_halftone(cache, part, floor_bearing, scale), part.x * scale,
                   part.y * scale);
    }
}

double halftone_coverage(TextureCache& cache, const Rect& rect, bool floor_bearing, int scale) {
    const HalftoneEntry& entry = cached_halftone(cache, rect, floor_bearing, scale);
    const double total = static_cast<double>(entry.layer->w) * entry.layer->h;
    if (total == 0) {
        return 0.0;
    }
    double dotted = 0;
    for (const DotRun& run : entry.runs) {
        dotted += run.length;
    }
    return dotted / total;
}

// ---- Grain -------------------------------------------------------------------------

GrainTiles grain_tiles(TextureCache& cache, double alpha, int scale) {
    return cached_grain(cache, alpha, scale).tiles;
}

void apply_grain(const render::Canvas& canvas, TextureCache& cache, const Rect& rect, double alpha,
                 int scale) {
    SDL_Surface& dest = canvas.surface();
    // Only inside the clip already in force, so a damaged region is never grained twice.
    const GrainPlacement grain = place_grain(cache, dest, rect, alpha, scale);
    if (grain.area.w <= 0 || grain.area.h <= 0) {
        return;
    }
    canvas.note_drawn(grain.area);
    const PixelLock lock(dest);
    for (int y = grain.area.y; y < grain.area.y + grain.area.h; ++y) {
        grain_row(dest, row_of(dest, y), grain, y);
    }
}

void apply_halftone_and_grain(const render::Canvas& canvas, TextureCache& cache, const Rect& rect,
                              const std::optional<Rect>& quiet_box, int scale) {
    SDL_Surface& dest = canvas.surface();
    const std::vector<Rect> parts = subtract(rect, quiet_box);
    std::vector<GrainPlacement> grains;
    for (const Rect& part : parts) {
        grains.push_back(place_grain(cache, dest, part, GRAIN_ALPHA, scale));
    }
    if (quiet_box) {
        grains.push_back(place_grain(cache, dest, *quiet_box, GRAIN_ALPHA_QUIET, scale));
    }
    if (is_empty(rect) || !has_argb_layout(dest)) {
        apply_halftone(canvas, cache, rect, quiet_box, true, scale);
        for (const GrainPlacement& grain : grains) {
            apply_grain(canvas, cache, grain.rect, grain.alpha, scale);
        }
        return;
    }
    std::vector<DotPlacement> dots;
    for (const Rect& part : parts) {
        dots.push_back(place_dots(dest, cached_halftone(cache, part, true, scale), part.x * scale,
                                  part.y * scale));
    }
    // Row by row, dots then grain, so each row is fetched from memory once for both; every
    // pixel still gets its dot before its grain, as the two passes give it.
    const SDL_Rect sweep = intersection(render::device_rect(rect, scale), dest.clip_rect);
    canvas.note_drawn(sweep);
    const PixelLock lock(dest);
    for (int y = sweep.y; y < sweep.y + sweep.h; ++y) {
        Uint32* row = row_of(dest, y);
        for (const DotPlacement& placed : dots) {
            if (covers_row(placed.area, y)) {
                shade_dot_row(row, placed, y);
            }
        }
        for (const GrainPlacement& grain : grains) {
            if (covers_row(grain.area, y)) {
                grain_row(dest, row, grain, y);
            }
        }
    }
}

// ---- Aged wash and distressed edge -------------------------------------------------

theme::RGB aged_paper_rgb() {
    return composite(AGED_PAPER_GROUND_RGB, AGED_PAPER_INK_RGB, AGED_PAPER_ALPHA);
}

void apply_aged_paper(const render::Canvas& dest, const Rect& rect) {
    render::fill(dest, aged_paper_rgb(), rect);
}

SharedSurface distress_mask(TextureCache& cache, const Rect& rect, int scale) {
    return cached(cache.contents().distress, DistressKey{rect, scale},
                  [&] { return build_distress_mask(rect, scale); });
}

void apply_distress_edge(const render::Canvas& dest, TextureCache& cache, const Rect& rect,
                         const theme::RGB& ink, int scale) {
    if (is_empty(rect)) {
        return;
    }
    const SharedSurface mask = distress_mask(cache, rect, scale);
    const Uint32 opaque = SDL_MapRGBA(mask->format, static_cast<Uint8>(ink.r),
                                      static_cast<Uint8>(ink.g), static_cast<Uint8>(ink.b), 255);
    if (has_argb_layout(dest.surface())) {
        stamp_distress(dest, *mask, rect.x * scale, rect.y * scale, DISTRESS_BAND_PX * scale,
                       opaque);
        return;
    }
    SharedSurface patch = make_surface(mask->w, mask->h, SDL_PIXELFORMAT_ARGB8888);
    const Uint32 mask_alpha = mask->format->Amask;
    // The colour times the mask: the colour where the mask is opaque, nothing elsewhere.
    for (int y = 0; y < patch->h; ++y) {
        const Uint32* from = row_of(*mask, y);
        Uint32* to = row_of(*patch, y);
        for (int x = 0; x < patch->w; ++x) {
            to[x] = (from[x] & mask_alpha) == mask_alpha ? opaque : 0;
        }
    }
    check(SDL_SetSurfaceBlendMode(patch.get(), SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
    render::layer_over(dest, *patch, SDL_Point{rect.x * scale, rect.y * scale});
}

// ---- Registration ------------------------------------------------------------------

SharedSurface registration_layer(TextureCache& cache, SDL_Surface& plate, const PlateKey& key,
                                 int scale) {
    return cached(cache.contents().registration, RegistrationKey{key, scale},
                  [&] { return build_registration_layer(plate, scale); });
}

void apply_registration(const render::Canvas& dest, TextureCache& cache, SDL_Surface& plate,
                        const Rect& rect, const PlateKey& key, int scale) {
    const SharedSurface layer = registration_layer(cache, plate, key, scale);
    render::layer_over(dest, *layer, SDL_Point{rect.x * scale, rect.y * scale});
}

theme::RGB registration_fringe_rgb(const theme::RGB& ground) {
    return composite(ground, REGISTRATION_INK_RGB, REGISTRATION_ALPHA);
}

}  // namespace ntk::textures

template class ntk::render::Cache<ntk::textures::PreparedTreatments>;
