#include "poster/textures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/render_scale.hpp"
#include "shell/resources.hpp"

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
using render::make_surface;
using render::row_of;

// Holds a surface locked for direct pixel access for as long as it lives.
class PixelLock {
  public:
    explicit PixelLock(SDL_Surface& surface) : surface_(surface) {
        check(SDL_LockSurface(&surface_), "SDL_LockSurface");
    }
    ~PixelLock() { SDL_UnlockSurface(&surface_); }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

  private:
    SDL_Surface& surface_;
};

// Restores a surface's blend mode when it goes out of scope (cached surfaces are shared).
class BlendModeGuard {
  public:
    BlendModeGuard(SDL_Surface& surface, SDL_BlendMode mode) : surface_(surface) {
        check(SDL_GetSurfaceBlendMode(&surface_, &previous_), "SDL_GetSurfaceBlendMode");
        check(SDL_SetSurfaceBlendMode(&surface_, mode), "SDL_SetSurfaceBlendMode");
    }
    ~BlendModeGuard() { SDL_SetSurfaceBlendMode(&surface_, previous_); }
    BlendModeGuard(const BlendModeGuard&) = delete;
    BlendModeGuard& operator=(const BlendModeGuard&) = delete;

  private:
    SDL_Surface& surface_;
    SDL_BlendMode previous_ = SDL_BLENDMODE_NONE;
};

void blit_device(SDL_Surface& source, SDL_Surface& dest, int x, int y) {
    SDL_Rect target{x, y, 0, 0};
    check(SDL_BlitSurface(&source, nullptr, &dest, &target), "SDL_BlitSurface");
    render::note_drawn(dest, target);  // SDL left the clipped destination in it
}

// Whether a 32-bit surface keeps red, green and blue where ARGB8888 does (alpha, if any,
// in the top byte): the layout the packed loops below work in.
bool has_packed_layout(const SDL_Surface& surface) {
    const SDL_PixelFormat& f = *surface.format;
    return f.BytesPerPixel == 4 && f.Rmask == 0x00FF0000 && f.Gmask == 0x0000FF00 &&
           f.Bmask == 0x000000FF && (f.Amask == 0 || f.Amask == 0xFF000000);
}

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
// their inner loops work on 16 bytes at a time: SSE2 wherever the processor has it
// (every x86-64 one does, and the compiler's generic vectors lower the byte widening
// badly), the compiler's vector types for the layer blend elsewhere. The scalar forms
// give the same results everywhere else and finish each run.

#if defined(__SSE2__) && SDL_BYTEORDER == SDL_LIL_ENDIAN
#define NTK_SSE2_KERNELS 1
#endif

#if (defined(__GNUC__) || defined(__clang__)) && SDL_BYTEORDER == SDL_LIL_ENDIAN
#define NTK_VECTOR_KERNELS 1
typedef Uint8 Bytes16 __attribute__((vector_size(16)));
typedef Uint8 Bytes8 __attribute__((vector_size(8)));
typedef Uint16 Words8 __attribute__((vector_size(16)));
typedef Uint32 Dwords4 __attribute__((vector_size(16)));
typedef Uint64 Qwords2 __attribute__((vector_size(16)));
#endif

// Source over destination at alpha a, every channel rounded once: (s·a + d·(255 − a) +
// 127) / 255, with the source's alpha taken as full so the destination's alpha grows as
// an SDL blend grows it. A source equal to its destination leaves it exactly as it was.
inline Uint32 blend_pixel(Uint32 source, Uint32 dest, Uint32 alpha) {
    // x / 255 rounded down, for 0 <= x < 65535, in both 16-bit lanes of a 0x00FF00FF pair.
    const auto div255_lanes = [](Uint32 x) {
        return ((x + 0x00010001U + ((x >> 8) & 0x00FF00FFU)) >> 8) & 0x00FF00FFU;
    };
    const Uint32 s = source | 0xFF000000U;
    const Uint32 keep = 255 - alpha;
    const Uint32 rb = (s & 0x00FF00FFU) * alpha + (dest & 0x00FF00FFU) * keep + 0x007F007FU;
    const Uint32 ag =
        ((s >> 8) & 0x00FF00FFU) * alpha + ((dest >> 8) & 0x00FF00FFU) * keep + 0x007F007FU;
    return div255_lanes(rb) | (div255_lanes(ag) << 8);
}

inline Uint32 modulated(Uint32 alpha, Uint32 modulation) {
    return (alpha * modulation + 127) / 255;
}

#ifdef NTK_SSE2_KERNELS
// x / 255 rounded down in each 16-bit lane, for x below 65535 - 256.
inline __m128i div255_lanes(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                          8);
}

// Two pixels' channels (B, G, R, A each, widened to 16-bit lanes) blended.
inline __m128i blend_pair(__m128i source, __m128i dest, Uint32 modulation) {
    // Each pixel's alpha in all four of its lanes.
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF);
    if (modulation != 255) {
        alpha = div255_lanes(
            _mm_add_epi16(_mm_mullo_epi16(alpha, _mm_set1_epi16(static_cast<short>(modulation))),
                          _mm_set1_epi16(127)));
    }
    const __m128i full_alpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    const __m128i mixed =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_or_si128(source, full_alpha), alpha),
                                    _mm_mullo_epi16(dest, keep)),
                      _mm_set1_epi16(127));
    return div255_lanes(mixed);
}

// Four source pixels over four dest pixels.
inline void blend_four(Uint32* dest, const Uint32* source, Uint32 modulation) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i alphas = _mm_srli_epi32(s, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_setzero_si128())) == 0xFFFF) {
        return;  // layers and plates are mostly empty
    }
    auto* at = reinterpret_cast<__m128i*>(dest);
    if (modulation == 255 &&
        _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255))) == 0xFFFF) {
        _mm_storeu_si128(at, s);  // opaque ink: the source itself
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = _mm_loadu_si128(at);
    _mm_storeu_si128(
        at, _mm_packus_epi16(
                blend_pair(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), modulation),
                blend_pair(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), modulation)));
}

// One ink's part of blend_pixel's sum in each 16-bit lane of two pixels, the ink counted
// opaque, and the destination's weight: a blended lane is d·keep + share, / 255. What a
// run of one ink at one alpha costs per pixel when the ink is worked out once.
struct ConstantInk {
    __m128i share;
    __m128i keep;
};

ConstantInk constant_ink(Uint32 ink, Uint32 alpha) {
    std::array<short, 8> share{};
    for (std::size_t lane = 0; lane < share.size(); ++lane) {
        const Uint32 channel = lane % 4 == 3 ? 255 : (ink >> (8 * (lane % 4))) & 0xFF;
        // Up to 65152: the bits of an unsigned lane, as the additions wrap.
        share[lane] = static_cast<short>(channel * alpha + 127);
    }
    return ConstantInk{_mm_loadu_si128(reinterpret_cast<const __m128i*>(share.data())),
                       _mm_set1_epi16(static_cast<short>(255 - alpha))};
}

inline __m128i constant_blended(__m128i dest, const ConstantInk& ink) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(dest, zero);
    const __m128i high = _mm_unpackhi_epi8(dest, zero);
    return _mm_packus_epi16(
        div255_lanes(_mm_add_epi16(_mm_mullo_epi16(low, ink.keep), ink.share)),
        div255_lanes(_mm_add_epi16(_mm_mullo_epi16(high, ink.keep), ink.share)));
}

// Whether sixteen source pixels are all the first one: a translucent fill (the scrim
// under a card covers the whole window) repeats one pixel across the layer.
inline bool uniform_sixteen(const Uint32* source) {
    if (source[0] != source[15]) {
        return false;  // most runs of ink that are not one fill differ here already
    }
    const auto* at = reinterpret_cast<const __m128i*>(source);
    const __m128i first = _mm_set1_epi32(static_cast<int>(source[0]));
    const __m128i same =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(at), first),
                                    _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), first)),
                      _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(at + 2), first),
                                    _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), first)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Whether sixteen source pixels are all opaque, as the inside of a drawn shape is.
inline bool opaque_sixteen(const Uint32* source) {
    const auto* at = reinterpret_cast<const __m128i*>(source);
    const __m128i all =
        _mm_and_si128(_mm_and_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                      _mm_and_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(all, 24), _mm_set1_epi32(255))) ==
           0xFFFF;
}

// The one ink over sixteen packed dest pixels.
inline void blend_constant_sixteen(Uint32* dest, const ConstantInk& ink) {
    auto* at = reinterpret_cast<__m128i*>(dest);
    for (int j = 0; j < 4; ++j) {
        _mm_storeu_si128(at + j, constant_blended(_mm_loadu_si128(at + j), ink));
    }
}

// Whether sixteen source pixels are all fully transparent: one test where four groups
// of four would take four, since most of a layer is empty.
inline bool transparent_sixteen(const Uint32* source) {
    const auto* at = reinterpret_cast<const __m128i*>(source);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                     _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 24), _mm_setzero_si128())) ==
           0xFFFF;
}
#elif defined(NTK_VECTOR_KERNELS)
inline Words8 div255_words(Words8 x) {
    return (x + 1 + (x >> 8)) >> 8;
}

inline Words8 widened(Bytes8 bytes) {
    return __builtin_convertvector(bytes, Words8);
}

// Two pixels' channels (B, G, R, A each) blended in 16-bit lanes.
inline Bytes8 blend_half(Bytes8 source, Bytes8 dest, Uint16 modulation) {
    const Words8 s = widened(source);
    Words8 a = __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
    if (modulation != 255) {
        a = div255_words(a * modulation + 127);
    }
    const Words8 full_alpha = {0, 0, 0, 255, 0, 0, 0, 255};
    const Words8 mixed = (s | full_alpha) * a + widened(dest) * (255 - a) + 127;
    return __builtin_convertvector(div255_words(mixed), Bytes8);
}

// Four source pixels over four dest pixels.
inline void blend_four(Uint32* dest, const Uint32* source, Uint32 modulation) {
    Bytes16 s;
    Bytes16 d;
    std::memcpy(&s, source, sizeof s);
    Dwords4 alphas;
    std::memcpy(&alphas, &s, sizeof alphas);
    alphas >>= 24;
    if ((alphas[0] | alphas[1] | alphas[2] | alphas[3]) == 0) {
        return;  // layers and plates are mostly empty
    }
    if (modulation == 255 && (alphas[0] & alphas[1] & alphas[2] & alphas[3]) == 255) {
        std::memcpy(dest, &s, sizeof s);  // opaque ink: the source itself
        return;
    }
    std::memcpy(&d, dest, sizeof d);
    const Bytes8 low = blend_half(__builtin_shufflevector(s, s, 0, 1, 2, 3, 4, 5, 6, 7),
                                  __builtin_shufflevector(d, d, 0, 1, 2, 3, 4, 5, 6, 7),
                                  static_cast<Uint16>(modulation));
    const Bytes8 high = blend_half(__builtin_shufflevector(s, s, 8, 9, 10, 11, 12, 13, 14, 15),
                                   __builtin_shufflevector(d, d, 8, 9, 10, 11, 12, 13, 14, 15),
                                   static_cast<Uint16>(modulation));
    const Bytes16 out =
        __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    std::memcpy(dest, &out, sizeof out);
}

// Whether sixteen source pixels are all fully transparent: one test where four groups
// of four would take four, since most of a layer is empty.
inline bool transparent_sixteen(const Uint32* source) {
    Dwords4 any = {0, 0, 0, 0};
    for (int j = 0; j < 16; j += 4) {
        Dwords4 four;
        std::memcpy(&four, source + j, sizeof four);
        any |= four;
    }
    Qwords2 halves;
    std::memcpy(&halves, &any, sizeof halves);
    return ((halves[0] | halves[1]) & 0xFF000000FF000000ULL) == 0;
}
#endif

// Blends a run of ARGB8888 source pixels over the same number of packed dest pixels.
void blend_run(Uint32* dest, const Uint32* source, int count, Uint32 modulation) {
    int i = 0;
#if defined(NTK_SSE2_KERNELS) || defined(NTK_VECTOR_KERNELS)
#ifdef NTK_SSE2_KERNELS
    Uint32 ink_pixel = 0;  // no ink worked out yet: a transparent pixel never gets here
    ConstantInk ink{};
#endif
    for (; i + 16 <= count; i += 16) {
        if (transparent_sixteen(source + i)) {
            continue;
        }
#ifdef NTK_SSE2_KERNELS
        if (source[i] >> 24 == 255 && modulation == 255) {
            if (opaque_sixteen(source + i)) {
                std::memcpy(dest + i, source + i, 16 * sizeof(Uint32));  // the ink itself
                continue;
            }
        } else if (uniform_sixteen(source + i)) {
            if (source[i] != ink_pixel) {
                ink_pixel = source[i];
                ink = constant_ink(ink_pixel, modulated(ink_pixel >> 24, modulation));
            }
            blend_constant_sixteen(dest + i, ink);
            continue;
        }
#endif
        for (int j = i; j < i + 16; j += 4) {
            blend_four(dest + j, source + j, modulation);
        }
    }
    for (; i + 4 <= count; i += 4) {
        blend_four(dest + i, source + i, modulation);
    }
#endif
    for (; i < count; ++i) {
        const Uint32 alpha = modulated(source[i] >> 24, modulation);
        if (alpha != 0) {
            dest[i] = blend_pixel(source[i], dest[i], alpha);
        }
    }
}

// One ink at one alpha over a run of packed dest pixels: what blend_run gives for a run
// of source pixels that all hold that ink, without reading them.
void blend_ink_run(Uint32* dest, int count, Uint32 ink, Uint32 alpha) {
    int i = 0;
#ifdef NTK_SSE2_KERNELS
    const ConstantInk constant = constant_ink(ink, alpha);
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(dest + i);
        _mm_storeu_si128(at, constant_blended(_mm_loadu_si128(at), constant));
    }
#endif
    for (; i < count; ++i) {
        dest[i] = blend_pixel(ink, dest[i], alpha);
    }
}

// A run of pixels copied with only the `kept` bits of each.
void copy_run(Uint32* dest, const Uint32* source, int count, Uint32 kept) {
    if (kept == 0xFFFFFFFFU) {
        std::memcpy(dest, source, static_cast<std::size_t>(count) * sizeof(Uint32));
        return;
    }
    int i = 0;
#ifdef NTK_SSE2_KERNELS
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kept));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dest + i),
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), mask));
    }
#endif
    for (; i < count; ++i) {
        dest[i] = source[i] & kept;
    }
}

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

// The tiles, kept in a slot of the open resources owner, so that their surfaces are
// freed before SDL stops.
struct Caches {
    std::unordered_map<HalftoneKey, HalftoneEntry, KeyHash> halftone;
    std::unordered_map<GrainKey, GrainEntry, KeyHash> grain;
    std::unordered_map<DistressKey, SharedSurface, KeyHash> distress;
    std::unordered_map<RegistrationKey, SharedSurface, KeyHash> registration;
};

Caches& caches() {
    return resources::slot<Caches>();
}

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
    const theme::RGB ink = theme::rgb(HALFTONE_INK);
    const Uint32 alpha = dotted ? static_cast<Uint32>(_alpha8(HALFTONE_ALPHA)) : 0;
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

const HalftoneEntry& cached_halftone(const Rect& rect, bool floor_bearing, int k) {
    const double radius = halftone_radius(floor_bearing);
    return cached(caches().halftone, HalftoneKey{rect, radius, k},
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
                    blend_pixel(ink, value << shift, ink >> 24) & (0xFFU << shift);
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
    static const ConstantInk dots = constant_ink(halftone_pixel(true), halftone_pixel(true) >> 24);
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(at, constant_blended(_mm_loadu_si128(at), dots));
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
void shade_dots(SDL_Surface& dest, const HalftoneEntry& entry, int x, int y) {
    if (!has_packed_layout(dest)) {
        blit_device(*entry.layer, dest, x, y);
        return;
    }
    const DotPlacement dots = place_dots(dest, entry, x, y);
    if (dots.area.w <= 0 || dots.area.h <= 0) {
        return;
    }
    render::note_drawn(dest, dots.area);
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

const GrainEntry& cached_grain(double alpha, int k) {
    return cached(caches().grain, GrainKey{alpha, k}, [&] { return build_grain(alpha, k); });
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

GrainPlacement place_grain(const SDL_Surface& dest, const Rect& rect, double alpha, int scale) {
    const SDL_Rect area = intersection(render::device_rect(rect, scale), dest.clip_rect);
    return GrainPlacement{rect, alpha, area.w > 0 ? &cached_grain(alpha, scale) : nullptr, area};
}

// One device row of placed grain. The tile grid is anchored at the window origin.
void grain_row(SDL_Surface& dest, Uint32* dest_row, const GrainPlacement& placed, int y) {
    const GrainEntry& grain = *placed.grain;
    const int pitch = GRAIN_TILE_PX * grain.k;
    const bool packed = has_packed_layout(dest);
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
void stamp_distress(SDL_Surface& dest, const SDL_Surface& mask, int x, int y, int band,
                    Uint32 opaque) {
    const SDL_Rect area = intersection(SDL_Rect{x, y, mask.w, mask.h}, dest.clip_rect);
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    render::note_drawn(dest, area);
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
        const BlendModeGuard plain_copy(plate, SDL_BLENDMODE_NONE);
        blit_device(plate, *layer, REGISTRATION_OFFSET.x * k, REGISTRATION_OFFSET.y * k);
    }
    check(SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
    check(SDL_SetSurfaceAlphaMod(layer.get(), static_cast<Uint8>(_alpha8(REGISTRATION_ALPHA))),
          "SDL_SetSurfaceAlphaMod");
    return layer;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------

int _alpha8(double alpha) {
    return round_half_even(alpha * 255.0);
}

theme::RGB _composite(const theme::Color& ground, const theme::Color& ink, double alpha) {
    const theme::RGB g = theme::rgb(ground);
    const theme::RGB i = theme::rgb(ink);
    const auto mix = [alpha](int under, int over) {
        return round_half_even(under + alpha * (over - under));
    };
    return theme::RGB{mix(g.r, i.r), mix(g.g, i.g), mix(g.b, i.b)};
}

// The 8-bit blend of an SDL blit lands up to two levels off and darkens a colour blended
// over itself, so layers are blended here, every channel rounded once.
void blend_surface(SDL_Surface& source, SDL_Surface& dest, int device_x, int device_y) {
    if (!has_packed_layout(dest) || source.format->format != SDL_PIXELFORMAT_ARGB8888) {
        blit_device(source, dest, device_x, device_y);
        return;
    }
    SDL_Rect clip{0, 0, 0, 0};
    SDL_GetClipRect(&dest, &clip);
    const SDL_Rect area = intersection(SDL_Rect{device_x, device_y, source.w, source.h}, clip);
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    Uint8 modulation = 255;
    SDL_GetSurfaceAlphaMod(&source, &modulation);
    render::note_drawn(dest, area);
    const PixelLock dest_lock(dest);
    const PixelLock source_lock(source);
    for (int row = area.y; row < area.y + area.h; ++row) {
        blend_run(row_of(dest, row) + area.x, row_of(source, row - device_y) + (area.x - device_x),
                  area.w, modulation);
    }
}

bool opaque_run(const Uint32* pixels, int count) {
    int i = 0;
#ifdef NTK_SSE2_KERNELS
    for (; i + 16 <= count; i += 16) {
        if (!opaque_sixteen(pixels + i)) {
            return false;
        }
    }
#endif
    for (; i < count; ++i) {
        if (pixels[i] >> 24 != 255) {
            return false;
        }
    }
    return true;
}

void blend_ink(SDL_Surface& dest, Uint32 ink) {
    const Uint32 alpha = ink >> 24;
    const SDL_Rect area = dest.clip_rect;
    if (alpha == 0 || area.w <= 0 || area.h <= 0) {
        return;
    }
    if (!has_packed_layout(dest)) {
        // What blend_surface gives there: a layer of the ink, blitted by SDL.
        const SharedSurface layer = make_surface(area.w, area.h, SDL_PIXELFORMAT_ARGB8888);
        check(SDL_FillRect(layer.get(), nullptr, ink), "SDL_FillRect");
        check(SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
        blend_surface(*layer, dest, area.x, area.y);
        return;
    }
    render::note_drawn(dest, area);
    const PixelLock lock(dest);
    for (int row = area.y; row < area.y + area.h; ++row) {
        blend_ink_run(row_of(dest, row) + area.x, area.w, ink, alpha);
    }
}

void copy_surface(SDL_Surface& source, SDL_Surface& dest, int device_x, int device_y) {
    if (!has_packed_layout(dest) || source.format->format != SDL_PIXELFORMAT_ARGB8888) {
        const BlendModeGuard plain(source, SDL_BLENDMODE_NONE);
        blit_device(source, dest, device_x, device_y);
        return;
    }
    const SDL_Rect area =
        intersection(SDL_Rect{device_x, device_y, source.w, source.h}, dest.clip_rect);
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    render::note_drawn(dest, area);
    // SDL writes a dest without alpha with a zero top byte.
    const Uint32 kept = dest.format->Amask != 0 ? 0xFFFFFFFFU : 0x00FFFFFFU;
    const PixelLock dest_lock(dest);
    const PixelLock source_lock(source);
    for (int row = area.y; row < area.y + area.h; ++row) {
        copy_run(row_of(dest, row) + area.x, row_of(source, row - device_y) + (area.x - device_x),
                 area.w, kept);
    }
}

std::vector<Rect> _subtract(const Rect& rect, const std::optional<Rect>& hole) {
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

SharedSurface halftone_layer(const Rect& rect, bool floor_bearing, int scale) {
    return cached_halftone(rect, floor_bearing, scale).layer;
}

void apply_halftone(SDL_Surface& dest, const Rect& rect, const std::optional<Rect>& exclude,
                    bool floor_bearing, int scale) {
    if (is_empty(rect)) {
        return;
    }
    for (const Rect& part : _subtract(rect, exclude)) {
        shade_dots(dest, cached_halftone(part, floor_bearing, scale), part.x * scale,
                   part.y * scale);
    }
}

double halftone_coverage(const Rect& rect, bool floor_bearing, int scale) {
    const HalftoneEntry& entry = cached_halftone(rect, floor_bearing, scale);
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

GrainTiles grain_tiles(double alpha, int scale) {
    return cached_grain(alpha, scale).tiles;
}

void apply_grain(SDL_Surface& dest, const Rect& rect, double alpha, int scale) {
    // Only inside the clip already in force, so a damaged region is never grained twice.
    const GrainPlacement grain = place_grain(dest, rect, alpha, scale);
    if (grain.area.w <= 0 || grain.area.h <= 0) {
        return;
    }
    render::note_drawn(dest, grain.area);
    const PixelLock lock(dest);
    for (int y = grain.area.y; y < grain.area.y + grain.area.h; ++y) {
        grain_row(dest, row_of(dest, y), grain, y);
    }
}

void apply_halftone_and_grain(SDL_Surface& dest, const Rect& rect,
                              const std::optional<Rect>& quiet_box, int scale) {
    const std::vector<Rect> parts = _subtract(rect, quiet_box);
    std::vector<GrainPlacement> grains;
    for (const Rect& part : parts) {
        grains.push_back(place_grain(dest, part, GRAIN_ALPHA, scale));
    }
    if (quiet_box) {
        grains.push_back(place_grain(dest, *quiet_box, GRAIN_ALPHA_QUIET, scale));
    }
    if (is_empty(rect) || !has_packed_layout(dest)) {
        apply_halftone(dest, rect, quiet_box, true, scale);
        for (const GrainPlacement& grain : grains) {
            apply_grain(dest, grain.rect, grain.alpha, scale);
        }
        return;
    }
    std::vector<DotPlacement> dots;
    for (const Rect& part : parts) {
        dots.push_back(
            place_dots(dest, cached_halftone(part, true, scale), part.x * scale, part.y * scale));
    }
    // Row by row, dots then grain, so each row is fetched from memory once for both; every
    // pixel still gets its dot before its grain, as the two passes give it.
    const SDL_Rect sweep = intersection(render::device_rect(rect, scale), dest.clip_rect);
    render::note_drawn(dest, sweep);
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
    return _composite(AGED_PAPER_GROUND, AGED_PAPER_INK, AGED_PAPER_ALPHA);
}

void apply_aged_paper(SDL_Surface& dest, const Rect& rect) {
    render::fill(dest, aged_paper_rgb(), rect);
}

SharedSurface distress_mask(const Rect& rect, int scale) {
    return cached(caches().distress, DistressKey{rect, scale},
                  [&] { return build_distress_mask(rect, scale); });
}

void apply_distress_edge(SDL_Surface& dest, const Rect& rect, const theme::Color& color,
                         int scale) {
    if (is_empty(rect)) {
        return;
    }
    const SharedSurface mask = distress_mask(rect, scale);
    const theme::RGB ink = theme::rgb(color);
    const Uint32 opaque = SDL_MapRGBA(mask->format, static_cast<Uint8>(ink.r),
                                      static_cast<Uint8>(ink.g), static_cast<Uint8>(ink.b), 255);
    if (has_packed_layout(dest)) {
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
    blend_surface(*patch, dest, rect.x * scale, rect.y * scale);
}

// ---- Registration ------------------------------------------------------------------

SharedSurface registration_layer(SDL_Surface& plate, const PlateKey& key, int scale) {
    return cached(caches().registration, RegistrationKey{key, scale},
                  [&] { return build_registration_layer(plate, scale); });
}

void apply_registration(SDL_Surface& dest, SDL_Surface& plate, const Rect& rect,
                        const PlateKey& key, int scale) {
    const SharedSurface layer = registration_layer(plate, key, scale);
    blend_surface(*layer, dest, rect.x * scale, rect.y * scale);
}

theme::RGB registration_fringe_rgb(const theme::Color& ground) {
    return _composite(ground, REGISTRATION_INK, REGISTRATION_ALPHA);
}

void clear_cache() {
    Caches& all = caches();
    all.halftone.clear();
    all.grain.clear();
    all.distress.clear();
    all.registration.clear();
}

}  // namespace ntk::textures
