#include "shell/render_scale.hpp"

#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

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

// The surfaces whose drawing is being recorded, and where.
std::vector<std::pair<const SDL_Surface*, DrawnTiles*>>& recorders() {
    static std::vector<std::pair<const SDL_Surface*, DrawnTiles*>> live;
    return live;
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

void fill_device(SDL_Surface& surface, SDL_Color color, const SDL_Rect* device_area) {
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
    note_drawn(surface, area);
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

void outline_device(SDL_Surface& surface, SDL_Color color, const SDL_Rect& area, int device_width) {
    const int t = device_width;
    if (t <= 0 || area.w <= 0 || area.h <= 0) {
        return;
    }
    if (2 * t >= std::min(area.w, area.h)) {
        fill_device(surface, color, &area);
        return;
    }
    const SDL_Rect bands[] = {
        {area.x, area.y, area.w, t},                          // top
        {area.x, area.y + area.h - t, area.w, t},             // bottom
        {area.x, area.y + t, t, area.h - 2 * t},              // left
        {area.x + area.w - t, area.y + t, t, area.h - 2 * t}  // right
    };
    for (const SDL_Rect& band : bands) {
        fill_device(surface, color, &band);
    }
}

void blit_at(SDL_Surface& dest, SDL_Surface& source, SDL_Point point, std::optional<SDL_Rect> area,
             std::optional<SDL_BlendMode> blend) {
    const int k = scale_of(dest);
    SDL_Rect target{point.x * k, point.y * k, 0, 0};

    SDL_BlendMode previous = SDL_BLENDMODE_NONE;
    check(SDL_GetSurfaceBlendMode(&source, &previous), "SDL_GetSurfaceBlendMode");
    check(SDL_SetSurfaceBlendMode(&source, blend.value_or(natural_blend(source))),
          "SDL_SetSurfaceBlendMode");
    const int status = SDL_BlitSurface(&source, area ? &*area : nullptr, &dest, &target);
    SDL_SetSurfaceBlendMode(&source, previous);
    check(status, "SDL_BlitSurface");
    note_drawn(dest, target);  // SDL left the clipped destination in it
}

// ---- Where a surface has been drawn on ----------------------------------------------

DrawnTiles::DrawnTiles(const SDL_Surface& surface)
    : surface_(&surface),
      columns_((surface.w + TILE_W - 1) / TILE_W),
      rows_((surface.h + TILE_H - 1) / TILE_H),
      marks_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 1) {
    recorders().emplace_back(surface_, this);
}

DrawnTiles::~DrawnTiles() {
    std::erase(recorders(), std::pair<const SDL_Surface*, DrawnTiles*>(surface_, this));
}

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

void note_drawn(const SDL_Surface& surface, const SDL_Rect& device_area) {
    for (const auto& [recorded, tiles] : recorders()) {
        if (recorded == &surface) {
            tiles->mark(device_area);
        }
    }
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

void blit_over(SDL_Surface& dest, const SDL_Surface& source, SDL_Point device_origin) {
    SDL_Rect area{device_origin.x, device_origin.y, source.w, source.h};
    if (SDL_IntersectRect(&area, &dest.clip_rect, &area) == SDL_FALSE) {
        return;
    }
    note_drawn(dest, area);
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

}  // namespace ntk::render

std::size_t std::hash<ntk::render::Rect>::operator()(const ntk::render::Rect& rect) const noexcept {
    std::size_t seed = std::hash<int>{}(rect.x);
    for (const int value : {rect.y, rect.w, rect.h}) {
        seed ^= std::hash<int>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
