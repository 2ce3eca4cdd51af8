/*
 * Checks how frames reach a high-density window: first the pure choices of presentation and scale,
 * then a real window under SDL's dummy driver, whose output is read back and compared with the
 * frame. A test draws into the frame's surface, hands damage to present(), and gets SHOWN, or
 * OUTPUT_CHANGED when the output calls for another density. After OUTPUT_CHANGED the order is
 * fixed: rebuild() the display, then make a new stack and loop over the surface it returns. The
 * HidpiDisplay fixture owns the window and balances the starts and stops of SDL's video subsystem.
 */
#include "shell/hidpi.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/theme.hpp"
#include "shell/display.hpp"
#include "shell/frame_loop.hpp"
#include "shell/layers.hpp"
#include "shell/render_stack.hpp"
#include "shell/scene.hpp"
#include "shell/window.hpp"
#include "tests/shell/renderer_output.hpp"
#include "tests/support/expect_error.hpp"
#include "tests/support/fixed_clock.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::hidpi {
namespace {

using render::Display;
using render::Size;

// ---- Presentations and scales ------------------------------------------------------

TEST(HidpiPresentation, DefaultIsHighDensityOnlyOnMacWithARealDriver) {
    struct Case {
        std::string_view platform, driver, presentation;
    };
    // Platform and driver must both match: darwin with the dummy driver and linux with cocoa each
    // get one half right and still fall back to the window surface.
    for (const Case c : {Case{"darwin", "cocoa", "hidpi"}, Case{"darwin", "dummy", "surface"},
                         Case{"win32", "windows", "surface"}, Case{"linux", "x11", "surface"},
                         Case{"linux", "wayland", "surface"}, Case{"linux", "dummy", "surface"},
                         Case{"linux", "cocoa", "surface"}}) {
        EXPECT_EQ(default_presentation(c.platform, c.driver), c.presentation)
            << c.platform << " / " << c.driver;
    }
}

TEST(HidpiPresentation, ScaleFollowsTheSizeOfTheFittedRectangle) {
    struct Case {
        Size output;
        int scale;
    };
    // The 16:10 rectangle that fits the output decides, not the output itself. 1920x1080 holds
    // 1728x1080 and stays at 1, while 1920x1200 is filled whole and gets 2. 3840x2400 has room for
    // three times 1280x800 but still gives 2, and an empty output gives 1 rather than 0.
    for (const Case c :
         {Case{{1280, 800}, 1}, Case{{2560, 1600}, 2}, Case{{1920, 1080}, 1}, Case{{1920, 1200}, 2},
          Case{{2048, 1280}, 2}, Case{{1366, 768}, 1}, Case{{3840, 2400}, 2}, Case{{0, 0}, 1}}) {
        EXPECT_EQ(presentation_scale(c.output), c.scale) << c.output.w << "x" << c.output.h;
    }
}

// ---- The window under the dummy driver ---------------------------------------------

using testing::masked;
using testing::output_shows;
using testing::read_output;
using testing::rgb_of;

void fill_device(SDL_Surface& surface, const char* token, SDL_Rect area) {
    render::fill_device(render::Canvas(surface), theme::rgb(token), &area);
}

// The dummy driver's output follows the window's size in pixels, which stands in for
// the window moving to a display of another density.
void move_to_output(const Display& display, Size pixels) {
    // The assertion proves that the renderer's output really followed the resize. A fatal failure
    // inside a helper leaves only the helper, so the calling test goes on and is marked failed.
    SDL_SetWindowSize(display.window(), pixels.w, pixels.h);
    ASSERT_EQ(output_size(*display.renderer()), pixels);
}

// Asks for the "hidpi" presentation by name, since the dummy driver's default is the window
// surface and frame() would then have nothing to return.
class HidpiDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_StartTextInput();  // so that only opening the window can have turned it off
        display.emplace(render::create_display(std::nullopt, "hidpi"));
    }
    void TearDown() override {
        display.reset();                    // the window closes before video stops
        SDL_QuitSubSystem(SDL_INIT_VIDEO);  // once for SetUp, once for create_display
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Asks the display on each call, because a rebuild() changes the frame's size and surface;
    // pixels kept from before it could be stale.
    FrameSurface& frame() { return *display->frame(); }
    SDL_Surface& pixels() { return frame().surface(); }

    // Optional so that TearDown can close the window at a chosen point; a plain member would be
    // destroyed only after TearDown had stopped video.
    std::optional<Display> display;
};

TEST_F(HidpiDisplay, RequestedUnderTheDummyDriverItIsA1280x800FrameAtScaleOne) {
    render::DrawingResources drawing;
    ASSERT_NE(display->frame(), nullptr);
    EXPECT_EQ(display->surface(), &pixels());
    EXPECT_EQ(frame().size(), (Size{1280, 800}));
    EXPECT_EQ(frame().scale(), 1);
    EXPECT_EQ(&frame().window(), display->window());
    EXPECT_EQ(&frame().renderer(), display->renderer());

    int w = 0, h = 0;
    SDL_GetWindowSize(display->window(), &w, &h);
    EXPECT_EQ((Size{w, h}), (Size{1280, 800}));
    EXPECT_STREQ(SDL_GetWindowTitle(display->window()), "NUV TELRO KAMDER");
    EXPECT_NE(SDL_GetWindowFlags(display->window()) & ALLOW_HIGHDPI_FLAG, 0u);
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);

    const SDL_PixelFormat& format = *pixels().format;
    EXPECT_EQ(format.BitsPerPixel, 32);
    EXPECT_EQ((std::array<Uint32, 4>{format.Rmask, format.Gmask, format.Bmask, format.Amask}),
              FRAME_MASKS);
    // The texture must have the surface's exact pixel format, because SDL_UpdateTexture takes rows
    // as they are and converts nothing.
    Uint32 texture_format = 0;
    int access = 0, tw = 0, th = 0;
    ASSERT_EQ(SDL_QueryTexture(&frame().texture(), &texture_format, &access, &tw, &th), 0);
    EXPECT_EQ(texture_format, format.format);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STREAMING);
    EXPECT_EQ((Size{tw, th}), frame().size());

    // The frame presents itself; it is not a window surface to be pushed.
    EXPECT_EQ(display->frame_showing(pixels()), &frame());
    EXPECT_EQ(display->window_showing(pixels()), nullptr);
    // The same size as the frame on purpose: the display knows its own surface by identity and not
    // by dimensions. Pushing a foreign surface shows nothing yet is no failure.
    auto offscreen = testing::make_surface(1280, 800);
    EXPECT_EQ(display->frame_showing(*offscreen), nullptr);
    EXPECT_EQ(display->push(*offscreen, std::nullopt), PushResult::SHOWN) << "shown nowhere";

    const render::RenderStack stack(pixels(), drawing, true);
    EXPECT_EQ(stack.scale(), 1);
}

// Damage has three states: absent means the whole frame, an empty list means nothing, and a filled
// list means those rectangles cut to the frame. Each step changes pixels first and then checks
// which of them reached the output.
TEST_F(HidpiDisplay, PresentUploadsOnlyTheDamageClippedToTheFrame) {
    fill_device(pixels(), "paper.cream", {0, 0, 1280, 800});
    ASSERT_EQ(frame().present(std::nullopt), PushResult::SHOWN);
    EXPECT_TRUE(output_shows(*display->renderer(), pixels())) << "absent damage: the whole frame";

    // Partly outside the frame: the upload is clipped, and the output equals the frame.
    fill_device(pixels(), "ink.blue", {600, 300, 700, 500});
    ASSERT_EQ(frame().present(FrameDamage{{{600, 300, 700, 500}}}), PushResult::SHOWN);
    EXPECT_TRUE(output_shows(*display->renderer(), pixels()));

    // A change outside every damage rectangle stays off the screen.
    fill_device(pixels(), "ink.red", {10, 10, 20, 20});
    const std::vector<Uint32> before = masked(read_output(*display->renderer()));
    ASSERT_EQ(frame().present(FrameDamage{std::vector<SDL_Rect>{}}), PushResult::SHOWN);
    EXPECT_EQ(masked(read_output(*display->renderer())), before) << "empty damage uploads nothing";
    // The first rectangle is clipped to 80x100 at the lower right corner, and the second ends at x
    // -10 and is dropped. Neither touches the red square at 10 to 29, which must therefore still
    // be absent from the output.
    ASSERT_EQ(frame().present(FrameDamage{{{1200, 700, 400, 400}, {-50, 500, 40, 40}}}),
              PushResult::SHOWN);
    EXPECT_EQ(masked(read_output(*display->renderer())), before);

    ASSERT_EQ(frame().present(FrameDamage{{{0, 0, 1280, 5}, {5, 5, 30, 30}}}), PushResult::SHOWN);
    EXPECT_TRUE(output_shows(*display->renderer(), pixels()));

    // Nothing redrawn, nothing presented: a texture changed behind the frame's back
    // stays off the screen.
    const SDL_Rect behind{100, 100, 8, 8};
    // These 64 pixels go straight into the texture, with a row pitch of 8 * 4 = 32 bytes. The
    // frame's surface knows nothing of them, so copying the texture to the output once more would
    // show a white square.
    const std::vector<Uint32> white(static_cast<std::size_t>(behind.w * behind.h), 0x00FFFFFF);
    ASSERT_EQ(SDL_UpdateTexture(&frame().texture(), &behind, white.data(), behind.w * 4), 0);
    ASSERT_EQ(frame().present(FrameDamage{std::vector<SDL_Rect>{}}), PushResult::SHOWN);
    EXPECT_TRUE(output_shows(*display->renderer(), pixels())) << "empty damage presents nothing";
}

TEST_F(HidpiDisplay, AChangedOutputIsReportedWithoutUploading) {
    fill_device(pixels(), "paper.cream", {0, 0, 1280, 800});
    ASSERT_EQ(frame().present(std::nullopt), PushResult::SHOWN);
    fill_device(pixels(), "ink.blue", {0, 0, 1280, 800});

    // The blue frame is drawn but not shown: this output calls for scale 2 while the frame is at
    // 1, so present() must refuse before it touches the texture.
    move_to_output(*display, {2560, 1600});
    EXPECT_EQ(frame().present(std::nullopt), PushResult::OUTPUT_CHANGED);

    // Back on the frame's output, a present whose damage lies wholly outside the frame
    // uploads nothing and shows what was uploaded before.
    move_to_output(*display, {1280, 800});
    ASSERT_EQ(frame().present(FrameDamage{{{-20, -20, 10, 10}}}), PushResult::SHOWN);
    const std::vector<Uint32> shown = masked(read_output(*display->renderer()));
    // Painting the surface cream again gives the expected picture, as cream was the last colour
    // uploaded. The output was read before this line, so it cannot be influenced by it.
    fill_device(pixels(), "paper.cream", {0, 0, 1280, 800});
    EXPECT_EQ(shown, rgb_of(pixels())) << "the refused present uploaded the blue frame";
}

TEST_F(HidpiDisplay, RebuildKeepsTheWindowAndRendererAndFollowsTheDensity) {
    render::DrawingResources drawing;
    SDL_Window* const window = display->window();
    SDL_Renderer* const renderer = display->renderer();

    move_to_output(*display, {2560, 1600});
    ASSERT_EQ(frame().present(std::nullopt), PushResult::OUTPUT_CHANGED);
    // The returned surface is the new target; whatever was built over the old one, such as a
    // RenderStack, has to be made again over this one.
    SDL_Surface& dense = display->rebuild();
    EXPECT_EQ(&dense, display->surface());
    EXPECT_EQ(frame().size(), (Size{2560, 1600}));
    EXPECT_EQ(frame().scale(), 2);
    EXPECT_EQ(display->window(), window);
    EXPECT_EQ(display->renderer(), renderer);
    EXPECT_EQ(&frame().window(), window);
    EXPECT_EQ(&frame().renderer(), renderer);
    EXPECT_EQ(display->frame_showing(dense), &frame());
    EXPECT_EQ(render::RenderStack(dense, drawing).scale(), 2);
    fill_device(dense, "ink.amber", {100, 200, 1300, 900});
    ASSERT_EQ(frame().present(std::nullopt), PushResult::SHOWN);
    EXPECT_TRUE(output_shows(*renderer, dense));

    // The output shrinks back: refused once, then rebuilt at scale 1 on the same window.
    move_to_output(*display, {1280, 800});
    EXPECT_EQ(frame().present(std::nullopt), PushResult::OUTPUT_CHANGED);
    display->rebuild();
    EXPECT_EQ(frame().size(), (Size{1280, 800}));
    EXPECT_EQ(frame().scale(), 1);
    EXPECT_EQ(display->window(), window);
    EXPECT_EQ(display->renderer(), renderer);
    EXPECT_EQ(frame().present(std::nullopt), PushResult::SHOWN);
}

// The output's rows from..from+count, as read_output gives them.
std::vector<Uint32> output_rows(const std::vector<Uint32>& output, Size size, int from, int count) {
    // Rows lie one after another without padding, so row 50 of a 1280 wide output starts at index
    // 64000. Nothing is checked here: from + count must not exceed the output's height.
    const auto begin = output.begin() + static_cast<std::ptrdiff_t>(from) * size.w;
    return {begin, begin + static_cast<std::ptrdiff_t>(count) * size.w};
}

TEST_F(HidpiDisplay, AnyOtherOutputShowsTheFrameLetterboxedOnThePageGround) {
    FrameSurface* const old = display->frame();
    fill_device(pixels(), "ink.blue", {0, 0, 1280, 800});
    fill_device(pixels(), "ink.red", {600, 300, 80, 80});
    ASSERT_EQ(frame().present(std::nullopt), PushResult::SHOWN);
    const theme::RGB ground = theme::rgb(render::PAGE_GROUND);
    const Uint32 cream = static_cast<Uint32>(ground.r) << 16 | ground.g << 8 | ground.b;

    // Taller than 16:10: the frame 1:1 between a band of ground above and below, its
    // pixels exactly the frame's, although only an empty damage was handed over.
    move_to_output(*display, {1280, 900});
    // The 900 rows leave 100 beside the frame's 800, so 50 above and 50 below. An empty damage
    // cannot mean "present nothing" here, since the output changed after the last present and the
    // bands have to be drawn.
    ASSERT_EQ(frame().present(FrameDamage{std::vector<SDL_Rect>{}}), PushResult::SHOWN);
    EXPECT_EQ(display->frame(), old) << "the same density keeps its frame";
    std::vector<Uint32> shown = masked(read_output(*display->renderer()));
    EXPECT_EQ(output_rows(shown, {1280, 900}, 50, 800), rgb_of(pixels()));
    EXPECT_EQ(output_rows(shown, {1280, 900}, 0, 50), std::vector<Uint32>(1280 * 50, cream));
    EXPECT_EQ(output_rows(shown, {1280, 900}, 850, 50), std::vector<Uint32>(1280 * 50, cream));

    // Wider: scaled into 1228x768 at x 69, ground either side.
    move_to_output(*display, {1366, 768});
    ASSERT_EQ(frame().present(FrameDamage{std::vector<SDL_Rect>{}}), PushResult::SHOWN);
    shown = masked(read_output(*display->renderer()));
    const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * 1366 + x]; };
    // 768 * 1.6 gives 1228 whole columns and (1366 - 1228) / 2 = 69, so the frame spans 69 to
    // 1296. That makes 68 and 1297 the ground pixels next to it, while x 80 lies inside, well left
    // of the red square.
    for (const int y : {0, 400, 767}) {
        EXPECT_EQ(at(0, y), cream);
        EXPECT_EQ(at(68, y), cream);
        EXPECT_EQ(at(1297, y), cream);
        EXPECT_EQ(at(1365, y), cream);
        EXPECT_EQ(rgb_of(pixels())[0], at(80, y)) << "the frame's blue inside the rectangle";
    }

    // Large enough for the native 2x drawing: the output calls for another frame.
    move_to_output(*display, {1920, 1200});
    // This output is one and a half times the composition, which is enough for scale 2. The
    // rebuilt frame is 2560x1600, larger than the output, and is scaled down to it.
    EXPECT_EQ(frame().present(std::nullopt), PushResult::OUTPUT_CHANGED);
    display->rebuild();
    EXPECT_EQ(frame().size(), (Size{2560, 1600}));
    EXPECT_EQ(frame().scale(), 2);
    EXPECT_EQ(frame().present(std::nullopt), PushResult::SHOWN);
}

// ---- The frame loop over a frame ---------------------------------------------------

render::DrawOp fill_op(const char* token, Rect rect) {
    return [token, rect](const render::Canvas& canvas, render::DrawingResources&) {
        render::fill(canvas, theme::rgb(token), rect);
    };
}

// A block that steps along a row of the playfield, with the row as its region.
struct MovingBlock {
    // Shared with the closures that scene() makes, so a scene may outlive the block it came from,
    // and a new column reaches the drawing and the region key together.
    std::shared_ptr<int> column = std::make_shared<int>(0);

    render::Scene scene() const {
        const auto at = column;
        return render::Scene({
            .layers = {{render::LAYER_POSTER, fill_op("ink.blue.deep", {40, 40, 200, 120})},
                       {render::LAYER_PIECES,
                        [at](const render::Canvas& canvas, render::DrawingResources&) {
                            // Cells are 24 wide from x 392, so column 3 is drawn at 464. The
                            // region's 312 units hold 13 of them, columns 0 to 12; a square beyond
                            // that would leave the declared row and escape its damage.
                            render::fill(canvas, theme::rgb("ink.orange"),
                                         Rect{392 + 24 * *at, 104, 24, 24});
                        }}},
            .flat_ink_box = render::PLAYFIELD_INNER_BOX,
            .regions = {{{392, 104, 312, 24},
                         [at](render::DrawingResources&) { return render::RegionKey{*at}; }}},
            .incremental = true,
        });
    }
};

TEST_F(HidpiDisplay, TheFrameLoopStopsWhenTheOutputChangesAndRunsOnAfterTheRebuild) {
    render::DrawingResources drawing;
    auto stack = std::make_unique<render::RenderStack>(pixels(), drawing, true);
    auto loop = std::make_unique<render::FrameLoop>(
        *stack, render::RENDER_TARGET_FPS, std::make_shared<ntk::testing::FixedClock>(16.0),
        std::make_shared<render::FramePresenter>(render::push_to(*display)));
    const render::Scene scene = MovingBlock{}.scene();
    // The callback runs before the frame is composited, so the resize at index 2 is met by that
    // same frame's present: the third frame is drawn, refused and counted, and the last two of the
    // five are not begun.
    const render::FrameStats stats = loop->run(scene, 5, [&](std::int64_t index, double) {
        if (index == 2) {
            move_to_output(*display, {2560, 1600});
        }
        return true;
    });
    EXPECT_TRUE(stats.display_changed);
    EXPECT_EQ(stats.frames, 3) << "the frame whose present was refused stays counted";
    EXPECT_EQ(stack->composites(), 3);

    // What the application does on display_changed: new frame, new stack, new loop
    // with the old cap, clock and presenter.
    SDL_Surface& target = display->rebuild();
    stack = std::make_unique<render::RenderStack>(target, drawing, true);
    // The old loop still refers to the stack just replaced, but only its cap, clock and presenter
    // are read here, and that happens before the assignment destroys it.
    loop =
        std::make_unique<render::FrameLoop>(*stack, loop->fps(), loop->clock(), loop->presenter());
    const render::FrameStats after = loop->run(scene, 2);
    EXPECT_FALSE(after.display_changed);
    EXPECT_EQ(after.frames, 2);
    EXPECT_EQ(stack->scale(), 2);
    EXPECT_TRUE(output_shows(*display->renderer(), target));
}

class HidpiIncrementalPresent : public HidpiDisplay, public ::testing::WithParamInterface<int> {};

TEST_P(HidpiIncrementalPresent, ShowsWhatAFullCompositeDraws) {
    render::DrawingResources drawing;
    const int k = GetParam();
    if (k == 2) {
        move_to_output(*display, {2560, 1600});
        display->rebuild();
    }
    render::RenderStack stack(pixels(), drawing, true);
    render::FrameLoop loop(stack, render::RENDER_TARGET_FPS,
                           std::make_shared<ntk::testing::FixedClock>(16.0),
                           std::make_shared<render::FramePresenter>(render::push_to(*display)));
    auto reference_target = testing::make_surface(1280 * k, 800 * k);
    render::RenderStack reference(*reference_target, drawing);

    const MovingBlock block;
    const render::Scene scene = block.scene();
    // The repeated 3 leaves the region key as it was, so that frame has nothing to redraw; 12 is
    // the last cell of the row. After each step the output must match a separate stack that drew
    // the same scene offscreen.
    for (const int column : {0, 3, 3, 12, 7}) {
        SCOPED_TRACE("column " + std::to_string(column));
        *block.column = column;
        ASSERT_FALSE(loop.run(scene, 1).display_changed);
        reference.composite(scene);
        EXPECT_EQ(masked(read_output(*display->renderer())), rgb_of(*reference_target));
    }
    ASSERT_TRUE(stack.last_damage().has_value()) << "the later frames were incremental";
}

INSTANTIATE_TEST_SUITE_P(BothScales, HidpiIncrementalPresent, ::testing::Values(1, 2));

// ---- The surface presentation beside it --------------------------------------------

TEST(HidpiSurfaceDisplay, TheDummyDriverDefaultsToTheWindowSurface) {
    {
        // The inner scope closes the window before video stops. One stop is enough, as
        // create_display() made the only start here, unlike in the fixture.
        Display display = render::create_display();
        EXPECT_EQ(display.frame(), nullptr);
        EXPECT_EQ(display.renderer(), nullptr);
        ASSERT_NE(display.surface(), nullptr);
        EXPECT_EQ(display.frame_showing(*display.surface()), nullptr);
        EXPECT_EQ(display.window_showing(*display.surface()), display.window());
        SDL_Surface* const own = display.surface();
        EXPECT_EQ(&display.rebuild(), own) << "a 1280x800 window keeps its own surface";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace ntk::hidpi
