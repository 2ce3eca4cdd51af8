/*
 * Keeps the grid as one flat array of optional kinds, row after row, and maps kinds to letters and
 * back. Single-cell access checks its bounds and throws, and place() writes through it. collides()
 * instead counts an off-grid cell as a hit, so callers can test a placement before committing it.
 */
#include "rules/board.hpp"

#include <stdexcept>
#include <string>

namespace ntk::board {

namespace {

std::string grid_position(int row, int col) {
    return "(" + std::to_string(row) + ", " + std::to_string(col) + ") is outside the " +
           std::to_string(BOARD_ROWS) + "x" + std::to_string(BOARD_COLS) + " grid";
}

// Checks nothing itself: (2, 3) gives 2 * 12 + 3 = 27, but (0, 12) would give 12, the cell of (1,
// 0).
std::size_t index_of(int row, int col) {
    return static_cast<std::size_t>(row) * BOARD_COLS + static_cast<std::size_t>(col);
}

}  // namespace

std::string_view name(PieceKind kind) {
    // Indexed by the enumerator's value, so the order must match PieceKind.
    static constexpr std::array<std::string_view, 7> NAMES = {"I", "O", "T", "S", "Z", "J", "L"};
    return NAMES[static_cast<std::size_t>(kind)];
}

char letter(PieceKind kind) { return name(kind).front(); }

std::optional<PieceKind> kind_from_letter(char letter_char) {
    for (PieceKind kind : ALL_KINDS) {
        if (letter(kind) == letter_char) {
            return kind;
        }
    }
    return std::nullopt;
}

Cell Board::get_cell(int row, int col) const {
    if (!in_bounds(row, col)) {
        throw std::out_of_range(grid_position(row, col) +
                                "; use Board.collides() for coordinates that may be off-grid");
    }
    return cells_[index_of(row, col)];
}

void Board::set_cell(int row, int col, Cell value) {
    if (!in_bounds(row, col)) {
        throw std::out_of_range(grid_position(row, col));
    }
    cells_[index_of(row, col)] = value;
}

void Board::place(std::span<const CellPos> cells, PieceKind kind) {
    // Overwrites whatever a cell holds; an off-grid cell throws after the earlier ones are
    // written.
    for (const CellPos& cell : cells) {
        set_cell(cell.row, cell.col, kind);
    }
}

void Board::clear_all() { cells_.fill(EMPTY); }

std::vector<OccupiedCell> Board::occupied_cells() const {
    std::vector<OccupiedCell> out;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            // Tests whether a value is present, not which one, so I, whose value is 0, still
            // counts.
            if (const Cell cell = cells_[index_of(row, col)]) {
                out.push_back({row, col, *cell});
            }
        }
    }
    return out;
}

bool Board::collides(std::span<const CellPos> cells) const {
    for (const CellPos& cell : cells) {
        // The bounds test must come first, as it guards the index.
        if (!in_bounds(cell.row, cell.col) || cells_[index_of(cell.row, cell.col)]) {
            return true;
        }
    }
    return false;
}

}  // namespace ntk::board
