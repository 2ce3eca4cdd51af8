// ntk-icon-scale: cuts a square out of a rendered frame and shrinks it to one icon size.
//
//   ntk-icon-scale SOURCE.png X Y SIDE SIZE OUT.png
//
// X, Y and SIDE are in the source's own pixels. Each output pixel is the area-weighted
// mean of the source pixels it covers (in premultiplied alpha), so the halftone dots of
// the poster blend into their printed tone instead of aliasing into a moire at small
// sizes. Only SDL2, SDL2_image and the game's drawing kit are used: the game already
// depends on all of them.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rules/errors.hpp"
#include "shell/png_file.hpp"
#include "shell/render_scale.hpp"

namespace ntk::icon_scale {

namespace {

using render::SurfacePtr;

struct Options {
    std::string source;
    int x = 0;
    int y = 0;
    int side = 0;
    int size = 0;
    std::string out;
};

constexpr std::string_view USAGE = "usage: ntk-icon-scale SOURCE.png X Y SIDE SIZE OUT.png";

int parse_int(std::string_view text, std::string_view what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument(std::string(what) + " must be a whole number, got '" +
                                    std::string(text) + "'");
    }
    return value;
}

Options parse(const std::vector<std::string>& args) {
    if (args.size() != 6) {
        throw std::invalid_argument(std::string(USAGE));
    }
    Options options{args[0],
                    parse_int(args[1], "X"),
                    parse_int(args[2], "Y"),
                    parse_int(args[3], "SIDE"),
                    parse_int(args[4], "SIZE"),
                    args[5]};
    if (options.x < 0 || options.y < 0 || options.side <= 0 || options.size <= 0 ||
        options.size > options.side) {
        throw std::invalid_argument(
            "X and Y must be non-negative and 0 < SIZE <= SIDE (the tool only shrinks)");
    }
    return options;
}

SurfacePtr load_argb(const std::string& path) {
    const SurfacePtr loaded(IMG_Load(path.c_str()));
    if (!loaded) {
        throw std::runtime_error("cannot read '" + path + "': " + IMG_GetError());
    }
    SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) {
        throw std::runtime_error(std::string("cannot convert the source: ") + SDL_GetError());
    }
    return argb;
}

std::uint32_t pixel_at(const SDL_Surface& surface, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch;
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// Premultiplied channels, so a transparent pixel adds no colour to its neighbours.
using Premultiplied = std::array<double, 4>;  // a, r, g, b

Premultiplied premultiply(std::uint32_t argb) {
    const double a = ((argb >> 24) & 0xFFu) / 255.0;
    return {a, a * ((argb >> 16) & 0xFFu), a * ((argb >> 8) & 0xFFu), a * (argb & 0xFFu)};
}

std::uint32_t unpremultiply(const Premultiplied& sum, double area) {
    const double a = sum[0] / area;
    auto channel = [&](double value) {
        const double straight = a > 0.0 ? value / area / a : 0.0;
        return static_cast<std::uint32_t>(std::clamp(std::lround(straight), 0L, 255L));
    };
    const auto alpha = static_cast<std::uint32_t>(std::clamp(std::lround(a * 255.0), 0L, 255L));
    return alpha << 24 | channel(sum[1]) << 16 | channel(sum[2]) << 8 | channel(sum[3]);
}

// The overlap of the source pixel [i, i+1) with the span [from, to).
double overlap(int i, double from, double to) {
    return std::max(0.0, std::min<double>(i + 1, to) - std::max<double>(i, from));
}

std::uint32_t area_mean(const SDL_Surface& source, const Options& options, int ox, int oy) {
    const double step = static_cast<double>(options.side) / options.size;
    const double x0 = options.x + ox * step;
    const double y0 = options.y + oy * step;
    // Rounding may push the last span's end a hair past the square; never read past it.
    const int x_end = std::min(static_cast<int>(std::ceil(x0 + step)), options.x + options.side);
    const int y_end = std::min(static_cast<int>(std::ceil(y0 + step)), options.y + options.side);
    Premultiplied sum{};
    double area = 0.0;
    for (int sy = static_cast<int>(y0); sy < y_end; ++sy) {
        const double wy = overlap(sy, y0, y0 + step);
        for (int sx = static_cast<int>(x0); sx < x_end; ++sx) {
            const double weight = wy * overlap(sx, x0, x0 + step);
            const Premultiplied value = premultiply(pixel_at(source, sx, sy));
            for (std::size_t c = 0; c < sum.size(); ++c) {
                sum[c] += weight * value[c];
            }
            area += weight;
        }
    }
    return unpremultiply(sum, area);
}

SurfacePtr shrink(const SDL_Surface& source, const Options& options) {
    if (options.x + options.side > source.w || options.y + options.side > source.h) {
        throw std::invalid_argument("the square lies outside the " + std::to_string(source.w) +
                                    "x" + std::to_string(source.h) + " source");
    }
    SurfacePtr icon(SDL_CreateRGBSurfaceWithFormat(0, options.size, options.size, 32,
                                                   SDL_PIXELFORMAT_ARGB8888));
    if (!icon) {
        throw std::runtime_error(std::string("cannot create the icon: ") + SDL_GetError());
    }
    for (int oy = 0; oy < options.size; ++oy) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) +
                                                     oy * icon->pitch);
        for (int ox = 0; ox < options.size; ++ox) {
            row[ox] = area_mean(source, options, ox, oy);
        }
    }
    return icon;
}

int run(const std::vector<std::string>& args) {
    const Options options = parse(args);
    const SurfacePtr source = load_argb(options.source);
    const SurfacePtr icon = shrink(*source, options);
    png_file::write(*icon, options.out);
    return 0;
}

}  // namespace

}  // namespace ntk::icon_scale

int main(int argc, char** argv) {
    try {
        return ntk::icon_scale::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << ntk::message_with_causes(error) << '\n';
        return 1;
    }
}
