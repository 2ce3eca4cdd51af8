/*
 * Checks the path from a scene to the window: a RenderStack composites layers, treatments and
 * plate onto a target, a FrameLoop paces and counts the composites, a FramePresenter decides
 * whether a push carries the damage or the whole frame, and a Display puts it in an SDL window.
 * Many checks compare two stacks pixel by pixel or read last_damage(), where absent means a full
 * composite and empty means nothing changed. Scenes share counters or state with the tests, so
 * changing a value changes a region's key. Functions that open a window return, closing it, before
 * the video subsystem is stopped.
 */
#include "shell/display.hpp"
#include "shell/frame_loop.hpp"
#include "shell/layers.hpp"
#include "shell/render_stack.hpp"
#include "shell/scene.hpp"
#include "shell/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "rules/errors.hpp"
#include "rules/game.hpp"
#include "rules/gravity.hpp"
#include "shell/fit.hpp"
#include "tests/shell/renderer_output.hpp"
#include "tests/support/expect_error.hpp"
#include "tests/support/fake_frame_timer.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/surface_helpers.hpp"

// SDL_Rect lives in the global namespace, so its comparison and printing must too.
inline bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    // Compares the four fields exactly, so Damage lists compared through it must match in order as
    // well as in content, and two empty rectangles at different places are unequal.
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Found by googletest through the argument's namespace; without it a failed comparison would print
// the rectangle's raw bytes.
inline void PrintTo(const SDL_Rect& rect, std::ostream* out) {
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.w << ", " << rect.h << ")";
}

namespace ntk::render {
namespace {

using testing::channel_distance;
using testing::make_surface;
using testing::pixel_rgb;

testing::SurfacePtr make_target(int k) {
    return make_surface(WINDOW_WIDTH * k, WINDOW_HEIGHT * k);
}

// The closure holds the token as a bare pointer, so callers pass string literals. The rectangle is
// in composition units, and the same operation therefore serves targets at either scale.
DrawOp fill_op(const char* token, Rect rect) {
    return [token, rect](SDL_Surface& surface) { fill(surface, theme::rgb(token), rect); };
}

using testing::same_pixels;
using testing::window_shows_scaled;

// Half-open on the right and bottom edges: x 10 with width 4 covers 10 to 13.
bool inside(const SDL_Rect& rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// A scene with one region whose key is read from a counter the test bumps.
struct CountedRegion {
    // Held by shared pointer because the region's key function takes its own share: a scene stays
    // valid when the CountedRegion is gone. Bumping the number changes the key alone, so a test
    // can cause damage without having to draw anything different.
    std::shared_ptr<std::int64_t> value = std::make_shared<std::int64_t>(0);
    Region region(Rect box) const {
        return Region{box, [v = value] { return RegionKey{*v}; }};
    }
};

// ---- Constants ---------------------------------------------------------------------

TEST(RenderLayers, ContentAndTreatmentLayersPartitionTheOrder) {
    // Both lists joined and sorted must equal the full order, so a layer missing from both or
    // listed in both fails. LAYER_ORDER itself has to be ascending for this comparison.
    std::vector<int> all(CONTENT_LAYERS.begin(), CONTENT_LAYERS.end());
    all.insert(all.end(), TREATMENT_LAYERS.begin(), TREATMENT_LAYERS.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, std::vector<int>(LAYER_ORDER.begin(), LAYER_ORDER.end()));
    EXPECT_EQ(LAYER_NAMES[LAYER_HALFTONE], "halftone");
    EXPECT_EQ(LAYER_NAMES[LAYER_TEXT], "text");
}

// ---- Construction and lookups ------------------------------------------------------

TEST(RenderStack, ScaleFollowsTheTargetAndOtherSizesAreRefused) {
    struct Case {
        int w, h;
        int scale;  // 0: refused
    };
    // 1920x1200 and 2048x1280 have the right shape but are 1.5 and 1.6 times the composition, and
    // only 1 and 2 are accepted. 2560x1599 is a single row short, and 800x1280 has its sides
    // exchanged.
    for (const Case c : {Case{1280, 800, 1}, Case{2560, 1600, 2}, Case{1920, 1200, 0},
                         Case{2048, 1280, 0}, Case{2560, 1599, 0}, Case{800, 1280, 0}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto target = make_surface(c.w, c.h);
        if (c.scale == 0) {
            EXPECT_THROW(RenderStack{*target}, std::invalid_argument);
            continue;
        }
        const RenderStack stack(*target, true);
        EXPECT_EQ(stack.scale(), c.scale);
        EXPECT_TRUE(stack.incremental());
        EXPECT_EQ(&stack.target(), target.get());
        // The plate and each content layer are surfaces of the target's own size with an alpha
        // channel, so they can be laid over one another without scaling, and parts nobody drew on
        // can stay clear.
        std::vector<SDL_Surface*> surfaces{&stack.red_plate()};
        for (const int index : CONTENT_LAYERS) {
            surfaces.push_back(&stack.layer(index));
        }
        for (SDL_Surface* surface : surfaces) {
            EXPECT_EQ(surface->w, c.w);
            EXPECT_EQ(surface->h, c.h);
            EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
        }
    }
}

TEST(RenderStack, LayerLooksUpContentLayersOnly) {
    auto target = make_target(1);
    RenderStack stack(*target);
    // 4, 5 and 6 are treatments applied to the accumulated frame and have no surface to hand out;
    // 9 and -1 lie just past either end of the order.
    for (const int index : {4, 5, 6, 9, -1}) {
        EXPECT_THROW(stack.layer(index), LookupError) << index;
    }
    // The text layer holds what the scene drew there, before any treatment landed.
    const Scene scene({.layers = {{LAYER_TEXT, fill_op("ink.black", {10, 10, 4, 4})}},
                       .flat_ink_box = NO_FLAT_INK_BOX});
    stack.composite(scene);
    // The ink covers 10 to 13, so (11, 11) is inside it and (20, 20) is not. The text layer is
    // clear there and the ground layer still has the bare page colour, so grain and halftone have
    // not been written back into the layers.
    EXPECT_EQ(pixel_rgb(stack.layer(LAYER_TEXT), 11, 11), theme::rgb("ink.black"));
    EXPECT_EQ(testing::pixel_alpha(stack.layer(LAYER_TEXT), 20, 20), 0);
    EXPECT_EQ(pixel_rgb(stack.layer(LAYER_GROUND), 20, 20), theme::rgb(PAGE_GROUND));
}

TEST(RenderErrors, MessagesAreExact) {
    auto target = make_target(1);
    auto wrong = make_surface(1920, 1200);
    RenderStack stack(*target);
    const Scene scene({.flat_ink_box = NO_FLAT_INK_BOX});
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { Scene({}); },
         "this scene declares no flat_ink_box: give the box kept clear of the halftone (the "
         "playfield inner box on a surface that has a playfield) or an explicit none on a "
         "surface that has none. There is no default, because an unstated box would either "
         "print the exclusion rectangle on a surface with no playfield or quietly halftone the "
         "playfield"},
        {[] {
             // The layers are given as 9, poster, halftone, and the message names L4 before L9:
             // the bad ones are reported together and in ascending order. The poster, though its
             // operation is null, is not among them.
             Scene({.layers = {{9, nullptr}, {LAYER_POSTER, nullptr}, {LAYER_HALFTONE, nullptr}},
                    .flat_ink_box = NO_FLAT_INK_BOX});
         },
         "a scene cannot draw into L4 (halftone), L9: only the content layers (0, 1, 2, 3, 7, 8) "
         "take a draw callable; L4/L5/L6 are texture passes the render stack applies over the "
         "accumulated frame"},
        {[] { Scene({.flat_ink_box = NO_FLAT_INK_BOX, .red_plate = [](SDL_Surface&) {}}); },
         "red_plate and red_plate_key are set together or not at all: registration_layer caches "
         "the displaced plate on the key and never inspects the pixels, so a plate under no key "
         "cannot be cached and a key with no plate names nothing"},
        {[] { Scene({.flat_ink_box = NO_FLAT_INK_BOX, .red_plate_key = "plate"}); },
         "red_plate and red_plate_key are set together or not at all: registration_layer caches "
         "the displaced plate on the key and never inspects the pixels, so a plate under no key "
         "cannot be cached and a key with no plate names nothing"},
        {[&] { RenderStack{*wrong}; },
         "the render target is 1920x1200, not 1280x800 (exactly twice that size, 2560x1600, is "
         "accepted too); every coordinate of the composition is pinned to that window"},
        {[&] { stack.layer(5); },
         "L5 is not a content layer; the content layers are (0, 1, 2, 3, 7, 8) and L4/L5/L6 are "
         "texture passes"},
        {[&] { FrameLoop(stack, 0); },
         "fps must be positive, got 0; an uncapped render loop has no fixed timestep and would "
         "spin a core for no extra frames on a 1280x800 fixed window"},
        {[&] { FrameLoop(stack, -5); },
         "fps must be positive, got -5; an uncapped render loop has no fixed timestep and would "
         "spin a core for no extra frames on a 1280x800 fixed window"},
        {[&] { FrameLoop(stack).run(scene, -1); },
         "the frame count must be absent or non-negative, got -1"},
        {[] { create_display(std::nullopt, "retina"); },
         "presentation must be \"hidpi\" or \"surface\", got 'retina'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::raised_message(c.call), c.message);
    }
}

TEST(RenderErrors, ExceptionTypesFollowTheHouseTable) {
    auto target = make_target(1);
    RenderStack stack(*target);
    EXPECT_THROW(Scene({}), std::invalid_argument);
    EXPECT_THROW(FrameLoop(stack, 0), std::invalid_argument);
    EXPECT_THROW(create_display(std::nullopt, "retina"), std::invalid_argument);
}

TEST(RenderErrors, AnUndeclaredBoxIsReportedBeforeBadLayers) {
    // Both faults are present, and the missing box must be the one reported. Searching with rfind
    // from position 0 accepts the text at the very start of the message only.
    const std::string message = testing::raised_message([] {
        Scene({.layers = {{LAYER_HALFTONE, nullptr}}});
    });
    EXPECT_EQ(message.rfind("this scene declares no flat_ink_box", 0), 0u) << message;
}

// ---- The incremental path ----------------------------------------------------------

TEST(RenderComposite, IncrementalPathAndCounting) {
    auto target = make_target(1);
    RenderStack stack(*target, true);
    CountedRegion counter;
    // Kept as fields so that several scenes with equal content can be built from one set; the
    // stack must still treat each as a different scene.
    const SceneFields fields{.layers = {{LAYER_PIECES, fill_op("ink.blue", {400, 120, 24, 24})}},
                             .flat_ink_box = PLAYFIELD_INNER_BOX,
                             .regions = {counter.region({392, 104, 312, 24})},
                             .incremental = true};
    const Scene scene(fields);

    EXPECT_EQ(&stack.composite(scene), target.get());
    EXPECT_EQ(stack.composites(), 1);
    EXPECT_FALSE(stack.last_damage().has_value()) << "the first composite is full";

    // Same scene, same key: the damage is present but empty. Empty says that the target is already
    // right, while absent says that the whole of it was drawn.
    stack.composite(scene);
    EXPECT_EQ(stack.composites(), 2) << "a composite that draws nothing still counts";
    ASSERT_TRUE(stack.last_damage().has_value());
    EXPECT_TRUE(stack.last_damage()->empty());

    *counter.value += 1;
    // Only the key changed, so the damage is exactly the region's box, although the blue square is
    // drawn in the same place as before.
    stack.composite(scene);
    ASSERT_TRUE(stack.last_damage().has_value());
    EXPECT_EQ(*stack.last_damage(), Damage({{392, 104, 312, 24}}));

    // The stack goes by the identity of the scene object and does not compare contents. Equal
    // fields here, and a copy below, both bring a full composite.
    const Scene same_content(fields);
    stack.composite(same_content);
    EXPECT_FALSE(stack.last_damage().has_value()) << "a new scene object composites in full";

    const Scene copy = same_content;
    stack.composite(copy);
    EXPECT_FALSE(stack.last_damage().has_value()) << "a copy is another object";

    SceneFields whole_fields = fields;
    // Either side can turn damage off: a scene with incremental false, or further down a stack
    // made with false, is drawn in full on each call even when nothing has changed.
    whole_fields.incremental = false;
    const Scene whole(whole_fields);
    for (int i = 0; i < 2; ++i) {
        stack.composite(whole);
        EXPECT_FALSE(stack.last_damage().has_value()) << "a non-incremental scene, call " << i;
    }
    // Three composites with the first scene, one with its twin, one with the copy and two with the
    // non-incremental scene.
    EXPECT_EQ(stack.composites(), 7);

    RenderStack full_only(*target, false);
    for (int i = 0; i < 2; ++i) {
        full_only.composite(scene);
        EXPECT_FALSE(full_only.last_damage().has_value()) << "a full-only stack, call " << i;
    }
}

// A drawing operation that fails leaves no clip behind, is not counted, and the half-drawn
// target is not trusted by the next composite of the same scene.
TEST(RenderComposite, AFailedDrawIsNotCountedAndForcesTheNextCompositeFull) {
    auto target = make_target(1);
    RenderStack stack(*target, true);
    CountedRegion counter;
    // A shared flag lets the drawer throw in one composite and work in the next without building a
    // new scene, which would itself force a full composite and hide the behaviour looked for.
    auto fail = std::make_shared<bool>(false);
    const Scene scene({.layers = {{LAYER_FIELD,
                                   [fail](SDL_Surface&) {
                                       if (*fail) {
                                           throw std::runtime_error("drawer failed");
                                       }
                                   }}},
                       .flat_ink_box = NO_FLAT_INK_BOX,
                       .regions = {counter.region({0, 0, 100, 100})},
                       .incremental = true});
    // Once during the first (full) composite, once during an incremental one.
    for (const bool after_a_good_frame : {false, true}) {
        SCOPED_TRACE(after_a_good_frame ? "incremental pass" : "full pass");
        // On the second round a good composite first makes the scene known to the stack, and the
        // bumped counter then gives the failing one damage to redraw. With an empty damage the
        // drawer would have no reason to run.
        if (after_a_good_frame) {
            stack.composite(scene);
            *counter.value += 1;
        }
        const std::int64_t before = stack.composites();
        *fail = true;
        EXPECT_THROW(stack.composite(scene), std::runtime_error);
        EXPECT_EQ(stack.composites(), before);
        SDL_Rect clip{0, 0, 0, 0};
        // SDL reports the whole surface when no clip is set. A clip left behind by the exception
        // would silently cut later drawing to an old damage rectangle.
        for (SDL_Surface* surface : {target.get(), &stack.layer(LAYER_FIELD), &stack.red_plate()}) {
            SDL_GetClipRect(surface, &clip);
            EXPECT_EQ(clip, (SDL_Rect{0, 0, surface->w, surface->h}));
        }
        *fail = false;
        // The counter has not moved since the failure. If the stack had kept the new key or still
        // took the target as current, it would go on from a half-drawn frame; the absent damage
        // shows that it starts over.
        stack.composite(scene);
        EXPECT_FALSE(stack.last_damage().has_value()) << "the half-drawn frame is redrawn whole";
    }
}

// ---- Damage ------------------------------------------------------------------------

TEST(RenderDamage, GrowsForThePlateThenClipsAndDrops) {
    struct Case {
        const char* what;
        bool plate;
        int k;
        Rect box;
        Damage expected;
    };
    // With a plate, the box is joined with itself moved by the registration offset, two right and
    // one up: {100, 100, 10, 10} and {102, 99, 10, 10} span {100, 99, 12, 11}. The result is
    // multiplied by k and cut to the target. At the top edge the row at -1 is lost, which leaves a
    // height of 10. At x 1280 the growth goes further right, so nothing remains and the rectangle
    // is dropped.
    const std::vector<Case> cases = {
        {"plain", false, 1, {100, 100, 10, 10}, {{100, 100, 10, 10}}},
        {"plain at k=2", false, 2, {100, 100, 10, 10}, {{200, 200, 20, 20}}},
        {"plate grows up and right", true, 1, {100, 100, 10, 10}, {{100, 99, 12, 11}}},
        {"plate at k=2", true, 2, {100, 100, 10, 10}, {{200, 198, 24, 22}}},
        {"plate at the top edge", true, 1, {0, 0, 10, 10}, {{0, 0, 12, 10}}},
        {"partly outside", false, 1, {1275, -5, 20, 10}, {{1275, 0, 5, 5}}},
        {"wholly outside", false, 1, {1300, 0, 10, 10}, {}},
        {"plate reaches in from outside", true, 1, {1280, 10, 10, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = make_target(c.k);
        RenderStack stack(*target, true);
        CountedRegion counter;
        SceneFields fields{.flat_ink_box = NO_FLAT_INK_BOX,
                           .regions = {counter.region(c.box)},
                           .incremental = true};
        // The plate's ink lies far from the boxes, so the growth depends on the scene having a
        // plate and not on where it prints. Plate and key are set together, as the Scene refuses
        // one without the other.
        if (c.plate) {
            fields.red_plate = fill_op("ink.red", {600, 600, 10, 10});
            fields.red_plate_key = "damage-test-plate";
        }
        const Scene scene(fields);
        stack.composite(scene);
        *counter.value += 1;
        stack.composite(scene);
        ASSERT_TRUE(stack.last_damage().has_value());
        EXPECT_EQ(*stack.last_damage(), c.expected);
    }
}

TEST(RenderDamage, OnlyChangedRegionsAreRedrawnAndMerged) {
    auto target = make_target(1);
    RenderStack stack(*target, true);
    // The first two boxes lie two units apart and the third far away. When the third changes
    // alone, its box comes back by itself; when the first two change, their 22x10 span comes back
    // as one rectangle.
    CountedRegion a, b, c;
    const Scene scene({.flat_ink_box = NO_FLAT_INK_BOX,
                       .regions = {a.region({0, 0, 10, 10}), b.region({12, 0, 10, 10}),
                                   c.region({500, 500, 10, 10})},
                       .incremental = true});
    stack.composite(scene);
    *c.value += 1;
    stack.composite(scene);
    EXPECT_EQ(*stack.last_damage(), Damage({{500, 500, 10, 10}}));
    *a.value += 1;
    *b.value += 1;
    stack.composite(scene);
    EXPECT_EQ(*stack.last_damage(), Damage({{0, 0, 22, 10}}));
}

TEST(RenderDamage, MergeExamples) {
    struct Case {
        const char* what;
        Damage given;
        Damage merged;
    };
    // Two rectangles merge when their bounding box is at most a quarter larger than the area they
    // cover: two of 100 allow 250, so a span of 220 merges and one of 300 does not. In the third
    // case the first and last merge into 30x10, and only then does the middle one fit, in a 40x10
    // box that is exactly filled. Positions in the list are part of the result.
    const std::vector<Case> cases = {
        {"close neighbours merge (220 <= 250)",
         {{0, 0, 10, 10}, {12, 0, 10, 10}},
         {{0, 0, 22, 10}}},
        {"distant neighbours stay apart (300 > 250)",
         {{0, 0, 10, 10}, {20, 0, 10, 10}},
         {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {"a merge enables a further merge",
         {{0, 0, 10, 10}, {30, 0, 10, 10}, {10, 0, 20, 10}},
         {{0, 0, 40, 10}}},
        {"overlap counts once", {{0, 0, 10, 10}, {5, 0, 10, 10}}, {{0, 0, 15, 10}}},
        {"the merged rectangle takes the first one's place",
         {{100, 100, 5, 5}, {0, 0, 10, 10}, {500, 0, 5, 5}, {10, 0, 10, 10}},
         {{100, 100, 5, 5}, {0, 0, 20, 10}, {500, 0, 5, 5}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_merge_damage(c.given), c.merged) << c.what;
    }
}

TEST(RenderDamage, PassBandsTileTheRectangleInWholeRowsWithinTheBudget) {
    const int rows_at_full_width = PASS_BAND_PIXELS / 2560;
    struct Case {
        const char* what;
        SDL_Rect rect;
        Damage bands;
    };
    // A band holds as many whole rows as fit the pixel budget. A rectangle wider than the budget
    // would come to zero rows a band, so one row is the least and the tiling still covers all of
    // it. Zero width yields an empty list, not an empty band.
    const std::vector<Case> cases = {
        {"a small rectangle is one band", {10, 20, 30, 40}, {{10, 20, 30, 40}}},
        {"a full-width strip is cut into bands of whole rows, the last one short",
         {0, 100, 2560, 2 * rows_at_full_width + 3},
         {{0, 100, 2560, rows_at_full_width},
          {0, 100 + rows_at_full_width, 2560, rows_at_full_width},
          {0, 100 + 2 * rows_at_full_width, 2560, 3}}},
        {"a row wider than the budget is still a band of one row",
         {0, 0, PASS_BAND_PIXELS + 1, 2},
         {{0, 0, PASS_BAND_PIXELS + 1, 1}, {0, 1, PASS_BAND_PIXELS + 1, 1}}},
        {"an empty rectangle has no bands", {5, 5, 0, 10}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_pass_bands(c.rect), c.bands) << c.what;
    }
}

// ---- Incremental equals full -------------------------------------------------------

// A toy play screen: eight bands of the playfield each in one ink, a marker square that
// moves between them, a readout bar under a text box, and a constant red plate.
struct ToyState {
    std::array<int, 8> band_ink{};
    int marker_band = 0;
    int marker_col = 0;
    // Counted in steps of ten units: 3 draws a bar 30 long, and 12, the largest that change_toy()
    // sets, fills the 120 of the text box.
    int readout = 3;
};

constexpr std::array<const char*, 4> TOY_INKS = {"ink.blue", "ink.amber", "ink.black",
                                                 "paper.bone"};
constexpr int TOY_BAND_H = 78;
constexpr Rect TOY_READOUT{800, 300, 120, 40};
constexpr Rect TOY_PLATE_MARK{120, 200, 60, 30};

// Bands share edges without overlapping: each starts 78 below the one before, so the eight cover
// 624 units, and changing one need not redraw another.
Rect toy_band(int band) {
    return {PLAYFIELD_INNER_BOX.x, PLAYFIELD_INNER_BOX.y + band * TOY_BAND_H, PLAYFIELD_INNER_BOX.w,
            TOY_BAND_H};
}

// Builds a scene that reads the state through a shared pointer each time it is drawn. The scene
// can thus stay the same object while the state moves on, which is what lets a stack composite it
// incrementally. The rule to keep when adding to it: whatever can change inside a region's box
// must be part of that region's key.
Scene toy_scene(const std::shared_ptr<ToyState>& state) {
    SceneFields fields{
        .layers =
            {
                {LAYER_GROUND, fill_op("paper.bone", {40, 40, 300, 700})},
                {LAYER_POSTER, fill_op("ink.red", TOY_PLATE_MARK)},
                {LAYER_FIELD,
                 [state](SDL_Surface& s) {
                     for (int band = 0; band < 8; ++band) {
                         fill(s, theme::rgb(TOY_INKS[state->band_ink[band] % 4]), toy_band(band));
                     }
                 }},
                {LAYER_PIECES,
                 [state](SDL_Surface& s) {
                     // The marker starts 10 below the band's top and is 24 high, so it stays
                     // inside the band's 78 units and hence inside the region whose key names it.
                     const Rect band = toy_band(state->marker_band);
                     fill(s, theme::rgb("ink.orange"),
                          Rect{band.x + state->marker_col * 24, band.y + 10, 24, 24});
                 }},
                {LAYER_TEXT,
                 [state](SDL_Surface& s) {
                     fill(s, theme::rgb("ink.black"),
                          Rect{TOY_READOUT.x, TOY_READOUT.y, 10 * state->readout, 20});
                 }},
            },
        .flat_ink_box = PLAYFIELD_INNER_BOX,
        .red_plate = fill_op("ink.red", TOY_PLATE_MARK),
        .red_plate_key = "toy-plate",
        .text_boxes = {TOY_READOUT},
        .incremental = true,
    };
    for (int band = 0; band < 8; ++band) {
        fields.regions.push_back(
            Region{toy_band(band), [state, band] {
                       // The marker's column counts only for the band that holds it; for the
                       // others -1, which is no column, takes its place. A move from band 2 to
                       // band 5 therefore changes both keys, which clears the old square and draws
                       // the new one, and leaves the other six bands alone.
                       const bool here = state->marker_band == band;
                       return RegionKey{state->band_ink[band], here ? state->marker_col : -1};
                   }});
    }
    fields.regions.push_back(Region{TOY_READOUT, [state] { return RegionKey{state->readout}; }});
    return Scene(std::move(fields));
}

void change_toy(ToyState& state, std::mt19937& random) {
    // Raw generator values are reduced with % and no distribution object is used: the standard
    // fixes the sequence of std::mt19937 but lets distributions differ between libraries. A
    // failing frame can thus be repeated elsewhere. A chosen value may equal the old one, and then
    // nothing is redrawn.
    switch (random() % 4) {
        case 0:
            state.band_ink[random() % 8] = static_cast<int>(random() % 4);
            break;
        case 1:
            state.marker_col = static_cast<int>(random() % 12);
            state.marker_band = static_cast<int>(random() % 8);
            break;
        case 2:
            state.readout = static_cast<int>(random() % 13);
            break;
        default:  // nothing changed this frame
            break;
    }
}

class IncrementalEqualsFull : public ::testing::TestWithParam<int> {};

TEST_P(IncrementalEqualsFull, AfterEveryChange) {
    const int k = GetParam();
    auto incremental_target = make_target(k);
    auto full_target = make_target(k);
    RenderStack incremental(*incremental_target, true);
    RenderStack full(*full_target, false);
    auto state = std::make_shared<ToyState>();
    // One scene object goes to both stacks: the first may redraw by damage, the second redraws in
    // full, and their targets must agree in each frame. The state changes only after both have
    // composited it.
    const Scene scene = toy_scene(state);
    std::mt19937 random(7);
    int redrawn = 0;
    for (int frame = 0; frame < 30; ++frame) {
        incremental.composite(scene);
        full.composite(scene);
        ASSERT_TRUE(same_pixels(*incremental_target, *full_target)) << "frame " << frame;
        // Frame 0 is full on both stacks and proves nothing about damage. From then on damage must
        // be present, and the frames where it is not empty are counted, since a run in which
        // nothing changed would pass without testing anything.
        if (frame > 0) {
            ASSERT_TRUE(incremental.last_damage().has_value());
            redrawn += incremental.last_damage()->empty() ? 0 : 1;
        }
        change_toy(*state, random);
    }
    EXPECT_GE(redrawn, 10) << "the sequence must exercise the incremental path";
}

INSTANTIATE_TEST_SUITE_P(BothScales, IncrementalEqualsFull, ::testing::Values(1, 2));

// ---- Treatments --------------------------------------------------------------------

struct Deviation {
    int darker = 0;    // largest drop below the ground in any channel
    int brighter = 0;  // largest rise above it
    long changed = 0;  // pixels not equal to the ground
};

// Scans an area given in composition units, turned into device pixels by device_rect(), and keeps
// the extremes over the three channels. Both extremes start at 0, so an area that is only darker
// than the ground reports 0 for brighter.
Deviation deviation_from(const SDL_Surface& surface, const theme::RGB& ground, const Rect& area,
                         int k) {
    Deviation d;
    const SDL_Rect device = device_rect(area, k);
    for (int y = device.y; y < device.y + device.h; ++y) {
        for (int x = device.x; x < device.x + device.w; ++x) {
            const theme::RGB p = pixel_rgb(surface, x, y);
            d.darker = std::max({d.darker, ground.r - p.r, ground.g - p.g, ground.b - p.b});
            d.brighter = std::max({d.brighter, p.r - ground.r, p.g - ground.g, p.b - ground.b});
            d.changed += p == ground ? 0 : 1;
        }
    }
    return d;
}

TEST(RenderTreatments, TheFlatInkBoxGetsNoDotsAndQuietGrain) {
    // Grain at alpha a moves a channel by at most amplitude * a; the halftone dots darken
    // by far more than either grain.
    const int quiet_reach =
        static_cast<int>(std::ceil(textures::GRAIN_AMPLITUDE * textures::GRAIN_ALPHA_QUIET));
    const int dot_depth = 10;
    const theme::RGB cream = theme::rgb(PAGE_GROUND);
    const Rect outside{40, 104, 312, 624};
    for (const int k : {1, 2}) {
        SCOPED_TRACE("k=" + std::to_string(k));
        auto target = make_target(k);
        RenderStack stack(*target);

        // No layer is drawn, so the target shows the page ground and the treatments alone, and any
        // departure from cream is due to them.
        stack.composite(Scene({.flat_ink_box = PLAYFIELD_INNER_BOX}));
        const Deviation box = deviation_from(*target, cream, PLAYFIELD_INNER_BOX, k);
        EXPECT_LE(box.darker, quiet_reach) << "no halftone dot inside the box";
        EXPECT_LE(box.brighter, quiet_reach) << "grain inside the box is the quiet one";
        EXPECT_GT(box.changed, 0) << "the box is grained, not left bare";
        const Deviation around = deviation_from(*target, cream, outside, k);
        EXPECT_GT(around.darker, dot_depth) << "dots outside the box";
        EXPECT_GT(around.brighter, quiet_reach) << "full grain outside the box";

        // The same area is measured again without a declared box. Dots and full grain now appear
        // in it, so it was the box, and not the place, that kept them out above.
        stack.composite(Scene({.flat_ink_box = NO_FLAT_INK_BOX}));
        const Deviation open = deviation_from(*target, cream, PLAYFIELD_INNER_BOX, k);
        EXPECT_GT(open.darker, dot_depth) << "with no box the playfield is dotted";
        EXPECT_GT(open.brighter, quiet_reach) << "with no box the grain is full everywhere";
    }
}

TEST(RenderTreatments, ATextBoxRegrainsOnlyInsideItself) {
    const Rect text_box{800, 300, 120, 40};
    auto with_target = make_target(1);
    auto without_target = make_target(1);
    RenderStack with_box(*with_target);
    RenderStack without_box(*without_target);
    // The two scenes have the same lettering and differ by the declared text box alone, so any
    // differing pixel comes from what that box adds. Outside it one such pixel fails the test;
    // inside, more than half of the 120 * 40 = 4800 must differ.
    const SceneFields fields{.layers = {{LAYER_TEXT, fill_op("ink.black", {805, 305, 100, 30})}},
                             .flat_ink_box = PLAYFIELD_INNER_BOX};
    SceneFields boxed = fields;
    boxed.text_boxes = {text_box};
    with_box.composite(Scene(boxed));
    without_box.composite(Scene(fields));

    const SDL_Rect box = device_rect(text_box, 1);
    long differing_inside = 0;
    for (int y = 0; y < with_target->h; ++y) {
        for (int x = 0; x < with_target->w; ++x) {
            const bool differs = pixel_rgb(*with_target, x, y) != pixel_rgb(*without_target, x, y);
            if (!inside(box, x, y)) {
                ASSERT_FALSE(differs) << "at " << x << ", " << y;
            }
            differing_inside += differs ? 1 : 0;
        }
    }
    EXPECT_GT(differing_inside * 2, static_cast<long>(box.w) * box.h);
}

TEST(RenderTreatments, TheRedPlateFringesUpAndRightButNeverOverText) {
    const Rect mark{600, 300, 40, 30};
    // The mark ends at x 640 and the displaced plate at 642, so this lettering lies on ten rows of
    // the two-column fringe. Those pixels must come out as in the scene without a plate.
    const Rect text{640, 310, 10, 10};  // covers part of the right fringe
    for (const int k : {1, 2}) {
        SCOPED_TRACE("k=" + std::to_string(k));
        const SceneFields plain{.layers = {{LAYER_POSTER, fill_op("ink.red", mark)},
                                           {LAYER_TEXT, fill_op("ink.black", text)}},
                                .flat_ink_box = NO_FLAT_INK_BOX};
        SceneFields plated = plain;
        plated.red_plate = fill_op("ink.red", mark);
        plated.red_plate_key = "fringe-test-plate";
        auto plain_target = make_target(k);
        auto plated_target = make_target(k);
        RenderStack(*plain_target).composite(Scene(plain));
        RenderStack(*plated_target).composite(Scene(plated));

        const render::Offset d = textures::REGISTRATION_OFFSET;
        const SDL_Rect true_mark = device_rect(mark, k);
        const SDL_Rect displaced = device_rect(Rect{mark.x + d.x, mark.y + d.y, mark.w, mark.h}, k);
        const SDL_Rect lettering = device_rect(text, k);
        long fringe = 0;
        for (int y = 0; y < plain_target->h; ++y) {
            for (int x = 0; x < plain_target->w; ++x) {
                const bool differs =
                    pixel_rgb(*plain_target, x, y) != pixel_rgb(*plated_target, x, y);
                // The plate shows where the displaced mark reaches past the true one and no
                // lettering lies on top. Pixels within the true mark are held to neither check, as
                // there the plate prints over ink of its own colour.
                const bool in_fringe =
                    inside(displaced, x, y) && !inside(true_mark, x, y) && !inside(lettering, x, y);
                if (in_fringe) {
                    ASSERT_TRUE(differs) << "fringe missing at " << x << ", " << y;
                    ++fringe;
                } else if (!inside(true_mark, x, y)) {
                    ASSERT_FALSE(differs) << "plate shows at " << x << ", " << y;
                }
            }
        }
        // Two columns along the right edge and one row along the top, less the lettering.
        const long right = 2L * k * mark.h * k;
        // The displaced mark is {602, 299, 40, 30}. Its right edge gives 2 * 30 = 60 pixels, its
        // top row the 38 not already counted there, and the lettering hides 2 * 10 = 20, which
        // leaves 78. At k = 2 both dimensions double and the result is 312.
        const long top = 1L * k * (mark.w - 2) * k;
        const long covered = 2L * k * text.h * k;
        EXPECT_EQ(fringe, right + top - covered);
    }
}

// ---- The scrim and the card over it ------------------------------------------------

constexpr Rect TOY_CARD{400, 240, 480, 260};
// An alpha of 153 in 255 is 60 percent, so the toy scene still shows through, and a mistake in the
// frame under the scrim can be seen in the comparison.
constexpr SDL_Color TOY_SCRIM{20, 22, 26, 153};

// Selects how one picture is put together, so that two ways of building it can be compared. The
// defaults are the plain way: scrim and card both drawn into the overlay, and nothing declared to
// the stack.
struct ToyCard {
    bool stack_lays_scrim = false;  // else the overlay draws it under the card
    bool declared_opaque = false;   // the card's box named as opaque
    std::optional<Rect> hole{};     // a clear window cut in the card
};

// The toy scene under a card at L8.
Scene toy_under_card(const std::shared_ptr<ToyState>& state, const ToyCard& card) {
    const Scene toy = toy_scene(state);
    SceneFields fields{.layers = toy.layers(),
                       .flat_ink_box = PLAYFIELD_INNER_BOX,
                       .red_plate = toy.red_plate(),
                       .red_plate_key = toy.red_plate_key(),
                       .text_boxes = toy.text_boxes(),
                       .regions = toy.regions(),
                       .incremental = true};
    fields.layers[LAYER_OVERLAY] = [card](SDL_Surface& s) {
        if (!card.stack_lays_scrim) {
            // Without a rectangle the fill covers the whole layer, so it has to come first or it
            // would cover the card.
            fill(s, TOY_SCRIM);
        }
        fill(s, theme::rgb("paper.cream"), TOY_CARD);
        fill(s, theme::rgb("ink.black"), Rect{TOY_CARD.x + 20, TOY_CARD.y + 20, 200, 12});
        if (card.hole) {
            // Writes fully transparent pixels, so the hole opens onto what lies under the overlay.
            // It would also cut through a scrim drawn by this function, which is why both cards
            // that have a hole leave the scrim to the stack.
            fill(s, SDL_Color{0, 0, 0, 0}, *card.hole);
        }
    };
    if (card.stack_lays_scrim) {
        fields.scrim = TOY_SCRIM;
    }
    if (card.declared_opaque) {
        fields.opaque_overlay_box = TOY_CARD;
    }
    return Scene(std::move(fields));
}

// Composites the toy under both cards as its state changes, the first incrementally and
// the second in full every time, and compares every frame.
void expect_the_same_frames(const ToyCard& incremental_card, const ToyCard& full_card) {
    // Both scenes read one state, which changes only after both have composited it, so a
    // difference can come from the cards or from the damage but not from the content. The
    // generator is seeded anew inside the loop, so both scales see the same twelve frames.
    for (const int k : {1, 2}) {
        SCOPED_TRACE("k=" + std::to_string(k));
        auto incremental_target = make_target(k);
        auto full_target = make_target(k);
        RenderStack incremental(*incremental_target, true);
        RenderStack full(*full_target, false);
        auto state = std::make_shared<ToyState>();
        const Scene incremental_scene = toy_under_card(state, incremental_card);
        const Scene full_scene = toy_under_card(state, full_card);
        std::mt19937 random(11);
        for (int frame = 0; frame < 12; ++frame) {
            incremental.composite(incremental_scene);
            full.composite(full_scene);
            ASSERT_TRUE(same_pixels(*incremental_target, *full_target)) << "frame " << frame;
            change_toy(*state, random);
        }
    }
}

TEST(RenderOverlay, TheStacksScrimUnderAnOpaqueCardIsTheScrimDrawnIntoTheOverlay) {
    // The second card is all defaults and draws its own scrim. Equal frames mean that leaving the
    // scrim to the stack and declaring the card opaque change how the picture is built, but no
    // pixel of it.
    expect_the_same_frames({.stack_lays_scrim = true, .declared_opaque = true}, {});
}

// The declared box only spares work: where the card is not opaque after all, the frame
// under it is built as if nothing had been declared.
TEST(RenderOverlay, AnOpaqueBoxTheCardDoesNotFillChangesNoPixel) {
    const Rect hole{TOY_CARD.x + 40, TOY_CARD.y + 100, 120, 60};  // over the field bands
    // Both cards have the same hole over the changing bands and differ only in the declaration. If
    // the stack left out the frame beneath the declared box, the hole would show missing or
    // outdated bands.
    expect_the_same_frames({.stack_lays_scrim = true, .declared_opaque = true, .hole = hole},
                           {.stack_lays_scrim = true, .hole = hole});
}

// ---- The frame loop ----------------------------------------------------------------

// Hands out the given elapsed times in turn and records the caps it was ticked with.
class FakeClock final : public FrameClock {
  public:
    explicit FakeClock(std::deque<double> times) : times_(std::move(times)) {}
    double tick(int fps) override {
        caps.push_back(fps);
        // Once the queue is empty each tick takes 16 ms, so a test need not script a time for each
        // frame.
        const double next = times_.empty() ? 16.0 : times_.front();
        if (!times_.empty()) {
            times_.pop_front();
        }
        return next;
    }
    std::vector<int> caps;

  private:
    std::deque<double> times_;
};

// Order of declaration is order of construction: the stack refers to the target and the loop to
// the stack, and they are destroyed in reverse. The four scripted times differ, so a sum or a list
// shows which ticks were used.
struct LoopFixture : ::testing::Test {
    testing::SurfacePtr target = make_target(1);
    RenderStack stack{*target, true};
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(std::deque<double>{17, 16, 18, 15});
    FrameLoop loop{stack, 30, clock};
    // Incremental but without regions: the first composite is full, and later ones find nothing to
    // redraw yet still count.
    const Scene scene{{.flat_ink_box = NO_FLAT_INK_BOX, .incremental = true}};
};

TEST_F(LoopFixture, KeepsItsCapAndClock) {
    EXPECT_EQ(loop.fps(), 30);
    EXPECT_EQ(&loop.stack(), &stack);
    EXPECT_EQ(loop.clock().get(), clock.get());
    const FrameLoop rebuilt(stack, loop.fps(), loop.clock());
    EXPECT_EQ(rebuilt.clock().get(), clock.get());
    EXPECT_NE(FrameLoop(stack).clock(), nullptr) << "a default clock is made";
    EXPECT_EQ(FrameLoop(stack).fps(), RENDER_TARGET_FPS);
}

TEST_F(LoopFixture, ZeroFramesCompositesNothing) {
    const FrameStats stats = loop.run(scene, 0);
    EXPECT_EQ(stats.frames, 0);
    EXPECT_EQ(stack.composites(), 0);
}

TEST_F(LoopFixture, CompositesExactlyTheFramesAskedFor) {
    const FrameStats stats = loop.run(scene, 3);
    EXPECT_EQ(stats.frames, 3);
    EXPECT_EQ(stack.composites(), 3);
    EXPECT_EQ(stats.fps_cap, 30);
    // The clock ticked three times, as its caps show, but the time is summed only when there is a
    // callback to take it.
    EXPECT_EQ(stats.simulated_ms, 0.0) << "no callback, nothing simulated";
    EXPECT_FALSE(stats.display_changed);
    EXPECT_EQ(clock->caps, (std::vector<int>{30, 30, 30}));
}

TEST_F(LoopFixture, TheCallbackRunsBeforeEachCompositeAndCanStopTheRun) {
    std::vector<std::int64_t> indices;
    std::vector<double> times;
    std::vector<std::int64_t> composited_before;
    // The loop ticks, calls back and then composites. At index 2 the callback has already been
    // handed 18 ms when it refuses, so simulated_ms is 17 + 16 + 18 = 51 although only two frames
    // are drawn. That composited_before equals the index puts the callback ahead of the composite.
    const FrameStats stats = loop.run(scene, std::nullopt, [&](std::int64_t index, double dt) {
        indices.push_back(index);
        times.push_back(dt);
        composited_before.push_back(stack.composites());
        return index < 2;
    });
    EXPECT_EQ(stats.frames, 2) << "the refused frame is neither composited nor counted";
    EXPECT_EQ(stack.composites(), 2);
    EXPECT_EQ(indices, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(times, (std::vector<double>{17, 16, 18}));
    EXPECT_EQ(composited_before, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(stats.simulated_ms, 17 + 16 + 18);
}

TEST_F(LoopFixture, ACallbackThatRefusesAtOnceYieldsNoFrames) {
    const FrameStats stats = loop.run(scene, 5, [](std::int64_t, double) { return false; });
    EXPECT_EQ(stats.frames, 0);
    EXPECT_EQ(stats.simulated_ms, 17);
    EXPECT_EQ(stack.composites(), 0);
}

TEST_F(LoopFixture, TheStackRemembersTheSceneAcrossRuns) {
    loop.run(scene, 1);
    EXPECT_FALSE(stack.last_damage().has_value());
    // The memory of the last scene sits in the stack and not in a run of the loop, so a second run
    // with the same scene goes on from damage.
    loop.run(scene, 1);
    EXPECT_TRUE(stack.last_damage().has_value()) << "the next run starts incremental";
}

// ---- The frame clock ---------------------------------------------------------------

using testing::FakeFrameTimer;

// Microseconds from whole milliseconds, for the tables below.
std::int64_t ms_us(double ms) {
    // Rounded and not cut off, as a product such as 16.4 * 1000 need not come out as a whole
    // number in floating point.
    return std::llround(ms * 1000);
}

TEST(FrameClockPacing, WaitsUntilTheDueMillisecondAndReportsTheWholeMilliseconds) {
    struct Case {
        int fps;
        std::int64_t gone_us;  // since the clock was made, before its first tick
        std::vector<std::int64_t> waits_us;
        double elapsed_ms;
    };
    // A wait ends on the whole millisecond nearest the due time: at 60 fps 16.67 becomes 17, at 30
    // fps 33.33 becomes 33, at 144 fps 6.94 becomes 7. The clock waits for what is left of it,
    // such as 17 - 5 = 12, and the first tick reports the whole milliseconds since the clock was
    // made.
    const Case cases[] = {
        {60, ms_us(5), {ms_us(12)}, 17},  // due at 16.67 ms: the wait ends as its 17th begins
        {60, 0, {ms_us(17)}, 17},
        {60, ms_us(16.4), {ms_us(0.6)}, 17},  // a wait shorter than a millisecond
        {60, ms_us(17), {}, 17},              // the period is already gone: no wait
        {60, ms_us(40.3), {}, 40},  // a slow frame is reported as it was, whole, unclamped
        {30, ms_us(10), {ms_us(23)}, 33},
        {144, ms_us(2), {ms_us(5)}, 7},
        {0, ms_us(3), {}, 3},  // no cap, no wait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.gone_us) + " us gone");
        FakeFrameTimer fake;
        SteadyFrameClock clock(fake.timer());
        fake.now_us += c.gone_us;
        EXPECT_EQ(clock.tick(c.fps), c.elapsed_ms);
        EXPECT_EQ(fake.waits_us, c.waits_us);
    }
}

TEST(FrameClockPacing, ASecondOfFramesReportsExactlyASecondAndTheGameRunsSixtyTicks) {
    // Whatever each frame's work and however late each wake-up (under a millisecond), the
    // frames keep to the exact period: sixty of them end on the second, and a game handed
    // their times runs sixty ticks. A clock that rounded the period to whole milliseconds
    // would run sixty-two (16 ms) or fifty-eight (17 ms) frames in that second.
    FakeFrameTimer fake;
    fake.max_random_late_us = 900;
    std::mt19937 work(3);
    SteadyFrameClock clock(fake.timer());
    game::Game game(5);
    double reported = 0;
    int ticks = 0;
    for (int frame = 0; frame < RENDER_TARGET_FPS; ++frame) {
        const double dt = clock.tick(RENDER_TARGET_FPS);
        // The due times round to 17, 33, 50, 67, 83, 100 and so on, so the steps repeat as 17, 16,
        // 17. Forty steps of 17 and twenty of 16 make the 1000 asserted below.
        EXPECT_TRUE(dt == 16 || dt == 17) << "frame " << frame << " took " << dt;
        reported += dt;
        ticks += game.advance(dt);
        // Work of at most 12 ms and a wake-up less than 1 ms late together stay below the period
        // of 16.67 ms, so no frame overruns and the schedule is kept throughout.
        fake.now_us += std::uniform_int_distribution<std::int64_t>(0, ms_us(12))(work);
    }
    EXPECT_EQ(reported, 1000);
    EXPECT_EQ(ticks, gravity::SIM_TICK_HZ);
}

TEST(FrameClockPacing, NoTimeIsLostAndAFrameLateByAPeriodIsNotCaughtUp) {
    FakeFrameTimer fake;
    SteadyFrameClock clock(fake.timer());  // the first tick measures from here
    const std::int64_t made_us = fake.now_us;
    double reported = 0;

    fake.late_us = ms_us(2.5);  // every wait comes back late; the late time is reported
    // The wait of 17 comes back at 19.5, of which 19 whole milliseconds are reported; the half is
    // not dropped but shows up in later readings.
    reported += clock.tick(60);
    EXPECT_EQ(reported, 19);
    // The wait is measured from the schedule and not from the late wake-up: 33 - 19.5 = 13.5. It
    // is late by 2.5 again and ends at 35.5, for a total of 35.
    reported += clock.tick(60);  // due at 33.33: the next frame keeps to the period
    EXPECT_EQ(reported, 35);
    fake.late_us = 0;

    fake.now_us += ms_us(40);  // a frame that took longer than a period
    // The time is now 75.5, far beyond the next due time, so there is no wait and the schedule
    // starts again from here: 75.5 + 16.67 = 92.17, rounded to 92, a wait of 16.5. Keeping the old
    // schedule would have brought short frames in a row to catch up.
    reported += clock.tick(60);
    EXPECT_EQ(reported, 75) << "reported as it was, without a wait";
    reported += clock.tick(60);  // one whole period from the late frame, not a short one
    EXPECT_EQ(reported, 92);

    EXPECT_EQ(fake.waits_us, (std::vector<std::int64_t>{ms_us(17), ms_us(13.5), ms_us(16.5)}));
    // Integer division leaves the whole milliseconds gone by since the clock was made. The reports
    // add up to the same number, so the fractions missing from single reports were carried over.
    EXPECT_EQ(reported, static_cast<double>((fake.now_us - made_us) / 1000));
}

TEST(FrameClockPacing, AnAimedTickIsHeldNearTheFramePeriodAndTheNextKeepsTheAim) {
    struct Case {
        double aim_ms;
        double aimed_reading;  // the tick after the aim, in milliseconds since the clock was made
        double next_reading;   // and the one after it, a period later
    };
    // An aim is held within 1.5 ms of the period: 30 becomes 18.17, and 17 + 18.17 = 35.17 is read
    // as 35; 2 becomes 15.17 and gives 32.17, read as 32. The tick after it adds a plain period to
    // the aimed time, not to the rounded reading: 33.9 + 16.67 = 50.57, read as 51.
    const Case cases[] = {
        {16.9, 34, 51},  // 17 + 16.9 = 33.9, read as the 34th millisecond
        {30, 35, 52},    // held to 16.67 + 1.5
        {2, 32, 49},     // held to 16.67 - 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("aimed " + std::to_string(c.aim_ms) + " ms on");
        FakeFrameTimer fake;
        SteadyFrameClock clock(fake.timer());
        double reading = clock.tick(60);
        ASSERT_EQ(reading, 17);
        clock.aim_next(c.aim_ms);
        reading += clock.tick(60);
        EXPECT_EQ(reading, c.aimed_reading);
        reading += clock.tick(60);
        EXPECT_EQ(reading, c.next_reading);
    }
}

// ---- Showing frames ----------------------------------------------------------------

// A push that answers from a script (SHOWN once it runs out) and keeps the damage it was
// handed each time; a scripted failure sets SDL's error as a failing call would.
struct ScriptedPush {
    std::deque<PushResult> results;
    std::vector<std::optional<Damage>> handed;

    // The push holds a share of the script, so the test can still look at what was handed over, or
    // change the answers, while a presenter owns the push.
    static FramePush into(const std::shared_ptr<ScriptedPush>& script) {
        return [script](SDL_Surface&, const std::optional<Damage>& damage) {
            script->handed.push_back(damage);
            PushResult result = PushResult::SHOWN;
            if (!script->results.empty()) {
                result = script->results.front();
                script->results.pop_front();
            }
            if (result == PushResult::FAILED) {
                // The number is that of the push, counted from one, so a warning that quotes SDL's
                // error shows which failure was logged.
                SDL_SetError("injected failure %d", static_cast<int>(script->handed.size()));
            }
            return result;
        };
    }
};

// A red square that steps ten pixels right each time the counter moves on.
Scene stepping_square(const CountedRegion& counter) {
    // The square moves 10 units a step and the region is 400 wide, so a counter below 40 keeps it
    // inside the box that the damage redraws.
    return Scene(
        {.layers =
             {{LAYER_PIECES,
               [v = counter.value](SDL_Surface& surface) {
                   fill(surface, theme::rgb("ink.red"), Rect{static_cast<int>(10 * *v), 0, 10, 10});
               }}},
         .flat_ink_box = NO_FLAT_INK_BOX,
         .regions = {counter.region({0, 0, 400, 10})},
         .incremental = true});
}

TEST(FramePresenting, AFailedPushEndsTheRunAndTheNextFrameGoesOutWhole) {
    const auto target = make_target(1);
    RenderStack stack(*target, true);
    const CountedRegion counter;
    const Scene scene = stepping_square(counter);
    const auto script = std::make_shared<ScriptedPush>();
    // Pushes three and six fail. After that the answers run out, and the last run below gets SHOWN
    // by default.
    script->results = {PushResult::SHOWN, PushResult::SHOWN, PushResult::FAILED,
                       PushResult::SHOWN, PushResult::SHOWN, PushResult::FAILED};
    std::ostringstream log;
    const auto presenter = std::make_shared<FramePresenter>(ScriptedPush::into(script), log);
    FrameLoop loop(stack, RENDER_TARGET_FPS, std::make_shared<FakeClock>(std::deque<double>{}),
                   presenter);
    // Each frame moves the square, so the composites after the first have damage of their own, and
    // a push that comes without any is the presenter's decision.
    const auto move_on = [&](std::int64_t, double) {
        ++*counter.value;
        return true;
    };

    EXPECT_TRUE(presenter->whole_frame_due()) << "nothing has been shown yet";
    const FrameStats first = loop.run(scene, 10, move_on);
    EXPECT_TRUE(first.push_failed);
    EXPECT_FALSE(first.display_changed);
    EXPECT_EQ(first.frames, 3) << "the frame whose push failed stays counted";
    ASSERT_EQ(script->handed.size(), 3u);
    EXPECT_FALSE(script->handed[0].has_value()) << "the first push is whole";
    EXPECT_TRUE(script->handed[1].has_value());
    EXPECT_TRUE(script->handed[2].has_value());
    EXPECT_TRUE(presenter->whole_frame_due());

    // The same scene again: the stack composites only the damage, but the window may hold
    // anything after the failure, so the push carries the whole frame, once.
    const FrameStats second = loop.run(scene, 10, move_on);
    ASSERT_TRUE(stack.last_damage().has_value()) << "these composites are incremental";
    EXPECT_TRUE(second.push_failed);
    EXPECT_EQ(second.frames, 3);
    ASSERT_EQ(script->handed.size(), 6u);
    EXPECT_FALSE(script->handed[3].has_value()) << "after a failure the push is whole";
    ASSERT_TRUE(script->handed[4].has_value()) << "then only the damage again";
    EXPECT_EQ(script->handed[4]->size(), 1u);

    // Two pushes have failed by now with two good ones between them, and still there is one line:
    // a success in between does not bring the warning back.
    const std::string written = log.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1)
        << "only the first failure is reported";
    EXPECT_EQ(written.rfind("warning: a frame did not reach the window (injected failure 3)", 0),
              0u)
        << written;

    const FrameStats third = loop.run(scene, 2, move_on);
    EXPECT_FALSE(third.push_failed);
    EXPECT_FALSE(script->handed[6].has_value());
    EXPECT_FALSE(presenter->whole_frame_due());
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    // The kind of window event sits in a field of its own; the type alone says only that a window
    // is concerned. The other fields stay zero, the window's id among them.
    event.window.event = static_cast<Uint8>(id);
    return event;
}

SDL_Event event_of_type(SDL_EventType type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

TEST(FramePresenting, OnlyTheDamageIsHandedOnAndAnEventThatLosesTheWindowBringsOneWholePush) {
    const auto target = make_target(1);
    RenderStack stack(*target, true);
    const CountedRegion counter;
    const Scene scene = stepping_square(counter);
    const auto script = std::make_shared<ScriptedPush>();
    const auto presenter = std::make_shared<FramePresenter>(ScriptedPush::into(script));
    FrameLoop loop(stack, RENDER_TARGET_FPS, std::make_shared<FakeClock>(std::deque<double>{}),
                   presenter);
    std::optional<SDL_Event> pending;
    // The event is delivered from the callback, which runs before the composite, so the very frame
    // that follows must already go out whole. It is cleared at once, so the second frame of the
    // run sees no event.
    const auto step = [&](std::int64_t, double) {
        if (pending) {
            presenter->notice(std::span<const SDL_Event>(&*pending, 1));
            pending.reset();
        }
        return true;
    };
    ASSERT_FALSE(loop.run(scene, 1, step).push_failed);
    ASSERT_FALSE(script->handed.back().has_value()) << "the first frame goes out whole";

    // A moved region: the push carries exactly the rectangles the composite redrew.
    ++*counter.value;
    loop.run(scene, 1, step);
    ASSERT_TRUE(stack.last_damage().has_value());
    EXPECT_FALSE(stack.last_damage()->empty());
    EXPECT_EQ(script->handed.back(), stack.last_damage());

    struct Case {
        const char* what;
        SDL_Event event;
        bool whole;
    };
    // The entries marked true are events after which the old pixels in the window or its textures
    // cannot be counted on. Moving, focus and keys leave them alone, and minimizing asks for
    // nothing itself, as the restore that follows it is in the list.
    const Case cases[] = {
        {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), true},
        {"shown", window_event(SDL_WINDOWEVENT_SHOWN), true},
        {"restored", window_event(SDL_WINDOWEVENT_RESTORED), true},
        {"resized", window_event(SDL_WINDOWEVENT_RESIZED), true},
        {"size changed", window_event(SDL_WINDOWEVENT_SIZE_CHANGED), true},
        {"moved to another display", window_event(SDL_WINDOWEVENT_DISPLAY_CHANGED), true},
        {"a display changed", event_of_type(SDL_DISPLAYEVENT), true},
        {"render targets reset", event_of_type(SDL_RENDER_TARGETS_RESET), true},
        {"render device reset", event_of_type(SDL_RENDER_DEVICE_RESET), true},
        {"moved", window_event(SDL_WINDOWEVENT_MOVED), false},
        {"focus gained", window_event(SDL_WINDOWEVENT_FOCUS_GAINED), false},
        {"minimized", window_event(SDL_WINDOWEVENT_MINIMIZED), false},
        {"a key", event_of_type(SDL_KEYDOWN), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loses_window_content(c.event), c.whole);
        // Nothing moves: the composites redraw nothing, and an empty damage is handed on.
        pending = c.event;
        loop.run(scene, 2, step);
        // The square stands still, so an absent damage in the script cannot come from the
        // composite; only the presenter's answer to the event explains it. The run makes two
        // pushes, and the last but one belongs to the frame right after the event.
        ASSERT_EQ(stack.last_damage(), std::optional<Damage>(Damage{}));
        const std::optional<Damage> once = script->handed[script->handed.size() - 2];
        if (c.whole) {
            EXPECT_FALSE(once.has_value()) << "the frame after the event goes out whole";
        } else {
            EXPECT_EQ(once, std::optional<Damage>(Damage{}));
        }
        EXPECT_EQ(script->handed.back(), std::optional<Damage>(Damage{})) << "and only once";
    }

    // A new window surface shows nothing of the old one.
    presenter->window_replaced();
    loop.run(scene, 1, step);
    EXPECT_FALSE(script->handed.back().has_value());
}

// ---- The window --------------------------------------------------------------------

void open_and_show_the_window() {
    // The window work has a function of its own so that returning destroys the Display and closes
    // the window before the caller stops video, even when an assertion leaves early.
    Display display = create_display();
    ASSERT_NE(display.surface(), nullptr);
    EXPECT_EQ(display.surface()->w, WINDOW_WIDTH);
    EXPECT_EQ(display.surface()->h, WINDOW_HEIGHT);
    EXPECT_EQ(display.surface(), SDL_GetWindowSurface(display.window()));
    EXPECT_STREQ(SDL_GetWindowTitle(display.window()), "NUV TELRO KAMDER");
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
    EXPECT_EQ(display.window_showing(*display.surface()), display.window());

    // The window's own surface is a target like any other, and the loop pushes it.
    RenderStack stack(*display.surface());
    EXPECT_EQ(stack.scale(), 1);
    FrameLoop loop(stack, RENDER_TARGET_FPS, std::make_shared<FakeClock>(std::deque<double>{}),
                   std::make_shared<FramePresenter>(push_to(display)));
    EXPECT_EQ(loop.run(Scene({.flat_ink_box = PLAYFIELD_INNER_BOX}), 2).frames, 2);

    // Any other surface is offscreen to the display: shown nowhere, and nothing failed.
    const auto offscreen = make_target(1);
    EXPECT_EQ(display.window_showing(*offscreen), nullptr);
    EXPECT_EQ(display.frame_showing(*offscreen), nullptr);
    EXPECT_EQ(display.push(*offscreen, std::nullopt), PushResult::SHOWN);

    // The window and its target move with the display.
    SDL_Surface* shown = display.surface();
    // Moving a Display hands over the window and leaves the surface at its address, so the pointer
    // taken before must still be recognised by the new owner, after move construction here and
    // after move assignment below.
    Display moved = std::move(display);
    EXPECT_EQ(moved.window_showing(*shown), moved.window());
    moved = Display(std::move(moved));
    EXPECT_EQ(moved.window_showing(*shown), moved.window());
    EXPECT_EQ(moved.push(*shown, std::nullopt), PushResult::SHOWN);
}

TEST(RenderDisplay, OpensTheWindowUnderTheDummyDriver) {
    open_and_show_the_window();  // the window closes before the video subsystem stops
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A real window under the dummy driver with a stack and loop over its target, pushing
// through SDL and logging to `log`; moved onto a new target the way the application is.
struct WindowedLoop {
    // Declared first and so destroyed last, after the loop, the stack and the presenter that work
    // on its window.
    Display display = create_display();
    std::ostringstream log;
    // One presenter serves for the life of the struct: it remembers whether a whole push is due
    // and whether a failure has been logged, and both have to survive a move to a new target.
    std::shared_ptr<FramePresenter> presenter =
        std::make_shared<FramePresenter>(push_to(display), log);
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(std::deque<double>{});
    std::unique_ptr<RenderStack> stack;
    std::unique_ptr<FrameLoop> loop;

    explicit WindowedLoop(bool incremental) : incremental_(incremental) {
        move_to(*display.surface());
    }
    void move_to(SDL_Surface& target) {
        // The old loop refers to the old stack until the next line replaces it, so nothing may run
        // the loop between the two. The new stack knows no scene yet, so its first composite is
        // full.
        stack = std::make_unique<RenderStack>(target, incremental_);
        loop = std::make_unique<FrameLoop>(*stack, RENDER_TARGET_FPS, clock, presenter);
    }

  private:
    bool incremental_;
};

// The dummy driver invalidates the window surface whenever the window's size changes,
// and SDL_UpdateWindowSurface then fails: a real lost push.
void lose_and_recover_the_window_surface() {
    WindowedLoop shown(false);
    Display& display = shown.display;
    SDL_Window* const window = display.window();
    std::unique_ptr<RenderStack>& stack = shown.stack;
    std::unique_ptr<FrameLoop>& loop = shown.loop;
    const Scene scene({.layers = {{LAYER_POSTER, fill_op("ink.blue", {40, 40, 200, 120})}},
                       .flat_ink_box = NO_FLAT_INK_BOX});
    const auto show_on = [&](SDL_Surface& target) {
        // A stack is tied to its surface, so stack and loop are made again only when the target is
        // a different one.
        if (&target != &stack->target()) {
            shown.move_to(target);
        }
        return loop->run(scene, 2);
    };
    ASSERT_FALSE(show_on(*display.surface()).push_failed);

    struct Case {
        const char* what;
        std::vector<Size> sizes;  // the window is resized to each in turn
    };
    // Both cases end at the size they began with, so the size cannot give the loss away. The push
    // fails inside SDL, and the run reports push_failed after a single frame of the five.
    const Case cases[] = {
        {"resized and back", {{1281, 800}, {1280, 800}}},
        {"resized and back again", {{1000, 700}, {1280, 800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Size size : c.sizes) {
            SDL_SetWindowSize(window, size.w, size.h);
        }
        const FrameStats lost = loop->run(scene, 5);
        EXPECT_TRUE(lost.push_failed);
        EXPECT_EQ(lost.frames, 1);

        // The step that follows a failed push: it fetches the window's surface again and returns
        // the target to draw on, and the stack has to match that target before the next run.
        SDL_Surface& target = display.recover();
        EXPECT_EQ(&target, display.surface());
        EXPECT_EQ(target.w, WINDOW_WIDTH);
        EXPECT_EQ(target.h, WINDOW_HEIGHT);
        EXPECT_EQ(display.window_showing(target), window);
        const FrameStats after = show_on(target);
        EXPECT_FALSE(after.push_failed);
        EXPECT_EQ(&target, SDL_GetWindowSurface(window));
        EXPECT_EQ(after.frames, 2);
    }
    const std::string written = shown.log.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
}

TEST(RenderDisplay, ALostWindowSurfaceIsFetchedAgainAndNeverEndsTheProgram) {
    lose_and_recover_the_window_surface();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The dummy driver invalidates the window surface whenever the window's size changes,
// so a push that reaches SDL fails and one that does not succeeds.
void push_nothing_for_an_empty_damage() {
    Display display = create_display();
    SDL_Surface& surface = *display.surface();
    const Damage some{{10, 10, 40, 20}};
    ASSERT_EQ(display.push(surface, some), PushResult::SHOWN);
    SDL_SetWindowSize(display.window(), 1281, 800);
    SDL_SetWindowSize(display.window(), 1280, 800);
    EXPECT_EQ(display.push(surface, Damage{}), PushResult::SHOWN) << "nothing was pushed";
    EXPECT_EQ(display.push(surface, some), PushResult::FAILED) << "the rectangles were pushed";
    EXPECT_EQ(display.push(surface, std::nullopt), PushResult::FAILED);
}

TEST(RenderDisplay, TheWindowSurfacePushesNothingForAnEmptyDamage) {
    push_nothing_for_an_empty_damage();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A window surface the frame cannot be composited onto (24 bits a pixel) is replaced by
// a stand-in: frames go there, no push shows them, and the failed push brings the
// window's surface to be fetched again.
void stand_in_for_an_unusable_window_surface() {
    WindowPtr window(SDL_CreateWindow("stand-in", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      WINDOW_WIDTH, WINDOW_HEIGHT, 0));
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Window* const shown_in = window.get();
    const auto unusable = make_surface(WINDOW_WIDTH, WINDOW_HEIGHT, SDL_PIXELFORMAT_RGB24);
    Display display(std::move(window), *unusable);
    SDL_Surface& stand_in = *display.surface();
    EXPECT_NE(&stand_in, unusable.get());
    EXPECT_EQ(RenderStack(stand_in).scale(), 1) << "a target like any other";
    EXPECT_EQ(display.window_showing(stand_in), nullptr);
    EXPECT_EQ(display.push(stand_in, Damage{}), PushResult::FAILED) << "never shown";
    EXPECT_STREQ(SDL_GetError(), "the window has no usable surface");

    // A new surface can be allocated at the address of one just freed, so a change of target is
    // told by this number and not by comparing pointers.
    const std::uint64_t serial = display.target_serial();
    SDL_Surface& target = display.recover();
    EXPECT_NE(display.target_serial(), serial);
    EXPECT_EQ(&target, SDL_GetWindowSurface(shown_in));
    EXPECT_EQ(display.window_showing(target), shown_in);
    EXPECT_EQ(display.push(target, std::nullopt), PushResult::SHOWN);
}

TEST(RenderDisplay, AnUnusableWindowSurfaceGetsAStandInThatIsNeverShown) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    stand_in_for_an_unusable_window_surface();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The dummy driver's window surface follows the window's size, as a player's resize or
// full screen makes it.
void fit_the_frame_to_every_window_size() {
    WindowedLoop shown(true);
    SDL_Window* const window = shown.display.window();
    auto column = std::make_shared<int>(0);
    const Scene scene(
        {.layers =
             {{LAYER_POSTER, fill_op("ink.blue", {40, 40, 200, 120})},
              {LAYER_PIECES,
               [column](SDL_Surface& surface) {
                   fill(surface, theme::rgb("ink.orange"), Rect{392 + 24 * *column, 104, 24, 24});
               }}},
         .flat_ink_box = PLAYFIELD_INNER_BOX,
         .regions = {{{392, 104, 312, 24}, [column] { return RegionKey{*column}; }}},
         .incremental = true});
    ASSERT_EQ(shown.loop->run(scene, 2).frames, 2);

    struct Case {
        Size window;
        int scale;
        bool own_surface;  // frames go to the window's own surface
        bool new_target;   // the stack must be built again
    };
    // A new target is due when the scale changes or when frames move onto or off the window's own
    // surface. 1400x900 keeps the target made for 1366x768, and 3840x2160, which fits 3456x2160,
    // keeps the one made for 1920x1200. Here 2560x1600 and 1280x800 match a frame exactly and are
    // drawn on directly.
    const Case cases[] = {
        {{1366, 768}, 1, false, true},  {{1400, 900}, 1, false, false},
        {{1920, 1200}, 2, false, true}, {{3840, 2160}, 2, false, false},
        {{2560, 1600}, 2, true, true},  {{640, 400}, 1, false, true},
        {{1280, 800}, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.w) + "x" + std::to_string(c.window.h));
        SDL_SetWindowSize(window, c.window.w, c.window.h);
        // The resize is noticed when the first frame is pushed, so one composite is counted and
        // the run ends with display_changed.
        const FrameStats changed = shown.loop->run(scene, 5);
        EXPECT_TRUE(changed.display_changed);
        EXPECT_EQ(changed.frames, 1) << "nothing pushed to the old surface";

        const std::uint64_t serial = shown.display.target_serial();
        SDL_Surface& target = shown.display.rebuild();
        EXPECT_EQ(shown.display.target_serial() != serial, c.new_target);
        EXPECT_EQ(target.w, 1280 * c.scale);
        EXPECT_EQ(target.h, 800 * c.scale);
        EXPECT_EQ(&target == SDL_GetWindowSurface(window), c.own_surface);
        EXPECT_EQ(shown.display.window_showing(target), window);
        if (c.new_target) {
            shown.move_to(target);
        } else {
            // The target stays, but the window's surface behind it holds nothing of the old frame,
            // so the presenter has to be told that a whole push is due. The other branch needs no
            // such call, as a new stack composites its first frame in full.
            shown.presenter->window_replaced();
        }
        // Whole, then the piece moved along its row: only what it crossed is scaled again.
        for (int step = 0; step < 3; ++step) {
            *column = (*column + 5) % 13;
            // At the first window size the columns are 5, 10 and 2. A step of 5 modulo 13 changes
            // the column each time and stays within the 13 cells of the row, so the second and
            // third frames have damage that is not empty.
            ASSERT_EQ(shown.loop->run(scene, 1).frames, 1);
            if (c.own_surface) {
                EXPECT_EQ(SDL_GetWindowSurface(window), &target);
            } else {
                EXPECT_TRUE(window_shows_scaled(*window, target)) << "step " << step;
            }
        }
        EXPECT_TRUE(shown.stack->last_damage().has_value())
            << "the frames after the first were damage";
    }
    EXPECT_TRUE(shown.log.str().empty()) << shown.log.str();
}

TEST(RenderDisplay, EveryWindowSizeShowsTheWholeFrameScaledAndLetterboxed) {
    fit_the_frame_to_every_window_size();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void toggle_full_screen() {
    Display display = create_display();
    SDL_Window* const window = display.window();
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    ASSERT_TRUE(display.toggle_full_screen()) << SDL_GetError();
    // SDL's desktop full screen flag is the plain full screen bit together with another, so the
    // masked value is compared with the whole flag; a test for non-zero would also accept
    // exclusive full screen. Further down, the plain bit being clear rules out both.
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    EXPECT_EQ(display.push(*display.surface(), std::nullopt), PushResult::OUTPUT_CHANGED);
    SDL_Surface& full = display.rebuild();
    EXPECT_EQ(SDL_GetWindowSurface(window)->w, mode.w);
    EXPECT_EQ(SDL_GetWindowSurface(window)->h, mode.h);
    EXPECT_EQ(display.push(full, std::nullopt), PushResult::SHOWN);
    EXPECT_TRUE(window_shows_scaled(*window, full));

    ASSERT_TRUE(display.toggle_full_screen()) << SDL_GetError();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    // The dummy driver leaves the window at the display's size; a window manager gives the
    // old size back. Either way the frame goes on fitted to what the window has.
    SDL_Surface& back = display.rebuild();
    EXPECT_EQ(display.window_showing(back), window);
    EXPECT_EQ(display.push(back, std::nullopt), PushResult::SHOWN);
}

TEST(RenderDisplay, FullScreenTakesTheDisplayAndComesBack) {
    toggle_full_screen();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(RenderDisplay, TheWindowSurfaceBackingIsChosenOnlyWhereTheDriverHasItsOwn) {
    // Steps that record the backing in force at each request for the surface, and fail
    // the first `failures` of them; no window is opened.
    struct Recorder {
        // Requests that fail before one succeeds: with 1 the first returns null and the second the
        // surface, and with 2 neither of the two requests made gets one.
        int failures = 0;
        int restarts = 0;
        std::vector<std::string> seen;
        // Any non-null address will do as a mark: it is compared and not looked into, so no real
        // surface is needed.
        SDL_Surface* surface = reinterpret_cast<SDL_Surface*>(&seen);
        WindowSurfaceSteps steps() {
            return {.open_window = [] { return WindowPtr(); },
                    .get_surface = [this](SDL_Window*) -> SDL_Surface* {
                        const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
                        seen.emplace_back(hint != nullptr ? hint : "(default)");
                        return static_cast<int>(seen.size()) > failures ? surface : nullptr;
                    },
                    .restart_video = [this] { ++restarts; }};
        }
    };
    const std::string chosen = WINDOW_SURFACE_BACKING;
    struct Case {
        const char* what;
        const char* driver;
        std::optional<std::string> player_choice;
        int failures;
        std::vector<std::string> seen;
        int restarts;
        bool found;
    };
    // Of these drivers x11 alone is given a backing. If that yields no surface, the setting is
    // dropped and video restarted once before the second try; if this fails too, the result is
    // null and there is no third. A choice the player has made is left as it is.
    const Case cases[] = {
        {"x11 asks for its own image", "x11", std::nullopt, 0, {chosen}, 0, true},
        {"x11 falls back to SDL's default in a fresh start of video",
         "x11",
         std::nullopt,
         1,
         {chosen, "(default)"},
         1,
         true},
        {"the player's own choice wins", "x11", "opengl", 0, {"opengl"}, 0, true},
        {"wayland has no image of its own", "wayland", std::nullopt, 0, {"(default)"}, 0, true},
        {"the dummy driver keeps the default", "dummy", std::nullopt, 0, {"(default)"}, 0, true},
        {"no backing gives a surface", "x11", std::nullopt, 2, {chosen, "(default)"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ScopedVariable env("SDL_FRAMEBUFFER_ACCELERATION", c.player_choice);
        Recorder recorder;
        recorder.failures = c.failures;
        const auto [window, surface] = _open_window_with_surface(c.driver, recorder.steps());
        EXPECT_EQ(surface, c.found ? recorder.surface : nullptr);
        EXPECT_EQ(recorder.seen, c.seen);
        EXPECT_EQ(recorder.restarts, c.restarts);
        // Hints are global to the process, so one left over from this case would decide the next.
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
}

TEST(RenderDisplay, DpiAwarenessIsAWindowsMatter) {
#ifndef _WIN32
    EXPECT_EQ(set_dpi_awareness(), "not-windows");
#else
    // Which way works depends on the Windows release and on whether the process was marked before,
    // so each of the four outcomes is accepted and any other is printed.
    const std::string outcome = set_dpi_awareness();
    EXPECT_TRUE(outcome == "context-v2" || outcome == "shcore" || outcome == "already-set" ||
                outcome == "unavailable")
        << outcome;
#endif
}

}  // namespace
}  // namespace ntk::render
