// What the poster's caches keep: made once while the cache lives, freed with it, and the
// same pixels again from a fresh one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/textures.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk {
namespace {

using render::SharedSurface;
using testing::same_pixels;
using testing::SurfacePtr;

// One kind of cache, and something kept in it, asked for the same way twice.
template <class Cache>
struct Kept {
    std::string_view what;
    std::function<SharedSurface(Cache&)> make;
};

template <class Cache>
void expect_kept_while_the_cache_lives(const Kept<Cache>& kept) {
    std::weak_ptr<SDL_Surface> first;
    SurfacePtr copy;
    {
        Cache cache;
        const SharedSurface drawn = kept.make(cache);
        ASSERT_NE(drawn, nullptr) << kept.what;
        EXPECT_EQ(kept.make(cache), drawn) << kept.what << " is kept while its cache lives";
        first = drawn;
        copy.reset(SDL_DuplicateSurface(drawn.get()));
    }
    EXPECT_TRUE(first.expired()) << kept.what << " is freed with its cache";
    Cache fresh;
    EXPECT_TRUE(same_pixels(*kept.make(fresh), *copy)) << kept.what;
}

TEST(Caches, WhatACacheKeepsIsFreedWithItAndAFreshOneDrawsTheSamePixels) {
    expect_kept_while_the_cache_lives(Kept<textures::TextureCache>{
        "a distress tile", [](textures::TextureCache& cache) {
            return textures::distress_mask(cache, render::Rect{0, 0, 64, 64}, 2);
        }});
    expect_kept_while_the_cache_lives(Kept<lettering::LetteringCache>{
        "a text run and its face", [](lettering::LetteringCache& cache) {
            return lettering::plain_run(cache, "label", "HOLD", theme::rgb("ink.black"), 2);
        }});
    expect_kept_while_the_cache_lives(Kept<render_hud::FanCache>{
        "an emblem", [](render_hud::FanCache& cache) {
            return render_hud::ray_fan_surface(
                cache, render_hud::BANNER_EMBLEM_BOX, render_hud::BANNER_EMBLEM_HUB_CENTRE,
                render_hud::EMBLEM_HUB_RADIUS_PX, render_hud::BANNER_EMBLEM_RAY_RADIUS_PX, 1);
        }});
}

}  // namespace
}  // namespace ntk
