/*
 * Looks up piece data by kind and rotation and turns a piece's shape into board positions. The
 * tables are constant and no state is kept; each lookup checks its enum values first and raises
 * LookupError for one without an entry. cells_at relies on piece_cells for that check.
 */
#include "rules/pieces.hpp"

#include <string>

#include "rules/errors.hpp"

namespace ntk::pieces {

namespace {

std::size_t checked_kind_index(PieceKind kind) {
    const std::size_t index = kind_index(kind);
    if (index >= KIND_COUNT) {
        throw LookupError("no piece kind with value " + std::to_string(index));
    }
    return index;
}

}  // namespace

std::string_view name(Rotation rotation) {
    switch (rotation) {
        case Rotation::SPAWN:
            return "SPAWN";
        case Rotation::RIGHT:
            return "RIGHT";
        case Rotation::TWO:
            return "TWO";
        case Rotation::LEFT:
            return "LEFT";
    }
    throw LookupError("no rotation state with value " + std::to_string(static_cast<int>(rotation)));
}

const PieceShape& piece_cells(PieceKind kind, Rotation rotation) {
    const auto value = static_cast<int>(rotation);
    // The rotation is compared as a signed int, so a negative value is refused before the cast to
    // size_t could make it a huge index.
    if (kind_index(kind) >= KIND_COUNT || value < 0 || value >= ROTATION_COUNT) {
        throw LookupError("PIECE_CELLS has no entry for kind " + std::to_string(kind_index(kind)) +
                          " in rotation " + std::to_string(value));
    }
    return PIECE_CELLS[kind_index(kind)][static_cast<std::size_t>(value)];
}

int box_size(PieceKind kind) {
    return PIECE_BOX_SIZE[checked_kind_index(kind)];
}

int spawn_col(PieceKind kind) {
    return SPAWN_COL[checked_kind_index(kind)];
}

PieceCells cells_at(PieceKind kind, Rotation rotation, int row, int col) {
    const PieceShape& shape = piece_cells(kind, rotation);
    PieceCells cells{};
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // An offset of (1, 2) with the piece at row 4, column 3 gives cell (5, 5). Board limits
        // are not checked here.
        cells[i] = CellPos{row + shape[i].d_row, col + shape[i].d_col};
    }
    return cells;
}

}  // namespace ntk::pieces
