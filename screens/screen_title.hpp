#pragma once
// The title poster: a cream page crossed by a 30 degree red band, a red plate joined to
// it that carries the two-line lockup, a slab rule, a subtitle, the menu card, the ray
// fan and a printer's mark under it. Drawing is split by layer so the treatments land between
// the ground marks and the lettering.
#include <SDL.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/settings_view.hpp"
#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/run.hpp"
#include "shell/render_scale.hpp"

namespace ntk::screen_title {

using textures::SharedSurface;

// ---- Band and plate ----------------------------------------------------------------

inline constexpr int WINDOW_W = render::LOGICAL_SIZE.w;
inline constexpr int WINDOW_H = render::LOGICAL_SIZE.h;
inline constexpr double BAND_ANGLE_DEG = 30.0;
inline constexpr std::string_view BAND_INK = "ink.red.deep";
inline constexpr theme::RGB BAND_INK_RGB = theme::palette_rgb(BAND_INK);
// The band's lower edge passes through this point and descends to the right.
inline constexpr SDL_Point BAND_LOWER_EDGE_ORIGIN{0, 704};
// Measured perpendicular to the band.
inline constexpr int BAND_THICKNESS_PX = 192;
// The degree-to-radian factor is taken first and then multiplied, so the slope and the
// extent are the same doubles every rasteriser of this band computes.
inline const double BAND_SLOPE = std::tan(BAND_ANGLE_DEG * (std::numbers::pi / 180.0));
// The band's height measured vertically: the same at every column.
inline const double BAND_VERTICAL_EXTENT_PX =
    BAND_THICKNESS_PX / std::cos(BAND_ANGLE_DEG * (std::numbers::pi / 180.0));
// The band cannot hold the lockup, so this slab of the band's ink does.
inline constexpr Rect PLATE_A_BOX{128, 176, 1024, 328};

// ---- Layout ------------------------------------------------------------------------

inline constexpr std::string_view TITLE_INK = "paper.bone";
inline constexpr theme::RGB TITLE_INK_RGB = theme::palette_rgb(TITLE_INK);
inline constexpr std::string_view PAPER_TEXT_INK = "ink.black";
inline constexpr theme::RGB PAPER_TEXT_INK_RGB = theme::palette_rgb(PAPER_TEXT_INK);
inline constexpr Rect LOCKUP_BOX{160, 208, 960, 208};
inline constexpr int LOCKUP_X = 160;
inline constexpr Rect SLAB_RULE_BOX{160, 432, 960, 8};
inline constexpr Rect SUBTITLE_BOX{160, 464, 960, 32};
// Under the emblem, ranged with it: the menu card below the VOLUME row holds OPTIONS,
// and reaches down past the line the mark once ran across the whole page on. The box
// (quietly grained, as a text box is) starts where it always did, under the emblem's
// foot, and the run sits at its foot, clear of the square the icons are cut from.
inline constexpr Rect FOOTER_BOX{832, 736, 288, 56};
inline constexpr int FOOTER_TOP = 768;
// Everything the settings view can change lies inside it.
inline constexpr Rect MENU_CONTENT_BOX{160, 528, 480, 232};
inline constexpr std::size_t MENU_ROWS = 4;
inline constexpr std::array<int, MENU_ROWS> MENU_ROW_CAP_TOPS = {536, 592, 648, 704};
inline constexpr Rect EMBLEM_BOX{832, 512, 288, 224};
inline constexpr SDL_Point EMBLEM_HUB_CENTRE{976, 736};
inline constexpr int EMBLEM_RAY_RADIUS_PX = 272;
inline constexpr Rect EMBLEM_BASE_RULE{832, 728, 288, 8};
// The content box with the card's 8 px margin and border all round.
inline constexpr Rect MENU_CARD_BOX{144, 512, 512, 264};

inline constexpr int SELECTION_SLAB_X = 160;
inline constexpr int SELECTION_SLAB_W = lettering::SELECTION_SLAB_W;
inline constexpr int SELECTION_SLAB_H = 64;
// The slab starts this far above its row's cap top.
inline constexpr int SELECTION_SLAB_RISE_PX = 8;
inline constexpr std::array<Rect, MENU_ROWS> SELECTION_SLAB_BOXES = [] {
    std::array<Rect, MENU_ROWS> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = Rect{SELECTION_SLAB_X, MENU_ROW_CAP_TOPS[i] - SELECTION_SLAB_RISE_PX,
                        SELECTION_SLAB_W, SELECTION_SLAB_H};
    }
    return boxes;
}();
inline constexpr std::string_view SELECTION_SLAB_INK = lettering::SELECTION_SLAB_INK;
inline constexpr theme::RGB SELECTION_SLAB_INK_RGB = lettering::SELECTION_SLAB_INK_RGB;
inline constexpr std::string_view SELECTION_UNDERLINE_INK = lettering::SELECTION_UNDERLINE_INK;
inline constexpr theme::RGB SELECTION_UNDERLINE_INK_RGB = lettering::SELECTION_UNDERLINE_INK_RGB;
inline constexpr int SELECTION_UNDERLINE_PX = lettering::SELECTION_UNDERLINE_PX;
// The underline's top lies this far below its row's cap top.
inline constexpr int SELECTION_UNDERLINE_DROP_PX = 48;
inline constexpr std::array<int, MENU_ROWS> SELECTION_UNDERLINE_TOPS = [] {
    std::array<int, MENU_ROWS> tops{};
    for (std::size_t i = 0; i < tops.size(); ++i) {
        tops[i] = MENU_ROW_CAP_TOPS[i] + SELECTION_UNDERLINE_DROP_PX;
    }
    return tops;
}();

inline constexpr int VOLUME_SEGMENT_COUNT = 10;
inline constexpr int VOLUME_SEGMENT_X = 368;
inline constexpr int VOLUME_SEGMENT_PITCH_PX = 24;
inline constexpr int VOLUME_SEGMENT_Y = 656;
inline constexpr int VOLUME_SEGMENT_W = 16;
inline constexpr int VOLUME_SEGMENT_H = 24;
inline constexpr std::array<Rect, VOLUME_SEGMENT_COUNT> VOLUME_SEGMENT_BOXES = [] {
    std::array<Rect, VOLUME_SEGMENT_COUNT> boxes{};
    for (int i = 0; i < VOLUME_SEGMENT_COUNT; ++i) {
        boxes[static_cast<std::size_t>(i)] =
            Rect{VOLUME_SEGMENT_X + VOLUME_SEGMENT_PITCH_PX * i, VOLUME_SEGMENT_Y, VOLUME_SEGMENT_W,
                 VOLUME_SEGMENT_H};
    }
    return boxes;
}();
// The VOLUME label ends this far before the first segment: the segments' own gap.
inline constexpr int VOLUME_LABEL_GAP_PX = VOLUME_SEGMENT_PITCH_PX - VOLUME_SEGMENT_W;
inline constexpr std::string_view SEGMENT_INK = "ink.black";
inline constexpr theme::RGB SEGMENT_INK_RGB = theme::palette_rgb(SEGMENT_INK);

// ---- Runs --------------------------------------------------------------------------

// One lettered run, ranged left at x. `mirrored` holds character positions (code
// points, 0-based) drawn mirrored. Display-face runs are placed by their cap top; text
// face runs by their line-box top, which equals the step size.
struct TitleRun {
    std::string_view step;
    std::string_view latin;
    std::vector<int> mirrored;
    theme::RGB ink;
    int x = 0;
    int top = 0;
    bool by_cap_band = false;
    friend bool operator==(const TitleRun&, const TitleRun&) = default;
};

// The left edge of the menu rows, indented past the selection slab.
inline constexpr int MENU_RUN_X = 184;
// Where each menu row's field ends, indexed by MenuItem value: the content box's right
// edge, or for VOLUME the gap before its first segment.
inline constexpr std::array<int, MENU_ROWS> MENU_ROW_FIELD_RIGHTS = {
    MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w, MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w,
    VOLUME_SEGMENT_X - VOLUME_LABEL_GAP_PX, MENU_CONTENT_BOX.x + MENU_CONTENT_BOX.w};

// clang-format off
inline const TitleRun LOCKUP_LINE_1{"display", "NUV TELRO", {0, 7}, TITLE_INK_RGB, LOCKUP_X, 232, true};
inline const TitleRun LOCKUP_LINE_2{"display", "KAMDER", {}, TITLE_INK_RGB, LOCKUP_X, 328, true};
inline const TitleRun SUBTITLE_RUN{"micro", "REGISTRATION PLATE No. 7", {0, 6, 11}, TITLE_INK_RGB,
                                   SUBTITLE_BOX.x, 472, false};
inline const TitleRun MENU_RUN{"subhead", "PRESS ENTER TO BEGIN", {1, 7, 10, 19}, PAPER_TEXT_INK_RGB,
                               MENU_RUN_X, MENU_ROW_CAP_TOPS[0], true};
// The BEGIN row names the mode it begins once another than the marathon is chosen.
inline const TitleRun SPRINT_BEGIN_RUN{"subhead", "PRESS ENTER FOR SPRINT", {1, 7, 10, 14, 18, 20},
                                       PAPER_TEXT_INK_RGB, MENU_RUN_X, MENU_ROW_CAP_TOPS[0], true};
inline const TitleRun ULTRA_BEGIN_RUN{"subhead", "PRESS ENTER FOR ULTRA", {1, 7, 10, 14, 19},
                                      PAPER_TEXT_INK_RGB, MENU_RUN_X, MENU_ROW_CAP_TOPS[0], true};
inline const TitleRun MUSIC_ON_RUN{"subhead", "MUSIC ON", {7}, PAPER_TEXT_INK_RGB,
                                   MENU_RUN_X, MENU_ROW_CAP_TOPS[1], true};
inline const TitleRun MUSIC_OFF_RUN{"subhead", "MUSIC OFF", {}, PAPER_TEXT_INK_RGB,
                                    MENU_RUN_X, MENU_ROW_CAP_TOPS[1], true};
inline const TitleRun VOLUME_RUN{"subhead", "VOLUME", {}, PAPER_TEXT_INK_RGB,
                                 MENU_RUN_X, MENU_ROW_CAP_TOPS[2], true};
inline const TitleRun OPTIONS_RUN{"subhead", "OPTIONS", {5}, PAPER_TEXT_INK_RGB,
                                  MENU_RUN_X, MENU_ROW_CAP_TOPS[3], true};
inline const TitleRun FOOTER_RUN{"micro",
                                 "PLATE 4 OF 4 \u00B7 SCREEN 6/15\u00B0 \u00B7 EDITION OF 1",
                                 {17, 20, 36}, PAPER_TEXT_INK_RGB, FOOTER_BOX.x, FOOTER_TOP, false};
// clang-format on

// In drawing order.
inline const std::array<TitleRun, 8> TITLE_RUNS = {LOCKUP_LINE_1, LOCKUP_LINE_2, SUBTITLE_RUN,
                                                   MENU_RUN,      MUSIC_ON_RUN,  VOLUME_RUN,
                                                   OPTIONS_RUN,   FOOTER_RUN};

// The step the menu rows are set in: the largest, down from MENU_RUN's, at which every
// row text (both music texts included) fits its field, so the rows stay one set and a
// view change never changes the face. The display face is found by family name and a
// wider face may stand in for it; when even its smallest step is too wide the text
// face's steps follow. Where nothing fits, the designed step.
std::string_view menu_step(lettering::LetteringCache& letters);

// The BEGIN row for a mode: MENU_RUN for the marathon.
const TitleRun& begin_run(run::Mode mode);

// TITLE_RUNS with the BEGIN and music rows following the view and the menu rows in
// menu_step().
std::array<TitleRun, TITLE_RUNS.size()> title_runs(lettering::LetteringCache& letters,
                                                   const SettingsView& view);
// The menu rows, indexed by MenuItem value, in menu_step().
std::array<TitleRun, MENU_ROWS> menu_row_runs(lettering::LetteringCache& letters,
                                              const SettingsView& view);

// ---- The title surface -------------------------------------------------------------

// The half-open device-column range the band covers on device row y at `scale`;
// (0, 0) where the band misses the row.
std::pair<int, int> band_row_span(int y, int scale = 1);

// Fills the band and plate A in opaque BAND_INK into a window-sized surface, at its own
// scale and within its clip. Filled straight in, row by row, rather than blitted from
// red_region_surface: the region is a third of the window, and a blit would sweep all
// of it (and mark all of it drawn) to copy that third.
void fill_red_region(const render::Canvas& canvas);

// The red regions made so far, one per scale, freed with the cache.
struct RedRegionSurfaces;  // defined in screen_title.cpp
using RedRegionCache = render::Cache<RedRegionSurfaces>;

// The band and plate A in opaque BAND_INK on a transparent window-sized surface at
// `scale`. Built once per scale and cache, and shared.
SharedSurface red_region_surface(RedRegionCache& red_regions, int scale = 1);

// MENU_CARD_BOX and SLAB_RULE_BOX moved by minus the registration offset: the plate
// pixels that the displaced plate would print over the card and the rule.
std::array<Rect, 2> registration_knockouts();

// The red plate for the registration pass: the red region with the knockouts cleared.
void draw_title_plate(const render::Canvas& canvas);

// Names everything the title plate is a function of.
textures::PlateKey red_plate_key();

// LOCKUP_BOX, SUBTITLE_BOX, MENU_CONTENT_BOX, FOOTER_BOX: re-grained quietly after text.
std::array<Rect, 4> title_text_boxes();

// Poster layer: the red region, then the menu card over it.
void draw_title_poster(const render::Canvas& canvas);
// Marks layer: emblem, slab rule, selection slab and underline, volume segments.
void draw_title_marks(const render::Canvas& canvas, render_hud::FanCache& fans,
                      lettering::LetteringCache& letters, const SettingsView& view);
// The chosen mode's best run as the title shows it, "SPRINT BEST · TIME 0:10.50"; empty
// while the mode has no record.
std::string best_text(const SettingsView& view);

// Text layer: the lockup, the subtitle, the menu rows and the footer; once the chosen
// mode has a record, its best ranged right on the subtitle's line, in the subtitle's step
// and ink.
void draw_title_text(const render::Canvas& canvas, lettering::LetteringCache& letters,
                     const SettingsView& view);

}  // namespace ntk::screen_title
