// The print treatments over the whole window at both scales: cold (the cache is empty, so
// the layer or tiles are built first) and warm (only the prepared surfaces are applied).
// A frame at 60 Hz has 16.7 ms. The warm figures are what a full composite pays (the
// layer stack lays dots and grain in one sweep, HalftoneAndGrainSweepWarm); an incremental
// frame pays them only over its damage. InPlaceBaseline is the least any pass that
// changes every pixel of the window can cost on the machine at hand.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <stdexcept>

#include "poster/textures.hpp"
#include "poster/theme.hpp"
#include "shell/render_scale.hpp"

namespace {

using namespace ntk;

constexpr Rect WINDOW_RECT{0, 0, render::LOGICAL_SIZE.w, render::LOGICAL_SIZE.h};

using render::SurfacePtr;

enum class Ground { FLAT, STRIPED };

// The window at scale k, painted as a poster page: flat cream, or narrow stripes of
// several inks (a worst case, where neighbouring pixels rarely repeat).
SurfacePtr window_surface(int k) {
    return render::make_surface(render::LOGICAL_SIZE.w * k, render::LOGICAL_SIZE.h * k,
                                SDL_PIXELFORMAT_ARGB8888);
}

void paint(SDL_Surface& surface, Ground ground) {
    const render::Canvas canvas(surface);
    render::fill(canvas, theme::rgb("paper.cream"));
    if (ground == Ground::STRIPED) {
        const char* inks[] = {"ink.red", "ink.blue", "paper.bone", "ink.amber", "ink.black"};
        for (int x = 0, i = 0; x < render::LOGICAL_SIZE.w; x += 3, ++i) {
            render::fill(canvas, theme::rgb(inks[i % 5]), Rect{x, 0, 1, render::LOGICAL_SIZE.h});
        }
    }
}

using textures::TextureCache;

void halftone(SDL_Surface& dest, TextureCache& cache, int k) {
    textures::apply_halftone(render::Canvas(dest), cache, WINDOW_RECT, std::nullopt, true, k);
}

void grain(SDL_Surface& dest, TextureCache& cache, int k) {
    textures::apply_grain(render::Canvas(dest), cache, WINDOW_RECT, textures::GRAIN_ALPHA, k);
}

template <void (*Treatment)(SDL_Surface&, TextureCache&, int)>
void BM_Cold(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const SurfacePtr dest = window_surface(k);
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<TextureCache>();
        paint(*dest, Ground::FLAT);
        state.ResumeTiming();
        Treatment(*dest, *cache, k);
        benchmark::ClobberMemory();
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}

template <void (*Treatment)(SDL_Surface&, TextureCache&, int)>
void BM_Warm(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const auto ground = static_cast<Ground>(state.range(1));
    const SurfacePtr dest = window_surface(k);
    TextureCache cache;
    Treatment(*dest, cache, k);  // fills the cache
    for (auto _ : state) {
        state.PauseTiming();
        paint(*dest, ground);
        state.ResumeTiming();
        Treatment(*dest, cache, k);
        benchmark::ClobberMemory();
    }
}

void halftone_and_grain(SDL_Surface& dest, TextureCache& cache, int k) {
    halftone(dest, cache, k);
    grain(dest, cache, k);
}

// The same two treatments as the layer stack lays them: one sweep over the rows.
void halftone_and_grain_sweep(SDL_Surface& dest, TextureCache& cache, int k) {
    textures::apply_halftone_and_grain(render::Canvas(dest), cache, WINDOW_RECT, std::nullopt, k);
}

void scales(benchmark::internal::Benchmark* bench) {
    bench->ArgName("k")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

void scales_and_grounds(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"k", "striped"})->Unit(benchmark::kMillisecond);
    for (const int k : {1, 2}) {
        for (const int ground : {0, 1}) {
            bench->Args({k, ground});
        }
    }
}

// The floor any full-window pass stands on: one plain copy of the window's pixels.
void BM_WindowCopy(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const SurfacePtr source = window_surface(k);
    const SurfacePtr dest = window_surface(k);
    paint(*source, Ground::FLAT);
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_BlitSurface(source.get(), nullptr, dest.get(), nullptr);
        benchmark::ClobberMemory();
    }
}

// The floor a treatment that changes pixels in place stands on: every pixel of the
// freshly painted window read, changed and written back.
void touch_every_pixel(SDL_Surface& dest, TextureCache&, int) {
    for (int y = 0; y < dest.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dest.pixels) +
                                              static_cast<std::ptrdiff_t>(y) * dest.pitch);
        for (int x = 0; x < dest.w; ++x) {
            row[x] += 0x00010101;
        }
    }
}

BENCHMARK(BM_WindowCopy)->Name("WindowCopyBaseline")->Apply(scales);
BENCHMARK(BM_Warm<touch_every_pixel>)->Name("InPlaceBaseline")->Apply(scales_and_grounds);
BENCHMARK(BM_Cold<halftone>)->Name("HalftoneCold")->Apply(scales);
BENCHMARK(BM_Warm<halftone>)->Name("HalftoneWarm")->Apply(scales_and_grounds);
BENCHMARK(BM_Cold<grain>)->Name("GrainCold")->Apply(scales);
BENCHMARK(BM_Warm<grain>)->Name("GrainWarm")->Apply(scales_and_grounds);
BENCHMARK(BM_Warm<halftone_and_grain>)->Name("HalftoneAndGrainWarm")->Apply(scales_and_grounds);
BENCHMARK(BM_Warm<halftone_and_grain_sweep>)
    ->Name("HalftoneAndGrainSweepWarm")
    ->Apply(scales_and_grounds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
