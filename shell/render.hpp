#pragma once
// The presentation shell: the one window, the nine-layer surface stack with the single
// routine that composites a frame from it (the print treatments laid over the
// accumulated frame), and the loop that paces frames. Every visible mark is drawn by
// the code that owns it through a Scene; the stack itself lays only the page ground.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "poster/textures.hpp"
#include "shell/fit.hpp"
#include "shell/hidpi.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render {

// ---- Window and frame constants ----------------------------------------------------

inline constexpr int WINDOW_WIDTH = LOGICAL_SIZE.w;
inline constexpr int WINDOW_HEIGHT = LOGICAL_SIZE.h;
inline constexpr Size WINDOW_SIZE = LOGICAL_SIZE;
inline constexpr Rect WINDOW_RECT{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
inline constexpr std::string_view WINDOW_CAPTION = "NUV TELRO KAMDER";
inline constexpr int RENDER_TARGET_FPS = 60;
inline constexpr double RENDER_FRAME_BUDGET_MS = 1000.0 / RENDER_TARGET_FPS;
inline constexpr Rect PLAYFIELD_INNER_BOX = textures::PLAYFIELD_INNER_BOX;

// ---- The nine layers ---------------------------------------------------------------

inline constexpr int LAYER_GROUND = 0;
inline constexpr int LAYER_POSTER = 1;
inline constexpr int LAYER_FIELD = 2;
inline constexpr int LAYER_PIECES = 3;
inline constexpr int LAYER_HALFTONE = 4;
inline constexpr int LAYER_GRAIN = 5;
inline constexpr int LAYER_REGISTRATION = 6;
inline constexpr int LAYER_TEXT = 7;
inline constexpr int LAYER_OVERLAY = 8;

// The only place where layer numbers and names are paired; indexed by number.
inline constexpr std::array<std::string_view, 9> LAYER_NAMES = {
    "ground", "poster", "field", "pieces", "halftone", "grain", "registration", "text", "overlay"};

// Nothing but this order decides the z-order.
inline constexpr std::array<int, 9> LAYER_ORDER = {
    LAYER_GROUND, LAYER_POSTER,       LAYER_FIELD, LAYER_PIECES, LAYER_HALFTONE,
    LAYER_GRAIN,  LAYER_REGISTRATION, LAYER_TEXT,  LAYER_OVERLAY};

// The layers a scene draws into, and the passes the stack applies over the frame.
inline constexpr std::array<int, 6> CONTENT_LAYERS = {LAYER_GROUND, LAYER_POSTER, LAYER_FIELD,
                                                      LAYER_PIECES, LAYER_TEXT,   LAYER_OVERLAY};
inline constexpr std::array<int, 3> TREATMENT_LAYERS = {LAYER_HALFTONE, LAYER_GRAIN,
                                                        LAYER_REGISTRATION};

// ---- Scenes ------------------------------------------------------------------------

// Draws one layer's marks into the surface it is handed, in absolute window coordinates.
using DrawOp = std::function<void(SDL_Surface&)>;

// A snapshot of everything that can change inside a region: numbers (enumerators and
// flags cast to integers, absent values encoded by the caller) copied out of live state,
// never a pointer into it. Compared with the previous frame's value for equality.
using RegionKey = std::vector<std::int64_t>;

struct Region {
    Rect box;
    std::function<RegionKey()> key;
};

// The explicit "this surface has no flat ink field".
struct NoFlatInkBox {
    friend bool operator==(const NoFlatInkBox&, const NoFlatInkBox&) = default;
};
inline constexpr NoFlatInkBox NO_FLAT_INK_BOX{};

// Undeclared (std::monostate, the default, refused by Scene), explicitly none, or a box.
using FlatInkBox = std::variant<std::monostate, NoFlatInkBox, Rect>;

// What a scene is built from; meant for designated initialisers.
struct SceneFields {
    // Content-layer number -> the operation that fills that layer.
    std::map<int, DrawOp> layers{};
    FlatInkBox flat_ink_box{};
    // Stamps the ink.red plate into the red-plate surface; empty when the scene has none.
    DrawOp red_plate{};
    // Names the plate's content; the displaced copy is cached on it (with the scale).
    std::optional<textures::PlateKey> red_plate_key{};
    std::vector<Rect> text_boxes{};
    std::vector<Region> regions{};
    bool incremental = false;
    // One translucent ink (straight alpha) over everything under the overlay layer, laid
    // by the stack as it builds the frame: a scrim drawn into the overlay would be a
    // window-sized layer cleared, filled and blended whole on every full composite.
    std::optional<SDL_Color> scrim{};
    // Where the overlay layer is meant to be opaque (a card): nothing under it shows
    // there, so the stack builds nothing under it where it finds it opaque.
    std::optional<Rect> opaque_overlay_box{};
};

// One frame's content, immutable once built. A stack recognises "the same scene" by
// identity: every Scene object (a copy included) carries a serial number unique for the
// life of the process, so a scene built later in a freed scene's memory is never taken
// for it and always composites in full first.
class Scene {
  public:
    // Refuses an undeclared flat ink box, a layer that is not a content layer, and a red
    // plate without its key or a key without its plate (invalid_argument).
    explicit Scene(SceneFields fields);
    Scene(const Scene& other);
    Scene& operator=(const Scene& other);
    Scene(Scene&& other) noexcept;
    Scene& operator=(Scene&& other) noexcept;
    ~Scene() = default;

    const std::map<int, DrawOp>& layers() const { return fields_.layers; }
    bool draws(int layer) const { return fields_.layers.contains(layer); }
    std::optional<Rect> flat_ink_box() const;
    const DrawOp& red_plate() const { return fields_.red_plate; }
    bool has_red_plate() const { return static_cast<bool>(fields_.red_plate); }
    const std::optional<textures::PlateKey>& red_plate_key() const { return fields_.red_plate_key; }
    const std::vector<Rect>& text_boxes() const { return fields_.text_boxes; }
    const std::vector<Region>& regions() const { return fields_.regions; }
    bool incremental() const { return fields_.incremental; }
    const std::optional<SDL_Color>& scrim() const { return fields_.scrim; }
    const std::optional<Rect>& opaque_overlay_box() const { return fields_.opaque_overlay_box; }
    std::uint64_t identity() const { return identity_; }

  private:
    SceneFields fields_;
    std::uint64_t identity_;
};

// ---- The layer stack ---------------------------------------------------------------

// Device rectangles of the target.
using Damage = std::vector<SDL_Rect>;

inline constexpr double _DAMAGE_MERGE_SLACK = 1.25;

// Merges pairs whose bounding rectangle costs at most the slack times the area they
// cover together; the scan restarts after every merge. Order is kept otherwise.
Damage _merge_damage(Damage rects);

// The most device pixels one band of a frame covers. The layers of a pass (the whole
// frame, or one damage rectangle) are cleared and drawn once, and the frame is then
// built from them band by band, so that the band of the target and of each layer stays
// in the processor's cache while every layer and treatment lands on it. Drawing the
// layers band by band too would run every one of the scene's drawing operations again
// for each band, which costs more than the layers' one trip through the cache.
inline constexpr int _PASS_BAND_PIXELS = 1 << 15;

// The rectangle cut across into bands of whole rows, each at most _PASS_BAND_PIXELS
// (a band is at least one row however wide), top to bottom.
Damage _pass_bands(const SDL_Rect& rect);

class RenderStack {
  public:
    // The target must be 1280x800 or 2560x1600 (invalid_argument otherwise); it is not
    // owned and must outlive the stack.
    explicit RenderStack(SDL_Surface& target, bool incremental = false);
    RenderStack(const RenderStack&) = delete;
    RenderStack& operator=(const RenderStack&) = delete;

    int scale() const { return scale_; }
    bool incremental() const { return incremental_; }
    SDL_Surface& target() const { return *target_; }
    // A content layer's surface as the last composite left it, before the treatments.
    // LookupError for any number that is not a content layer.
    SDL_Surface& layer(int index) const;
    SDL_Surface& red_plate() const { return *red_plate_.surface; }
    std::int64_t composites() const { return composites_; }
    // Absent after a full composite; otherwise the device rectangles last redrawn.
    const std::optional<Damage>& last_damage() const { return last_damage_; }

    // Draws one frame of the scene onto the target, in full or only where the scene's
    // region keys changed, and returns the target.
    SDL_Surface& composite(const Scene& scene);

  private:
    struct LayerSurface {
        SurfacePtr surface;
        // Where the surface may hold marks (for the ground: anything but the page
        // ground), so that a pass clears and composites those tiles only. Declared
        // after the surface, so it stops recording before the surface goes.
        std::unique_ptr<DrawnTiles> drawn;
    };

    LayerSurface& layer_surface(int index);
    std::array<LayerSurface*, 7> all_layer_surfaces();
    std::vector<RegionKey> evaluate_keys(const Scene& scene) const;
    Damage damage_of(const Scene& scene, const std::vector<RegionKey>& keys,
                     const std::vector<RegionKey>& previous) const;
    void set_clips(const SDL_Rect* clip);
    void draw_under(const Scene& scene, const Damage& damage);
    void layer_pass(const Scene& scene);
    void clear_for_pass(LayerSurface& layer, SDL_Color ground, const SDL_Rect& area);
    void build_frame(const Scene& scene);
    void build_under_overlay(const Scene& scene, int index);
    std::optional<SDL_Rect> opaque_cover(const Scene& scene) const;
    void blit_layer(int index, SDL_BlendMode blend);
    void blend_registration(const textures::PlateKey& key);

    SDL_Surface* target_;
    int scale_;
    bool incremental_;
    std::array<LayerSurface, 6> layers_;  // in CONTENT_LAYERS order
    LayerSurface red_plate_;
    std::int64_t composites_ = 0;
    std::optional<Damage> last_damage_;
    std::optional<std::uint64_t> last_scene_;
    std::vector<RegionKey> last_keys_;
};

// ---- The window --------------------------------------------------------------------

using hidpi::PushResult;

// Owns the one window and everything it needs for the life of the program. On the
// surface presentation that is the window and, while the window's surface is not the
// frame's own size, the frame that is scaled into it; when it is (1280x800, or
// 2560x1600), frames are composited onto the window's own surface (never freed by us).
// On the high-density presentation it is the window, its renderer and the frame, whose
// surface is the composite target.
class Display {
  public:
    Display(WindowPtr window, SDL_Surface& surface);
    explicit Display(hidpi::HighDensityWindow opened);
    Display(Display&& other) noexcept;
    Display& operator=(Display&& other) noexcept;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    SDL_Window* window() const { return window_.get(); }
    // The surface frames are composited onto.
    SDL_Surface* surface() const { return surface_; }
    // Null on the surface presentation.
    SDL_Renderer* renderer() const { return renderer_.get(); }
    hidpi::FrameSurface* frame() const { return frame_.get(); }
    // Changes whenever surface() must be taken as a new target, one that shows nothing
    // of the frames composited so far; a stack over the old one must then be replaced.
    std::uint64_t target_serial() const { return target_serial_; }

    // After the output changed size (a resize, full screen, another display): the frame
    // is fitted to the output again. On the high-density presentation a new frame is
    // built for the same window and renderer at the output's density; on the surface
    // presentation the window's new surface is fetched, and the frame is kept while its
    // density still suits. Returns the target to composite onto next.
    SDL_Surface& rebuild();

    // After a failed push, when the window may have lost its surface or the renderer its
    // device: the high-density frame is built again (a new texture, to be uploaded
    // whole), and the window surface is fetched again (SDL makes a new one when a resize
    // invalidated the old, and frees the old). Returns the target to composite onto
    // next. A failure here does not end the game: while the window has no surface,
    // frames go to a stand-in that no push shows, so the next push fails and fetches
    // again; while the frame cannot be built again, the old one stands.
    SDL_Surface& recover();

    // Desktop full screen on or off; false (SDL_GetError says why) when SDL refused.
    bool toggle_full_screen();

    // Hands a composited target to the screen: the damage its composite redrew, or the
    // whole frame when absent. Only the current target (surface()) is shown; any other
    // surface is offscreen: shown nowhere, and nothing failed (SHOWN). The high-density
    // frame presents itself with the damage; the window's own surface pushes the damaged
    // rectangles (SDL_UpdateWindowSurfaceRects), the whole surface when the damage is
    // absent and nothing at all when it is empty; a frame scaled into the window's
    // surface is scaled there where it changed (all of it, with the margins, when the
    // damage is absent) and pushed likewise; a window whose size is no longer the one
    // its target was fitted to is OUTPUT_CHANGED, with nothing pushed; the stand-in for
    // a missing window surface is never shown (FAILED). A failed SDL call is FAILED,
    // never an exception.
    PushResult push(SDL_Surface& target, const std::optional<Damage>& damage);

    // The window, when the target is what this display pushes to it through the window's
    // surface (that surface itself, or the frame scaled into it); null for the
    // high-density frame, the stand-in and any other surface.
    SDL_Window* window_showing(const SDL_Surface& target) const;
    // The high-density frame, when the target is its surface; null otherwise.
    hidpi::FrameSurface* frame_showing(const SDL_Surface& target) const;

  private:
    void forget();
    // Frames go to the window's surface when it has the frame's own size, to a frame
    // scaled into it otherwise, or to the stand-in while it is missing.
    void use_window_surface(SDL_Surface* window_surface);
    void renew_target(SDL_Surface* target);
    PushResult push_to_window(const std::optional<Damage>& damage);
    PushResult push_scaled(const std::optional<Damage>& damage);

    // Declared in creation order, so the frame goes before its renderer, and that
    // before the window.
    WindowPtr window_;
    RendererPtr renderer_;
    std::unique_ptr<hidpi::FrameSurface> frame_;
    SurfacePtr scaled_frame_;
    SurfacePtr stand_in_;
    SDL_Surface* surface_;
    std::uint64_t target_serial_ = 0;
    // On the surface presentation: the window's surface the frame is scaled into (null
    // when the frame is that surface), where it goes there, and the window's size in
    // pixels the target was fitted to.
    SDL_Surface* scaled_into_ = nullptr;
    fit::Fit fitted_{};
    Size output_{};
};

// Declares the process per-monitor DPI-aware on Windows; "context-v2", "shcore",
// "already-set", "unavailable", or "not-windows" elsewhere. Every outcome is normal.
std::string set_dpi_awareness();

// Opens the resizable window titled with the caption (WINDOW_CAPTION when absent) at a
// size that fits the display (size_to_display) and returns its owner. The presentation
// is "surface" or "hidpi" (any other name is an invalid_argument); without one,
// default_presentation of the running platform and the video driver in force decides.
Display create_display(std::optional<std::string_view> caption = std::nullopt,
                       std::optional<std::string_view> presentation = std::nullopt);

// A window's decorations in pixels, as SDL_GetWindowBordersSize reports them.
struct Borders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// What a window manager's title bar and frame take when the platform cannot say yet.
inline constexpr Borders _DECORATION_ALLOWANCE{32, 4, 4, 4};

// How long a shown window waits for its window manager's frame, and how often it looks.
inline constexpr Uint32 _BORDERS_WAIT_MS = 300;
inline constexpr Uint32 _BORDERS_POLL_MS = 10;

// The window's size for a display's usable area and the window's decorations: 1280x800
// when that fits with them, otherwise the largest 16:10 size that does.
Size window_size_for(const SDL_Rect& usable, const Borders& borders);

// Sizes a window that has just been opened (hidden) to the display it is on, and shows
// it: 1280x800 when that fits the display's usable area with the decorations, otherwise
// the largest 16:10 window that does, centred; a minimum size for resizing. The dummy
// driver has no screen to fit, and its window keeps 1280x800.
void size_to_display(SDL_Window& window);

// The flags every window opens with: resizable, and hidden until it has its size.
inline constexpr Uint32 _WINDOW_FLAGS = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;

// What backs the window surface where the driver has a native one, as
// SDL_HINT_FRAMEBUFFER_ACCELERATION spells it: "0", the driver's own image (on x11 a
// shared-memory image), in place of SDL's default there, a texture of an OpenGL
// renderer, which costs a core's worth of rasteriser threads where OpenGL is software.
inline constexpr const char* _WINDOW_SURFACE_BACKING = "0";

// True for a video driver with a native window surface, where the backing above is
// asked for: x11. Elsewhere SDL's default stands (wayland has none, and there the hint
// would make the surface fail).
bool _has_native_window_surface(std::string_view video_driver);

// The steps of opening the plain window and its surface; tests hand in their own.
struct WindowSurfaceSteps {
    std::function<WindowPtr()> open_window;
    std::function<SDL_Surface*(SDL_Window*)> get_surface = SDL_GetWindowSurface;
    // Stops and starts SDL video again (the window is closed first).
    std::function<void()> restart_video;
};

// A window and its surface, asked for with the chosen backing on a driver with a native
// one (at the hint's normal priority, so a player's own SDL_FRAMEBUFFER_ACCELERATION
// still wins). When that gives no surface, SDL's default backing is asked for in a
// fresh start of video, since SDL settles the backing once per start; the window is
// opened again there. The surface is null when no backing gives one (SDL_GetError says
// why).
std::pair<WindowPtr, SDL_Surface*> _open_window_with_surface(std::string_view video_driver,
                                                             const WindowSurfaceSteps& steps);

// ---- The frame loop ----------------------------------------------------------------

// Paces frames: each tick waits as the cap asks and returns the milliseconds since the
// previous tick (the first since the clock was made).
class FrameClock {
  public:
    virtual ~FrameClock() = default;
    virtual double tick(int fps) = 0;
};

// The millisecond counter and the wait the default clock paces with: SDL's, unless a
// test hands in its own.
struct MillisecondTimer {
    std::function<Uint64()> now = SDL_GetTicks64;
    std::function<void(Uint32)> wait = SDL_Delay;
};

// The default clock, on SDL's millisecond counter: waits for the whole frame period
// (1000 / fps, truncated) less the whole milliseconds already gone, then reports the
// whole milliseconds since the previous tick.
class SdlFrameClock final : public FrameClock {
  public:
    explicit SdlFrameClock(MillisecondTimer timer = {});
    double tick(int fps) override;

  private:
    MillisecondTimer timer_;
    Uint64 last_ms_;
};

// ---- Showing frames ----------------------------------------------------------------

// Hands a composited target to the screen: the damage its composite redrew, or the whole
// frame when absent. Every frame the loop draws is shown through one, so a test can
// hand the loop one that fails.
using FramePush =
    std::function<PushResult(SDL_Surface& target, const std::optional<Damage>& damage)>;

// The push of a loop with no window (tests, tools): the target is offscreen, shown
// nowhere, and nothing failed (SHOWN).
PushResult push_offscreen(SDL_Surface& target, const std::optional<Damage>& damage);

// The display's own push (Display::push). The push holds the display by reference: the
// display must stay where it is, rebuilt or recovered in place, for as long as the push
// is used.
FramePush push_to(Display& display);

// True for an event after which the window may no longer show the last frame pushed:
// shown, exposed, restored, resized or moved to another display, a display's own change,
// or the renderer losing its targets or its device.
bool loses_window_content(const SDL_Event& event);

// Shows frames through a push and keeps what a failed one means for the next: the
// window may hold anything, so the whole frame is due again however little the next
// composite redrew. A loop built again after a rebuild or a recovery takes the old
// presenter over, so the state survives it. A window's frames reach it through its
// display's push (push_to); without a push the frames are offscreen.
class FramePresenter {
  public:
    explicit FramePresenter(FramePush push = push_offscreen, std::ostream& log = std::cerr);

    // Pushes the target, whole while whole_frame_due() and otherwise only the damage.
    // The first FAILED of the presenter's life is reported with one line on the log.
    PushResult show(SDL_Surface& target, const std::optional<Damage>& damage);

    // True when the window's content may not be the last frame shown: before the first
    // push, after a push that failed or found the output changed, and after the window
    // may have lost its content (notice, window_replaced).
    bool whole_frame_due() const { return whole_frame_due_; }

    // Reads a frame's events: after any that loses_window_content, the next push is whole.
    void notice(std::span<const SDL_Event> events);
    // Frames go to a new window surface or frame, which shows nothing of the old one.
    void window_replaced() { whole_frame_due_ = true; }

  private:
    FramePush push_;
    std::ostream* log_;
    bool whole_frame_due_ = true;
    bool failure_reported_ = false;
};

struct FrameStats {
    std::int64_t frames = 0;
    double elapsed_ms = 0.0;
    int fps_cap = RENDER_TARGET_FPS;
    double simulated_ms = 0.0;
    bool display_changed = false;
    // The run stopped because the last frame's push failed; that frame stays counted.
    bool push_failed = false;
    friend bool operator==(const FrameStats&, const FrameStats&) = default;
};

// Called before each frame is composited with the frame index within the run and the
// frame's elapsed milliseconds; false ends the run without compositing that frame.
using FrameCallback = std::function<bool(std::int64_t frame_index, double elapsed_ms)>;

class FrameLoop {
  public:
    // A cap of 0 or less is refused (invalid_argument). The stack must outlive the loop;
    // the clock and the presenter are shared so that a rebuilt loop can take them over.
    // Without a presenter the loop's frames are offscreen, shown nowhere.
    explicit FrameLoop(RenderStack& stack, int fps = RENDER_TARGET_FPS,
                       std::shared_ptr<FrameClock> clock = nullptr,
                       std::shared_ptr<FramePresenter> presenter = nullptr);

    int fps() const { return fps_; }
    RenderStack& stack() const { return *stack_; }
    const std::shared_ptr<FrameClock>& clock() const { return clock_; }
    const std::shared_ptr<FramePresenter>& presenter() const { return presenter_; }

    // Runs frames of the scene: `frames` of them, or until the callback says stop, the
    // output changes scale (display_changed) or a push fails (push_failed). A negative
    // count is refused (invalid_argument).
    FrameStats run(const Scene& scene, std::optional<std::int64_t> frames = std::nullopt,
                   const FrameCallback& on_frame = nullptr);

  private:
    RenderStack* stack_;
    int fps_;
    std::shared_ptr<FrameClock> clock_;
    std::shared_ptr<FramePresenter> presenter_;
};

}  // namespace ntk::render
