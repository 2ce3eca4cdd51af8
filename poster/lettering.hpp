#pragma once
// Everything that puts letters on the poster, for the HUD, the title, the cards and the
// volume bar alike: the cached faces of the type steps, text runs and their measures,
// placement by line box and by cap top (the same at both drawing scales), the mirrored
// R/N ornament, the rule that steps a run down until it fits its field, and the card and
// level segments the lettering sits beside.
#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "poster/textures.hpp"
#include "poster/theme.hpp"

namespace ntk::lettering {

using textures::SharedSurface;

// The ink of every line-box run of the HUD.
inline constexpr std::string_view TEXT_INK = "ink.black";
inline constexpr theme::RGB TEXT_INK_RGB = theme::palette_rgb(TEXT_INK);
// The only letters the ornament may mirror.
inline constexpr std::array<char, 2> MIRRORED_LETTERS = {'R', 'N'};

inline constexpr std::string_view CARD_GROUND = "paper.cream";
inline constexpr theme::RGB CARD_GROUND_RGB = theme::palette_rgb(CARD_GROUND);
inline constexpr std::string_view CARD_BORDER_INK = "ink.black";
inline constexpr theme::RGB CARD_BORDER_INK_RGB = theme::palette_rgb(CARD_BORDER_INK);
inline constexpr int CARD_BORDER_PX = 8;
inline constexpr int SEGMENT_OUTLINE_PX = 2;
// The title menu's selection, which every menu on a card shares: a slab of red ink
// before the chosen row and a black underline under its lettering.
inline constexpr std::string_view SELECTION_SLAB_INK = "ink.red";
inline constexpr theme::RGB SELECTION_SLAB_INK_RGB = theme::palette_rgb(SELECTION_SLAB_INK);
inline constexpr int SELECTION_SLAB_W = 8;
inline constexpr std::string_view SELECTION_UNDERLINE_INK = "ink.black";
inline constexpr theme::RGB SELECTION_UNDERLINE_INK_RGB =
    theme::palette_rgb(SELECTION_UNDERLINE_INK);
inline constexpr int SELECTION_UNDERLINE_PX = 4;

// ---- What lettering keeps -----------------------------------------------------------

// What lettering keeps between runs: the open faces, the rendered runs and their
// measures, the ornament's runs. Its faces close and its rasters are freed with it, so
// its owner frees it before SDL_ttf stops. Every function below that opens a face,
// measures or renders a run is handed one.
struct FacesAndRuns;  // defined in lettering.cpp
using LetteringCache = render::Cache<FacesAndRuns>;

// ---- Faces and measures ------------------------------------------------------------

// The face of a type step at a scale, opened once and kept by the cache (valid while
// the cache lives). An unknown step is a lookup error.
TTF_Font& font_for_step(LetteringCache& cache, std::string_view step, int scale = 1);

// The width of `text` in the step's scale-1 face: the measure layout uses. Cached.
int step_text_width(LetteringCache& cache, std::string_view step, std::string_view text);

// How far `text` in the step's scale-1 face is wider than a field `field_w` wide; 0
// when it fits.
int overflow_px(LetteringCache& cache, std::string_view step, std::string_view text, int field_w);

// `text` with letters given up from its end (and the spaces they leave) until it fits a
// field `field_w` wide in the step's scale-1 face, or one letter is left.
std::string cut_to_fit(LetteringCache& cache, std::string_view step, std::string text,
                       int field_w);

// The run rendered anti-aliased in the ink on a transparent ground;
// none for an empty run, which has no pixels. Kept in a bounded store, so runs carrying
// live values (a score) cost one render each and never grow it without end.
SharedSurface plain_run(LetteringCache& cache, std::string_view step, std::string_view text,
                        const theme::RGB& ink, int scale = 1);

// ---- Placement ---------------------------------------------------------------------

// Pixels from the top of a run's raster to its cap top, measured once on "H".
int cap_offset(LetteringCache& cache, std::string_view step, int scale = 1);

// The device point at which a run rasterised with the scale-k face is blitted so that
// its cap top lands on the scaled cap top of the scale-1 run; with a logical right edge
// the raster ends exactly on it.
SDL_Point device_text_origin(LetteringCache& cache, std::string_view step, SDL_Point logical_xy,
                             int scale, std::optional<int> right_edge = std::nullopt,
                             int raster_width = 0);

// The logical point a run ranged left at x is blitted at: `top` itself when it is the
// line-box top, or, when it is the cap top (by_cap_band), raised by the step's cap offset.
SDL_Point run_origin(LetteringCache& cache, std::string_view step, int x, int top,
                     bool by_cap_band);

// Renders `text` at `step` in TEXT_INK into the line box and returns the logical
// rectangle of the run (not the box). Layout always uses the scale-1 face.
Rect draw_run(const render::Canvas& canvas, LetteringCache& cache, const Rect& box,
              std::string_view text, std::string_view step, bool align_right = false);

// Where a display-face run is blitted so that its cap band starts at cap_top:
// (x, cap_top - cap offset, width of text, face height). The cap offset is measured on
// "H" in this face, so a substituted face lands on the same cap band. The rect is the
// run's ink field, not a clip.
Rect place_display(LetteringCache& cache, TTF_Font& face, std::string_view text, int cap_top,
                   int x);

// ---- The mirrored ornament ---------------------------------------------------------

// len(text) + 1 prefix widths in code points: entry i is the width of text[0..i), so
// each step is one glyph's advance with kerning and the last is the run's width.
std::vector<int> glyph_advances(TTF_Font& face, std::string_view text);

// The run rendered once in the step's face at `scale` in the ink,
// with the glyphs at the mirrored positions flipped inside their own advance cells;
// every pixel outside those cells is the plain render's. Cached and shared: treat it
// as read-only. A position outside the text is std::out_of_range; one on a letter
// other than R or N is std::invalid_argument.
SharedSurface mirrored_run_surface(LetteringCache& cache, std::string_view step,
                                   std::string_view text, const std::vector<int>& mirrored,
                                   const theme::RGB& ink, int scale = 1);

// ---- Fitting a field ---------------------------------------------------------------

enum class StepsDown { DISPLAY_FACE, DISPLAY_THEN_TEXT_FACE };

// The steps of `step`'s own face no larger than it, largest first: what a display run
// steps down through when a wider stand-in face outgrows its field. With
// DISPLAY_THEN_TEXT_FACE the other face's steps no larger than it follow, largest first,
// for a run already at the display face's smallest step.
std::vector<std::string_view> display_steps_down_from(std::string_view step,
                                                      StepsDown which = StepsDown::DISPLAY_FACE);

// The first of `steps` at which `fits` holds; nullopt when none does.
std::optional<std::string_view> first_fitting_step(
    const std::vector<std::string_view>& steps, const std::function<bool(std::string_view)>& fits);

// ---- Card and segments -------------------------------------------------------------

// Fills the rect with the border ink and its inset by CARD_BORDER_PX with the card
// ground (square corners), and returns the inset: callers never derive it again.
Rect draw_card(const render::Canvas& canvas, const Rect& rect);

// Box i is filled solid when i < filled, otherwise outlined SEGMENT_OUTLINE_PX inside
// its edge: filled and empty differ in form, not in hue.
void draw_segments(const render::Canvas& canvas, std::span<const Rect> boxes, int filled,
                   const theme::RGB& ink);

}  // namespace ntk::lettering
