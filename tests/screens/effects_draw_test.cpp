/*
 * Tests how running effects are turned into marks and how those marks are painted. Timelines are
 * built by starting effects and ageing them to a frame; effect_marks then lists rectangles with
 * their inks, and draw_effects paints the same timeline on a layer. The geometry tests pin the
 * rectangles frame by frame. The pixel tests use the marks as the expected result: no pixel may be
 * painted without a mark to account for it, and no mark may be left unpainted. They run at scales
 * 1 and 2.
 */
#include "screens/effects_draw.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/hud_emblem.hpp"
#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/logical_pixels.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::effects {

// Lets GoogleTest print a mark readably in failures. It is found through the argument's namespace,
// so it has to stay in ntk::effects and outside the unnamed namespace.
inline void PrintTo(const EffectMark& mark, std::ostream* out) {
    *out << mark.ink << " (" << mark.rect.x << ", " << mark.rect.y << ", " << mark.rect.w << ", "
         << mark.rect.h << ")";
}

namespace {

using testing::inside;
using testing::SurfacePtr;

// The fringe's opacity as an 8-bit value, so it can be compared exactly with a pixel read back
// from a layer.
const int FRINGE_ALPHA = textures::alpha8(textures::REGISTRATION_ALPHA);

// ---- Timelines at a chosen frame ---------------------------------------------------

using Starter = std::function<void(EffectTimeline&)>;

Starter clear_of(std::vector<int> rows) {
    // The rows are captured by value because the starter is run after this function has returned.
    return [rows](EffectTimeline& timeline) { timeline.begin_line_clear(rows); };
}
Starter drop_on(int row) {
    return [row](EffectTimeline& timeline) { timeline.begin_hard_drop(row); };
}
Starter level_up() {
    return [](EffectTimeline& timeline) { timeline.begin_level_up(); };
}

// Started together, then aged to `frame`.
EffectTimeline timeline_at(const std::vector<Starter>& starters, int frame) {
    EffectTimeline timeline;
    for (const Starter& start : starters) {
        start(timeline);
    }
    // An effect that has just begun is already at frame 1, so frame 7 takes six advances and frame
    // 1 takes none.
    for (int i = 1; i < frame; ++i) {
        timeline.advance();
    }
    return timeline;
}

// ---- Geometry ----------------------------------------------------------------------

TEST(EffectGeometry, DerivedConstantsHaveTheirStatedValues) {
    EXPECT_EQ(LINE_CLEAR_FLASH_HEIGHTS, (std::array<int, 4>{6, 13, 19, 26}));
    // The heights follow 26 px times 15, 13, 11 and so on down to 1 sixteenths, rounded down. The
    // last is 1 and not 0, so the final frame still shows a line.
    EXPECT_EQ(LINE_CLEAR_COLLAPSE_HEIGHTS, (std::array<int, 8>{24, 21, 17, 14, 11, 8, 4, 1}));
    EXPECT_EQ(BAND_SWEEP_BOX, (Rect{352, 64, 392, 704}));
    EXPECT_EQ(BAND_SWEEP_H, 13);
    // The sweep's travel is the box height less the bar's own height, 704 - 13 = 691, which lets
    // the bar finish flush with the bottom.
    EXPECT_EQ(BAND_SWEEP_TRAVEL_PX, 691);
    EXPECT_EQ(HARD_DROP_BAR_PX, 6);
    EXPECT_EQ(LEVEL_UP_FAN_BOX, (Rect{392, 104, 312, 624}));
    EXPECT_EQ(LEVEL_UP_HUB_CENTRE.x, 548);
    // The hub sits on the lower edge of the base rule, 776 + 8 = 784, and halfway across it, 392 +
    // 312 / 2 = 548.
    EXPECT_EQ(LEVEL_UP_HUB_CENTRE.y, 784);
    EXPECT_EQ(LEVEL_UP_HUB_RADIUS_PX, 24);
    EXPECT_EQ(LEVEL_UP_BASE_RULE, (Rect{392, 776, 312, 8}));
    // The distance from the hub's line up to the top of the fan: 784 - 104 = 680.
    EXPECT_EQ(LEVEL_UP_SWEEP_SPAN_PX, 680);
    EXPECT_EQ(FRINGE_ALPHA, 89);
}

TEST(LineClearGeometry, RowTwentyFourFrameByFrame) {
    struct Case {
        int frame;
        std::string_view phase;
        Rect rect;
    };
    // Row 24 covers y 676 to 701. The flash grows from the middle, so at height 6 it starts at 676
    // + 10 = 686; the collapse keeps its lower edge fixed, so at height 24 it starts at 702 - 24 =
    // 678.
    std::vector<Case> cases = {
        {1, "flash", {392, 686, 312, 6}},      {2, "flash", {392, 682, 312, 13}},
        {3, "flash", {392, 679, 312, 19}},     {4, "flash", {392, 676, 312, 26}},
        {13, "collapse", {392, 678, 312, 24}}, {14, "collapse", {392, 681, 312, 21}},
        {15, "collapse", {392, 685, 312, 17}}, {16, "collapse", {392, 688, 312, 14}},
        {17, "collapse", {392, 691, 312, 11}}, {18, "collapse", {392, 694, 312, 8}},
        {19, "collapse", {392, 698, 312, 4}},  {20, "collapse", {392, 701, 312, 1}},
    };
    // The hold has the same rectangle on each of its frames, so a loop adds them to the table.
    for (int frame = 5; frame <= 12; ++frame) {
        cases.push_back({frame, "hold", {392, 676, 312, 26}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        EXPECT_EQ(line_clear_phase(c.frame), c.phase);
        EXPECT_EQ(line_clear_row_rect(24, c.frame), c.rect);
        EXPECT_EQ(line_clear_row_ink(c.frame), c.phase == "flash" ? "paper.bone" : "ink.red");
    }
}

TEST(LineClearGeometry, EveryRowStaysInsideItsOwnCellRowAcrossThePlayfield) {
    for (int row = board::FIRST_VISIBLE_ROW; row < board::BOARD_ROWS; ++row) {
        // Column 0 is enough, because only the cell's top and bottom are used; the horizontal
        // extent is compared with the playfield instead.
        const Rect cell = render_field::cell_rect(row, 0);
        for (int frame = 1; frame <= LINE_CLEAR_FRAMES; ++frame) {
            const Rect rect = line_clear_row_rect(row, frame);
            SCOPED_TRACE("row " + std::to_string(row) + " frame " + std::to_string(frame));
            EXPECT_EQ(rect.x, render_field::PLAYFIELD_INNER_BOX.x);
            EXPECT_EQ(rect.w, render_field::PLAYFIELD_INNER_BOX.w);
            EXPECT_GE(rect.y, cell.y);
            EXPECT_LE(rect.y + rect.h, cell.y + cell.h);
            // Guards against a rounded height of 0, which would make a row vanish before its last
            // frame.
            EXPECT_GT(rect.h, 0);
        }
    }
}

TEST(BandSweepGeometry, StartsOnTheFrameTopAndEndsOnItsBottom) {
    // The 691 px of travel are spread over the 19 steps between 20 frames and rounded to the
    // nearest pixel: frame 3 is at 64 + 72.7, which gives 137.
    const std::array<int, 20> tops = {64,  100, 137, 173, 209, 246, 282, 319, 355, 391,
                                      428, 464, 500, 537, 573, 610, 646, 682, 719, 755};
    for (int frame = 1; frame <= LINE_CLEAR_FRAMES; ++frame) {
        EXPECT_EQ(band_sweep_rect(frame), (Rect{352, tops[frame - 1], 392, 13}))
            << "frame " << frame;
    }
    const Rect last = band_sweep_rect(LINE_CLEAR_FRAMES);
    EXPECT_EQ(last.y + last.h, BAND_SWEEP_BOX.y + BAND_SWEEP_BOX.h);
}

TEST(HardDropGeometry, JoltsByRegistrationMultiplesAndSettlesInRegister) {
    struct Case {
        int dx;
        int dy;
    };
    // Multiples of the registration offset (2, -1): 3, -2, 2, -1, 1 and finally 0. The bar swings
    // to alternate sides by shrinking amounts and ends exactly in place.
    const std::array<Case, 6> offsets = {{{6, -3}, {-4, 2}, {4, -2}, {-2, 1}, {2, -1}, {0, 0}}};
    for (int frame = 1; frame <= HARD_DROP_FRAMES; ++frame) {
        const Case& want = offsets[frame - 1];
        const render::Offset got = hard_drop_offset(frame);
        EXPECT_EQ(got.x, want.dx) << "frame " << frame;
        EXPECT_EQ(got.y, want.dy) << "frame " << frame;
        // The bar fills the last 6 px of its row, so for row 24 it rests at 702 - 6 = 696 before
        // the jolt is added.
        EXPECT_EQ(hard_drop_bar_rect(24, frame), (Rect{392 + want.dx, 696 + want.dy, 312, 6}))
            << "frame " << frame;
    }
    EXPECT_EQ(hard_drop_bar_rect(24, 1), (Rect{398, 693, 312, 6}));
    EXPECT_EQ(hard_drop_bar_rect(24, 6), (Rect{392, 696, 312, 6}));
}

TEST(LevelUpGeometry, RevealGrowsFromTheBaseRuleToTheFanTop) {
    // Each height is 680 * frame / 45 rounded to the nearest pixel, for example 75.6 gives 76 on
    // frame 5. The lower edge stays at 784 while the top climbs.
    const std::array<int, 45> heights = {15,  30,  45,  60,  76,  91,  106, 121, 136, 151, 166, 181,
                                         196, 212, 227, 242, 257, 272, 287, 302, 317, 332, 348, 363,
                                         378, 393, 408, 423, 438, 453, 468, 484, 499, 514, 529, 544,
                                         559, 574, 589, 604, 620, 635, 650, 665, 680};
    for (int frame = 1; frame <= LEVEL_UP_FRAMES; ++frame) {
        const int r = heights[frame - 1];
        EXPECT_EQ(level_up_reveal_rect(frame), (Rect{392, 784 - r, 312, r})) << "frame " << frame;
    }
    EXPECT_EQ(level_up_reveal_rect(LEVEL_UP_FRAMES).y, LEVEL_UP_FAN_BOX.y);
}

TEST(EffectGeometry, FramesOutsideAnEffectAreRefused) {
    // Frames on either side of each effect's range, and rows just outside the visible ones: 1 is
    // still hidden and 26 is past the bottom. The casts to void discard results that are of no
    // interest here.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"line_clear_phase(0)", [] { (void)line_clear_phase(0); }},
        {"line_clear_phase(21)", [] { (void)line_clear_phase(21); }},
        {"line_clear_row_ink(21)", [] { (void)line_clear_row_ink(21); }},
        {"line_clear_row_rect(24, 0)", [] { (void)line_clear_row_rect(24, 0); }},
        {"band_sweep_rect(21)", [] { (void)band_sweep_rect(21); }},
        {"hard_drop_offset(0)", [] { (void)hard_drop_offset(0); }},
        {"hard_drop_offset(7)", [] { (void)hard_drop_offset(7); }},
        {"hard_drop_bar_rect(24, 7)", [] { (void)hard_drop_bar_rect(24, 7); }},
        {"level_up_reveal_rect(0)", [] { (void)level_up_reveal_rect(0); }},
        {"level_up_reveal_rect(46)", [] { (void)level_up_reveal_rect(46); }},
        {"line_clear_row_rect(1, 5)", [] { (void)line_clear_row_rect(1, 5); }},
        {"line_clear_row_rect(26, 5)", [] { (void)line_clear_row_rect(26, 5); }},
        {"hard_drop_bar_rect(1, 1)", [] { (void)hard_drop_bar_rect(1, 1); }},
    };
    for (const auto& [what, call] : calls) {
        EXPECT_THROW(call(), std::invalid_argument) << what;
    }
    // EXPECT_THROW cannot look at the message, so this one call is caught by hand to compare its
    // text.
    try {
        (void)hard_drop_offset(7);
        // Reached only if the call returned normally; without it the test would pass silently when
        // nothing is thrown.
        FAIL() << "frame 7 of a hard drop was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "HARD_DROP runs frames 1..6; got 7. Frames are 1-based and bounded: the "
                     "sequence has a stated length and a frame outside it is a sequence that has "
                     "run long, not a frame to clamp");
    }
}

// ---- Marks -------------------------------------------------------------------------

TEST(EffectMarks, ListWhatEachRunningEffectMarksInDrawingOrder) {
    EXPECT_TRUE(effect_marks(EffectTimeline{}).empty());

    // The reveal is not printed in one ink, so its mark carries a name of its own and a default
    // colour.
    EXPECT_EQ(effect_marks(timeline_at({level_up()}, 7)),
              (std::vector<EffectMark>{{"level-up-reveal", level_up_reveal_rect(7), {}}}));

    // A single row never gets the band, on any frame; each mark carries its ink resolved.
    for (int frame = 1; frame <= LINE_CLEAR_FRAMES; ++frame) {
        const std::string_view ink = line_clear_row_ink(frame);
        EXPECT_EQ(
            effect_marks(timeline_at({clear_of({24})}, frame)),
            (std::vector<EffectMark>{{ink, line_clear_row_rect(24, frame), theme::rgb(ink)}}));
    }

    // Rows ascending, then the band; then the drop; then the sweep.
    const theme::RGB bone = theme::rgb("paper.bone");
    const theme::RGB red = theme::rgb("ink.red");
    // The rows are passed out of order on purpose; the expected list has them ascending, from row
    // 21 at y 608 to row 24 at y 686.
    const EffectTimeline all =
        timeline_at({clear_of({24, 22, 21, 23}), drop_on(24), level_up()}, 1);
    EXPECT_EQ(effect_marks(all), (std::vector<EffectMark>{
                                     {"paper.bone", {392, 608, 312, 6}, bone},
                                     {"paper.bone", {392, 634, 312, 6}, bone},
                                     {"paper.bone", {392, 660, 312, 6}, bone},
                                     {"paper.bone", {392, 686, 312, 6}, bone},
                                     {"ink.red", {352, 64, 392, 13}, red},
                                     {"ink.red", {398, 693, 312, 6}, red},
                                     {"level-up-reveal", {392, 769, 312, 15}, {}},
                                 }));
    // On the last frame the band is still the final entry, and its lower edge, 755 + 13, is the
    // bottom of its box.
    EXPECT_EQ(effect_marks(timeline_at({clear_of({21, 22, 23, 24})}, 20)).back(),
              (EffectMark{"ink.red", {352, 755, 392, 13}, red}));

    // A drop record without a landing row marks nothing.
    EXPECT_TRUE(effect_marks(Effect(EffectKind::HARD_DROP, 1)).empty());
}

// ---- Pixels ------------------------------------------------------------------------

struct Rgba {
    // Alpha is kept beside the colour because a fringe and a solid stamp can share the same red
    // and differ only in opacity.
    theme::RGB rgb;
    int a = 0;
};

// Takes device coordinates, not logical ones; callers multiply by the scale first.
Rgba device_rgba(const SDL_Surface& surface, int x, int y) {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(testing::raw_pixel(surface, x, y), surface.format, &r, &g, &b, &a);
    return {theme::RGB{r, g, b}, a};
}

// Where a mark's fringe falls: the same rectangle moved 2 px right and 1 px up. Most of it lies
// under the mark itself, so only a strip along the top and the right shows.
Rect displaced(const Rect& rect) {
    return {rect.x + textures::REGISTRATION_OFFSET.x, rect.y + textures::REGISTRATION_OFFSET.y,
            rect.w, rect.h};
}

// A stamp is a rectangle filled with a single ink. The reveal is the exception: it is a window
// onto the fan, and its name is not an ink to be looked up.
bool is_stamp(const EffectMark& mark) {
    return mark.ink != LEVEL_UP_REVEAL_MARK;
}
// Only marks in the registration ink print a fringe, which is why the bone-coloured flash has
// none.
bool has_fringe(const EffectMark& mark) {
    return mark.ink == textures::REGISTRATION_INK;
}

// A mark with its inks resolved once, since the scans below ask about every pixel.
struct ResolvedMark {
    Rect rect;
    Rect fringe;
    theme::RGB ink;
    bool stamp = false;
    bool has_fringe = false;
};

std::vector<ResolvedMark> resolved(const std::vector<EffectMark>& marks) {
    std::vector<ResolvedMark> out;
    for (const EffectMark& mark : marks) {
        // The ink is looked up for stamps only, since the reveal's name is not a theme colour; its
        // entry gets a default that explained does not read.
        out.push_back({mark.rect, displaced(mark.rect),
                       is_stamp(mark) ? theme::rgb(mark.ink) : theme::RGB{}, is_stamp(mark),
                       has_fringe(mark)});
    }
    return out;
}

// Whether a drawn value at logical (x, y) is accounted for by a mark: an opaque ink
// inside a stamp of that ink, the fan's opaque inks inside a reveal, or the fringe
// value inside a red stamp's displaced rect. Only the closed set of values can pass.
bool explained(const Rgba& value, int x, int y, const std::vector<ResolvedMark>& marks) {
    // Kept static so the lookups happen once and not for each pixel of a scan.
    static const theme::RGB ray = theme::rgb(render_hud::EMBLEM_RAY_INK);
    static const theme::RGB hub = theme::rgb(render_hud::EMBLEM_HUB_INK);
    static const theme::RGB fringe = theme::rgb(textures::REGISTRATION_INK);
    for (const ResolvedMark& mark : marks) {
        if (!mark.stamp) {
            // Either fan ink passes anywhere in the rectangle; whether it is the right one at that
            // spot is left to the reveal test, which compares pixel by pixel.
            if (value.a == 255 && (value.rgb == ray || value.rgb == hub) &&
                inside(mark.rect, x, y)) {
                return true;
            }
            continue;
        }
        if (value.a == 255 && value.rgb == mark.ink && inside(mark.rect, x, y)) {
            return true;
        }
        // The alpha must match exactly, so two fringes blended on top of each other fail here by
        // being too dense.
        if (mark.has_fringe && value.a == FRINGE_ALPHA && value.rgb == fringe &&
            inside(mark.fringe, x, y)) {
            return true;
        }
    }
    return false;
}

// Every non-transparent device pixel, described when no mark accounts for it.
std::string unexplained_pixels(const SDL_Surface& surface, const std::vector<EffectMark>& marks) {
    // The scan runs over device pixels while marks are in logical ones, so coordinates are divided
    // by this scale before they are compared.
    const int k = render::scale_of(surface);
    const std::vector<ResolvedMark> resolved_marks = resolved(marks);
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < surface.h; ++y) {
        // Rows are stepped by the pitch in bytes, since a surface row may be longer than its
        // visible pixels.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            // Skips transparent pixels with a cheap mask test, as most of a layer is empty and a
            // full conversion for each pixel would be slow.
            if ((row[x] & surface.format->Amask) == 0) {
                continue;
            }
            const Rgba value = device_rgba(surface, x, y);
            if (explained(value, x / k, y / k, resolved_marks)) {
                continue;
            }
            // Only the first five are spelled out to keep the message short, but the counter keeps
            // running for the total. An empty string means nothing was unexplained.
            if (count++ < 5) {
                out << "device (" << x << ", " << y << ") = (" << value.rgb.r << ", " << value.rgb.g
                    << ", " << value.rgb.b << ", " << value.a << "); ";
            }
        }
    }
    if (count > 5) {
        out << count << " pixels unexplained in all";
    }
    return out.str();
}

// Every stamp's rect is its ink, opaque, wherever no later mark or fringe reaches.
std::string unfilled_stamps(const SDL_Surface& surface, const std::vector<EffectMark>& marks) {
    const int k = render::scale_of(surface);
    std::ostringstream out;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!is_stamp(marks[i])) {
            // The reveal has no single ink to look for, so it is left to its own test.
            continue;
        }
        const Rect& rect = marks[i].rect;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                bool reached_later = false;
                // Marks are drawn in list order, so only those after this one can cover it. A
                // later fringe counts as well, because it tints what lies beneath.
                for (std::size_t j = i + 1; j < marks.size(); ++j) {
                    reached_later =
                        reached_later || inside(marks[j].rect, x, y) ||
                        (has_fringe(marks[j]) && inside(displaced(marks[j].rect), x, y));
                }
                if (reached_later) {
                    continue;
                }
                // Walks the k by k block of device pixels behind one logical pixel: at scale 2, d
                // = 3 gives the offset (1, 1). A stamp drawn at the wrong scale would leave some
                // of them empty.
                for (int d = 0; d < k * k; ++d) {
                    const Rgba value = device_rgba(surface, x * k + d % k, y * k + d / k);
                    if (value.a != 255 || value.rgb != theme::rgb(marks[i].ink)) {
                        out << marks[i].ink << " missing at (" << x << ", " << y << ")";
                        // Stops at the first gap, since one missing pixel already fails the test.
                        return out.str();
                    }
                }
            }
        }
    }
    return out.str();
}

void clear_layer(SDL_Surface& surface) {
    // A pixel value of 0 is fully transparent. SDL limits the fill to the surface's clip, so a
    // clip has to be removed before this can empty the whole layer.
    SDL_FillRect(&surface, nullptr, 0);
}

// The parameter is the render scale, so each test below runs once per scale. The caches are
// members and persist across the many drawings of one test, so reusing cached images is exercised
// too.
class EffectDrawing : public ::testing::TestWithParam<int> {
  protected:
    int k() const { return GetParam(); }

    // What each drawing keeps: made for the test, freed with it.
    render_hud::FanCache fans;
    effects::FringeCache fringes;
};

INSTANTIATE_TEST_SUITE_P(BothScales, EffectDrawing, ::testing::Values(1, 2),
                         [](const auto& info) { return "k" + std::to_string(info.param); });

TEST_P(EffectDrawing, EachEffectAloneMarksExactlyItsMarksInTheClosedSetOfValues) {
    struct Scenario {
        std::string name;
        Starter start;
        std::vector<int> frames;
    };
    // The frames of an effect from 1 to its length, matching the 1-based numbering of the
    // timelines.
    const auto all_frames = [](int total) {
        std::vector<int> frames;
        for (int frame = 1; frame <= total; ++frame) {
            frames.push_back(frame);
        }
        return frames;
    };
    const std::vector<Scenario> scenarios = {
        {"single clear of row 24", clear_of({24}), all_frames(LINE_CLEAR_FRAMES)},
        {"four-row clear of rows 21..24", clear_of({21, 22, 23, 24}),
         all_frames(LINE_CLEAR_FRAMES)},
        {"hard drop on the bottom row", drop_on(25), all_frames(HARD_DROP_FRAMES)},
        {"hard drop on the top visible row", drop_on(2), all_frames(HARD_DROP_FRAMES)},
        // The fan is large and every frame is the same fan under a clip, which the
        // reveal test compares pixel for pixel; a few frames suffice here.
        {"level up", level_up(), {1, 2, 22, 44, LEVEL_UP_FRAMES}},
    };
    const SurfacePtr layer = testing::window_layer(k());
    for (const Scenario& scenario : scenarios) {
        for (const int frame : scenario.frames) {
            SCOPED_TRACE(scenario.name + ", frame " + std::to_string(frame));
            const EffectTimeline timeline = timeline_at({scenario.start}, frame);
            const std::vector<EffectMark> marks = effect_marks(timeline);
            // The layer is reused from frame to frame, so what the previous one painted would
            // otherwise count as unexplained.
            clear_layer(*layer);
            draw_effects(render::Canvas(*layer), fringes, fans, timeline);
            // The two checks complement each other: the first catches paint outside the marks or
            // in a wrong value, the second catches marks that were not filled.
            EXPECT_EQ(unexplained_pixels(*layer, marks), "");
            EXPECT_EQ(unfilled_stamps(*layer, marks), "");
        }
    }
}

TEST_P(EffectDrawing, RedRowsPrintAFringeRightAndAboveAndTheFlashNone) {
    const SurfacePtr layer = testing::window_layer(k());
    // Reads the first device pixel of a logical one, so the coordinates below hold at both scales.
    const auto at = [&](int x, int y) { return device_rgba(*layer, x * k(), y * k()); };
    const theme::RGB red = theme::rgb("ink.red");

    draw_effects(render::Canvas(*layer), fringes, fans,
                 timeline_at({clear_of({24})}, LINE_CLEAR_FLASH_FRAMES + 1));
    // The hold covers (392, 676)..(703, 701); its fringe is that moved 2 right, 1 up.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {704, 690}, {705, 690}, {705, 675}, {394, 675}, {600, 675}, {704, 700}}) {
        const Rgba value = at(x, y);
        EXPECT_EQ(value.rgb, red) << x << ", " << y;
        EXPECT_EQ(value.a, FRINGE_ALPHA) << x << ", " << y;
    }
    // Points just outside the fringe: it ends at x 705 and y 700 and begins at x 394 and y 675.
    // Points next to the row's left and lower edges are included, where no fringe shows.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {706, 690}, {704, 701}, {393, 675}, {600, 674}, {391, 690}, {600, 702}}) {
        EXPECT_EQ(at(x, y).a, 0) << x << ", " << y;
    }
    // The displaced copy overlaps the row, but the row itself has to stay opaque.
    EXPECT_EQ(at(392, 676).a, 255);

    clear_layer(*layer);
    // The last flash frame has the same full-height rectangle as the hold, so only the ink can
    // explain why the fringe is missing.
    draw_effects(render::Canvas(*layer), fringes, fans,
                 timeline_at({clear_of({24})}, LINE_CLEAR_FLASH_FRAMES));
    EXPECT_EQ(at(704, 690).a, 0);
    EXPECT_EQ(at(600, 675).a, 0);
    EXPECT_EQ(at(600, 690).rgb, theme::rgb("paper.bone"));
}

// Logical pixels that two or more red marks' fringes reach and no opaque mark covers:
// where fringes meet on the empty layer.
long meeting_fringe_pixels(const std::vector<EffectMark>& marks) {
    long meeting = 0;
    for (int y = 0; y < render::LOGICAL_SIZE.h; ++y) {
        for (int x = 0; x < render::LOGICAL_SIZE.w; ++x) {
            int fringes = 0;
            bool covered = false;
            for (const EffectMark& mark : marks) {
                fringes += has_fringe(mark) && inside(displaced(mark.rect), x, y) ? 1 : 0;
                // Pixels under a stamp are left out, since its opaque ink hides whether fringes
                // met there.
                covered = covered || (is_stamp(mark) && inside(mark.rect, x, y));
            }
            meeting += fringes >= 2 && !covered ? 1 : 0;
        }
    }
    return meeting;
}

// Effects running together can print a red mark's fringe where another's already lies.
// It is one plate printed once: where fringes meet the layer holds one fringe, never a
// denser one, and every value stays in the closed set.
TEST_P(EffectDrawing, FringesOfEffectsRunningTogetherPrintOnce) {
    struct Scenario {
        std::string name;
        std::vector<Starter> starters;
        int frame;
    };
    // Frames 5 and 6: the rows are red (past the flash) and the bar still jolts or has
    // just settled, so the fringes meet at the rows' right-hand ends.
    const Scenario scenarios[] = {
        {"a clear of row 24 and a hard drop onto it, jolted", {clear_of({24}), drop_on(24)}, 5},
        {"a clear of row 24 and a hard drop onto it, settled", {clear_of({24}), drop_on(24)}, 6},
        {"a four-row clear with its band sweep and a hard drop",
         {clear_of({21, 22, 23, 24}), drop_on(24)},
         6},
    };
    const SurfacePtr layer = testing::window_layer(k());
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const EffectTimeline timeline = timeline_at(scenario.starters, scenario.frame);
        const std::vector<EffectMark> marks = effect_marks(timeline);
        // Makes sure the case is worth drawing. On frame 5 the jolted bar covers y 695 to 700 and
        // its fringe starts at y 694, so the two fringes meet on the empty layer at x 704 and 705
        // of that line.
        ASSERT_GT(meeting_fringe_pixels(marks), 0) << "no fringes meet: the case shows nothing";
        clear_layer(*layer);
        draw_effects(render::Canvas(*layer), fringes, fans, timeline);
        // This is the check that would catch a double print: a denser alpha is not in the closed
        // set of values.
        EXPECT_EQ(unexplained_pixels(*layer, marks), "");
        EXPECT_EQ(unfilled_stamps(*layer, marks), "");
    }
}

TEST_P(EffectDrawing, AFringeOverAnEarlierOpaqueMarkLeavesItOpaque) {
    const SurfacePtr layer = testing::window_layer(k());
    // It ends at y 675, directly above the bar, so just one line of the bar's fringe falls on it.
    const Rect earlier{392, 650, 312, 26};
    render::fill(render::Canvas(*layer), theme::rgb("paper.bone"), earlier);
    // A red bar just below: its fringe strip along the top lands on the bone row.
    _stamp(render::Canvas(*layer), fringes, Rect{392, 676, 312, 6}, theme::rgb("ink.red"));
    const Rgba blended = device_rgba(*layer, 500 * k(), 675 * k());
    // Printing a translucent fringe over solid paint must change the colour but leave the alpha
    // full, or the layer would let the background through.
    EXPECT_EQ(blended.a, 255);
    EXPECT_NE(blended.rgb, theme::rgb("paper.bone"));
    // A difference of one per channel is allowed, because the blend on the surface and the
    // computed composite may round differently.
    EXPECT_LE(testing::channel_distance(
                  blended.rgb, textures::composite(theme::rgb("paper.bone"), theme::rgb("ink.red"),
                                                   textures::REGISTRATION_ALPHA)),
              1);
    // Left of the displaced patch the bone is untouched.
    EXPECT_EQ(device_rgba(*layer, 393 * k(), 675 * k()).rgb, theme::rgb("paper.bone"));
}

TEST_P(EffectDrawing, TheLevelUpRevealsOneFanThroughItsRect) {
    // The complete fan, drawn without a clip, serves as the reference for each frame of the
    // reveal.
    const SurfacePtr fan = testing::window_layer(k());
    render_hud::draw_ray_fan(render::Canvas(*fan), fans, LEVEL_UP_FAN_BOX, LEVEL_UP_HUB_CENTRE,
                             LEVEL_UP_HUB_RADIUS_PX, LEVEL_UP_RAY_RADIUS_PX, LEVEL_UP_BASE_RULE);
    const SurfacePtr layer = testing::window_layer(k());
    for (const int frame : {1, 20, LEVEL_UP_FRAMES}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        clear_layer(*layer);
        draw_effects(render::Canvas(*layer), fringes, fans, timeline_at({level_up()}, frame));
        // Converted to device pixels once, because the comparison below runs over the device grid.
        const SDL_Rect reveal = render::device_rect(level_up_reveal_rect(frame), k());
        int differing = 0;
        for (int y = 0; y < layer->h; ++y) {
            for (int x = 0; x < layer->w; ++x) {
                const SDL_Point point{x, y};
                // Inside the reveal the layer must equal the fan at the same place, so the fan
                // stands still and is uncovered; outside it the pixel must be fully transparent.
                const Uint32 want = SDL_PointInRect(&point, &reveal) == SDL_TRUE
                                        ? testing::raw_pixel(*fan, x, y)
                                        : 0;
                differing += testing::raw_pixel(*layer, x, y) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
    // The first frame shows only the base rule; the last shows the rays too.
    clear_layer(*layer);
    draw_effects(render::Canvas(*layer), fringes, fans, timeline_at({level_up()}, 1));
    EXPECT_EQ(testing::painted(*layer, render_hud::EMBLEM_RAY_INK).count, 0);
    // Shows that the rays can be found in the full fan, so the count of 0 above is not just a
    // failed search.
    EXPECT_GT(testing::painted(*fan, render_hud::EMBLEM_RAY_INK).count, 0);
}

// Redrawing band by band under a clip, as a damaged frame is recomposited, gives the
// same layer as one full drawing, and every drawing hands its clip back.
TEST_P(EffectDrawing, DrawingBandByBandUnderAClipEqualsOneFullDrawing) {
    // The rows sit at the top of the playfield, where they overlap the solid block below, so the
    // marks land both on paint and on empty layer.
    const std::vector<Starter> everything = {clear_of({2, 3, 4, 5}), drop_on(5), level_up()};
    const Rect earlier_mark{392, 104, 312, 130};  // opaque blocks the fringes can land on
    // The drop runs only six frames, so it is active on each of these; frames 1 and 3 have the
    // flash and frame 6 has red rows with fringes.
    for (const int frame : {1, 3, 6}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const EffectTimeline timeline = timeline_at(everything, frame);
        const SurfacePtr full = testing::window_layer(k());
        const SurfacePtr banded = testing::window_layer(k());
        // Both layers must start out identical, or the final comparison would show differences
        // that the drawing did not cause.
        for (SDL_Surface* layer : {full.get(), banded.get()}) {
            render::fill(render::Canvas(*layer), theme::rgb("ink.blue"), earlier_mark);
        }
        draw_effects(render::Canvas(*full), fringes, fans, timeline);

        // Starts at 63, one above the sweep's top, to take in its fringe. The bands meet without
        // overlapping, as a translucent fringe drawn twice would come out denser, and their edges
        // fall inside cell rows, so marks are cut in the middle.
        for (int top = 63; top < render::LOGICAL_SIZE.h; top += render_field::CELL_PX) {
            const SDL_Rect band =
                render::device_rect(Rect{352, top, 394, render_field::CELL_PX}, k());
            SDL_SetClipRect(banded.get(), &band);
            SDL_Rect before{0, 0, 0, 0};
            // Read back from the surface and not taken from the band, because SDL trims a clip to
            // the surface when it is set.
            SDL_GetClipRect(banded.get(), &before);
            draw_effects(render::Canvas(*banded), fringes, fans, timeline);
            SDL_Rect after{0, 0, 0, 0};
            SDL_GetClipRect(banded.get(), &after);
            ASSERT_TRUE(SDL_RectEquals(&after, &before) == SDL_TRUE) << "band at " << top;
        }
        // Takes the last band's clip off the surface, so that nothing stays limited to it after
        // the loop.
        SDL_SetClipRect(banded.get(), nullptr);

        int differing_rows = 0;
        for (int y = 0; y < full->h; ++y) {
            const auto* a = static_cast<const Uint8*>(full->pixels) + y * full->pitch;
            const auto* b = static_cast<const Uint8*>(banded->pixels) + y * banded->pitch;
            // Compares the visible pixels only, four bytes each; any padding at the end of a row
            // is not part of the picture.
            differing_rows += std::memcmp(a, b, static_cast<std::size_t>(full->w) * 4) != 0;
        }
        EXPECT_EQ(differing_rows, 0);
    }
}

TEST_P(EffectDrawing, AnEmptyTimelineOrAClipAwayFromTheEffectsDrawsNothing) {
    const SurfacePtr layer = testing::window_layer(k());
    draw_effects(render::Canvas(*layer), fringes, fans, EffectTimeline{});
    // With no marks to account for anything, a single painted pixel is enough to fail.
    EXPECT_EQ(unexplained_pixels(*layer, {}), "");

    // This strip ends at x 299, left of the band sweep at 352 and of the bar, which on frame 2 is
    // jolted back to 388, so nothing may be painted.
    const SDL_Rect elsewhere = render::device_rect(Rect{0, 0, 300, 800}, k());
    SDL_SetClipRect(layer.get(), &elsewhere);
    draw_effects(render::Canvas(*layer), fringes, fans,
                 timeline_at({clear_of({21, 22, 23, 24}), drop_on(24), level_up()}, 2));
    SDL_SetClipRect(layer.get(), nullptr);
    EXPECT_EQ(unexplained_pixels(*layer, {}), "");
}

}  // namespace
}  // namespace ntk::effects
