/*
 * Checks how long kept drawing resources live: slots are made on first request under the one open
 * Resources owner and freed when it closes. The tests reach the owner through slot or through the
 * drawing modules, not by passing it along, so an owner has to be open before anything is asked
 * for. Scopes decide when owners close, and the checks after a scope look at what was freed.
 */
#include "shell/resources.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/textures.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/expect_error.hpp"
#include "tests/support/shared_resources.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::resources {
namespace {

using render::SharedSurface;
using testing::same_pixels;
using testing::SurfacePtr;

// Every test here opens and closes its own owners.
class OwnResources : public ::testing::Test {
    // As a fixture member it is in place before the test body runs and outlasts the owners opened
    // there.
    ntk::testing::SharedResourcesSetAside set_aside_;
};

// Writes its name into a log when its owner frees it.
template <char NAME>
struct Logged {
    // Null until a test sets it, and the destructor then writes nothing. Each NAME makes a
    // distinct type, and so a slot of its own.
    std::string* log = nullptr;
    ~Logged() {
        if (log != nullptr) {
            *log += NAME;
        }
    }
};

TEST_F(OwnResources, OnlyOneIsOpenAndNothingIsKeptWithNone) {
    using ntk::testing::message_of;
    using ::testing::HasSubstr;
    EXPECT_THAT(message_of<std::logic_error>([] { slot<Logged<'a'>>(); }),
                HasSubstr("open an ntk::resources::Resources once SDL is up"));
    // Drawing with none open is the same refusal, never a cache that outlives SDL.
    EXPECT_THAT(message_of<std::logic_error>([] {
                    textures::distress_mask(render::Rect{0, 0, 8, 8});
                }),
                HasSubstr("no resources owner open"));
    {
        // The inner scope closes this owner before the next one is opened below. Without it, that
        // one would be refused too.
        const Resources first;
        EXPECT_THAT(message_of<std::logic_error>([] { const Resources second; }),
                    HasSubstr("close the open one before opening another"));
        EXPECT_EQ(&Resources::open_one(), &first) << "the refused one took nothing over";
    }
    const Resources after;
    EXPECT_EQ(&Resources::open_one(), &after);
}

TEST_F(OwnResources, SlotsAreMadeOnceAndFreedNewestFirst) {
    // Declared before the owner so that it outlives it, since the slots write here while they are
    // being freed.
    std::string log;
    {
        const Resources owner;
        slot<Logged<'a'>>().log = &log;
        slot<Logged<'b'>>().log = &log;
        // Asking again returns the same object and does not count as newer: the order stays a, b,
        // c, so freeing gives "cba".
        EXPECT_EQ(&slot<Logged<'a'>>(), &slot<Logged<'a'>>());
        slot<Logged<'c'>>().log = &log;
        EXPECT_EQ(log, "");
    }
    EXPECT_EQ(log, "cba");
    const Resources next;
    EXPECT_EQ(slot<Logged<'a'>>().log, nullptr) << "a new owner starts empty";
}

// What each module keeps, asked for the same way twice.
struct Kept {
    std::string_view what;
    std::function<SharedSurface()> make;
};

TEST_F(OwnResources, ClosingFreesWhatWasDrawnAndANewOwnerDrawsTheSamePixels) {
    const Kept kept[] = {
        {"a distress tile",
         [] {
             return textures::distress_mask(render::Rect{0, 0, 64, 64}, 2);
         }},
        {"a text run and its face",
         [] { return lettering::plain_run("label", "HOLD", theme::rgb("ink.black"), 2); }},
        {"an emblem",
         [] {
             return render_hud::ray_fan_surface(
                 render_hud::BANNER_EMBLEM_BOX, render_hud::BANNER_EMBLEM_HUB_CENTRE,
                 render_hud::EMBLEM_HUB_RADIUS_PX, render_hud::BANNER_EMBLEM_RAY_RADIUS_PX, 1);
         }},
    };
    for (const Kept& k : kept) {
        // Watches the surface without keeping it alive, so it expires once the last shared owner
        // lets go.
        std::weak_ptr<SDL_Surface> first;
        SurfacePtr copy;
        {
            const Resources owner;
            const SharedSurface drawn = k.make();
            ASSERT_NE(drawn, nullptr) << k.what;
            EXPECT_EQ(k.make(), drawn) << k.what << " is kept while the owner is open";
            first = drawn;
            // Copies the pixels themselves, so they remain for comparison after the original is
            // gone.
            copy.reset(SDL_DuplicateSurface(drawn.get()));
        }
        EXPECT_TRUE(first.expired()) << k.what << " is freed with its owner";
        const Resources next;
        EXPECT_TRUE(same_pixels(*k.make(), *copy)) << k.what;
    }
}

}  // namespace
}  // namespace ntk::resources
