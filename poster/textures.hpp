#pragma once
// The print treatments that make a finished frame look printed (halftone dots, paper
// grain, the displaced red plate, the aged wash, the distressed edge), with the shared
// rectangle and colour-composite helpers. Every generator keeps its surface in the
// TextureCache it is handed, so a frame only lays prepared pixels.
#include <SDL.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "poster/theme.hpp"
#include "shell/render_scale.hpp"

namespace ntk::textures {

using render::Offset;
using render::Rect;
// Cached surfaces are shared and read-only; holding one keeps it alive past the cache
// that made it.
using render::SharedSurface;

struct GrainTiles {
    SharedSurface additive;
    SharedSurface subtractive;
};

// Names the content of a red plate; the displaced copy is cached on it.
using PlateKey = std::string;

inline constexpr int HALFTONE_PITCH_PX = 6;
inline constexpr double HALFTONE_ANGLE_DEG = 15.0;
inline constexpr double HALFTONE_FLOOR_RADIUS_PX = 2.0;
inline constexpr double HALFTONE_MAX_RADIUS_PX = 2.4;
inline constexpr double HALFTONE_ALPHA = 0.22;
inline constexpr std::string_view HALFTONE_INK = "ink.black";
inline constexpr theme::RGB HALFTONE_INK_RGB = theme::palette_rgb(HALFTONE_INK);
inline constexpr Rect PLAYFIELD_INNER_BOX{392, 104, 312, 624};
inline constexpr int GRAIN_TILE_PX = 256;
inline constexpr unsigned GRAIN_SEED = 1917;
inline constexpr int GRAIN_AMPLITUDE = 64;
inline constexpr double GRAIN_ALPHA = 0.08;
inline constexpr double GRAIN_ALPHA_QUIET = 0.04;
inline constexpr double AGED_PAPER_ALPHA = 0.18;
inline constexpr std::string_view AGED_PAPER_GROUND = "paper.cream";
inline constexpr theme::RGB AGED_PAPER_GROUND_RGB = theme::palette_rgb(AGED_PAPER_GROUND);
inline constexpr std::string_view AGED_PAPER_INK = "paper.shadow";
inline constexpr theme::RGB AGED_PAPER_INK_RGB = theme::palette_rgb(AGED_PAPER_INK);
inline constexpr int DISTRESS_BAND_PX = 3;
inline constexpr double DISTRESS_COVERAGE = 0.35;
inline constexpr unsigned DISTRESS_SEED = 1919;
inline constexpr Offset REGISTRATION_OFFSET{2, -1};
inline constexpr double REGISTRATION_ALPHA = 0.35;
inline constexpr std::string_view REGISTRATION_INK = "ink.red";
inline constexpr theme::RGB REGISTRATION_INK_RGB = theme::palette_rgb(REGISTRATION_INK);

// ---- What the treatments keep -------------------------------------------------------

// What the treatments keep between frames: the halftone layers with where their dots
// lie, the grain tiles, the distress masks and the displaced red plates, each per scale,
// so a frame only lays prepared pixels. Its surfaces are freed with it, so its owner
// frees it before SDL stops. Every generator below, and every treatment that uses one,
// is handed one.
struct PreparedTreatments;  // defined in textures.cpp
using TextureCache = render::Cache<PreparedTreatments>;

// ---- Shared helpers ----------------------------------------------------------------

// alpha x 255, rounded to the nearest integer, ties to even.
int alpha8(double alpha);
// The ink over the ground at alpha, each channel rounded once (ties to even).
theme::RGB composite(const theme::RGB& ground, const theme::RGB& ink, double alpha);
// The rect minus the hole: up to four non-overlapping parts (above, below, left, right).
std::vector<Rect> subtract(const Rect& rect, const std::optional<Rect>& hole);
// The signed grain deviations before shuffling: every magnitude 1..amplitude, equally
// often with each sign, filling a tile_px x tile_px tile; refuses an uneven split.
std::vector<int> _grain_deviations(int tile_px, int amplitude);

// ---- Halftone ----------------------------------------------------------------------

double halftone_radius(bool floor_bearing = true);
SharedSurface halftone_layer(TextureCache& cache, const Rect& rect, bool floor_bearing = true,
                             int scale = 1);
void apply_halftone(const render::Canvas& dest, TextureCache& cache, const Rect& rect,
                    const std::optional<Rect>& exclude = std::nullopt, bool floor_bearing = true,
                    int scale = 1);
double halftone_coverage(TextureCache& cache, const Rect& rect, bool floor_bearing = true,
                         int scale = 1);

// ---- Grain -------------------------------------------------------------------------

GrainTiles grain_tiles(TextureCache& cache, double alpha = GRAIN_ALPHA, int scale = 1);
void apply_grain(const render::Canvas& dest, TextureCache& cache, const Rect& rect,
                 double alpha = GRAIN_ALPHA, int scale = 1);

// The page's screen in one sweep: exactly apply_halftone(dest, cache, rect, quiet_box,
// true, scale), then apply_grain at GRAIN_ALPHA over each part of subtract(rect, quiet_box)
// and at GRAIN_ALPHA_QUIET over the quiet box, but reading and writing each row once.
void apply_halftone_and_grain(const render::Canvas& dest, TextureCache& cache, const Rect& rect,
                              const std::optional<Rect>& quiet_box, int scale = 1);

// ---- Aged wash and distressed edge -------------------------------------------------

theme::RGB aged_paper_rgb();
void apply_aged_paper(const render::Canvas& dest, const Rect& rect);
SharedSurface distress_mask(TextureCache& cache, const Rect& rect, int scale = 1);
void apply_distress_edge(const render::Canvas& dest, TextureCache& cache, const Rect& rect,
                         const theme::RGB& ink, int scale = 1);

// ---- Registration ------------------------------------------------------------------

SharedSurface registration_layer(TextureCache& cache, SDL_Surface& plate, const PlateKey& key,
                                 int scale = 1);
void apply_registration(const render::Canvas& dest, TextureCache& cache, SDL_Surface& plate,
                        const Rect& rect, const PlateKey& key, int scale = 1);
theme::RGB registration_fringe_rgb(const theme::RGB& ground);

}  // namespace ntk::textures
