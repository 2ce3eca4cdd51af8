#pragma once
// The frame's size and its nine layers: their numbers, their names, and the one order
// that decides what lies over what.
#include <array>
#include <string_view>

#include "poster/textures.hpp"
#include "shell/render_scale.hpp"

namespace ntk::render {

// ---- The frame's size --------------------------------------------------------------

inline constexpr int WINDOW_WIDTH = LOGICAL_SIZE.w;
inline constexpr int WINDOW_HEIGHT = LOGICAL_SIZE.h;
inline constexpr Size WINDOW_SIZE = LOGICAL_SIZE;
inline constexpr Rect WINDOW_RECT{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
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

}  // namespace ntk::render
