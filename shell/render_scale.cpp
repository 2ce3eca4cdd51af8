#include "shell/render_scale.hpp"

#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "shell/render_scale_kernels.hpp"

namespace ntk::render {

// ---- Owning SDL handles ------------------------------------------------------------

void SdlFree::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

void SdlFree::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}

void SdlFree::operator()(SDL_Renderer* renderer) const {
    SDL_DestroyRenderer(renderer);
}

void SdlFree::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

void SdlFree::operator()(SDL_RWops* stream) const {
    if (stream != nullptr) {  // the one free call that does not take null
        SDL_RWclose(stream);
    }
}

void SdlFree::operator()(TTF_Font* font) const {
    TTF_CloseFont(font);
}

void SdlFree::operator()(Mix_Chunk* chunk) const {
    Mix_FreeChunk(chunk);
}

void SdlFree::operator()(char* text) const {
    SDL_free(text);
}

void SdlFree::operator()(Uint8* bytes) const {
    SDL_free(bytes);
}

// ---- Errors ------------------------------------------------------------------------

void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " failed: " + SDL_GetError());
}

void check(int sdl_status, const char* what) {
    if (sdl_status != 0) {
        fail(what);
    }
}

SurfacePtr make_surface(int w, int h, Uint32 format) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
    if (!surface) {
        fail("SDL_CreateRGBSurfaceWithFormat");
    }
    return surface;
}

namespace {

Uint32 map_color(const SDL_Surface& surface, SDL_Color color) {
    return SDL_MapRGBA(surface.format, color.r, color.g, color.b, color.a);
}

// Below this many device pixels per row, or this many in all, plain stores beat SDL's
// streaming fill: the pixels stay in the cache for whatever reads them next.
inline constexpr int PLAIN_STORE_MAX_WIDTH = 512;
inline constexpr int PLAIN_STORE_MAX_PIXELS = 1 << 16;

// One row of 32-bit pixels set to one value, sixteen bytes a store where the compiler
// has vector types: the clears and cell fills of a damaged region are all short rows,
// where a store a pixel was most of a frame's filling.
void fill_row(Uint32* row, int count, Uint32 pixel) {
    int i = 0;
#if defined(__GNUC__) || defined(__clang__)
    typedef Uint32 Dwords4 __attribute__((vector_size(16)));
    const Dwords4 four = {pixel, pixel, pixel, pixel};
    for (; i + 4 <= count; i += 4) {
        std::memcpy(row + i, &four, sizeof four);
    }
#endif
    for (; i < count; ++i) {
        row[i] = pixel;
    }
}

SDL_BlendMode natural_blend(const SDL_Surface& source) {
    return source.format->Amask != 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
}

StraightRgba unpacked(Uint32 pixel, const SDL_PixelFormat& format) {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(pixel, &format, &r, &g, &b, &a);
    return {r, g, b, a};
}

Uint32 packed(const StraightRgba& c, const SDL_PixelFormat& format) {
    return SDL_MapRGBA(&format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g),
                       static_cast<Uint8>(c.b), static_cast<Uint8>(c.a));
}

}  // namespace

int scale_of(const SDL_Surface& surface) {
    const bool retina =
        surface.w == LOGICAL_SIZE.w * RETINA_SCALE && surface.h == LOGICAL_SIZE.h * RETINA_SCALE;
    return retina ? RETINA_SCALE : 1;
}

void fill_device(const Canvas& canvas, SDL_Color color, const SDL_Rect* device_area) {
    SDL_Surface& surface = canvas.surface();
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_IntersectRect(device_area != nullptr ? device_area : &surface.clip_rect,
                          &surface.clip_rect, &area) == SDL_FALSE) {
        return;  // most fills of a damaged band fall outside it
    }
    const Uint32 pixel = map_color(surface, color);
    // SDL_FillRect writes 32-bit pixels with streaming stores, which go around the cache:
    // fast for a whole frame, but a trip to memory per partial cache line (tens of
    // microseconds for one small cell block at scale 2), and an area filled that way has
    // to come back from memory when it is drawn on. Narrow or small areas take plain
    // stores; the pixels are the same.
    canvas.note_drawn(area);
    const bool plain = area.w < PLAIN_STORE_MAX_WIDTH || area.w * area.h <= PLAIN_STORE_MAX_PIXELS;
    if (!plain || surface.format->BytesPerPixel != 4 || SDL_MUSTLOCK(&surface) ||
        surface.pixels == nullptr) {
        check(SDL_FillRect(&surface, &area, pixel), "SDL_FillRect");
        return;
    }
    for (int y = area.y; y < area.y + area.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) +
                                              static_cast<std::ptrdiff_t>(y) * surface.pitch);
        fill_row(row + area.x, area.w, pixel);
    }
}

void outline_device(const Canvas& canvas, SDL_Color color, const SDL_Rect& area, int device_width) {
    const int t = device_width;
    if (t <= 0 || area.w <= 0 || area.h <= 0) {
        return;
    }
    if (2 * t >= std::min(area.w, area.h)) {
        fill_device(canvas, color, &area);
        return;
    }
    const SDL_Rect bands[] = {
        {area.x, area.y, area.w, t},                          // top
        {area.x, area.y + area.h - t, area.w, t},             // bottom
        {area.x, area.y + t, t, area.h - 2 * t},              // left
        {area.x + area.w - t, area.y + t, t, area.h - 2 * t}  // right
    };
    for (const SDL_Rect& band : bands) {
        fill_device(canvas, color, &band);
    }
}

void blit_at(const Canvas& dest, SDL_Surface& source, SDL_Point point, std::optional<SDL_Rect> area,
             std::optional<SDL_BlendMode> blend) {
    const int k = dest.scale();
    SDL_Rect target{point.x * k, point.y * k, 0, 0};

    SDL_BlendMode previous = SDL_BLENDMODE_NONE;
    check(SDL_GetSurfaceBlendMode(&source, &previous), "SDL_GetSurfaceBlendMode");
    check(SDL_SetSurfaceBlendMode(&source, blend.value_or(natural_blend(source))),
          "SDL_SetSurfaceBlendMode");
    const int status = SDL_BlitSurface(&source, area ? &*area : nullptr, &dest.surface(), &target);
    SDL_SetSurfaceBlendMode(&source, previous);
    check(status, "SDL_BlitSurface");
    dest.note_drawn(target);  // SDL left the clipped destination in it
}

// ---- Where a drawing goes ----------------------------------------------------------

Canvas::Canvas(SDL_Surface& surface, DrawnTiles& drawn) : surface_(&surface), drawn_(&drawn) {
    if (!drawn.records(surface)) {
        throw std::logic_error(
            "a canvas pairs a surface with the tiles that record that surface; these tiles "
            "record another one, so the marks of what is drawn here would be lost");
    }
}

void Canvas::note_drawn(const SDL_Rect& device_area) const {
    if (drawn_ != nullptr) {
        drawn_->mark(device_area);
    }
}

// ---- Where a surface has been drawn on ----------------------------------------------

DrawnTiles::DrawnTiles(const SDL_Surface& surface)
    : surface_(&surface),
      columns_((surface.w + TILE_W - 1) / TILE_W),
      rows_((surface.h + TILE_H - 1) / TILE_H),
      marks_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 1) {}

namespace {

// The tiles an area touches, as half-open column and row ranges; empty when it touches
// none.
struct TileSpan {
    int first_column = 0;
    int end_column = 0;
    int first_row = 0;
    int end_row = 0;
};

TileSpan tiles_touched(const SDL_Rect& area, int columns, int rows) {
    if (area.w <= 0 || area.h <= 0) {
        return {};
    }
    const auto cell = [](int at, int size) { return at < 0 ? -1 : at / size; };
    return TileSpan{std::max(0, cell(area.x, DrawnTiles::TILE_W)),
                    std::min(columns, cell(area.x + area.w - 1, DrawnTiles::TILE_W) + 1),
                    std::max(0, cell(area.y, DrawnTiles::TILE_H)),
                    std::min(rows, cell(area.y + area.h - 1, DrawnTiles::TILE_H) + 1)};
}

// Whole tiles only: the first tile starting at or after the area's left edge, up to the
// last one ending at or before its right edge (or the surface's, for the last tile).
int first_whole(int start, int size) {
    return start <= 0 ? 0 : (start + size - 1) / size;
}

}  // namespace

void DrawnTiles::mark(const SDL_Rect& device_area) {
    const TileSpan span = tiles_touched(device_area, columns_, rows_);
    for (int row = span.first_row; row < span.end_row; ++row) {
        std::fill(marks_.begin() + row * columns_ + span.first_column,
                  marks_.begin() + row * columns_ + std::max(span.first_column, span.end_column),
                  std::uint8_t{1});
    }
}

void DrawnTiles::unmark_within(const SDL_Rect& device_area) {
    if (device_area.w <= 0 || device_area.h <= 0) {
        return;
    }
    const int right = device_area.x + device_area.w;
    const int bottom = device_area.y + device_area.h;
    // A tile cut short by the surface's edge counts as whole when the area reaches it.
    const int end_column = right >= surface_->w ? columns_ : right / TILE_W;
    const int end_row = bottom >= surface_->h ? rows_ : bottom / TILE_H;
    for (int row = first_whole(device_area.y, TILE_H); row < std::min(end_row, rows_); ++row) {
        for (int column = first_whole(device_area.x, TILE_W);
             column < std::min(end_column, columns_); ++column) {
            marks_[static_cast<std::size_t>(row * columns_ + column)] = 0;
        }
    }
}

std::vector<SDL_Rect> DrawnTiles::marked_within(const SDL_Rect& device_area) const {
    std::vector<SDL_Rect> areas;
    const TileSpan span = tiles_touched(device_area, columns_, rows_);
    for (int row = span.first_row; row < span.end_row; ++row) {
        for (int column = span.first_column; column < span.end_column;) {
            if (marks_[static_cast<std::size_t>(row * columns_ + column)] == 0) {
                ++column;
                continue;
            }
            const int run_start = column;
            while (column < span.end_column &&
                   marks_[static_cast<std::size_t>(row * columns_ + column)] != 0) {
                ++column;
            }
            const SDL_Rect run{run_start * TILE_W, row * TILE_H, (column - run_start) * TILE_W,
                               TILE_H};
            SDL_Rect clipped{0, 0, 0, 0};
            if (SDL_IntersectRect(&run, &device_area, &clipped) == SDL_TRUE) {
                areas.push_back(clipped);
            }
        }
    }
    return areas;
}

StraightRgba unpacked_argb(Uint32 pixel) {
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
}

Uint32 packed_argb(const StraightRgba& c) {
    return (static_cast<Uint32>(c.a) << 24) | (static_cast<Uint32>(c.r) << 16) |
           (static_cast<Uint32>(c.g) << 8) | static_cast<Uint32>(c.b);
}

StraightRgba over(const StraightRgba& s, const StraightRgba& d) {
    if (d.a == 0 || s.a == 255) {
        return s;
    }
    if (s.a == 0) {
        return d;
    }
    const int weight_s = s.a * 255;
    const int weight_d = d.a * (255 - s.a);
    const int total = weight_s + weight_d;
    const auto mix = [&](int sc, int dc) {
        return (sc * weight_s + dc * weight_d + total / 2) / total;
    };
    return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), (total + 127) / 255};
}

void blit_over(const Canvas& canvas, const SDL_Surface& source, SDL_Point device_origin) {
    SDL_Surface& dest = canvas.surface();
    SDL_Rect area{device_origin.x, device_origin.y, source.w, source.h};
    if (SDL_IntersectRect(&area, &dest.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    canvas.note_drawn(area);
    const bool packed_layouts = dest.format->format == SDL_PIXELFORMAT_ARGB8888 &&
                                source.format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const Uint32* from = row_of(source, y - device_origin.y);
        Uint32* to = row_of(dest, y);
        for (int x = area.x; x < area.x + area.w; ++x) {
            const Uint32 s = from[x - device_origin.x];
            if (packed_layouts) {
                // over() takes the source whole on a transparent pixel or where it is
                // opaque, and keeps the pixel under a transparent source: the common
                // cases, decided here without taking the channels apart.
                if ((to[x] >> 24) == 0 || (s >> 24) == 255) {
                    to[x] = s;
                    continue;
                }
                if ((s >> 24) == 0) {
                    continue;  // nothing of the source here
                }
                to[x] = packed_argb(over(unpacked_argb(s), unpacked_argb(to[x])));
            } else {
                to[x] = packed(over(unpacked(s, *source.format), unpacked(to[x], *dest.format)),
                               *dest.format);
            }
        }
    }
}

// ---- Blending layers onto a frame --------------------------------------------------

bool has_argb_layout(const SDL_Surface& surface) {
    const SDL_PixelFormat& f = *surface.format;
    return f.BytesPerPixel == 4 && f.Rmask == 0x00FF0000 && f.Gmask == 0x0000FF00 &&
           f.Bmask == 0x000000FF && (f.Amask == 0 || f.Amask == 0xFF000000);
}

PixelLock::PixelLock(SDL_Surface& surface) : surface_(surface) {
    check(SDL_LockSurface(&surface_), "SDL_LockSurface");
}

PixelLock::~PixelLock() {
    SDL_UnlockSurface(&surface_);
}

BlendModeGuard::BlendModeGuard(SDL_Surface& surface, SDL_BlendMode mode) : surface_(surface) {
    check(SDL_GetSurfaceBlendMode(&surface_, &previous_), "SDL_GetSurfaceBlendMode");
    check(SDL_SetSurfaceBlendMode(&surface_, mode), "SDL_SetSurfaceBlendMode");
}

BlendModeGuard::~BlendModeGuard() {
    SDL_SetSurfaceBlendMode(&surface_, previous_);
}

void blit_device(const Canvas& dest, SDL_Surface& source, SDL_Point device_point) {
    SDL_Rect target{device_point.x, device_point.y, 0, 0};
    check(SDL_BlitSurface(&source, nullptr, &dest.surface(), &target), "SDL_BlitSurface");
    dest.note_drawn(target);  // SDL left the clipped destination in it
}

namespace {

// The layer blend works on 16 bytes at a time: the shared SSE2 kernels wherever the
// processor has them (the compiler's generic vectors lower the byte widening badly), the
// compiler's vector types elsewhere. pixel_over gives the same results everywhere else
// and finishes each run.
#if (defined(__GNUC__) || defined(__clang__)) && SDL_BYTEORDER == SDL_LIL_ENDIAN
#define NTK_VECTOR_KERNELS 1
typedef Uint8 Bytes16 __attribute__((vector_size(16)));
typedef Uint8 Bytes8 __attribute__((vector_size(8)));
typedef Uint16 Words8 __attribute__((vector_size(16)));
typedef Uint32 Dwords4 __attribute__((vector_size(16)));
typedef Uint64 Qwords2 __attribute__((vector_size(16)));
#endif

inline Uint32 modulated(Uint32 alpha, Uint32 modulation) {
    return (alpha * modulation + 127) / 255;
}

#ifdef NTK_SSE2_KERNELS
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
            dest[i] = pixel_over(source[i], dest[i], alpha);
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
        dest[i] = pixel_over(ink, dest[i], alpha);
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

}  // namespace

void layer_over(const Canvas& canvas, SDL_Surface& layer, SDL_Point device_origin) {
    SDL_Surface& dest = canvas.surface();
    if (!has_argb_layout(dest) || layer.format->format != SDL_PIXELFORMAT_ARGB8888) {
        blit_device(canvas, layer, device_origin);
        return;
    }
    SDL_Rect area{device_origin.x, device_origin.y, layer.w, layer.h};
    if (SDL_IntersectRect(&area, &dest.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    Uint8 modulation = 255;
    SDL_GetSurfaceAlphaMod(&layer, &modulation);
    canvas.note_drawn(area);
    const PixelLock dest_lock(dest);
    const PixelLock layer_lock(layer);
    for (int row = area.y; row < area.y + area.h; ++row) {
        blend_run(row_of(dest, row) + area.x,
                  row_of(layer, row - device_origin.y) + (area.x - device_origin.x), area.w,
                  modulation);
    }
}

void copy_layer(const Canvas& canvas, SDL_Surface& layer, SDL_Point device_origin) {
    SDL_Surface& dest = canvas.surface();
    if (!has_argb_layout(dest) || layer.format->format != SDL_PIXELFORMAT_ARGB8888) {
        const BlendModeGuard plain(layer, SDL_BLENDMODE_NONE);
        blit_device(canvas, layer, device_origin);
        return;
    }
    SDL_Rect area{device_origin.x, device_origin.y, layer.w, layer.h};
    if (SDL_IntersectRect(&area, &dest.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    canvas.note_drawn(area);
    // SDL writes a dest without alpha with a zero top byte.
    const Uint32 kept = dest.format->Amask != 0 ? 0xFFFFFFFFU : 0x00FFFFFFU;
    const PixelLock dest_lock(dest);
    const PixelLock layer_lock(layer);
    for (int row = area.y; row < area.y + area.h; ++row) {
        copy_run(row_of(dest, row) + area.x,
                 row_of(layer, row - device_origin.y) + (area.x - device_origin.x), area.w, kept);
    }
}

void ink_over(const Canvas& canvas, Uint32 ink) {
    SDL_Surface& dest = canvas.surface();
    const Uint32 alpha = ink >> 24;
    const SDL_Rect area = dest.clip_rect;
    if (alpha == 0 || area.w <= 0 || area.h <= 0) {
        return;
    }
    if (!has_argb_layout(dest)) {
        // What layer_over gives there: a layer of the ink, blitted by SDL.
        const SurfacePtr layer = make_surface(area.w, area.h, SDL_PIXELFORMAT_ARGB8888);
        check(SDL_FillRect(layer.get(), nullptr, ink), "SDL_FillRect");
        check(SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND), "SDL_SetSurfaceBlendMode");
        layer_over(canvas, *layer, SDL_Point{area.x, area.y});
        return;
    }
    canvas.note_drawn(area);
    const PixelLock lock(dest);
    for (int row = area.y; row < area.y + area.h; ++row) {
        blend_ink_run(row_of(dest, row) + area.x, area.w, ink, alpha);
    }
}

bool all_opaque(const Uint32* pixels, int count) {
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

}  // namespace ntk::render

std::size_t std::hash<ntk::render::Rect>::operator()(const ntk::render::Rect& rect) const noexcept {
    std::size_t seed = std::hash<int>{}(rect.x);
    for (const int value : {rect.y, rect.w, rect.h}) {
        seed ^= std::hash<int>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
