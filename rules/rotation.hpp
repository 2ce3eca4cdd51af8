#pragma once
// One quarter turn with wall kicks: a stateless query over the board that returns
// the accepted placement or a refusal, and writes nothing.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "rules/board.hpp"
#include "rules/pieces.hpp"

namespace ntk::rotation {

using pieces::Rotation;

// The value is the step added to the rotation state.
enum class RotationDirection : int { CW = 1, CCW = -1 };

// "CW", "CCW".
std::string_view name(RotationDirection direction);

inline constexpr int KICK_TESTS_PER_TRANSITION = 5;

// A kick candidate, column first, d_row positive downward like the board's rows.
struct KickOffset {
    int d_col = 0;
    int d_row = 0;
    friend bool operator==(const KickOffset&, const KickOffset&) = default;
};

using KickCandidates = std::array<KickOffset, KICK_TESTS_PER_TRANSITION>;

struct KickEntry {
    Rotation from;
    Rotation to;
    KickCandidates candidates;
};

// Only the eight transitions between neighbouring states exist.
inline constexpr int KICK_TRANSITIONS = 8;

// clang-format off
inline constexpr std::array<KickEntry, KICK_TRANSITIONS> KICKS_JLSTZ = {{
    {Rotation::SPAWN, Rotation::RIGHT, {{{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}}},
    {Rotation::RIGHT, Rotation::SPAWN, {{{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}}},
    {Rotation::RIGHT, Rotation::TWO, {{{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}}},
    {Rotation::TWO, Rotation::RIGHT, {{{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}}},
    {Rotation::TWO, Rotation::LEFT, {{{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}}},
    {Rotation::LEFT, Rotation::TWO, {{{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}}},
    {Rotation::LEFT, Rotation::SPAWN, {{{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}}},
    {Rotation::SPAWN, Rotation::LEFT, {{{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}}},
}};

inline constexpr std::array<KickEntry, KICK_TRANSITIONS> KICKS_I = {{
    {Rotation::SPAWN, Rotation::RIGHT, {{{0, 0}, {-2, 0}, {1, 0}, {-2, 1}, {1, -2}}}},
    {Rotation::RIGHT, Rotation::SPAWN, {{{0, 0}, {2, 0}, {-1, 0}, {2, -1}, {-1, 2}}}},
    {Rotation::RIGHT, Rotation::TWO, {{{0, 0}, {-1, 0}, {2, 0}, {-1, -2}, {2, 1}}}},
    {Rotation::TWO, Rotation::RIGHT, {{{0, 0}, {1, 0}, {-2, 0}, {1, 2}, {-2, -1}}}},
    {Rotation::TWO, Rotation::LEFT, {{{0, 0}, {2, 0}, {-1, 0}, {2, -1}, {-1, 2}}}},
    {Rotation::LEFT, Rotation::TWO, {{{0, 0}, {-2, 0}, {1, 0}, {-2, 1}, {1, -2}}}},
    {Rotation::LEFT, Rotation::SPAWN, {{{0, 0}, {1, 0}, {-2, 0}, {1, 2}, {-2, -1}}}},
    {Rotation::SPAWN, Rotation::LEFT, {{{0, 0}, {-1, 0}, {2, 0}, {-1, -2}, {2, 1}}}},
}};

// The O is never kicked: one in-place candidate for every transition.
// clang-format on
inline constexpr std::array<KickOffset, 1> KICKS_O = {{{0, 0}}};

// The state one turn away (a floor modulo, so SPAWN turned CCW is LEFT).
Rotation next_rotation(Rotation rotation, RotationDirection direction);

// The ordered candidates for a transition; states that are not neighbours raise
// LookupError.
std::span<const KickOffset> kick_offsets(PieceKind kind, Rotation from, Rotation to);

struct RotationResult {
    Rotation rotation;
    int row;
    int col;
    friend bool operator==(const RotationResult&, const RotationResult&) = default;
};

// The accepted (state, origin) of the turn, or none when every candidate collides.
std::optional<RotationResult> try_rotate(const Board& board, PieceKind kind, Rotation rotation,
                                         int row, int col, RotationDirection direction);

}  // namespace ntk::rotation
