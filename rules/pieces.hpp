#pragma once
// Piece geometry: the four rotation states, each kind's bounding box, the occupancy
// table and the spawn placement. Pure data and pure lookups.
#include <array>
#include <cstddef>
#include <string_view>

#include "rules/board.hpp"

namespace ntk::pieces {

// Arithmetic values: the next state is the value plus a direction, modulo 4.
enum class Rotation : int { SPAWN = 0, RIGHT = 1, TWO = 2, LEFT = 3 };

inline constexpr int ROTATION_COUNT = 4;
inline constexpr std::array<Rotation, ROTATION_COUNT> ALL_ROTATIONS = {
    Rotation::SPAWN, Rotation::RIGHT, Rotation::TWO, Rotation::LEFT};

// "SPAWN", "RIGHT", "TWO", "LEFT".
std::string_view name(Rotation rotation);

// A box-local offset, row first (the kick tables use the opposite order).
struct CellOffset {
    int d_row = 0;
    int d_col = 0;
    friend bool operator==(const CellOffset&, const CellOffset&) = default;
};

inline constexpr int CELLS_PER_PIECE = 4;
using PieceShape = std::array<CellOffset, CELLS_PER_PIECE>;
using PieceCells = std::array<CellPos, CELLS_PER_PIECE>;

inline constexpr std::size_t KIND_COUNT = board::ALL_KINDS.size();

// Position of a kind in ALL_KINDS, the index of every per-kind table.
constexpr std::size_t kind_index(PieceKind kind) {
    return static_cast<std::size_t>(kind);
}

// Side of each kind's square bounding box, indexed by kind_index: I O T S Z J L.
inline constexpr std::array<int, KIND_COUNT> PIECE_BOX_SIZE = {4, 2, 3, 3, 3, 3, 3};

// Indexed by kind_index, then by the rotation's value; offsets in row-major order.
// clang-format off
inline constexpr std::array<std::array<PieceShape, ROTATION_COUNT>, KIND_COUNT> PIECE_CELLS = {{
    // I
    {{{{{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {{{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
      {{{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}}},
    // O
    {{{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}}},
    // T
    {{{{{0, 1}, {1, 0}, {1, 1}, {1, 2}}},
      {{{0, 1}, {1, 1}, {1, 2}, {2, 1}}},
      {{{1, 0}, {1, 1}, {1, 2}, {2, 1}}},
      {{{0, 1}, {1, 0}, {1, 1}, {2, 1}}}}},
    // S
    {{{{{0, 1}, {0, 2}, {1, 0}, {1, 1}}},
      {{{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {{{1, 1}, {1, 2}, {2, 0}, {2, 1}}},
      {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}}}},
    // Z
    {{{{{0, 0}, {0, 1}, {1, 1}, {1, 2}}},
      {{{0, 2}, {1, 1}, {1, 2}, {2, 1}}},
      {{{1, 0}, {1, 1}, {2, 1}, {2, 2}}},
      {{{0, 1}, {1, 0}, {1, 1}, {2, 0}}}}},
    // J
    {{{{{0, 0}, {1, 0}, {1, 1}, {1, 2}}},
      {{{0, 1}, {0, 2}, {1, 1}, {2, 1}}},
      {{{1, 0}, {1, 1}, {1, 2}, {2, 2}}},
      {{{0, 1}, {1, 1}, {2, 0}, {2, 1}}}}},
    // L
    {{{{{0, 2}, {1, 0}, {1, 1}, {1, 2}}},
      {{{0, 1}, {1, 1}, {2, 1}, {2, 2}}},
      {{{1, 0}, {1, 1}, {1, 2}, {2, 0}}},
      {{{0, 0}, {0, 1}, {1, 1}, {2, 1}}}}},
}};
// clang-format on

// Every piece enters in SPAWN with its box top on row 1, leaving row 0 free for kicks.
inline constexpr int SPAWN_ROW = 1;
// Indexed by kind_index: I O T S Z J L.
inline constexpr std::array<int, KIND_COUNT> SPAWN_COL = {4, 5, 4, 4, 4, 4, 4};

// The four offsets of a (kind, rotation) pair; a pair outside the table raises
// LookupError (a programming error, never a player refusal).
const PieceShape& piece_cells(PieceKind kind, Rotation rotation);

int box_size(PieceKind kind);
int spawn_col(PieceKind kind);

// The absolute cells of a kind in a state with its box's top-left corner at the origin.
PieceCells cells_at(PieceKind kind, Rotation rotation, int row, int col);

}  // namespace ntk::pieces

namespace ntk {
using pieces::Rotation;
}  // namespace ntk
