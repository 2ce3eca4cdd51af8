#pragma once
// The playfield: its dimensions, what a cell holds, and the collision predicate
// that answers every legality question about a piece.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ntk {
namespace board {

inline constexpr int BOARD_COLS = 12;
inline constexpr int BOARD_VISIBLE_ROWS = 24;
inline constexpr int BOARD_HIDDEN_ROWS = 2;
inline constexpr int BOARD_ROWS = BOARD_HIDDEN_ROWS + BOARD_VISIBLE_ROWS;
inline constexpr int FIRST_VISIBLE_ROW = BOARD_HIDDEN_ROWS;

enum class PieceKind : std::uint8_t { I, O, T, S, Z, J, L };

inline constexpr std::array<PieceKind, 7> ALL_KINDS = {
    PieceKind::I, PieceKind::O, PieceKind::T, PieceKind::S,
    PieceKind::Z, PieceKind::J, PieceKind::L,
};

// The member's name, which is also its value: "I", "O", ...
std::string_view name(PieceKind kind);
char letter(PieceKind kind);
// The kind whose letter this is; none for any other character.
std::optional<PieceKind> kind_from_letter(char letter);

// What one grid position holds: a kind, or EMPTY (no value).
using Cell = std::optional<PieceKind>;
inline constexpr Cell EMPTY = std::nullopt;

// (row, col): row 0 at the top, rows growing downward.
struct CellPos {
    int row = 0;
    int col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

struct OccupiedCell {
    int row = 0;
    int col = 0;
    PieceKind kind = PieceKind::I;
    friend bool operator==(const OccupiedCell&, const OccupiedCell&) = default;
};

class Board {
public:
    Board() = default;

    static bool in_bounds(int row, int col) {
        return row >= 0 && row < BOARD_ROWS && col >= 0 && col < BOARD_COLS;
    }

    // Off-grid coordinates raise std::out_of_range; use collides() for those.
    Cell get_cell(int row, int col) const;
    void set_cell(int row, int col, Cell value);
    void place(std::span<const CellPos> cells, PieceKind kind);
    void clear_all();
    std::vector<OccupiedCell> occupied_cells() const;

    // True when any cell is off the grid or not EMPTY; never raises, writes nothing.
    bool collides(std::span<const CellPos> cells) const;

    friend bool operator==(const Board&, const Board&) = default;

private:
    std::array<Cell, BOARD_ROWS * BOARD_COLS> cells_{};
};

}  // namespace board

using board::Board;
using board::Cell;
using board::CellPos;
using board::PieceKind;

}  // namespace ntk
